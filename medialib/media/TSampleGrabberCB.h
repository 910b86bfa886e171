// The frame grabber at the end of a clip's decoding chain. The chain decodes freely into a short
// queue at its sink and the loader takes frames out in order: to reach the frame shown at a given
// time the grabber goes on from the frame it holds, so a long-GOP clip is decoded once from its
// key frame rather than once per output frame. Only where that order breaks (a frame before the
// one held, or one far ahead) does the owner seek, after which the grabber starts again from the
// seek's position.
//
// Times are the stream's own, in nanoseconds. GStreamer types stay opaque here.
#pragma once

#include "platform/graphics/BgraConverter.h"
#include "platform/graphics/TBitmap32.h"

#include <atomic>
#include <cstdint>
#include <functional>

typedef struct _GstElement GstElement;
typedef struct _GstSample GstSample;
typedef struct _GstVideoFrame GstVideoFrame;

class TSampleGrabberCB {
public:
    enum class Result {
        Frame,       // the frame held is the one to show
        NoFrame,     // the stream ended before any frame since the last restart
        Timeout,     // no frame came within the wait, or Stop asked to give up
    };

    // Larger frames than this (8K) are no playout material: a file claiming them is refused
    // rather than made to allocate gigabytes for each ring buffer.
    static constexpr int MaxFrameSide = 8192;

    explicit TSampleGrabberCB(bool Narrow);
    ~TSampleGrabberCB();
    TSampleGrabberCB(const TSampleGrabberCB&) = delete;
    TSampleGrabberCB& operator=(const TSampleGrabberCB&) = delete;

    // Makes AppSink the grabber's: unsynchronised, a short queue that holds the decoder back, no
    // extra reference to the last frame. The sink belongs to its graph, which must outlive any
    // further call.
    void Attach(GstElement* AppSink);

    // The graph was seeked (flushing) to PositionNs: the frame held belongs to the old place.
    void Restart(std::int64_t PositionNs);
    // True when the frame at TimeNs is not reached by decoding on: it lies before the frame held,
    // or more than AheadNs past it.
    bool NeedsSeek(std::int64_t TimeNs, std::int64_t AheadNs) const;
    // Takes frames until the one shown at TimeNs (the last one whose time is not after it). At the
    // end of the stream the last frame stays the answer. Waits up to TimeoutMs for each frame,
    // giving up early when Stop returns true.
    Result FrameAt(std::int64_t TimeNs, int TimeoutMs, const std::function<bool()>& Stop);
    // The frame of a paused (prerolled) chain, for probing the format.
    bool TakePreroll(int TimeoutMs);

    // The frame held into Target as 32-bit BGRA, top-down, squeezed for narrow output when
    // asked. False (Target unchanged) when there is none, or it lacks bytes or cannot convert.
    bool CopyTo(TBitmap32& Target);

    // Frames taken; -1 before the first.
    int SampleCount() const { return sampleCount_; }
    // Bits per pixel of the frames as delivered (32), or 0 when the frame held lacks bytes.
    int BitCount() const { return bitCount_; }
    // The decoded frame size (before any squeeze); 0 before the first frame.
    int VideoWidth() const { return videoWidth_; }
    int VideoHeight() const { return videoHeight_; }

private:
    void hold(GstSample* Sample);
    bool convert(const GstVideoFrame& Frame, TBitmap32& Rows);

    const bool narrow_;
    GstElement* sink_ = nullptr;         // owned by the graph
    GstSample* held_ = nullptr;          // referenced
    bool heldFirst_ = false;             // the frame held is the first since the restart
    std::int64_t heldStart_ = 0;
    std::int64_t heldEnd_ = 0;
    std::int64_t restartAt_ = 0;
    TBitmap32 work_;                     // unsqueezed frame for narrow output
    ombrix::BgraConverter converter_;
    std::atomic<int> sampleCount_ {-1};
    std::atomic<int> bitCount_ {0};
    std::atomic<int> videoWidth_ {0};
    std::atomic<int> videoHeight_ {0};
};
