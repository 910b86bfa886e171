// The thread of a frame producer (a roll or crawl, a timed crawl, an animated page, a picture
// sequence): started at most once at a time, asked to stop through the flag its loop and its layer
// writes read, joined by its owner. The owner stops and joins it in its own destructor, before the
// members the thread uses are gone; this object's destructor does the same as a last resort.
#pragma once

#include "medialib/layers/LayerWriter.h"

#include <atomic>
#include <functional>
#include <thread>

class ProducerThread {
public:
    ProducerThread() = default;
    ~ProducerThread();
    ProducerThread(const ProducerThread&) = delete;
    ProducerThread& operator=(const ProducerThread&) = delete;

    // Runs Body on a thread of its own; false (and nothing runs) while a started thread has not
    // been joined. The stop a play before this one was ended with is cleared, so a producer can
    // play again; a stop asked while no play ran (an owner closing before the play began) holds,
    // and Body only runs its end.
    bool Start(std::function<void()> Body);
    // Asks the thread to end; returns at once.
    void Stop()
    {
        stop_ = true;
        joined_ = false;
    }
    bool Stopping() const { return stop_; }
    // The stop the layer writes take.
    LayerStop StopFlag() const { return &stop_; }
    // Waits for the thread; nothing when none runs. Never from the thread itself.
    void Join();
    bool Started() const { return thread_.joinable(); }

private:
    std::atomic<bool> stop_ {false};
    // A play has been joined since the last stop was asked.
    std::atomic<bool> joined_ {false};
    std::thread thread_;
};
