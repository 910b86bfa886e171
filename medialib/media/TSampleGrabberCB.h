// The frame grabber at the end of a clip's decoding chain: every frame that reaches it (one per
// seek of a paused graph) is copied into its target bitmap under the target's lock, squeezed for
// narrow output when asked, and announced on its event. A chain that ends without a frame (a seek
// past the end of a shorter matte clip) announces itself as well, so nobody waits for a frame that
// will not come.
//
// GStreamer types stay opaque here.
#pragma once

#include "platform/ipc/AutoResetEvent.h"
#include "platform/graphics/TBitmap32.h"

#include <atomic>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstSample GstSample;

class TSampleGrabberCB {
public:
    // Target is written under Lock; FrameEvent is set after every sample and at the end of the
    // stream. All three must outlive the graph the grabber is attached to.
    TSampleGrabberCB(TBitmap32* Target, bool Narrow, ombrix::AutoResetEvent* FrameEvent, std::mutex* Lock);
    TSampleGrabberCB(const TSampleGrabberCB&) = delete;
    TSampleGrabberCB& operator=(const TSampleGrabberCB&) = delete;

    // Installs the grabber on an appsink (its frames, prerolled or played, and its end of stream).
    void Attach(GstElement* AppSink);

    // One decoded frame. Only 32-bit frames are copied; the event is set either way. A call
    // while another one runs does nothing.
    void SampleCB(GstSample* Sample);
    void EndOfStream();

    // Samples seen; -1 before the first.
    int SampleCount() const { return sampleCount_; }
    // Bits per pixel of the frames, or 0 when a frame's size does not match its format.
    int BitCount() const { return bitCount_; }
    // The decoded frame size (before any squeeze); 0 before the first sample.
    int VideoWidth() const { return videoWidth_; }
    int VideoHeight() const { return videoHeight_; }

private:
    TBitmap32* target_;
    const bool narrow_;
    ombrix::AutoResetEvent* frameEvent_;
    std::mutex* lock_;
    TBitmap32 work_;                     // unsqueezed frame for narrow output
    std::atomic<bool> busy_ {false};
    std::atomic<int> sampleCount_ {-1};
    std::atomic<int> bitCount_ {0};
    std::atomic<int> videoWidth_ {0};
    std::atomic<int> videoHeight_ {0};
};
