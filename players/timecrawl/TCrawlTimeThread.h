// The renderer thread of a timed crawl. It waits while the player is held, reads the text, takes
// the picture that is on the layer as the background of the band and then, for every free slot,
// renders a frame outside the layer mutex and copies it in under the mutex, testing the slot
// again there: another writer may have filled it meanwhile, and a full slot is never
// overwritten. It never sleeps holding the mutex.
//
// At the end (text out without loop, or a stop) the band is cleared in a last frame, the old
// picture comes back (or the layer goes off air when there was none) and Ended is called on
// the thread; its owner turns it into a queued call.
#pragma once

#include "players/core/ProducerLoop.h"
#include "players/core/ProducerThread.h"
#include "players/timecrawl/TimedCrawlRenderer.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class TMemoryLayer;
class TNewFontDialog;

class TCrawlTimeThread {
public:
    struct Settings {
        QString FileName;
        bool AllowDocuments = false;
        bool Narrow = false;
        int BandTop = 0;
        int BandHeight = 0;
        int ShowTime = 0;   // seconds; 0 = the speed control's speed
    };

    // Style: the crawl's text style (the thread keeps its own copy).
    TCrawlTimeThread(TMemoryLayer& Layer, const TNewFontDialog& Style, Settings Setup, std::function<void()> Ended);
    // Stops and joins; the end of play still runs.
    ~TCrawlTimeThread();
    TCrawlTimeThread(const TCrawlTimeThread&) = delete;
    TCrawlTimeThread& operator=(const TCrawlTimeThread&) = delete;

    void Start();
    // Asks the thread to end; returns at once.
    void Stop() { thread_.Stop(); }
    void Join();
    bool Finished() const { return finished_; }
    // The thread has read its text and waits for the start of a held play (nothing written yet).
    bool WaitsForStart() const { return waitsForStart_; }

    // Written by the window, read once per frame.
    std::atomic<float> Speed {3.0f};     // pixels per field
    std::atomic<bool> Held {false};
    std::atomic<bool> Loop {false};
    // Set before a stop when a successor takes the layer over: it stays on air.
    std::atomic<bool> Replaced {false};
    // Milliseconds the last frame took to render (read by the window's indicator).
    std::atomic<double> RenderTime {0.0};
    // Tenths of a pixel per field from the show time, once the text is read (0 until then).
    std::atomic<int> ShowTimeSpeed {0};
    // Frames written so far.
    std::atomic<int> FramesWritten {0};

private:
    void run();
    void readText();
    // A frame of the crawl is in the layer.
    void frameWritten();
    void endOfPlay(ProducerLoop& loop, bool HadBackground);

    TMemoryLayer& layer_;
    std::shared_ptr<TNewFontDialog> style_;
    Settings setup_;
    std::function<void()> ended_;
    std::unique_ptr<TimedCrawlRenderer> renderer_;
    std::atomic<bool> finished_ {false};
    std::atomic<bool> waitsForStart_ {false};
    ProducerThread thread_;
};
