#include "medialib/layers/LayerWriter.h"

#include "medialib/layers/LayerFade.h"
#include "medialib/layers/LayerRawAccess.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/settings/RegistryValues.h"
#include "platform/graphics/TBitmap32.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/output/SoftwareOutputCard.h"
#include "platform/system/ThreadRules.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// One landing attempt waits a frame for the slot, so a landing frame is tried once per frame.
constexpr int LandSlotWaitMs = LayerWriter::ProtocolFrameMs;

bool isSet(LayerStop stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

void sleepPoll()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(LayerWriter::PollMs));
}

// Under the mutex: the newest frame still waiting in a full ring takes the painted one. Only for
// a ring nobody reads (see the header); the slot on show is never touched. False when the
// consumer came back meanwhile: the ring is then no longer full and the frame goes in as usual.
// False too in a ring of two: there the newest waiting slot is the very next one the consumer
// reads, and a consumer that found its flag set and then stalled past the wait below would step
// onto it half painted; such a ring waits for its consumer like any full ring.
bool replaceNewestWaiting(TMemoryLayer& layer, const LayerWriter::Paint& paint)
{
    const int count = std::max<int>(layer.CachedFrameCount(), 1);
    if (count == 2)
        return false;
    ombrix::NamedMutexLocker lock(layer.Mutex(), LayerWriter::MutexTimeoutMs);
    if (!lock.isLocked())
        return false;
    const int read = layer.GetReadIndex();
    const int newest = (layer.GetWriteIndex() + count - 1) % count;
    if (!layer.IsWriteSlotFree() && count >= 2 && newest != read && layer.GetSlotReady(newest)) {
        // The slot is the consumer's already: it is taken back before it is painted (its flag
        // cleared, the write index moved back onto it), so a consumer coming back meanwhile shows
        // the frame before it once more instead of a half-painted one.
        layer.SetSlotReady(newest, 0);
        layer.SetWriteIndex(std::uint8_t(newest));
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // A consumer that found the flag still set just before may be stepping onto the slot;
        // it does so within the output frame it looked in.
        if ((read + 1) % count == newest)
            std::this_thread::sleep_for(std::chrono::milliseconds(LayerWriter::ProtocolFrameMs));
        if (layer.GetReadIndex() == newest) {
            // It came back and shows the slot: the slot stays its own, as it was.
            layer.SetSlotReady(newest, 1);
            layer.SetWriteIndex(std::uint8_t(newest + 1));
            return false;
        }
    }
    // The write slot: the newest one taken back, a slot that came free meanwhile, or, when nothing
    // waits beside the slot on show (a one-slot ring, a block another program broke), where the
    // next frame would go. Published again with a release store like every frame.
    paint(layer.FrameAddress(layer.GetWriteIndex()));
    LayerRawAccess::PublishSlot(layer);
    return true;
}

} // namespace

namespace LayerWriter {

LayerWriteResult Offer(TMemoryLayer& Layer, const Paint& Painter, int SlotWait, LayerStop Stop, int MutexWait)
{
    OMBRIX_ASSERT_NOT_WINDOW_THREAD();
    if (!Layer.IsValid() || !Layer.Mutex())
        return LayerWriteResult::NoLayer;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(SlotWait, 0));
    // A full ring is waited out first without the mutex: a writer running ahead of the consumer
    // (a crawl) would otherwise hold it nearly all the time, taking it again the moment it let go,
    // and keep every other writer of the layer out.
    while (!Layer.IsWriteSlotFree() && !isSet(Stop) && Clock::now() < deadline)
        sleepPoll();
    if (isSet(Stop))
        return LayerWriteResult::Stopped;
    ombrix::NamedMutexLocker lock(Layer.Mutex(), std::max(MutexWait, 0));
    if (!lock.isLocked())
        return LayerWriteResult::MutexBusy;
    // The slot is tested again under the mutex: another writer may have filled it meanwhile. The
    // rest of the wait holds the mutex, so that no one else takes the slot once it is free.
    while (!Layer.IsWriteSlotFree()) {
        if (isSet(Stop))
            return LayerWriteResult::Stopped;
        if (Clock::now() >= deadline)
            return LayerWriteResult::SlotBusy;
        sleepPoll();
    }
    Painter(Layer.FrameAddress(Layer.GetWriteIndex()));
    LayerRawAccess::PublishSlot(Layer);
    return LayerWriteResult::Written;
}

