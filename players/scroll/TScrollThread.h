// The renderer thread of a roll or crawl player: it starts the strip from what the layer shows,
// puts the layer on air and writes one frame into every free slot until the strip runs out or it
// is stopped; then it writes an empty frame, waits (bounded) for the ring to drain, takes the
// layer off air and reports the end.
//
// The layer's mutex is shared with the other program's cuts and transitions, so it is held only
// to test the slot and copy one frame's rows: rendering the next screen and the 1 ms pause
// happen outside it. The thread never waits for the window: Ended is called on the thread and
// its owner turns it into a queued call.
#pragma once

#include "players/core/ProducerThread.h"
#include "players/scroll/ScrollStrip.h"

#include <atomic>
#include <functional>
#include <memory>

class TMemoryLayer;

class TScrollThread {
public:
    TScrollThread(TMemoryLayer& Layer, std::unique_ptr<ScrollStrip> Strip, std::function<void()> Ended);
    // Stops and joins; the end of play still runs.
    ~TScrollThread();
    TScrollThread(const TScrollThread&) = delete;
    TScrollThread& operator=(const TScrollThread&) = delete;

    void Start();
    // Asks the thread to end; returns at once.
    void Stop() { thread_.Stop(); }
    void Join();
    bool Finished() const { return finished_; }

    // Written by the window, read once per frame.
    std::atomic<int> Step { 1 };
    std::atomic<bool> Held { false };

private:
    void run();

    TMemoryLayer& layer_;
    std::unique_ptr<ScrollStrip> strip_;
    std::function<void()> ended_;
    std::atomic<bool> finished_ { false };
    ProducerThread thread_;
};
