// The transitions written into a layer: each step is one frame written under the layer's mutex
// after a wait for a free slot, so a transition runs at the output frame rate and other writers of
// the layer (players, the editor) can only come in between whole frames.
#include "air/transitions/Transitions.h"

#include "air/transitions/TransitionPatterns.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/graphics/TBitmap32.h"
#include "platform/ipc/NamedMutex.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cstring>

Q_LOGGING_CATEGORY(lcTransitions, "ombrix.air.transitions")

namespace {

// How long one attempt to take the layer mutex lasts before the stop flag is looked at again. The
// editor may hold the mutex for a whole mix of its own, so the wait itself has no limit.
constexpr int MutexRetryMs = 200;

// Holds the layer's mutex for one frame. It waits as long as another writer holds it, giving up
// only when the owner wants the layer back (Stop set); then nothing may be written.
class LayerLock {
public:
    LayerLock(TMemoryLayer& layer, TransitionStop stop)
        : mutex_(layer.Mutex())
    {
        if (!mutex_) {
            usable_ = true; // a layer without its mutex still takes frames, as the layer itself does
            return;
        }
        for (;;) {
            const auto result = mutex_->lock(stop ? MutexRetryMs : -1);
            if (result == ombrix::NamedMutex::LockResult::Acquired
                || result == ombrix::NamedMutex::LockResult::Abandoned) {
                locked_ = usable_ = true;
                return;
            }
            if (result == ombrix::NamedMutex::LockResult::Failed) {
                qCWarning(lcTransitions) << layer.Name() << "the layer mutex cannot be taken; writing without it";
                usable_ = true;
                return;
            }
            if (stop && stop->load(std::memory_order_relaxed))
                return;
        }
    }
    ~LayerLock()
    {
        if (locked_)
            mutex_->unlock();
    }
    LayerLock(const LayerLock&) = delete;
    LayerLock& operator=(const LayerLock&) = delete;
    // False only when the wait was given up: the frame must not be written.
    bool usable() const { return usable_; }

private:
    ombrix::NamedMutex* mutex_;
    bool locked_ = false;
    bool usable_ = false;
};

// One step of a transition: the frame goes into the next free slot, then the layer is on air.
void writeStep(TMemoryLayer& layer, const TBitmap32& frame, TransitionStop stop)
{
    {
        LayerLock lock(layer, stop);
        if (!lock.usable())
            return;
        layer.WaitFreeSlot();
        layer.WriteFrame(&frame);
    }
    layer.SetOnAir(1);
}

// Runs a pattern on the frame the layer shows (transparent black when it is off air), then waits
// until the consumer has shown the last step.
template <typename Play>
void runFrameByFrame(TMemoryLayer& layer, const TBitmap32& newPicture, TransitionStop stop, Play play)
{
    if (!layer.IsValid())
        return;
    TBitmap32 work;
    if (layer.GetOnAir())
        layer.ReadFrame(layer.GetReadIndex(), work);
    else
        work.SetSize(layer.GetWidth(), layer.GetHeight());
    TransitionCanvas canvas(work, newPicture);
    play(canvas, [&](const TBitmap32& frame) { writeStep(layer, frame, stop); });
    layer.WaitDrained();
}

// A picture smaller than the layer's active area would leave older frames of the ring showing
// around it: it is laid on transparent black at the layer's size. Pictures that cover the layer
// (every caller passes the output size) are used as they are.
const TBitmap32& coveringPicture(const TBitmap32& picture, const TMemoryLayer& layer, TBitmap32& storage)
{
    const int width = layer.GetWidth();
    const int height = layer.GetHeight();
    if (picture.Width() >= width && picture.Height() >= height)
        return picture;
    storage.SetSize(width, height);
    storage.Clear(0);
    const int columns = std::min(width, picture.Width());
    const int rows = std::min(height, picture.Height());
    for (int y = 0; y < rows && columns > 0; ++y)
        std::memcpy(storage.ScanLine(y), picture.ScanLine(y), std::size_t(columns) * 4);
    return storage;
}

unsigned clockSeed()
{
    return unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
}

} // namespace

void CutToLayer(const TBitmap32& NewPicture, TMemoryLayer& Layer, bool PutOnAir)
{
    if (!Layer.IsValid())
        return;
    TBitmap32 storage;
    const TBitmap32& picture = coveringPicture(NewPicture, Layer, storage);
    {
        LayerLock lock(Layer, nullptr);
        Layer.WaitFreeSlot();
        Layer.WriteFrame(&picture);
    }
    if (PutOnAir)
        Layer.SetOnAir(1);
}

