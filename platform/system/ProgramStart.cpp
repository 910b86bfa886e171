/*
 * Finds helper programs beside this executable or on the search path, starts them detached, or
 * runs one to its end while collecting its standard output within a time and size limit.
 * findProgram checks the name through binaryName; startProgram passes the path to
 * QProcess::startDetached, while runProgram spawns it, reads a pipe until end of file and then
 * waits for the exit status. Child and Fd are scope guards, so an early return leaks no descriptor
 * and leaves no running or unreaped child.
 */
#include "platform/system/ProgramStart.h"

#include "platform/ipc/IpcName.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ombrix {

namespace {

QString binaryName(const QString& programName)
{
    QString name = programName;
    // The suffix is dropped without regard to case, so a name written for Windows such as
    // "Tool.EXE" looks up "Tool".
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    // Only a bare file name is looked up: a path separator, a NUL, "." or ".." gives an empty
    // result, which callers report as EINVAL.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return {};
    return name;
}

// A started child: killed and reaped when it is left before it ended by itself, so no path out
// of runProgram leaves a process or a zombie behind.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        // pid_ is still set only for a child that was started and has been neither reaped nor seen
        // to end; SIGKILL followed by waitpid leaves no zombie.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap(nullptr);
        }
    }
    void started(pid_t pid) { pid_ = pid; }
    pid_t pid() const { return pid_; }
    void reap(int* status)
    {
        int s = 0;
        // waitpid is retried when a signal interrupts it.
        while (::waitpid(pid_, &s, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        if (status)
            *status = s;
    }
    // True once the child has ended; status then holds how.
    bool ended(int* status)
    {
        int s = 0;
        const pid_t r = ::waitpid(pid_, &s, WNOHANG);
        // With WNOHANG, r is 0 while the child runs and -1 on error; both leave pid_ set, so the
        // destructor still kills and reaps it.
        if (r != pid_)
            return false;
        pid_ = -1;
        *status = s;
        return true;
    }

private:
    pid_t pid_ = -1;
};

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

bool runFailed(QString* error, const QString& programName, const QString& reason)
{
    if (error)
        *error = programName + QLatin1String(": ") + reason;
    return false;
}

} // namespace

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without a QCoreApplication, the folder is taken from the target of the /proc/self/exe link.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

QString findProgram(const QString& programName)
{
    const QString name = binaryName(programName);
    if (name.isEmpty())
        return {};
    const QString folder = programFolder();
    if (!folder.isEmpty()) {
        // A program beside this executable wins over one of the same name on the search path.
        const QFileInfo beside(folder + QLatin1Char('/') + name);
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name);
}

bool startProgram(const QString& programName, const QStringList& arguments, QString* error)
{
    const QString path = findProgram(programName);
    if (path.isEmpty()) {
        if (error)
            *error = programName + QLatin1String(": ")
                + systemErrorMessage(binaryName(programName).isEmpty() ? EINVAL : ENOENT);
        return false;
    }
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    if (!process.startDetached()) {
        if (error)
            *error = programName + QLatin1String(": ") + process.errorString();
        return false;
    }
    return true;
}

bool runProgram(const QString& programName, const QStringList& arguments, int timeoutMs, qint64 maxOutputBytes,
                QByteArray& output, QString* error)
{
    // output is cleared first and only assigned on success, so it stays empty after every failure.
    output.clear();
    const QString path = findProgram(programName);
    if (path.isEmpty())
        return runFailed(error, programName, systemErrorMessage(binaryName(programName).isEmpty() ? EINVAL : ENOENT));

    // storage owns the encoded bytes that argv points into, so it must live until posix_spawn has
    // returned.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(path));
    for (const QString& argument : arguments)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& item : storage) {
        // An embedded NUL would cut an argument short in argv, so it is refused with EINVAL.
        if (item.contains('\0'))
            return runFailed(error, programName, systemErrorMessage(EINVAL));
        argv.push_back(item.data());
    }
    argv.push_back(nullptr);

    int pipeFds[2];
    // Both ends are close-on-exec: the child gets the write end only through the dup2 onto
    // descriptor 1, and programs spawned meanwhile by other threads get neither end.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return runFailed(error, programName, systemErrorMessage(errno));
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);

    // posix_spawn, not fork: the caller may be any thread of a threaded program.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard input and error go to /dev/null; only standard output reaches the pipe.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // The child starts with no blocked signals and every signal at its default action, whatever
    // this thread blocks or ignores.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    Child child;
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself instead of setting errno.
    if (spawned != 0)
        return runFailed(error, programName, systemErrorMessage(spawned));
    child.started(pid);
    // The parent's copy of the write end is closed right away; otherwise read would never see end
    // of file after the child closes its own.
    writeEnd.reset();

    using Clock = std::chrono::steady_clock;
    // A negative timeout counts as 0, which fails at the first deadline check.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    const auto msLeft = [&deadline] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Each poll waits at most a second and never past the deadline; with 2500 ms left, it
        // polls for 1000 ms.
        return int(std::clamp<long long>(left, 0, 1000));
    };
    QByteArray collected;
    char buffer[16384];
    for (;;) {
        if (Clock::now() >= deadline)
            return runFailed(error, programName, QStringLiteral("no answer within %1 ms").arg(timeoutMs));
        pollfd fd {readEnd.get(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, msLeft());
        if (ready < 0 && errno != EINTR)
            return runFailed(error, programName, systemErrorMessage(errno));
        // A poll timeout or an interrupted poll loops back to the deadline check.
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // n == 0 is end of file; any other read error also ends the reading and goes on to the
        // exit status.
        if (n <= 0)
            break;
        // The check comes before appending, so collected never exceeds maxOutputBytes; with a
        // limit of 100, 90 bytes held and 16 read, the run fails.
        if (collected.size() + n > maxOutputBytes)
            return runFailed(error, programName, QStringLiteral("more than %1 bytes of output").arg(maxOutputBytes));
        collected.append(buffer, qsizetype(n));
    }
    // Output closed: the program is ending, or handed its output to a child of its own.
    int status = 0;
    // The exit is polled every 2 ms until the deadline; a return on timeout kills and reaps the
    // child in Child's destructor.
    while (!child.ended(&status)) {
        if (Clock::now() >= deadline)
            return runFailed(error, programName, QStringLiteral("no answer within %1 ms").arg(timeoutMs));
        ::usleep(2000);
    }
    if (WIFSIGNALED(status))
        return runFailed(error, programName, QStringLiteral("ended by signal %1").arg(WTERMSIG(status)));
    // Any non-zero exit status is a failure, even if output was read.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return runFailed(error, programName, QStringLiteral("exit status %1").arg(WEXITSTATUS(status)));
    output = std::move(collected);
    return true;
}

} // namespace ombrix
