#include "platform/system/ThreadRules.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include <sys/syscall.h>
#include <unistd.h>

namespace ombrix {

namespace {

thread_local int waitsAllowed = 0;

[[noreturn]] void ruleBroken(const char* Call, const char* Rule)
{
    QThread* thread = QThread::currentThread();
    const QByteArray name = thread ? thread->objectName().toLocal8Bit() : QByteArray();
    std::fprintf(stderr, "Thread rule broken: %s %s (thread %ld%s%s%s)\n", Call, Rule,
                 long(::syscall(SYS_gettid)), onWindowThread() ? ", the window thread" : "",
                 name.isEmpty() ? "" : ", ", name.constData());
    std::fflush(stderr);
    std::abort();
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
    ++waitsAllowed;
}

WaitOnWindowThreadAllowed::~WaitOnWindowThreadAllowed()
{
    --waitsAllowed;
}

} // namespace ombrix