LayerWriteResult OfferFrame(TMemoryLayer& Layer, const TBitmap32* Frame, int SlotWait, LayerStop Stop)
{
    OMBRIX_ASSERT_NOT_WINDOW_THREAD();
    return Offer(Layer, [&](std::uint8_t* slot) { Layer.PaintFrame(slot, Frame); }, SlotWait, Stop);
}

LayerWriteResult Land(TMemoryLayer& Layer, const Paint& Painter, LayerStop Stop, int StopGrace)
{
    OMBRIX_ASSERT_NOT_WINDOW_THREAD();
    if (!Layer.IsValid() || !Layer.Mutex())
        return LayerWriteResult::NoLayer;
    std::uint8_t lastRead = Layer.GetReadIndex();
    auto lastReadChange = Clock::now();
    Clock::time_point stopSeen {};
    bool stopped = false;
    for (;;) {
        // A stopped producer still tries for its grace, but never waits on a slot past it.
        const LayerWriteResult result = Offer(Layer, Painter, LandSlotWaitMs, NoStop);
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
    OMBRIX_ASSERT_NOT_WINDOW_THREAD();
    return Land(Layer, [&](std::uint8_t* slot) { Layer.PaintFrame(slot, Frame); }, Stop, StopGrace);
}

LayerWriteResult Mix(TMemoryLayer& Layer, const TBitmap32* Bitmap, int Speed, LayerStop Stop)
{
    OMBRIX_ASSERT_NOT_WINDOW_THREAD();
    if (!Layer.IsValid() || !Layer.Mutex())
        return LayerWriteResult::NoLayer;
    if (Speed < 0)
        Speed = ReadRegistryValue(QString::fromLatin1(ombrix::SoftwareOutputCard::SettingsKey), "MixerSpeed", qint32(0));
    // A mixing time is a number of frames 0..255; anything outside is clamped, not wrapped.
    const int S = std::clamp(Speed, 0, 255);

    // The whole mix holds the mutex, so no other writer's frame lands between its steps. A writer
    // that keeps it longer than MixLockMs has hung: the mix is not made rather than interleaved.
    ombrix::NamedMutexLocker lock(Layer.Mutex(), MixLockMs);
    if (!lock.isLocked())
        return LayerWriteResult::MutexBusy;

    // Each step scales alpha by m / (2S + 1): the two fields of one frame carry neighbouring
    // levels, so the level changes at every field. A stop skips the steps left and goes straight
    // to the end picture.
    const int d = 2 * S + 1;
    const auto faded = [&](const TBitmap32& source, ombrix::AlphaLevel even, ombrix::AlphaLevel odd) {
        return [&source, &Layer, even, odd](std::uint8_t* slot) {
            const int width = std::min(source.Width(), Layer.GetWidth());
            const int height = std::min(source.Height(), Layer.GetHeight());
            if (width > 0 && height > 0)
                ombrix::copyWithFadedAlpha(slot, LayerLayout::RowStride,
                                           reinterpret_cast<const std::uint8_t*>(source.Bits()),
                                           std::size_t(source.Width()) * 4, width, height, even, odd);
        };
    };

    bool fadedOut = false;
    if (Layer.GetOnAir() && S > 0) {
        TBitmap32 work;
        Layer.ReadFrame(Layer.GetReadIndex(), work);
        for (int p = S; p >= 1 && !isSet(Stop); --p)
            Offer(Layer, faded(work, {2 * p, d}, {2 * p - 1, d}), SlotWaitMs, NoStop);
        WaitDrained(Layer, DrainWaitMs, Stop);
        Layer.SetOnAir(0);
        if (!Bitmap) // the unfaded frame waits in the ring while the layer is off air
            LandFrame(Layer, &work, Stop, StopGraceMs);
        fadedOut = true;
    }

    if (Bitmap) {
        for (int p = 1; p <= S && !isSet(Stop); ++p) {
            Offer(Layer, faded(*Bitmap, {2 * p - 1, d}, {2 * p, d}), SlotWaitMs, NoStop);
            Layer.SetOnAir(1);
        }
        const LayerWriteResult landed = LandFrame(Layer, Bitmap, Stop, StopGraceMs);
        if (landed == LayerWriteResult::Written)
            Layer.SetOnAir(1);
        return landed;
    }
    // Without a new picture the mix ends off air, whatever became of the unfaded frame queued.
    if (!fadedOut && Layer.GetOnAir())
        Layer.SetOnAir(0); // a cut to nothing leaves the ring untouched
    return LayerWriteResult::Written;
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
    OMBRIX_ASSERT_NOT_WINDOW_THREAD();
    if (!Layer.IsValid())
        return true;
    const int count = std::max<int>(Layer.CachedFrameCount(), 1);
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(MaxMs, 0));
    for (;;) {
        if ((Layer.GetReadIndex() + 1) % count == Layer.GetWriteIndex() % count)
            return true;
        if (isSet(Stop) || Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(RingPollMs));
    }
}

