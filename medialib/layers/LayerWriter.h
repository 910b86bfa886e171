// The one way a producer puts a frame into an output layer: transitions, cuts, the clock thread,
// the animated page renderer, the roll, crawl and timed crawl threads, the picture sequence player,
// the Flash window and the editor's on-air actions all write through it.
//
// A write takes the layer mutex within a named time-out and is never made without it, never goes
// into a slot that is ready and not yet shown (the consumer would meet a newer frame before an
// older one: a wipe that jumps back, a stale frame shown again), and says whether the frame went
// in. What a producer does when it cannot is one rule:
//  - a moving picture (Offer) drops that frame and goes on with the next, so order is kept and
//    time is not lost;
//  - a frame the picture ends on (Land: a transition's last frame, a clear, a cut) is retried every
//    frame until it is in or the producer is stopped.
// When nothing has read the layer for ConsumerGoneMs while its ring is full (no control panel
// runs, or the layer is not enabled), a landing frame replaces the newest frame waiting in the
// ring instead of waiting for ever: nobody sees the layer meanwhile, the frames still waiting keep
// their order, and a consumer that comes back ends on the newest picture.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

class TBitmap32;
class TMemoryLayer;

// Set by an owner that wants a producer to end now (closing, a new take): moving pictures stop
// and landing frames give up once their grace has passed. Null: never set.
using LayerStop = const std::atomic<bool>*;

enum class LayerWriteResult {
    Written,        // the frame is in the ring
    SlotBusy,       // the ring stayed full for the wait: nothing written
    MutexBusy,      // another writer kept the mutex past the time-out: nothing written
    Stopped,        // the producer was stopped before the frame went in
    NoLayer,        // the layer (or its mutex) is not open
};

namespace LayerWriter {

// How long a frame waits for the mutex: one output frame. A writer that holds it longer is in a
// mix or has hung; the frame is dropped or retried rather than written beside it.
constexpr int MutexTimeoutMs = 40;
// How long a frame waits for a free slot: the ring's four frames at 25 a second. A consumer
// that runs frees a slot every output frame, so only a stalled or absent one makes it run out.
constexpr int SlotWaitMs = 160;
// A ring that stays full this long with its read index still means nobody reads the layer.
constexpr int ConsumerGoneMs = 500;
// How long a cross-fade waits for the other writers before it is not made.
constexpr int MixLockMs = 2000;
// The longest wait for the consumer to show the newest frame.
constexpr int DrainWaitMs = 160;
// How long a stopped producer still tries to land its closing frame (the picture a transition
// ends on, the clear of a player's end).
constexpr int StopGraceMs = 1000;
constexpr int PollMs = 1;

// Paints the frame into the slot's pixels (1920 x 1080, stride 7680); the writer publishes it.
using Paint = std::function<void(std::uint8_t* Slot)>;

// One try at a moving picture's frame: waits at most MutexWait for the mutex and SlotWait for a
// free slot.
LayerWriteResult Offer(TMemoryLayer& Layer, const Paint& Painter, int SlotWait = SlotWaitMs,
                       LayerStop Stop = nullptr, int MutexWait = MutexTimeoutMs);
LayerWriteResult OfferFrame(TMemoryLayer& Layer, const TBitmap32* Frame, int SlotWait = SlotWaitMs,
                            LayerStop Stop = nullptr);

// A frame that must land: tried every output frame until it is in. Once Stop is set it goes on
// trying for StopGrace milliseconds (0: gives up at once), then returns Stopped.
LayerWriteResult Land(TMemoryLayer& Layer, const Paint& Painter, LayerStop Stop = nullptr, int StopGrace = 0);
LayerWriteResult LandFrame(TMemoryLayer& Layer, const TBitmap32* Frame, LayerStop Stop = nullptr, int StopGrace = 0);

// Copies the frame on show (a producer starting over what is on air) under the mutex, so no
// writer changes it meanwhile. False, and Frame untouched, when the layer is off air, not open or
// its mutex could not be had within MutexTimeoutMs.
bool ReadShownFrame(TMemoryLayer& Layer, TBitmap32& Frame);

// Waits until the consumer shows the newest frame, at most MaxMs (or until Stop is set); true
// when drained.
bool WaitDrained(TMemoryLayer& Layer, int MaxMs = DrainWaitMs, LayerStop Stop = nullptr);

// The end of a producer's play: unless Keep, a transparent frame lands (within StopGraceMs once
// Stop is set), the ring drains and the layer goes off air. With Keep (a successor already
// writes the layer) the layer is left as it is.
void ClearAtEnd(TMemoryLayer& Layer, bool Keep, LayerStop Stop = nullptr);

} // namespace LayerWriter

// A hard cut: the picture (laid on transparent black when it is smaller than the layer) lands in
// the layer, which then goes on air unless PutOnAir is false (a panel that only queues its
// picture). Call it off the GUI thread: it waits for the ring.
LayerWriteResult CutToLayer(const TBitmap32& Picture, TMemoryLayer& Layer, bool PutOnAir = true,
                            LayerStop Stop = nullptr);
