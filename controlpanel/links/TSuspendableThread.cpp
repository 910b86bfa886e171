// Cooperative suspend, resume and terminate for the serial workers.
#include "controlpanel/links/TSuspendableThread.h"

// Terminate then join: when the derived destructor already called Stop the thread is no longer
// joinable and only the flag is set.
TSuspendableThread::~TSuspendableThread()
{
    // Normally already stopped by the derived destructor; this only guards against a leak of the thread.
    Terminate();
    if (Thread_.joinable())
        Thread_.join();
}

void TSuspendableThread::Resume()
{
    std::lock_guard lock(Mutex_);
    Suspended_ = false;
    if (!Started_) {
        Started_ = true;
        // The thread is created once, under the lock, so two first calls cannot both start it; the
        // lambda captures this, so the object must outlive Execute.
        Thread_ = std::thread([this] { Execute(); });
    }
    Wake_.notify_all();
}

void TSuspendableThread::Suspend()
{
    std::lock_guard lock(Mutex_);
    // No notification: a running worker notices only at its next WaitWhileSuspended.
    Suspended_ = true;
}

bool TSuspendableThread::Suspended() const
{
    std::lock_guard lock(Mutex_);
    return Suspended_;
}

void TSuspendableThread::Terminate()
{
    std::lock_guard lock(Mutex_);
    Terminated_ = true;
    Wake_.notify_all();
}

bool TSuspendableThread::Terminated() const
{
    std::lock_guard lock(Mutex_);
    return Terminated_;
}

void TSuspendableThread::WaitFor()
{
    // Joining from the worker's own thread would throw, so a Stop called inside Execute only marks
    // termination.
    if (Thread_.joinable() && Thread_.get_id() != std::this_thread::get_id())
        Thread_.join();
}

void TSuspendableThread::Stop()
{
    Terminate();
    WaitFor();
}

bool TSuspendableThread::WaitWhileSuspended()
{
    std::unique_lock lock(Mutex_);
    Wake_.wait(lock, [this] { return Terminated_ || !Suspended_; });
    return !Terminated_;
}

bool TSuspendableThread::Sleep(std::chrono::milliseconds Duration)
{
    std::unique_lock lock(Mutex_);
    // Only termination ends the wait early; a Resume's notification does not cut a sleep short.
    Wake_.wait_for(lock, Duration, [this] { return Terminated_; });
    return !Terminated_;
}
