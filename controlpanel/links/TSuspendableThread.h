// A worker thread that is created suspended and can be suspended and resumed by its owner, the way
// the control panel's serial workers run only while one of their ports is open. Suspension is
// cooperative: the worker parks at the points where it calls WaitWhileSuspended or Sleep.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class TSuspendableThread {
public:
    TSuspendableThread() = default;
    // A derived class must call Stop() in its own destructor: Execute uses the derived object.
    virtual ~TSuspendableThread();
    TSuspendableThread(const TSuspendableThread&) = delete;
    TSuspendableThread& operator=(const TSuspendableThread&) = delete;

    // The first call starts the thread; later calls wake it when suspended.
    void Resume();
    void Suspend();
    bool Suspended() const;
    void Terminate();
    bool Terminated() const;
    // Waits until Execute has returned; returns at once when the thread never started.
    void WaitFor();
    // Terminate, wake and wait: the close order of the owner.
    void Stop();

protected:
    virtual void Execute() = 0;
    // Parks while suspended; false once terminated.
    bool WaitWhileSuspended();
    // Sleeps for Duration or until terminated; false once terminated.
    bool Sleep(std::chrono::milliseconds Duration);

private:
    mutable std::mutex Mutex_;
    std::condition_variable Wake_;
    std::thread Thread_;
    bool Started_ = false;
    bool Suspended_ = true;
    bool Terminated_ = false;
};
