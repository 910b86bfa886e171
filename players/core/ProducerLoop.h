// The loop of every frame producer that writes moving pictures into a layer (a roll or crawl, a
// timed crawl, an animated page, a picture sequence, the on-air clock, the Flash window's writer):
// the producer only makes pictures; the loop decides when one is made, hands it to the layer
// writer, paces the next turn and ends the play on the layer.
//
// A turn starts with the slot test, made without the layer mutex: the ready flag is a byte only
// the consumer clears, and a producer must not render a frame the ring cannot take (RingHandshake's
// rule: the flag clear and the slot not the one on show). While the ring is full the loop looks
// again every PollMs. Once a slot is free the producer makes its picture, and the loop offers it
// by the producer's rules: a moving frame the ring did not take is dropped (the next one is made
// for the time it is shown at), or offered again until it is in (a crawl that must not skip).
// Only the write itself holds the layer mutex.
//
// Time comes from a ClockSource (the system's steady clock unless one is given), so a test moves
// the clock instead of waiting out real pauses. A pause ends early when the stop is set; it looks
// at the clock and the stop at least every MaxSleepMs.
#pragma once

#include "medialib/layers/LayerWriter.h"
#include "platform/system/ClockSource.h"

#include <atomic>
#include <functional>

class TMemoryLayer;

class ProducerLoop {
public:
    // How often a full ring is looked at again.
    static constexpr int PollMs = 1;
    // The longest real sleep of a pause before the clock and the stop are looked at again.
    static constexpr int MaxSleepMs = 10;

    // What the producer made of its turn.
    enum class Made {
        Frame,      // a picture: the Paint it set is offered to the layer
        Nothing,    // nothing changed: no frame this turn
        End,        // the play is over: no frame, the loop ends
    };

    // How the loop offers a producer's frames and paces its turns.
    struct Rules {
        // How long one offer waits for a free slot and for the layer mutex.
        int SlotWaitMs = 0;
        int MutexWaitMs = LayerWriter::MutexTimeoutMs;
        // A frame the ring did not take (full ring, busy mutex) is offered again until it is in or
        // the loop is stopped; otherwise it is dropped.
        bool UntilTaken = false;
        // The pause after every turn.
        int PauseMs = 0;
    };

    // How a play leaves its layer at the end.
    enum class Ending {
        Keep,       // as it is: a successor writes it, or the last picture stays on air
        Clear,      // a transparent frame lands, the ring drains, the layer goes off air
        Restore,    // the given picture lands, the ring drains; off air when that picture is empty
        Rest,       // the ring drains; off air when the frame written last is empty
        OffAir,     // the ring drains, the layer goes off air
    };

    // Make sets Paint when it returns Made::Frame.
    using Maker = std::function<Made(LayerWriter::Paint& Paint)>;
    // Called after every turn that made a frame or nothing (Written: the frame went in); false
    // ends the loop.
    using Then = std::function<bool(bool Written)>;

    // Stop: the producer's stop, read by every wait and offer (NoStop: ends only by the maker).
    // Clock: the pacing clock (the system's when null); it must outlive the loop.
    ProducerLoop(LayerStop Stop, Rules Setup, const ombrix::ClockSource* Clock = nullptr);
    // The default rules: a frame the ring does not take at once is dropped, no pause.
    explicit ProducerLoop(LayerStop Stop);

    bool Stopping() const;

    // Turns until Make ends the play, After returns false or the stop is set. The clock's time
    // since the start of the run is ElapsedMs.
    void Run(TMemoryLayer& Layer, const Maker& Make, const Then& After = {});
    // One turn without pauses: SlotBusy, without calling Make, while the write slot is not free;
    // Stopped when Make ended the play; otherwise what became of the frame (Written for Nothing).
    LayerWriteResult Turn(TMemoryLayer& Layer, const Maker& Make);
    // The offer of one frame by the rules.
    LayerWriteResult Offer(TMemoryLayer& Layer, const LayerWriter::Paint& Paint);
    // A frame that must land (the picture a play ends on): tried every frame until it is in, for
    // StopGrace once Stop is set.
    LayerWriteResult Land(TMemoryLayer& Layer, const LayerWriter::Paint& Paint, LayerStop Stop, int StopGrace);

    // Waits Ms on the loop's clock; false when the stop came first.
    bool Pause(int Ms);
    // Milliseconds on the loop's clock since Run began.
    double ElapsedMs() const;

    // Waits (bounded) until the consumer shows the newest frame.
    bool Drain(TMemoryLayer& Layer);
    // Ends the play on the layer; Restore paints the picture of Ending::Restore. False when an end
    // frame could not be written.
    bool End(TMemoryLayer& Layer, Ending How, const LayerWriter::Paint& Restore = {});

    // Frames this loop put into the layer.
    int FramesWritten() const { return written_; }

private:
    double nowMs() const;

    LayerStop stop_;
    Rules rules_;
    const ombrix::ClockSource& clock_;
    double startMs_ = 0;
    std::atomic<int> written_ {0};
};
