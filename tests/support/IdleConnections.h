// A flood of idle clients for the servers' tests: connections that a child process opens to a port
// of this one and holds without sending a byte, and the descriptor limit of this process lowered
// for the time of a test. The child raises its own limit, so only the server's side of each
// connection counts against this process's.
#pragma once

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace ombrix::test {

// Processor time (user and system) this process uses while its event loop runs for Ms, sleeping
// until events come (waitFor polls without a pause): what its servers spin on shows here.
inline double processorSecondsWhileIdle(int Ms)
{
    const auto used = [] {
        rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double before = used();
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
    return used() - before;
}

// The soft descriptor limit of this process set to Soft while the object lives.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t Soft)
    {
        ok_ = ::getrlimit(RLIMIT_NOFILE, &saved_) == 0;
        rlimit lowered = saved_;
        lowered.rlim_cur = Soft;
        ok_ = ok_ && Soft <= saved_.rlim_max && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit()
    {
        if (ok_)
            ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit saved_ {};
    bool ok_ = false;
};

// Every descriptor this process may still open, taken (as copies of one) while the object lives.
class UsedUpDescriptors {
public:
    UsedUpDescriptors()
    {
        const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (first < 0)
            return;
        held_.push_back(first);
        for (int copy; (copy = ::fcntl(first, F_DUPFD_CLOEXEC, 0)) >= 0;)
            held_.push_back(copy);
    }
    ~UsedUpDescriptors() { Release(); }
    UsedUpDescriptors(const UsedUpDescriptors&) = delete;
    UsedUpDescriptors& operator=(const UsedUpDescriptors&) = delete;
    // Gives Count of them back (all when Count is negative).
    void Release(int Count = -1)
    {
        while (!held_.empty() && Count-- != 0) {
            ::close(held_.back());
            held_.pop_back();
        }
    }
    int Held() const { return int(held_.size()); }

private:
    std::vector<int> held_;
};

// Count connections to 127.0.0.1:Port opened by a child process one after the other, each given
// up after ConnectMs; the child stops at the first that fails and holds the rest until the object
// goes.
class IdleConnections {
public:
    static constexpr int ConnectMs = 2000;

    IdleConnections(quint16 Port, int Count)
    {
        int report[2];
        int release[2];
        if (::pipe2(report, O_CLOEXEC) != 0)
            return;
        if (::pipe2(release, O_CLOEXEC) != 0) {
            ::close(report[0]);
            ::close(report[1]);
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            // Only plain system calls from here: the parent's threads are not in the child.
            ::close(report[0]);
            ::close(release[1]);
            rlimit limit {};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons(Port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const timeval timeout { ConnectMs / 1000, (ConnectMs % 1000) * 1000 };
            int connected = 0;
            while (connected < Count) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (fd < 0)
                    break;
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                    break;
                ++connected;
            }
            (void)!::write(report[1], &connected, sizeof connected);
            char byte;
            while (::read(release[0], &byte, 1) > 0) { }
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(release[0]);
        report_ = report[0];
        release_ = release[1];
        if (child_ < 0) {
            ::close(report_);
            ::close(release_);
            report_ = release_ = -1;
        }
    }
    ~IdleConnections()
    {
        if (release_ >= 0)
            ::close(release_);
        if (report_ >= 0)
            ::close(report_);
        if (child_ > 0) {
            int status = 0;
            // Bounded: the child ends at the close of its pipe; one that does not is killed.
            for (int n = 0; n < 100 && ::waitpid(child_, &status, WNOHANG) == 0; ++n)
                ::usleep(20000);
            if (::waitpid(child_, &status, WNOHANG) == 0) {
                ::kill(child_, SIGKILL);
                ::waitpid(child_, &status, 0);
            }
        }
    }
    IdleConnections(const IdleConnections&) = delete;
    IdleConnections& operator=(const IdleConnections&) = delete;

    // How many the child holds, once it has stopped connecting (the event loop runs meanwhile, so
    // a server of this process accepts them); -1 when it did not report within TimeoutMs.
    int Connected(int TimeoutMs = 60000)
    {
        if (connected_ < 0 && report_ >= 0)
            waitFor(
                [&] {
                    pollfd ready { report_, POLLIN, 0 };
                    if (::poll(&ready, 1, 0) == 1 && ::read(report_, &connected_, sizeof connected_) != sizeof connected_)
                        connected_ = -1;
                    return ready.revents != 0;
                },
                TimeoutMs);
        return connected_;
    }

private:
    pid_t child_ = -1;
    int report_ = -1;
    int release_ = -1;
    int connected_ = -1;
};

} // namespace ombrix::test
