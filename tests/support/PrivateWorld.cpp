#include "support/PrivateWorld.h"

#include <QDir>
#include <QFile>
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

// The places where a world leaves traces: in each folder, the entries whose names begin with the
// given text (the shared memory, the runtime folders, the private folders). Read by the signal
// handler, so plain storage, written once before the handler is installed.
struct Place {
    char folder[512];
    char namePrefix[96];
};
Place places[4] = {};
int placeCount = 0;
char ownerPrefix[64] = {};
pid_t ownerPid = 0;

// The signals that end a process on a fault, an abort or a request to stop.
constexpr std::array<int, 7> FatalSignals = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT };
struct sigaction previousActions[std::size(FatalSignals)];

std::mutex worldMutex;
QStringList worldFolders; // under worldMutex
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

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Calls visit(name) for each entry of the open folder. Entries removed while the folder is read
// may make the reading skip others, so the folder is read again until visit removes nothing.
// Only calls a signal handler may make.
template <typename Visit> int forEachEntry(int folder, Visit visit)
{
    int removed = 0;
    for (int pass = 0; pass < 4; ++pass) {
        int found = 0;
        ::lseek(folder, 0, SEEK_SET);
        alignas(dirent64) char buffer[4096];
        ssize_t length;
        while ((length = ::getdents64(folder, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                if (!isDotOrDotDot(entry->d_name) && visit(entry->d_name))
                    ++found;
            }
        }
        removed += found;
        if (found == 0)
            break;
    }
    return removed;
}

// Removes the entry name of the open folder, with all it holds when it is a folder (several levels
// deep: the runtime folders hold lock files and sockets, the settings folders a few files).
bool removeEntry(int folder, const char* name, int depth)
{
    if (::unlinkat(folder, name, 0) == 0)
        return true;
    if (errno != EISDIR || depth == 0)
        return false;
    const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner >= 0) {
        forEachEntry(inner, [&](const char* entry) { return removeEntry(inner, entry, depth - 1); });
        ::close(inner);
    }
    return ::unlinkat(folder, name, AT_REMOVEDIR) == 0;
}

int removeEntriesStartingWith(const char* folderPath, const char* namePrefix)
{
    if (!namePrefix || !*namePrefix)
        return 0;
    const int folder = ::open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 0;
    const int removed = forEachEntry(
        folder, [&](const char* name) { return startsWith(name, namePrefix) && removeEntry(folder, name, 8); });
    ::close(folder);
    return removed;
}

void removeTraces()
{
    for (int i = 0; i < placeCount; ++i)
        removeEntriesStartingWith(places[i].folder, places[i].namePrefix);
}

void onFatalSignal(int signal, siginfo_t* info, void*)
{
    const int saved = errno;
    if (owner())
        removeTraces();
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

void addPlace(const QByteArray& folder, const QByteArray& namePrefix)
{
    Place& place = places[placeCount];
    if (folder.isEmpty() || std::size_t(folder.size()) >= sizeof place.folder
        || std::size_t(namePrefix.size()) >= sizeof place.namePrefix)
        return;
    std::memcpy(place.folder, folder.constData(), std::size_t(folder.size()) + 1);
    std::memcpy(place.namePrefix, namePrefix.constData(), std::size_t(namePrefix.size()) + 1);
    ++placeCount;
    if (traceListener)
        traceListener(QString::fromLocal8Bit(folder + "/" + namePrefix + "*"));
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

    // The shared memory; the runtime folder of the prefix, under the session's runtime folder and
    // under the one the programs fall back to without it (a test may start a program that way);
    // the private folders.
    addPlace("/dev/shm", prefix);
    addPlace(qgetenv("XDG_RUNTIME_DIR"), "ombrix" + prefix);
    addPlace("/tmp/runtime-" + QByteArray::number(::getuid()), "ombrix" + prefix);
    addPlace(QFile::encodeName(QDir::tempPath()), "ombrix-" + prefix);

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
    std::lock_guard lock(worldMutex);
    worldFolders << path;
    return path;
}

void leaveWorld(Folders folders)
{
    if (!owner())
        return;
    std::lock_guard lock(worldMutex);
    removeTraces();
    if (folders == Folders::KeepEmpty) {
        for (const QString& folder : std::as_const(worldFolders)) {
            QDir().mkpath(folder);
            ::chmod(QFile::encodeName(folder).constData(), 0700);
        }
    }
}

int removeSharedMemory(const char* prefix)
{
    return removeEntriesStartingWith("/dev/shm", prefix);
}

void setTraceListener(TraceListener listener)
{
    traceListener = listener;
}

} // namespace ombrix::test
