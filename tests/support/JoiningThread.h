// A thread a test starts, stopped and joined when it leaves its scope: a failed assertion returns
// from the test early, and a std::thread still joinable then ends the whole test program. Stop is
// what makes the thread's body return (a stop flag set, a loop's stop); it runs before the join,
// which sits under a Watchdog, so a body that ignores it fails the program by its name instead of
// hanging.
//     std::atomic<bool> stop {false};
//     ombrix::test::JoiningThread run("the loop", [&] { loop.Run(...); }, [&] { stop = true; });
//     ASSERT_TRUE(waitUntil(...));   // on failure the thread is stopped and joined here
//     run.Join();                    // or at the end of the scope
#pragma once

#include "support/TestEnvironment.h"

#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace ombrix::test {

class JoiningThread {
public:
    template <typename Body>
    JoiningThread(std::string What, Body&& Run, std::function<void()> Stop)
        : what_(std::move(What))
        , stop_(std::move(Stop))
        , thread_(std::forward<Body>(Run))
    {
    }
    ~JoiningThread() { Join(); }
    JoiningThread(const JoiningThread&) = delete;
    JoiningThread& operator=(const JoiningThread&) = delete;

    // Stops the thread and waits for it; once joined, later calls do nothing.
    void Join()
    {
        if (!thread_.joinable())
            return;
        if (stop_)
            stop_();
        const Watchdog watch("the end of " + what_);
        thread_.join();
    }

private:
    std::string what_;
    std::function<void()> stop_;
    std::thread thread_;
};

} // namespace ombrix::test
