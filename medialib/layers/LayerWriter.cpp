#include "medialib/layers/LayerWriter.h"

#include "medialib/layers/TMemoryLayer.h"
#include "platform/graphics/TBitmap32.h"
#include "platform/ipc/NamedMutex.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// One landing attempt waits a frame for the slot, so a landing frame is tried once per frame.
constexpr int LandSlotWaitMs = 40;

bool isSet(LayerStop stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

void sleepPoll()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(LayerWriter::PollMs));
}

// Under the mutex: the newest frame still waiting in a full ring takes the painted one. Only for
// a ring nobody reads (see the header); the slot on show is never touched.
bool replaceNewestWaiting(TMemoryLayer& layer, const LayerWriter::Paint& paint)
{
    ombrix::NamedMutexLocker lock(layer.Mutex(), LayerWriter::MutexTimeoutMs);
    if (!lock.isLocked())
        return false;
    if (layer.IsWriteSlotFree()) {
        paint(layer.FrameAddress(layer.GetWriteIndex()));
        layer.PublishSlot();
        return true;
    }
    const int count = std::max<int>(layer.CachedFrameCount(), 1);
    const int newest = (layer.GetWriteIndex() + count - 1) % count;
    if (count >= 2 && newest != layer.GetReadIndex() && layer.GetSlotReady(newest)) {
        paint(layer.FrameAddress(newest));
        return true;
    }
    // Nothing waits beside the slot on show (a one-slot ring, a block another program broke):
    // the frame goes where the next one would.
    paint(layer.FrameAddress(layer.GetWriteIndex()));
    layer.PublishSlot();
    return true;
}

} // namespace

namespace LayerWriter {

LayerWriteResult Offer(TMemoryLayer& Layer, const Paint& Painter, int SlotWait, LayerStop Stop, int MutexWait)
{
    if (!Layer.IsValid() || !Layer.Mutex())
        return LayerWriteResult::NoLayer;
    if (isSet(Stop))
        return LayerWriteResult::Stopped;
    ombrix::NamedMutexLocker lock(Layer.Mutex(), std::max(MutexWait, 0));
    if (!lock.isLocked())
        return LayerWriteResult::MutexBusy;
    // The slot is tested under the mutex: another writer may have filled it since the caller
    // looked. The wait holds the mutex so that no one else takes the slot once it is free.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(SlotWait, 0));
    while (!Layer.IsWriteSlotFree()) {
        if (isSet(Stop))
            return LayerWriteResult::Stopped;
        if (Clock::now() >= deadline)
            return LayerWriteResult::SlotBusy;
        sleepPoll();
    }
    Painter(Layer.FrameAddress(Layer.GetWriteIndex()));
    Layer.PublishSlot();
    return LayerWriteResult::Written;
}

LayerWriteResult OfferFrame(TMemoryLayer& Layer, const TBitmap32* Frame, int SlotWait, LayerStop Stop)
{
    return Offer(Layer, [&](std::uint8_t* slot) { Layer.PaintFrame(slot, Frame); }, SlotWait, Stop);
}

LayerWriteResult Land(TMemoryLayer& Layer, const Paint& Painter, LayerStop Stop, int StopGrace)
{
    if (!Layer.IsValid() || !Layer.Mutex())
        return LayerWriteResult::NoLayer;
    std::uint8_t lastRead = Layer.GetReadIndex();
    auto lastReadChange = Clock::now();
    Clock::time_point stopSeen {};
    bool stopped = false;
    for (;;) {
        // A stopped producer still tries for its grace, but never waits on a slot past it.
        const LayerWriteResult result = Offer(Layer, Painter, LandSlotWaitMs);
        if (result == LayerWriteResult::Written || result == LayerWriteResult::NoLayer)
            return result;
        const auto now = Clock::now();
        if (isSet(Stop)) {
            if (!stopped) {
                stopped = true;
                stopSeen = now;
            }
            if (now - stopSeen >= std::chrono::milliseconds(std::max(StopGrace, 0)))
                return LayerWriteResult::Stopped;
        }
        if (result == LayerWriteResult::SlotBusy) {
            const std::uint8_t read = Layer.GetReadIndex();
            if (read != lastRead) {
                lastRead = read;
                lastReadChange = now;
            } else if (now - lastReadChange >= std::chrono::milliseconds(ConsumerGoneMs)) {
                if (replaceNewestWaiting(Layer, Painter))
                    return LayerWriteResult::Written;
            }
        }
        // MutexBusy has waited its time-out already; a slot wait its frame.
    }
}

LayerWriteResult LandFrame(TMemoryLayer& Layer, const TBitmap32* Frame, LayerStop Stop, int StopGrace)
{
    return Land(Layer, [&](std::uint8_t* slot) { Layer.PaintFrame(slot, Frame); }, Stop, StopGrace);
}

bool ReadShownFrame(TMemoryLayer& Layer, TBitmap32& Frame)
{
    if (!Layer.IsValid() || !Layer.Mutex() || !Layer.GetOnAir())
        return false;
    ombrix::NamedMutexLocker lock(Layer.Mutex(), MutexTimeoutMs);
    if (!lock.isLocked())
        return false;
    Layer.ReadFrame(Layer.GetReadIndex(), Frame);
    return true;
}

bool WaitDrained(TMemoryLayer& Layer, int MaxMs, LayerStop Stop)
{
    if (!Layer.IsValid())
        return true;
    const int count = std::max<int>(Layer.CachedFrameCount(), 1);
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(MaxMs, 0));
    for (;;) {
        if ((Layer.GetReadIndex() + 1) % count == Layer.GetWriteIndex() % count)
            return true;
        if (isSet(Stop) || Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ClearAtEnd(TMemoryLayer& Layer, bool Keep, LayerStop Stop)
{
    if (Keep || !Layer.IsValid())
        return;
    Land(Layer, [&](std::uint8_t* slot) { Layer.PaintFill(slot, 0); }, Stop, StopGraceMs);
    WaitDrained(Layer);
    Layer.SetOnAir(0);
}

} // namespace LayerWriter

LayerWriteResult CutToLayer(const TBitmap32& Picture, TMemoryLayer& Layer, bool PutOnAir, LayerStop Stop)
{
    if (!Layer.IsValid())
        return LayerWriteResult::NoLayer;
    // A picture smaller than the layer's active area would leave older frames of the ring showing
    // around it: it lands on transparent black at the layer's size.
    const int width = Layer.GetWidth();
    const int height = Layer.GetHeight();
    const bool covers = Picture.Width() >= width && Picture.Height() >= height;
    const LayerWriteResult result = LayerWriter::Land(
        Layer,
        [&](std::uint8_t* slot) {
            if (covers) {
                Layer.PaintFrame(slot, &Picture);
                return;
            }
            Layer.PaintFill(slot, 0);
            Layer.PaintFrame(slot, &Picture);
        },
        Stop, LayerWriter::StopGraceMs);
    if (result == LayerWriteResult::Written && PutOnAir)
        Layer.SetOnAir(1);
    return result;
}
