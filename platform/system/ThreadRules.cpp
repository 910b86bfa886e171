/*
 * Checks whether the caller runs on the GUI application's thread and reports a broken rule. With
 * the environment variable set to abort, it aborts. Otherwise it logs the rule with a stack, once
 * for each call and rule. A thread-local counter, raised by WaitOnWindowThreadAllowed, lets the
 * window thread pass the never-waits check. The set of reported breaks is shared by all threads
 * under a mutex.
 */
#include "platform/system/ThreadRules.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ombrix {

namespace {

Q_LOGGING_CATEGORY(lcThreadRules, "ombrix.platform.threads")

thread_local int waitsAllowed = 0;

constexpr int BrokenRuleStackDepth = 48;

bool abortOnBreak()
{
    return qgetenv(ThreadRulesVariable) == ThreadRulesAbort;
}

// The call, the rule and the thread, as one line.
std::string brokenRuleLine(const char* Call, const char* Rule)
{
    QThread* thread = QThread::currentThread();
    const QByteArray name = thread ? thread->objectName().toLocal8Bit() : QByteArray();
    // A longer line is cut to fit the buffer by snprintf; it does not overflow.
    char line[1024];
    std::snprintf(line, sizeof line, "Thread rule broken: %s %s (thread %ld%s%s%s)", Call, Rule,
                  long(::syscall(SYS_gettid)), onWindowThread() ? ", the window thread" : "",
                  name.isEmpty() ? "" : ", ", name.constData());
    return line;
}

// True the first time this call breaks this rule.
bool firstBreak(const char* Call, const char* Rule)
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    const std::lock_guard lock(mutex);
    // Joining call and rule with a newline makes a repeated pair fail the insert; the set holds
    // one entry per pair and is never cleared.
    return reported.insert(std::string(Call) + '\n' + Rule).second;
}

void ruleBroken(const char* Call, const char* Rule)
{
    // The abort path skips the once-only filter, so every break ends the program, and it writes to
    // stderr directly.
    if (abortOnBreak()) {
        std::fprintf(stderr, "%s\n", brokenRuleLine(Call, Rule).c_str());
        std::fflush(stderr);
        std::abort();
    }
    if (!firstBreak(Call, Rule))
        return;
    // The stack names the caller that broke the rule; frames are module and offset where the
    // program has no symbol table (addr2line turns them into file and line).
    void* frames[BrokenRuleStackDepth];
    const int depth = ::backtrace(frames, BrokenRuleStackDepth);
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, depth), &std::free);
    QByteArray stack;
    // Starts at 1 to leave out ruleBroken's own frame, numbering the rest from 0; without symbols
    // a frame is its bare hex address.
    for (int n = 1; n < depth; ++n) {
        stack += "\n    #" + QByteArray::number(n - 1) + ' ';
        stack += symbols ? QByteArray(symbols.get()[n]) : QByteArray::number(quintptr(frames[n]), 16);
    }
    qCCritical(lcThreadRules, "%s; the program goes on, this is not reported again. Stack:%s",
               brokenRuleLine(Call, Rule).c_str(), stack.constData());
}

} // namespace

bool onWindowThread()
{
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

void checkWindowThread(const char* Call)
{
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app && QThread::currentThread() != app->thread())
        ruleBroken(Call, "runs off the window thread, but belongs to it");
}

void checkNotWindowThread(const char* Call)
{
    if (waitsAllowed == 0 && onWindowThread())
        ruleBroken(Call, "waits, and runs on the window thread, which never waits");
}

WaitOnWindowThreadAllowed::WaitOnWindowThreadAllowed()
{
    // A count, not a flag, so guards nested on one thread stack up and the check returns only when
    // the last one goes.
    ++waitsAllowed;
}

WaitOnWindowThreadAllowed::~WaitOnWindowThreadAllowed()
{
    --waitsAllowed;
}

} // namespace ombrix