LayerWriteResult DrainAfterRelease(TMemoryLayer& Layer, LayerStop Stop)
{
    return WaitDrained(Layer, DrainWaitMs, Stop) || !isSet(Stop) ? LayerWriteResult::Written
                                                                  : LayerWriteResult::Stopped;
}

LayerWriteResult ClearAtEnd(TMemoryLayer& Layer, bool Keep, LayerStop Stop)
{
    OMBRIX_ASSERT_NOT_WINDOW_THREAD();
    if (Keep)
        return LayerWriteResult::Written;
    if (!Layer.IsValid())
        return LayerWriteResult::NoLayer;
    const LayerWriteResult result =
        Land(Layer, [&](std::uint8_t* slot) { Layer.PaintFill(slot, 0); }, Stop, StopGraceMs);
    WaitDrained(Layer, DrainWaitMs, NoStop);
    Layer.SetOnAir(0);
    return result;
}

bool LastWrittenFrameEmpty(const TMemoryLayer& Layer)
{
    const int count = std::max<int>(1, Layer.GetFrameCount());
    return Layer.IsFrameEmpty((Layer.GetWriteIndex() + count - 1) % count);
}

QString NotOnAirText(int Layer, const QString& What, LayerWriteResult Result)
{
    const char* reason = nullptr;
    switch (Result) {
    case LayerWriteResult::Written:
    case LayerWriteResult::Stopped:
        return {};
    case LayerWriteResult::SlotBusy:
        reason = "the output did not take the frame";
        break;
    case LayerWriteResult::MutexBusy:
        reason = "another writer kept the layer busy";
        break;
    case LayerWriteResult::NoLayer:
        reason = "the layer is not open";
        break;
    case LayerWriteResult::Failed:
        reason = "the write failed";
        break;
    }
    if (!reason)
        reason = "the write failed"; // a value from outside the enum
    return NotOnAirText(Layer, What, QString::fromLatin1(reason));
}

QString NotOnAirText(int Layer, const QString& What, const QString& Reason)
{
    return QStringLiteral("Layer %1: %2 did not reach air: %3").arg(Layer).arg(What, Reason);
}

} // namespace LayerWriter

bool EndPlayOnLayer(TMemoryLayer& Layer, TPlayEnd End, LayerStop Stop,
                    const std::function<void(std::uint8_t* Slot)>& Restore)
{
    OMBRIX_ASSERT_NOT_WINDOW_THREAD();
    if (End == TPlayEnd::Keep || !Layer.IsValid())
        return true;
    const bool clear = End == TPlayEnd::Clear || !Restore;
    const LayerWriteResult result = LayerWriter::Land(
        Layer, clear ? LayerWriter::Paint([&Layer](std::uint8_t* slot) { Layer.PaintFill(slot, 0); }) : Restore, Stop,
        LayerWriter::StopGraceMs);
    LayerWriter::WaitDrained(Layer, LayerWriter::DrainWaitMs, LayerWriter::NoStop);
    // Judged by the frame this play wrote last, not by the one shown now: a consumer slower than
    // the bounded drain wait must not take a restored picture off air before it was seen.
    if (clear || (result == LayerWriteResult::Written && LayerWriter::LastWrittenFrameEmpty(Layer)))
        Layer.SetOnAir(0);
    if (result != LayerWriteResult::Written)
        qWarning("layer %d: the end of a play could not be written; its last frame stays", int(Layer.Number()));
    return result == LayerWriteResult::Written;
}

LayerWriteResult CutToLayer(const TBitmap32& Picture, TMemoryLayer& Layer, bool PutOnAir, LayerStop Stop)
{
    OMBRIX_ASSERT_NOT_WINDOW_THREAD();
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
