// A program started with a stop signal already waiting for it: the signal is blocked in the new
// process and raised there before the program's own code runs, so it arrives at the first moment
// the program lets it in, as a stop that comes in the first instant of a start does. The program
// either handles it (and must end in order) or keeps it blocked.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ombrix::test {

// Starts Program with Arguments and Environment, Signal waiting; the process id, -1 when it could
// not be started.
inline pid_t startWithStopWaiting(const QString& Program, const QStringList& Arguments,
    const QProcessEnvironment& Environment, int Signal)
{
    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    std::vector<QByteArray> strings;
    strings.push_back(Program.toLocal8Bit());
    for (const QString& argument : Arguments)
        strings.push_back(argument.toLocal8Bit());
    const std::size_t argumentCount = strings.size();
    for (const QString& entry : Environment.toStringList())
        strings.push_back(entry.toLocal8Bit());
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::size_t n = 0; n < strings.size(); ++n)
        (n < argumentCount ? argv : envp).push_back(strings[n].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, Signal);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
        ::kill(::getpid(), Signal);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// Waits at most TimeoutMs for the process to end and returns its wait status; -1 when it was
// still running (it is then killed and reaped).
inline int waitForEnd(pid_t Pid, int TimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        int status = 0;
        if (::waitpid(Pid, &status, WNOHANG) == Pid)
            return status;
        if (timer.elapsed() > TimeoutMs) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, &status, 0);
            return -1;
        }
        ::usleep(10000);
    }
}

} // namespace ombrix::test
