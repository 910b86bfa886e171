// The frame interface shared by picture sequences and video clips: a loader thread keeps a small
// ring of decoded frames ahead of the player, which takes one frame per output frame. At the end
// of a forward pass the last frame may be held for a number of frames, the clip may play back to
// its start (with the interlaced fields re-paired, so motion stays smooth backward), loop, or end;
// at the end the player keeps the last frame on air or gets a cleared one.
//
// The loader and the player meet under one mutex that guards only the ring's bookkeeping: frames
// are decoded outside it into a free buffer that nobody else touches, and a rewind or a jump
// while a frame is being decoded simply discards that frame.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class TFrameSource {
public:
    // Ring size the players use.
    static constexpr int PlayerBufferCount = 8;

    virtual ~TFrameSource();
    TFrameSource(const TFrameSource&) = delete;
    TFrameSource& operator=(const TFrameSource&) = delete;

    // Starts the loader of a source created suspended; nothing happens for a source without
    // frames or without a ring, or when it already runs.
    void Resume();

    // The next frame into Bitmap (may be null; Bitmap keeps its own draw settings). 0: a frame,
    // or the current one again while the loader is behind; -1: the source has no frames or has
    // ended, and Bitmap then shows the last frame when LastFrameOnAir, else is cleared.
    int GetNextFrame(TBitmap32* Bitmap);
    // Restarts at frame 0 and waits until the ring is full again.
    void Rewind();
    // Waits until the ring is full or the loader has ended.
    virtual void WaitBuffered();

    int FrameCount() const { return frameCount_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Narrow() const { return narrow_; }
    bool Loop() const { return loop_; }
    bool Revers() const { return revers_; }
    bool LastFrameOnAir() const { return lastFrameOnAir_; }
    int LastFrameTime() const { return lastFrameTime_; }
    int BufferCount() const { return int(ring_.size()); }
    // The play options changed while the source plays. Each counts from the loader's next
    // decision at the end of a pass; a last-frame hold not yet begun takes the new length.
    void SetLoop(bool Value);
    void SetRevers(bool Value);
    void SetLastFrameOnAir(bool Value);
    void SetLastFrameTime(int Value);

    // Frames handed to the player since the start or the last rewind.
    int Delivered() const { return delivered_; }
    // Index of the frame delivered last.
    int FrameIndex() const { return frameIndex_; }
    // End-hold repetitions of the current pass: LastFrameTime, or how many were done when the
    // hold was cut short.
    int HoldFrames() const { return holdFrames_; }
    bool Ended() const { return ended_; }
    bool Reversing() const { return reversing_; }
    // Set by a restart; the player reads and clears it.
    bool Restarted() const { return restarted_; }
    void SetRestarted(bool Value) { restarted_ = Value; }
    // Set by the player to cut the current end hold short; the loader clears it.
    bool StopHold() const { return stopHold_; }
    void SetStopHold(bool Value) { stopHold_ = Value; }

    // The frame delivered last (the player's thread reads it between calls).
    const TBitmap32& Bitmap() const { return bitmap_; }
    bool LastWasEmpty() const { return lastWasEmpty_; }

protected:
    struct Settings {
        bool Narrow = false;
        int Width = 0;
        int Height = 0;
        bool Loop = false;
        bool LastFrameOnAir = false;
        bool Revers = false;
        int LastFrameTime = 0;       // 65535 means none, as stored by the editors
        int BufferCount = PlayerBufferCount;
    };

    // What the loader got for one frame.
    enum class FetchResult {
        Loaded,      // Target holds the frame
        Unchanged,   // the frame could not be read: Target keeps its previous picture, shown in its place
        Skipped,     // the frame could not be decoded: nothing is shown for it
        Fatal,       // the source cannot deliver any more frames: the loader ends
    };

    explicit TFrameSource(const Settings& settings);

    // Loads frame Index into Target on the loader thread. Target is a free ring buffer that
    // nothing else touches meanwhile. Long waits should return Fatal once stopRequested().
    virtual FetchResult fetchFrame(int Index, TBitmap32& Target) = 0;

    // Frame N into Bitmap when it is in the ring; otherwise the loader is sent to N + 1 and the
    // ring is drained. 0 or -1 as GetNextFrame.
    int GetFrameAt(TBitmap32* Bitmap, int N);
    // Sends the loader to frame N (Restarted set, Delivered := N); the frames already buffered
    // stay.
    void jumpTo(int N);

    // Allocates BufferCount buffers of Width x Height (at least two, so backward play can pair
    // fields), all free.
    void setupRing(int BufferCount, int Width, int Height);
    // Stops and joins the loader. Every subclass calls it first in its destructor, before the
    // members fetchFrame uses go away.
    void stopLoader();
    bool stopRequested() const { return stop_; }
    bool loaderRunning() const { return thread_.joinable(); }
    // True while WaitBuffered should go on waiting: the loader runs, the ring's last buffer is
    // still free and the loader has not ended.
    bool stillFilling();

    static int normalisedLastFrameTime(int LastFrameTime);
    int requestedBufferCount() const { return requestedBufferCount_; }

    int frameCount_ = 0;
    int width_ = 0;
    int height_ = 0;
    TBitmap32 bitmap_;

private:
    struct FrameBuffer {
        TBitmap32 Bitmap;
        bool Empty = false;
        bool Free = true;
        int FrameIndex = 0;
    };

    void loaderMain();
    // The pass logic after one fetch (mutex held).
    void advanceLocked(int slot, int index, FetchResult result, bool empty);
    void restartLocked();
    void deliverLocked(int slot);
    int finishWithoutFrameLocked(TBitmap32* Bitmap);
    int nextSlot(int slot) const { return (slot + 1) % int(ring_.size()); }

    const bool narrow_;
    std::atomic<bool> loop_;
    std::atomic<bool> revers_;
    std::atomic<bool> lastFrameOnAir_;
    std::atomic<int> lastFrameTime_;
    const int requestedBufferCount_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    std::vector<FrameBuffer> ring_;
    bool lastWasEmpty_ = false;
    int nextIndex_ = 0;
    int fillSlot_ = 0;
    int takeSlot_ = 0;
    int heldSlot_ = -1;              // backward pass: the buffer waiting for the next frame's field
    int holdRemaining_ = 0;
    int failedInRow_ = 0;
    std::uint64_t generation_ = 0;   // bumped by rewinds and jumps: a frame fetched before is dropped

    std::atomic<bool> stop_ {false};
    std::atomic<bool> ended_ {false};
    std::atomic<bool> reversing_ {false};
    std::atomic<bool> restarted_ {false};
    std::atomic<bool> stopHold_ {false};
    std::atomic<int> holdFrames_ {0};
    std::atomic<int> delivered_ {0};
    std::atomic<int> frameIndex_ {0};
};

// True when every pixel is 0 (also for an empty bitmap).
bool IsBitmapEmpty(const TBitmap32& Bitmap);
