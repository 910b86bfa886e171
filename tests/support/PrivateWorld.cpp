#include "support/PrivateWorld.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ombrix::test {

namespace {

// Read by the signal handler: plain storage, written once before the handler is installed.
char ownerPrefix[64] = {};
pid_t ownerPid = 0;

// The signals that end a process on a fault, an abort or a request to stop.
constexpr std::array<int, 7> FatalSignals = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT };
struct sigaction previousActions[std::size(FatalSignals)];

std::mutex worldMutex;
QStringList worldFolders; // under worldMutex
QStringList runtimeGlobs; // under worldMutex: the runtime folders that name the prefix
TraceListener traceListener = nullptr;

bool owner()
{
    return ownerPid != 0 && ownerPid == ::getpid();
}

bool startsWith(const char* name, const char* prefix)
{
    for (; *prefix; ++prefix, ++name)
        if (*name != *prefix)
            return false;
    return true;
}

void onFatalSignal(int signal, siginfo_t* info, void*)
{
    const int saved = errno;
    if (owner())
        removeSharedMemory(ownerPrefix);
    // Hand the signal on to whoever had it before (the default action, or a sanitizer's report).
    for (std::size_t i = 0; i < std::size(FatalSignals); ++i)
        if (FatalSignals[i] == signal)
            ::sigaction(signal, &previousActions[i], nullptr);
    errno = saved;
    // A fault comes back by itself when its instruction runs again, with its address intact for a
    // sanitizer; a signal someone sent is sent again, and taken once this handler returns.
    const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
    if (!fault || !info || info->si_code <= 0)
        ::raise(signal);
}

void installSignalHandlers()
{
    struct sigaction action { };
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(FatalSignals); ++i) {
        // An ignored signal (SIGINT of a job started in the background) does not end the process:
        // it must not take the world away from under it either.
        if (::sigaction(FatalSignals[i], nullptr, &previousActions[i]) == 0 && previousActions[i].sa_handler != SIG_IGN)
            ::sigaction(FatalSignals[i], &action, nullptr);
    }
}

void noteTrace(const QString& pattern)
{
    if (traceListener)
        traceListener(pattern);
}

void removeGlob(const QString& pattern)
{
    const int slash = pattern.lastIndexOf('/');
    QDir parent(pattern.left(slash));
    const QString name = pattern.mid(slash + 1);
    const QStringList matches = name.endsWith('*')
        ? parent.entryList({ name }, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        : QStringList { name };
    for (const QString& match : matches) {
        const QString path = parent.filePath(match);
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

void leaveAtExit()
{
    leaveWorld();
}

} // namespace

void enterWorld(const char* stem)
{
    if (ownerPid != 0)
        return;
    const QByteArray prefix = QByteArray(stem) + QByteArray::number(::getpid()) + "_";
    if (std::size_t(prefix.size()) >= sizeof ownerPrefix)
        std::abort(); // a stem that long is a programming error
    std::memcpy(ownerPrefix, prefix.constData(), std::size_t(prefix.size()) + 1);
    ownerPid = ::getpid();
    qputenv("OMBRIX_IPC_PREFIX", prefix);

    // The runtime folder of the prefix: under the session's runtime folder, and under the one the
    // programs fall back to without it (a test may start a program that way).
    QStringList globs;
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty())
        globs << QString::fromLocal8Bit(xdg) + "/ombrix" + prefix + "*";
    globs << QStringLiteral("/tmp/runtime-%1/ombrix").arg(::getuid()) + prefix + "*";
    {
        std::lock_guard lock(worldMutex);
        runtimeGlobs = globs;
    }
    noteTrace(QStringLiteral("/dev/shm/") + prefix + "*");
    for (const QString& glob : globs)
        noteTrace(glob);

    installSignalHandlers();
    std::atexit(leaveAtExit);
}

QByteArray worldPrefix()
{
    return owner() ? QByteArray(ownerPrefix) : QByteArray();
}

QString makeWorldFolder(const char* tag)
{
    QTemporaryDir dir(QDir::tempPath() + "/ombrix-" + ownerPrefix + tag + "-XXXXXX");
    dir.setAutoRemove(false);
    const QString path = dir.path();
    ::chmod(QFile::encodeName(path).constData(), 0700);
    {
        std::lock_guard lock(worldMutex);
        worldFolders << path;
    }
    noteTrace(path);
    return path;
}

void leaveWorld(Folders folders)
{
    if (!owner())
        return;
    removeSharedMemory(ownerPrefix);
    std::lock_guard lock(worldMutex);
    for (const QString& folder : std::as_const(worldFolders)) {
        QDir(folder).removeRecursively();
        if (folders == Folders::KeepEmpty) {
            QDir().mkpath(folder);
            ::chmod(QFile::encodeName(folder).constData(), 0700);
        }
    }
    for (const QString& glob : std::as_const(runtimeGlobs))
        removeGlob(glob);
}

int removeSharedMemory(const char* prefix)
{
    if (!prefix || !*prefix)
        return 0;
    const int folder = ::open("/dev/shm", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 0;
    int removed = 0;
    // Entries removed while the folder is read may make the reading skip others: read again until
    // a pass finds nothing of the prefix.
    for (int pass = 0; pass < 4; ++pass) {
        int found = 0;
        ::lseek(folder, 0, SEEK_SET);
        alignas(dirent64) char buffer[8192];
        ssize_t length;
        while ((length = ::getdents64(folder, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                if (startsWith(entry->d_name, prefix) && ::unlinkat(folder, entry->d_name, 0) == 0) {
                    ++found;
                    ++removed;
                }
            }
        }
        if (found == 0)
            break;
    }
    ::close(folder);
    return removed;
}

void setTraceListener(TraceListener listener)
{
    traceListener = listener;
}

} // namespace ombrix::test
