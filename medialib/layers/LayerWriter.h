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
// their order, and a consumer that comes back ends on the newest picture. The replaced slot is
// taken back from the consumer while it is painted, so a consumer coming back meanwhile shows
// the frame before it once more, never a half-painted one. A ring of two frames has no slot that
// the consumer could not step onto next: nothing is replaced there, and a landing frame waits for
// the consumer (or its stop) as it does behind any consumer.
#pragma once

#include "medialib/layers/LayerLayout.h"

#include <atomic>
#include <cstdint>
#include <functional>

class QString;
class TBitmap32;
class TMemoryLayer;

// Set by an owner that wants a producer to end now (closing, a new take): moving pictures stop
// and landing frames give up once their grace has passed. Whatever may wait on another program
// (a landing frame, a mix) must be given one: only the owner of the work can end it. No call
// takes a stop by default: a caller without an owner who could end it passes LayerWriter::NoStop.
using LayerStop = const std::atomic<bool>*;

enum class LayerWriteResult {
    Written,        // the frame is in the ring
    SlotBusy,       // the ring stayed full for the wait: nothing written
    MutexBusy,      // another writer kept the mutex past the time-out: nothing written
    Stopped,        // the producer was stopped before the frame went in
    NoLayer,        // the layer (or its mutex) is not open
    Failed,         // the producer failed (logged) before the frame went in
};

