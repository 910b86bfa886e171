// The loop every frame producer runs: it makes a picture only for a slot the ring can take, paces
// its turns on its own clock (so these tests move the clock instead of waiting), ends at the stop,
// and leaves the layer as the play's end asks. Also the producer thread's stop across plays.
#include "players/core/ProducerLoop.h"

#include "medialib/layers/TMemoryLayer.h"
#include "players/core/ProducerThread.h"
#include "platform/graphics/TBitmap32.h"
#include "support/CountingClock.h"
#include "support/JoiningThread.h"
#include "support/LayerReader.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using Made = ProducerLoop::Made;
using Ending = ProducerLoop::Ending;

constexpr double HourMs = 3600000.0;

std::uint32_t firstPixel(const std::uint8_t* slot)
{
    std::uint32_t pixel;
    std::memcpy(&pixel, slot, 4);
    return pixel;
}

class ProducerLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer_ = TMemoryLayer::CreateOrOpen(720, 576, 0, QStringLiteral("Loop%1_").arg(counter_++), 0);
        ASSERT_TRUE(layer_->IsValid());
        ASSERT_EQ(layer_->CachedFrameCount(), 4);
    }

    // A maker that counts its turns and paints the turn's number.
    ProducerLoop::Maker counting(std::atomic<int>& turns)
    {
        return [this, &turns](LayerWriter::Paint& paint) {
            const std::uint32_t colour = 0xFF000000u | std::uint32_t(++turns);
            paint = [this, colour](std::uint8_t* slot) { layer_->PaintFill(slot, colour); };
            return Made::Frame;
        };
    }

    std::uint32_t lastWrittenPixel() const
    {
        const int count = layer_->CachedFrameCount();
        return firstPixel(layer_->FrameAddress((layer_->GetWriteIndex() + count - 1) % count));
    }

    std::unique_ptr<TMemoryLayer> layer_;
    static inline int counter_ = 0;
};

} // namespace

// Round the ring with no consumer and then one step of it: a picture is made only while the write
// slot is free. The slot on show may carry no ready flag (a block another program wrote), yet
// coming round to it is a full ring all the same.
TEST_F(ProducerLoopTest, APictureIsMadeOnlyForASlotTheRingCanTake)
{
    ombrix::test::LayerReader::Options manual;
    manual.Manual = true;
    ombrix::test::LayerReader consumer(*layer_, manual);
    // The slot on show without its flag, as another program's block or a broken one may leave it.
    layer_->SetSlotReady(layer_->GetReadIndex(), 0);
    std::atomic<int> turns {0};
    ProducerLoop loop(LayerWriter::NoStop);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(loop.Turn(*layer_, counting(turns)), LayerWriteResult::Written);
    EXPECT_EQ(layer_->GetWriteIndex(), layer_->GetReadIndex());
    EXPECT_FALSE(layer_->GetSlotReady(layer_->GetWriteIndex())) << "the slot on show has no flag yet";
    EXPECT_EQ(loop.Turn(*layer_, counting(turns)), LayerWriteResult::SlotBusy);
    EXPECT_EQ(turns, 3) << "a picture was made for the slot on show";

    ASSERT_TRUE(consumer.step());
    ASSERT_EQ(loop.Turn(*layer_, counting(turns)), LayerWriteResult::Written);
    // Round again to the slot now on show, which keeps its flag.
    EXPECT_TRUE(layer_->GetSlotReady(layer_->GetWriteIndex()));
    EXPECT_EQ(loop.Turn(*layer_, counting(turns)), LayerWriteResult::SlotBusy);
    EXPECT_EQ(turns, 4);
    EXPECT_EQ(loop.FramesWritten(), 4);
}

