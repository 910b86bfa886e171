// Writes the newest picture of a player that paints on the window's thread (the Flash window)
// into its layer from a thread of its own, so the window never waits for the ring. A picture is
// held as a shared image: the window hands over the player's picture without copying it, and the
// one copy is the one into the layer. A picture
// still waiting when a newer one comes is replaced by it: moving pictures may be dropped, but
// the newest always lands, so a movie that comes to rest leaves its last picture, not an older
// one. Finish lands what still waits, ends the play on the layer and reports on the thread.
#pragma once

#include "medialib/layers/LayerWriter.h"
#include "platform/graphics/TBitmap32.h"
#include "players/core/ProducerLoop.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class TMemoryLayer;

class LatestFrameWriter {
public:
    // Ended: called on the writer's thread once the play's end is on the layer.
    LatestFrameWriter(TMemoryLayer& Layer, std::function<void()> Ended);
    // Finishes (clearing the layer, as a closing player does) unless Finish was called, and
    // joins; a landing frame then gets its stop grace, no more.
    ~LatestFrameWriter();
    LatestFrameWriter(const LatestFrameWriter&) = delete;
    LatestFrameWriter& operator=(const LatestFrameWriter&) = delete;

    // The newest picture (made Format_ARGB32 when it is not); returns at once. The image is shared,
    // not copied: whoever painted it paints the next picture on an image of its own.
    void Post(QImage Frame);
    void Post(const TBitmap32& Frame) { Post(Frame.AsQImage().copy()); }
    // Lands the picture still waiting, then ends the play with End: a play that wrote nothing
    // writes nothing now either, it only takes the layer off air (unless End is Keep).
    void Finish(TPlayEnd End);

    int FramesWritten() const { return loop_.FramesWritten(); }
    // Pictures replaced by a newer one before they went in.
    int FramesReplaced() const { return replaced_; }
    // Writes refused because the layer or its mutex is not open; each is followed by a frame's wait.
    int WritesRefused() const { return refused_; }

private:
    void run();
    void endOfPlay();

    TMemoryLayer& layer_;
    std::function<void()> ended_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::optional<QImage> pending_;
    bool finishing_ = false;
    TPlayEnd end_ = TPlayEnd::Clear;
    // Set by a newer picture or the finish: a moving picture still trying gives way.
    std::atomic<bool> giveWay_ {false};
    // Set by the finish: the last landing gets its grace, no more.
    std::atomic<bool> stop_ {false};
    std::atomic<int> replaced_ {0};
    std::atomic<int> refused_ {0};
    // Lands the pictures and ends the play; only on the writer's thread.
    ProducerLoop loop_;
    std::thread thread_;
};