namespace LayerWriter {

// The stop of work nobody can end: its waits end only by their own time-outs, and a landing frame
// waits for as long as another program holds the layer. Written out at the call so a reader sees
// it; for tests, tools and waits that are bounded anyway.
inline constexpr LayerStop NoStop = nullptr;

// The bounds of the layer protocol are counted in frames of 40 ms whatever the output's rate:
// they are time-outs, not pacing (the consumer paces the writers by freeing one slot per output
// frame), so at a faster rate a wait only ends sooner.
constexpr int ProtocolFrameMs = 40;
// How long a frame waits for the mutex: one frame. A writer that holds it longer is in a mix or
// has hung; the frame is dropped or retried rather than written beside it.
constexpr int MutexTimeoutMs = ProtocolFrameMs;
// How long a frame waits for a free slot: the ring's four frames. A consumer that runs frees a
// slot every output frame, so only a stalled or absent one makes it run out.
constexpr int SlotWaitMs = LayerLayout::SlotCount * ProtocolFrameMs;
// The longest wait for the consumer to show the newest frame: the ring's four frames as well.
constexpr int DrainWaitMs = SlotWaitMs;
// A ring that stays full this long with its read index still means nobody reads the layer.
constexpr int ConsumerGoneMs = 500;
// How long a cross-fade waits for the other writers before it is not made.
constexpr int MixLockMs = 2000;
// How long a stopped producer still tries to land its closing frame (the picture a transition
// ends on, the clear of a player's end).
constexpr int StopGraceMs = 1000;
// How often a writer holding the mutex looks at its slot, and how often a wait for the consumer
// (a drain, the raw slot wait) looks at the ring.
constexpr int PollMs = 1;
constexpr int RingPollMs = 10;

// Paints the frame into the slot's pixels (1920 x 1080, stride 7680); the writer publishes it.
using Paint = std::function<void(std::uint8_t* Slot)>;

// One try at a moving picture's frame: waits at most MutexWait for the mutex and SlotWait (usually
// SlotWaitMs) for a free slot.
LayerWriteResult Offer(TMemoryLayer& Layer, const Paint& Painter, int SlotWait, LayerStop Stop,
                       int MutexWait = MutexTimeoutMs);
LayerWriteResult OfferFrame(TMemoryLayer& Layer, const TBitmap32* Frame, int SlotWait, LayerStop Stop);

// A frame that must land: tried every frame until it is in. Once Stop is set it goes on trying
// for StopGrace milliseconds (0: gives up at once), then returns Stopped.
LayerWriteResult Land(TMemoryLayer& Layer, const Paint& Painter, LayerStop Stop, int StopGrace = 0);
LayerWriteResult LandFrame(TMemoryLayer& Layer, const TBitmap32* Frame, LayerStop Stop, int StopGrace = 0);

// The layer's cross-fade: fades the shown frame out and Bitmap in (null: only out), field by
// field, over Speed frames each (negative: the stored "MixerSpeed"), holding the mutex for the
// whole mix so no other writer's frame comes between its steps. A fading step that finds the ring
// full is left out; the picture the mix ends on lands. Stop set skips the steps left: the end
// picture lands at once, within StopGraceMs (Stopped when it did not). Nothing is written, and
// the caller keeps the old picture, when the layer is not open (NoLayer) or the other writers
// kept the mutex for MixLockMs (MutexBusy).
LayerWriteResult Mix(TMemoryLayer& Layer, const TBitmap32* Bitmap, int Speed, LayerStop Stop);

// Copies the frame on show (a producer starting over what is on air) under the mutex, so no
// writer changes it meanwhile. False, and Frame untouched, when the layer is off air, not open or
// its mutex could not be had within MutexTimeoutMs.
bool ReadShownFrame(TMemoryLayer& Layer, TBitmap32& Frame);

// Waits until the consumer shows the newest frame, at most MaxMs (usually DrainWaitMs) or until
// Stop is set; true when drained.
bool WaitDrained(TMemoryLayer& Layer, int MaxMs, LayerStop Stop);
// The job a layer's queue runs after players on the layer were released: the output takes their
// last frames before what follows writes the layer. Written once drained, or when the wait ran
// out with nothing stopping it; Stopped when Stop ended it.
LayerWriteResult DrainAfterRelease(TMemoryLayer& Layer, LayerStop Stop);

// The end of a producer's play: unless Keep, a transparent frame lands (within StopGraceMs once
// Stop is set), the ring drains and the layer goes off air. With Keep (a successor already
// writes the layer) the layer is left as it is. Returns what became of the transparent frame
// (Written with Keep).
LayerWriteResult ClearAtEnd(TMemoryLayer& Layer, bool Keep, LayerStop Stop);
// Whether the frame written last into the ring (not the one shown now) is transparent.
bool LastWrittenFrameEmpty(const TMemoryLayer& Layer);

// What the operator is told when an on-air write (a take, a play-list step, All Off, the
// editor's cut) did not land: "Layer 2: the take did not reach air: the layer is not open".
// What names the write ("the take"). Empty when there is nothing to tell: the frame went in, or
// the owner stopped the write (a later command on the layer, or the program closing), so what
// that later command wrote is what the layer shows.
QString NotOnAirText(int Layer, const QString& What, LayerWriteResult Result);
// The same with a reason of the writer's own ("the page cannot be read").
QString NotOnAirText(int Layer, const QString& What, const QString& Reason);

} // namespace LayerWriter

// The end a play leaves on its layer, chosen per player. Each is written on the player's own
// thread (it waits for the ring), never on the window's.
enum class TPlayEnd {
    Clear,      // a transparent frame lands, the ring drains and the layer goes off air
    Keep,       // the layer keeps its last picture: a successor writes it, or "Last Frame On Air"
    Restore,    // the picture the play started over lands again; off air when that is empty
};
// Restore paints the picture the play started over (only for TPlayEnd::Restore). Stop: the
// player's stop signal (the landing frame then gets its grace, no more). False when the end
// frame could not be written.
bool EndPlayOnLayer(TMemoryLayer& Layer, TPlayEnd End, LayerStop Stop,
                    const std::function<void(std::uint8_t* Slot)>& Restore = {});

// A hard cut: the picture (laid on transparent black when it is smaller than the layer) lands in
// the layer, which then goes on air unless PutOnAir is false (a panel that only queues its
// picture). Call it off the GUI thread: it waits for the ring.
LayerWriteResult CutToLayer(const TBitmap32& Picture, TMemoryLayer& Layer, bool PutOnAir, LayerStop Stop);
