// The transitions written into a layer: each step is one frame written through the layer writer
// (under the layer's mutex, into a free slot only), so a transition runs at the output frame rate
// and other writers of the layer (players, the editor) can only come in between whole frames.
#include "air/transitions/Transitions.h"

#include "air/transitions/TransitionPatterns.h"
#include "air/transitions/TransitionTable.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/graphics/TBitmap32.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cstring>

Q_LOGGING_CATEGORY(lcTransitions, "ombrix.air.transitions")

namespace {

// Runs a pattern on the frame the layer shows (transparent black when it is off air), then waits
// until the consumer has shown the last step. A step that finds the ring full is left out (the
// next step holds everything it held); the picture the transition ends on always lands, unless the
// transition is stopped before it could (the result says which).
template <typename Play>
LayerWriteResult runFrameByFrame(TMemoryLayer& layer, const TBitmap32& newPicture, TransitionStop stop, Play play)
{
    if (!layer.IsValid())
        return LayerWriteResult::NoLayer;
    TBitmap32 work;
    if (!LayerWriter::ReadShownFrame(layer, work)) {
        // Off air, or another writer kept the layer: the transition starts from transparent black.
        work.SetSize(layer.GetWidth(), layer.GetHeight());
        work.Clear(0);
    }
    TransitionCanvas canvas(work, newPicture);
    LayerWriteResult last = LayerWriteResult::Written;
    play(canvas, [&](const TBitmap32& frame) {
        // Once stopped, the pattern writes its end picture at once: no step waits a slot for long.
        last = LayerWriter::OfferFrame(layer, &frame, LayerWriter::SlotWaitMs, LayerWriter::NoStop);
        if (last == LayerWriteResult::Written)
            layer.SetOnAir(1);
    });
    if (last != LayerWriteResult::Written) {
        last = LayerWriter::LandFrame(layer, &work, stop, LayerWriter::StopGraceMs);
        if (last == LayerWriteResult::Written)
            layer.SetOnAir(1);
    }
    LayerWriter::WaitDrained(layer, LayerWriter::DrainWaitMs, stop);
    return last;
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

// A mix that cannot have the layer is not made: the old picture stays on air, and the log says why.
LayerWriteResult mixOrKeep(TMemoryLayer& layer, const TBitmap32* picture, int frames, TransitionStop stop)
{
    const LayerWriteResult result = LayerWriter::Mix(layer, picture, frames, stop);
    if (result == LayerWriteResult::MutexBusy)
        qCWarning(lcTransitions).noquote()
            << layer.Name() << ": another writer kept the layer; the mix is not made and the picture stays";
    return result;
}

unsigned clockSeed()
{
    return unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
}

} // namespace

LayerWriteResult RunTransition(
    int Type, int Size, int Frames, TMemoryLayer& Layer, const TBitmap32& NewPicture, TransitionStop Stop)
{
    const Transition::Entry* entry = Transition::FromNumber(Type & 0x7F);
    if (!entry)
        return LayerWriteResult::Failed;
    const int size = std::clamp(Size, Transition::MinSize, Transition::MaxSize);
    const int frames = std::clamp(Frames, 1, Transition::MaxFrames);
    switch (entry->Kind) {
    case Transition::Kind::Cut:
        return CutToLayer(NewPicture, Layer, true, Stop);
    case Transition::Kind::Mix: {
        TBitmap32 storage;
        return mixOrKeep(Layer, &coveringPicture(NewPicture, Layer, storage), frames, Stop);
    }
    case Transition::Kind::Sized:
    case Transition::Kind::Wipe:
        break;
    }
    const unsigned seed = clockSeed();
    return runFrameByFrame(Layer, NewPicture, Stop, [&](TransitionCanvas& canvas, const TransitionStepWriter& write) {
        entry->Play(canvas, size, frames, seed, write, Stop);
    });
}

LayerWriteResult WipeUpTransition(int Frames, TMemoryLayer& Layer, const TBitmap32& NewPicture, TransitionStop Stop)
{
    return RunTransition(Transition::WipeUp, 0, Frames, Layer, NewPicture, Stop);
}

LayerWriteResult RunStillTransition(const StillTransitionSettings& Settings, TMemoryLayer& Layer,
    const TBitmap32& Picture, bool Release, TransitionStop Stop)
{
    if (const Transition::Entry* entry = Transition::FromNumber(Settings.Type); entry && entry->Play) {
        // The window has a size box for each sized transition; the wipes take none.
        return RunTransition(Settings.Type, entry->TakesSize() ? Settings.Size : 0, Settings.TransitionTime, Layer, Picture,
            Stop);
    }
    // A cut, and whatever type a damaged setting names: the picture must reach the layer all the
    // same, never silently not at all.
    if (!Layer.IsValid())
        return LayerWriteResult::NoLayer;
    const int cutTime = std::min(Settings.CutTime, Transition::MaxFrames);
    if (cutTime > 0) {
        TBitmap32 storage;
        return mixOrKeep(Layer, Release ? nullptr : &coveringPicture(Picture, Layer, storage), cutTime, Stop);
    }
    if (Release)
        return LayerWriter::Land(
            Layer, [&](std::uint8_t* slot) { Layer.PaintFill(slot, 0); }, Stop, LayerWriter::StopGraceMs);
    return CutToLayer(Picture, Layer, true, Stop);
}

LayerQueue::SubmitResult SubmitStill(LayerQueue& Queue, TMemoryLayer& Layer,
    const StillTransitionSettings& Settings, TBitmap32 Picture, bool Release, LayerQueue::BusyPolicy Policy,
    LayerQueue::Done Done)
{
    auto body = [Settings, picture = std::move(Picture), Release](TMemoryLayer& target, TransitionStop stop) {
        return RunStillTransition(Settings, target, picture, Release, stop);
    };
    return Queue.Submit(Layer, std::move(body), Policy, std::move(Done));
}
