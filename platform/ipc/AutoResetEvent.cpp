/*
 * An auto-reset event: Set latches one signal and wakes a waiter; a successful WaitFor clears it,
 * so repeated Sets before a wait release only one.
 */
#include "platform/ipc/AutoResetEvent.h"

#include <chrono>

namespace ombrix {

void AutoResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    wake_.notify_one();
}

bool AutoResetEvent::WaitFor(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A negative timeout becomes zero, a bare check; the predicate also catches a Set made before
    // the wait began.
    if (!wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs), [this] { return signalled_; }))
        return false;
    signalled_ = false;
    return true;
}

} // namespace ombrix
