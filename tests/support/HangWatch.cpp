/*
 * Runs one detached thread that sleeps on a condition variable until a test is marked started,
 * then waits until that start time plus the limit. Started and Ended, called from gtest's listener
 * hooks, update the shared State under its mutex and wake the thread, so a new start or the test's
 * end cancels the pending wait. If a deadline passes with the same test still running, report
 * prints the test, asks gdb for every thread's stack and aborts. A limit of 0 starts no thread.
 */
#include "support/HangWatch.h"

#include <QtGlobal>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ombrix::test {

namespace {

// ctest gives each test 120 s (cmake/Ombrix.cmake); the watch speaks well before.
constexpr int DefaultLimitSeconds = 100;
// gdb needs a few seconds to attach and walk the threads of a Qt program; it is not waited for
// longer than this.
constexpr int GdbWaitSeconds = 20;

// Output is flushed first because abort does not flush stdio buffers.
[[noreturn]] void report(const std::string& Test, long Seconds)
{
    std::fprintf(stderr, "[  HANG    ] %s has run %ld s; the stacks of its threads follow, then it aborts\n",
                 Test.c_str(), Seconds);
    std::fflush(stdout);
    std::fflush(stderr);
    // A child may read this process's memory only when allowed to (Yama's ptrace scope).
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string pid = std::to_string(getpid());
    const char* argv[] = {"gdb", "-batch", "-nx", "-p", pid.c_str(), "-ex", "set pagination off",
                          "-ex", "thread apply all bt", nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // gdb's stdout becomes a copy of this process's stderr, so the stacks land right after the
    // hang line.
    posix_spawn_file_actions_adddup2(&files, STDERR_FILENO, STDOUT_FILENO);
    pid_t gdb = -1;
    if (posix_spawnp(&gdb, "gdb", &files, nullptr, const_cast<char**>(argv), environ) == 0) {
        // Polls every 100 ms, so 20 s gives 200 polls before giving up on gdb.
        for (int waited = 0; waited < GdbWaitSeconds * 10 && gdb > 0; ++waited) {
            if (waitpid(gdb, nullptr, WNOHANG) == gdb)
                gdb = -1;
            else
                usleep(100000);
        }
        // A gdb still running is killed and reaped so the abort is not held up.
        if (gdb > 0) {
            kill(gdb, SIGKILL);
            waitpid(gdb, nullptr, 0);
        }
    } else {
        std::fprintf(stderr, "[  HANG    ] gdb is not on this machine: no stacks\n");
    }
    posix_spawn_file_actions_destroy(&files);
    std::fflush(stderr);
    std::abort();
}

} // namespace

struct HangWatch::State {
    std::mutex lock;
    std::condition_variable wake;
    std::chrono::seconds limit {0};
    std::string current;
    std::chrono::steady_clock::time_point started;
    bool running = false;
    bool quit = false;

    void run()
    {
        std::unique_lock guard(lock);
        while (!quit) {
            if (!running || limit.count() == 0) {
                wake.wait(guard);
                continue;
            }
            const auto began = started;
            const auto deadline = began + limit;
            // The predicate ends the wait early on quit, on the test's end, or on a new start
            // time; it also absorbs spurious wake-ups.
            wake.wait_until(guard, deadline, [&] { return quit || !running || started != began; });
            // wait_until returns both on the predicate and on timeout, so the deadline is checked
            // again before reporting.
            if (!quit && running && started == began && std::chrono::steady_clock::now() >= deadline)
                report(current, long(limit.count()));
        }
    }
};

HangWatch::HangWatch(std::chrono::seconds Limit)
    : state_(new State)
{
    state_->limit = Limit;
    if (Limit.count() > 0) {
        std::thread([state = state_] { state->run(); }).detach();
        watching_ = true;
    }
}

HangWatch::~HangWatch()
{
    // Without a thread nothing else reads the state, so only then is it freed.
    if (!watching_) {
        delete state_;
        return;
    }
    {
        std::lock_guard guard(state_->lock);
        state_->quit = true;
    }
    state_->wake.notify_all();
}

std::chrono::seconds HangWatch::ConfiguredLimit()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("OMBRIX_TEST_HANG_SECONDS", &ok);
    // An unparsable or negative value falls back to 100 s; 0 is kept and turns the watch off.
    return std::chrono::seconds(ok && seconds >= 0 ? seconds : DefaultLimitSeconds);
}

void HangWatch::OnTestStart(const ::testing::TestInfo& Test)
{
    Started(std::string(Test.test_suite_name()) + "." + Test.name());
}

void HangWatch::OnTestEnd(const ::testing::TestInfo&)
{
    Ended();
}

void HangWatch::Started(const std::string& Test)
{
    {
        std::lock_guard guard(state_->lock);
        state_->current = Test;
        state_->started = std::chrono::steady_clock::now();
        state_->running = true;
    }
    state_->wake.notify_all();
}

void HangWatch::Ended()
{
    {
        std::lock_guard guard(state_->lock);
        state_->running = false;
    }
    state_->wake.notify_all();
}

} // namespace ombrix::test