void BlindsTransition(int Size, int Frames, TMemoryLayer& Layer, const TBitmap32& NewPicture, TransitionStop Stop)
{
    runFrameByFrame(Layer, NewPicture, Stop, [&](TransitionCanvas& canvas, const TransitionStepWriter& write) {
        PlayBlinds(canvas, Size, Frames, write, Stop);
    });
}

void MosaicTransition(int Size, int Frames, TMemoryLayer& Layer, const TBitmap32& NewPicture, TransitionStop Stop)
{
    runFrameByFrame(Layer, NewPicture, Stop, [&](TransitionCanvas& canvas, const TransitionStepWriter& write) {
        PlayMosaic(canvas, Size, Frames, clockSeed(), write, Stop);
    });
}

void WipeInTransition(int Frames, TMemoryLayer& Layer, const TBitmap32& NewPicture, TransitionStop Stop)
{
    runFrameByFrame(Layer, NewPicture, Stop,
        [&](TransitionCanvas& canvas, const TransitionStepWriter& write) { PlayWipeIn(canvas, Frames, write, Stop); });
}

void WipeOutTransition(int Frames, TMemoryLayer& Layer, const TBitmap32& NewPicture, TransitionStop Stop)
{
    runFrameByFrame(Layer, NewPicture, Stop,
        [&](TransitionCanvas& canvas, const TransitionStepWriter& write) { PlayWipeOut(canvas, Frames, write, Stop); });
}

void WipeDownTransition(int Frames, TMemoryLayer& Layer, const TBitmap32& NewPicture, TransitionStop Stop)
{
    runFrameByFrame(Layer, NewPicture, Stop, [&](TransitionCanvas& canvas, const TransitionStepWriter& write) {
        PlayWipeDown(canvas, Frames, write, Stop);
    });
}

void WipeUpTransition(int Frames, TMemoryLayer& Layer, const TBitmap32& NewPicture, TransitionStop Stop)
{
    runFrameByFrame(Layer, NewPicture, Stop,
        [&](TransitionCanvas& canvas, const TransitionStepWriter& write) { PlayWipeUp(canvas, Frames, write, Stop); });
}

void RunTransition(
    int Type, int Size, int Frames, TMemoryLayer& Layer, const TBitmap32& NewPicture, TransitionStop Stop)
{
    const int size = std::clamp(Size, Transition::MinSize, Transition::MaxSize);
    const int frames = std::clamp(Frames, 1, Transition::MaxFrames);
    switch (Type & 0x7F) {
    case Transition::Cut:
        CutToLayer(NewPicture, Layer);
        break;
    case Transition::Blinds:
        BlindsTransition(size, frames, Layer, NewPicture, Stop);
        break;
    case Transition::Mosaic:
        MosaicTransition(size, frames, Layer, NewPicture, Stop);
        break;
    case Transition::WipeIn:
        WipeInTransition(frames, Layer, NewPicture, Stop);
        break;
    case Transition::WipeOut:
        WipeOutTransition(frames, Layer, NewPicture, Stop);
        break;
    case Transition::WipeDown:
        WipeDownTransition(frames, Layer, NewPicture, Stop);
        break;
    case Transition::WipeUp:
        WipeUpTransition(frames, Layer, NewPicture, Stop);
        break;
    case Transition::Mix: {
        TBitmap32 storage;
        Layer.MixFrame(&coveringPicture(NewPicture, Layer, storage), frames);
        break;
    }
    default:
        break;
    }
}

void RunStillTransition(const StillTransitionSettings& Settings, TMemoryLayer& Layer, const TBitmap32& Picture,
    bool Release, TransitionStop Stop)
{
    switch (Settings.Type) {
    case Transition::Blinds:
        RunTransition(Transition::Blinds, Settings.BlindsSize, Settings.TransitionTime, Layer, Picture, Stop);
        return;
    case Transition::Mosaic:
        RunTransition(Transition::Mosaic, Settings.MosaicSize, Settings.TransitionTime, Layer, Picture, Stop);
        return;
    case Transition::WipeIn:
    case Transition::WipeOut:
    case Transition::WipeDown:
    case Transition::WipeUp:
        RunTransition(Settings.Type, 0, Settings.TransitionTime, Layer, Picture, Stop);
        return;
    default:
        break;
    }
    // A cut, and whatever type a damaged setting names: the picture must reach the layer all the
    // same, never silently not at all.
    if (!Layer.IsValid())
        return;
    const int cutTime = std::min(Settings.CutTime, Transition::MaxFrames);
    if (cutTime > 0) {
        TBitmap32 storage;
        Layer.MixFrame(Release ? nullptr : &coveringPicture(Picture, Layer, storage), cutTime);
    } else if (Release) {
        LayerLock lock(Layer, Stop);
        if (lock.usable()) {
            Layer.WaitFreeSlot();
            Layer.FillFrame(0);
        }
    } else {
        CutToLayer(Picture, Layer);
    }
}