// A frame the ring does not take is dropped, or by the crawl's rule offered again until the
// consumer frees a slot or the producer is stopped.
TEST_F(ProducerLoopTest, AFrameTheRingDoesNotTakeIsDroppedOrOfferedAgain)
{
    struct Case {
        const char* name;
        bool untilTaken;
        bool consumerSteps;
        LayerWriteResult expected;
    };
    const Case cases[] = {
        {"dropped", false, false, LayerWriteResult::SlotBusy},
        {"offered again until a slot is free", true, true, LayerWriteResult::Written},
        {"offered again until the stop", true, false, LayerWriteResult::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ombrix::test::LayerReader::Options manual;
        manual.Manual = true;
        ombrix::test::LayerReader consumer(*layer_, manual);
        std::atomic<bool> stop {false};
        ProducerLoop::Rules rules;
        rules.SlotWaitMs = LayerWriter::SlotWaitMs;
        rules.UntilTaken = c.untilTaken;
        ProducerLoop loop(&stop, rules);
        const auto paint = [this](std::uint8_t* slot) { layer_->PaintFill(slot, 0xFF00FF00u); };
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(loop.Offer(*layer_, paint), LayerWriteResult::Written);
        std::atomic<int> result {-1};
        std::thread offer([&] { result = int(loop.Offer(*layer_, paint)); });
        if (c.untilTaken) {
            // The offer goes on while the ring stays full; then the consumer moves or the owner stops.
            if (c.consumerSteps)
                consumer.step();
            else
                stop = true;
        }
        offer.join();
        EXPECT_EQ(result, int(c.expected));
        EXPECT_EQ(loop.FramesWritten(), c.expected == LayerWriteResult::Written ? 4 : 3);
    }
}

// The pause after each turn is counted on the loop's clock: an hour's pause ends when the clock
// has moved an hour, and the stop ends it at once.
TEST_F(ProducerLoopTest, TurnsArePacedByTheLoopsClockAndTheStopEndsAPause)
{
    ombrix::test::CountingClock clock;
    ombrix::test::LayerReader consumer(*layer_);
    std::atomic<bool> stop {false};
    std::atomic<bool> ended {false};
    std::atomic<int> turns {0};
    // The clock's reads when a turn was done: the pause that follows starts with the next one.
    std::atomic<int> readsAtTurn {-1};
    ProducerLoop::Rules rules;
    rules.PauseMs = int(HourMs);
    ProducerLoop loop(&stop, rules, &clock);
    ombrix::test::JoiningThread run("the loop", [&] {
        loop.Run(*layer_, counting(turns), [&](bool) {
            readsAtTurn = clock.Reads();
            return true;
        });
        ended = true;
    }, [&] { stop = true; });
    ASSERT_TRUE(ombrix::test::waitUntil("the pause after the first turn", [&] {
        return turns == 1 && readsAtTurn >= 0 && clock.Reads() > readsAtTurn + 1;
    }));
    clock.AdvanceMs(HourMs);
    // The clock goes on by a millisecond at a time, as a full ring is looked at again each one.
    ASSERT_TRUE(ombrix::test::waitUntil("the turn after the hour", [&] {
        clock.AdvanceMs(1);
        return turns == 2;
    }));
    stop = true;
    EXPECT_TRUE(ombrix::test::waitUntil("the end of the run", [&] { return ended.load(); }));
    run.Join();
    EXPECT_EQ(turns, 2);
}

// With nobody reading the layer the loop makes the ring's three frames and then only looks at the
// ring, as often as its clock says, also when the slot on show carries no flag; the stop ends it
// there.
TEST_F(ProducerLoopTest, AFullRingIsWaitedOutWithoutMakingPicturesUntilTheStop)
{
    ombrix::test::CountingClock clock;
    layer_->SetSlotReady(layer_->GetReadIndex(), 0);
    std::atomic<bool> stop {false};
    std::atomic<bool> ended {false};
    std::atomic<int> turns {0};
    ProducerLoop loop(&stop, ProducerLoop::Rules {}, &clock);
    ombrix::test::JoiningThread run("the loop", [&] {
        loop.Run(*layer_, counting(turns));
        ended = true;
    }, [&] { stop = true; });
    ASSERT_TRUE(ombrix::test::waitUntil("the ring's three frames", [&] { return turns == 3; }));
    const int looks = clock.Reads();
    ASSERT_TRUE(ombrix::test::waitUntil("the loop to look at the full ring again and again", [&] {
        clock.AdvanceMs(ProducerLoop::PollMs);
        return clock.Reads() > looks + 50;
    }));
    stop = true;
    EXPECT_TRUE(ombrix::test::waitUntil("the end of the run", [&] { return ended.load(); }));
    run.Join();
    EXPECT_EQ(turns, 3);
}

// The maker ends the play; each end leaves the layer as it says, after the consumer has seen the
// frames still waiting.
TEST_F(ProducerLoopTest, EachEndLeavesTheLayerAsItSays)
{
    constexpr std::uint32_t Picture = 0xFF2040C0u;
    constexpr std::uint32_t Restored = 0xFF808080u;
    struct Case {
        const char* name;
        std::uint32_t lastFrame;   // the frame the play wrote last
        Ending ending;
        std::uint32_t restore;     // the picture Restore lands
        std::uint8_t onAir;
        std::uint32_t shown;       // the frame on show at the end
    };
    const Case cases[] = {
        {"kept", Picture, Ending::Keep, 0, 1, Picture},
        {"cleared", Picture, Ending::Clear, 0, 0, 0},
        {"restored", Picture, Ending::Restore, Restored, 1, Restored},
        {"restored to nothing", Picture, Ending::Restore, 0, 0, 0},
        {"at rest on a picture", Picture, Ending::Rest, 0, 1, Picture},
        {"at rest on nothing", 0, Ending::Rest, 0, 0, 0},
        {"taken off air", Picture, Ending::OffAir, 0, 0, Picture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ombrix::test::LayerReader consumer(*layer_);
        ProducerLoop loop(LayerWriter::NoStop);
        int turns = 0;
        loop.Run(*layer_, [&](LayerWriter::Paint& paint) {
            if (++turns > 2)
                return Made::End;
            const std::uint32_t colour = turns == 2 ? c.lastFrame : 0xFF000001u;
            paint = [this, colour](std::uint8_t* slot) { layer_->PaintFill(slot, colour); };
            layer_->SetOnAir(1);
            return Made::Frame;
        });
        ASSERT_EQ(loop.FramesWritten(), 2);
        EXPECT_TRUE(loop.End(*layer_, c.ending, [&](std::uint8_t* slot) { layer_->PaintFill(slot, c.restore); }));
        EXPECT_EQ(layer_->GetOnAir(), c.onAir);
        ASSERT_TRUE(consumer.waitDrained());
        EXPECT_EQ(lastWrittenPixel(), c.shown);
        EXPECT_EQ(firstPixel(layer_->FrameAddress(layer_->GetReadIndex())), c.shown);
    }
}

// A stop belongs to the play it was asked of: a producer stopped and joined plays again when it is
// started again, while a stop asked when no play runs (an owner closing before the play began)
// holds for the next one, which then only runs its end.
TEST(ProducerThreadTest, AStopHoldsOnlyForThePlayItWasAskedOf)
{
    struct Case {
        const char* name;
        bool playBefore;      // a play ran, was stopped and joined
        bool stopAfterwards;  // a stop asked while no play runs
        bool stoppedAtStart;
    };
    const Case cases[] = {
        {"started again after a stopped play", true, false, false},
        {"stopped before the first play", false, true, true},
        {"stopped after a play ended", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProducerThread thread;
        if (c.playBefore) {
            ASSERT_TRUE(thread.Start([&] {
                while (!thread.Stopping())
                    std::this_thread::yield();
            }));
            thread.Stop();
            thread.Join();
        }
        if (c.stopAfterwards)
            thread.Stop();
        std::atomic<int> seen {-1};
        ASSERT_TRUE(thread.Start([&] { seen = thread.Stopping() ? 1 : 0; }));
        thread.Join();
        EXPECT_EQ(seen, c.stoppedAtStart ? 1 : 0);
        EXPECT_FALSE(thread.Started());
    }
}
