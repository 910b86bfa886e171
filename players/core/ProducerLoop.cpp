/*
 * Paces a frame producer on a clock and carries each picture it makes through LayerWriter into a
 * TMemoryLayer. A Run turn makes a slot test without the mutex, calls the maker, then calls Offer,
 * which retries a busy ring only under UntilTaken, then takes the rules' pause. written_ counts
 * the frames Offer and Land got in, and End reads it to judge a page at rest.
 */
#include "players/core/ProducerLoop.h"

#include "medialib/layers/TMemoryLayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

ProducerLoop::ProducerLoop(LayerStop Stop, Rules Setup, const ombrix::ClockSource* Clock)
    : stop_(Stop)
    , rules_(Setup)
    , clock_(Clock ? *Clock : ombrix::SystemClock())
    , startMs_(nowMs())
{
}

ProducerLoop::ProducerLoop(LayerStop Stop)
    : ProducerLoop(Stop, Rules {})
{
}

bool ProducerLoop::Stopping() const
{
    return stop_ && stop_->load(std::memory_order_relaxed);
}

double ProducerLoop::nowMs() const
{
    return clock_.Elapsed() * ombrix::MSecsPerDay;
}

double ProducerLoop::ElapsedMs() const
{
    return nowMs() - startMs_;
}

bool ProducerLoop::Pause(int Ms)
{
    // A negative Ms counts as zero, so Pause(-5) returns true at once unless the stop is already
    // set.
    const double until = nowMs() + std::max(Ms, 0);
    for (;;) {
        if (Stopping())
            return false;
        const double left = until - nowMs();
        if (left <= 0)
            return true;
        // Sleeps whole milliseconds, at least one and at most MaxSleepMs: 2.3 ms left sleeps 3,
        // 250 left sleeps 10, 0.2 left sleeps 1.
        const int sleep = std::clamp(int(std::ceil(left)), 1, MaxSleepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
    }
}

LayerWriteResult ProducerLoop::Offer(TMemoryLayer& Layer, const LayerWriter::Paint& Paint)
{
    for (;;) {
        const LayerWriteResult result = LayerWriter::Offer(Layer, Paint, rules_.SlotWaitMs, stop_, rules_.MutexWaitMs);
        if (result == LayerWriteResult::Written)
            ++written_;
        const bool notTaken = result == LayerWriteResult::SlotBusy || result == LayerWriteResult::MutexBusy;
        // Written, Failed and Stopped return at once, as does a busy result when UntilTaken is off
        // or the stop is set.
        if (!notTaken || !rules_.UntilTaken || Stopping())
            return result;
        // An offer that does not wait for the ring itself looks at it again after a poll.
        if (rules_.SlotWaitMs < PollMs && !Pause(PollMs))
            return LayerWriteResult::Stopped;
    }
}

LayerWriteResult ProducerLoop::Land(TMemoryLayer& Layer, const LayerWriter::Paint& Paint, LayerStop Stop, int StopGrace)
{
    const LayerWriteResult result = LayerWriter::Land(Layer, Paint, Stop, StopGrace);
    if (result == LayerWriteResult::Written)
        ++written_;
    return result;
}

LayerWriteResult ProducerLoop::Turn(TMemoryLayer& Layer, const Maker& Make)
{
    // Tested before Make, so no picture is rendered for a ring that cannot take it.
    if (!Layer.IsWriteSlotFree())
        return LayerWriteResult::SlotBusy;
    LayerWriter::Paint paint;
    switch (Make(paint)) {
    case Made::End:
        return LayerWriteResult::Stopped;
    case Made::Nothing:
        // An unchanged turn counts as a success, though nothing was written and written_ stays as
        // it was.
        return LayerWriteResult::Written;
    case Made::Frame:
        break;
    }
    // A Frame that left Paint empty is Failed and is not offered.
    return paint ? Offer(Layer, paint) : LayerWriteResult::Failed;
}

void ProducerLoop::Run(TMemoryLayer& Layer, const Maker& Make, const Then& After)
{
    startMs_ = nowMs();
    while (!Stopping()) {
        if (!Layer.IsWriteSlotFree()) {
            Pause(PollMs);
            continue;
        }
        LayerWriter::Paint paint;
        const Made made = Make(paint);
        if (made == Made::End)
            return;
        // False for Nothing, for an empty Paint and for an offer the ring did not take; After is
        // given that.
        const bool written = made == Made::Frame && paint && Offer(Layer, paint) == LayerWriteResult::Written;
        if (After && !After(written))
            return;
        if (rules_.PauseMs > 0)
            Pause(rules_.PauseMs);
    }
}

bool ProducerLoop::Drain(TMemoryLayer& Layer)
{
    // With NoStop the drain is bounded only by DrainWaitMs, so a set stop does not cut it short.
    return LayerWriter::WaitDrained(Layer, LayerWriter::DrainWaitMs, LayerWriter::NoStop);
}

bool ProducerLoop::End(TMemoryLayer& Layer, Ending How, const LayerWriter::Paint& Restore)
{
    if (!Layer.IsValid())
        return true;
    switch (How) {
    case Ending::Keep:
        return true;
    case Ending::Clear:
        return EndPlayOnLayer(Layer, TPlayEnd::Clear, stop_);
    case Ending::Restore:
        return EndPlayOnLayer(Layer, TPlayEnd::Restore, stop_, Restore);
    case Ending::Rest:
    case Ending::OffAir:
        break;
    }
    // Drained first, so the frames still waiting are seen before the layer goes off air. A page at
    // rest is judged by the frame written last, not by the one shown now: a consumer slower than
    // the bounded drain must not take a picture off air before it was seen.
    Drain(Layer);
    // A written_ of zero means this loop wrote no frame, so the frame on show is judged instead.
    const bool empty = written_ == 0 ? Layer.IsCurrentFrameEmpty() : LayerWriter::LastWrittenFrameEmpty(Layer);
    if (How == Ending::OffAir || empty)
        Layer.SetOnAir(0);
    return true;
}
