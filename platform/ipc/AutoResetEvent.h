// An auto-reset event between threads of one process: Set wakes one waiter, or the next one to
// wait when nobody waits yet, and the event falls back to unsignalled as that waiter returns.
// Several Sets before a wait count as one.
#pragma once

#include <condition_variable>
#include <mutex>

namespace ombrix {

class AutoResetEvent {
public:
    AutoResetEvent() = default;
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    // True when the event was signalled within timeoutMs (it is unsignalled again on return);
    // false on timeout.
    bool WaitFor(int timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool signalled_ = false;
};

} // namespace ombrix
