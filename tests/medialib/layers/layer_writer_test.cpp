// The one layer writer: frames keep their order past a consumer that falls behind, a closing frame
// always lands, another program's mutex makes writes give up in their time, a ring nobody reads
// still takes the closing frame, and the slot on show is never written.
#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/RingHandshake.h"

#include "medialib/layers/TMemoryLayer.h"
#include "platform/graphics/TBitmap32.h"
#include "support/BusyCores.h"
#include "support/MutexHolder.h"
#include "support/RawMapping.h"
#include "support/RingAuditor.h"
#include "support/LayerReader.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace L = LayerLayout;
using ombrix::test::RingAuditor;
using Clock = std::chrono::steady_clock;

namespace {

std::uint32_t numbered(int k)
{
    return 0xFF000000u | std::uint32_t(k);
}

long msSince(Clock::time_point start)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class LayerWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefix_ = QString("Lw%1_").arg(counter_++);
        layer_ = TMemoryLayer::CreateOrOpen(720, 576, 0, prefix_, 0);
        ASSERT_TRUE(layer_->IsValid());
    }

    TBitmap32 frame(int k) const
    {
        TBitmap32 b(720, 576);
        b.Clear(numbered(k));
        return b;
    }

    std::uint32_t slotFirst(int slot) const
    {
        std::uint32_t pixel;
        std::memcpy(&pixel, layer_->FrameAddress(slot), 4);
        return pixel;
    }

    QString prefix_;
    std::unique_ptr<TMemoryLayer> layer_;
    static inline int counter_ = 0;
};

enum class Kind { Moving, Landing, MovingThenLanding };

} // namespace

TEST_F(LayerWriterTest, FramesKeepTheirOrderPastASlowConsumerAndTheLastLands)
{
    struct Case {
        const char* name;
        Kind kind;
        bool busy;      // every core kept busy meanwhile
    } cases[] = {
        {"moving frames", Kind::Moving, false},
        {"landing frames", Kind::Landing, false},
        {"moving frames, the last landing", Kind::MovingThenLanding, false},
        {"moving frames, the last landing, every core busy", Kind::MovingThenLanding, true},
    };
    constexpr int Frames = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::optional<ombrix::test::BusyCores> load;
        if (c.busy)
            load.emplace();
        RingAuditor consumer(prefix_, 0, 5, 2);
        ASSERT_TRUE(consumer.isOpen());
        int lastWritten = 0;
        for (int k = 1; k <= Frames; ++k) {
            const TBitmap32 picture = frame(k);
            const bool landing = c.kind == Kind::Landing || (c.kind == Kind::MovingThenLanding && k == Frames);
            const LayerWriteResult result = landing ? LayerWriter::LandFrame(*layer_, &picture, nullptr)
                                                    : LayerWriter::OfferFrame(*layer_, &picture, LayerWriter::SlotWaitMs, LayerWriter::NoStop);
            if (landing) {
                ASSERT_EQ(result, LayerWriteResult::Written) << k;
            }
            if (result == LayerWriteResult::Written)
                lastWritten = k;
        }
        ASSERT_TRUE(consumer.waitDrained());
        consumer.stop();
        EXPECT_EQ(consumer.overwrites(), 0);
        const auto shown = consumer.shown();
        ASSERT_FALSE(shown.empty());
        for (std::size_t i = 1; i < shown.size(); ++i)
            EXPECT_LT(shown[i - 1].first, shown[i].first) << "frame " << i << " came after a newer one";
        EXPECT_EQ(shown.back().first, numbered(lastWritten));
        if (c.kind != Kind::Moving) {
            EXPECT_EQ(lastWritten, Frames);
        }
    }
}

TEST_F(LayerWriterTest, AnotherProgramsMutexMakesWritesGiveUpInTimeAndNothingIsWritten)
{
    ombrix::test::MutexHolder holder(prefix_, 0, 4000);
    ASSERT_TRUE(holder.waitHeld());
    const std::uint8_t writeIndex = layer_->GetWriteIndex();
    const TBitmap32 picture = frame(1);

    auto start = Clock::now();
    EXPECT_EQ(LayerWriter::OfferFrame(*layer_, &picture, LayerWriter::SlotWaitMs, LayerWriter::NoStop), LayerWriteResult::MutexBusy);
    // The bound is the writer's 40 ms; the margin is for a loaded machine.
    EXPECT_LT(msSince(start), 1000);

    // A landing frame keeps trying until its producer is stopped, then for its grace.
    std::atomic<bool> stop {false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    start = Clock::now();
    EXPECT_EQ(LayerWriter::LandFrame(*layer_, &picture, &stop, 200), LayerWriteResult::Stopped);
    stopper.join();
    EXPECT_LT(msSince(start), 2000);

    // A cross-fade that cannot have the layer is not made.
    EXPECT_EQ(LayerWriter::Mix(*layer_, &picture, 3, nullptr), LayerWriteResult::MutexBusy);
    EXPECT_EQ(layer_->GetWriteIndex(), writeIndex);
    EXPECT_EQ(layer_->GetOnAir(), 0);

    // Once the other program lets go, the frame lands.
    ASSERT_TRUE(holder.waitReleased());
    EXPECT_EQ(LayerWriter::LandFrame(*layer_, &picture, nullptr), LayerWriteResult::Written);
    EXPECT_EQ(slotFirst(writeIndex), numbered(1));
}

TEST_F(LayerWriterTest, ARingNobodyReadsDropsMovingFramesAndStillTakesTheClosingOne)
{
    const int shown = layer_->GetReadIndex();
    const std::uint32_t onShow = slotFirst(shown);
    // Three slots wait behind the one on show; the fourth frame finds the ring full.
    for (int k = 1; k <= 3; ++k) {
        const TBitmap32 picture = frame(k);
        ASSERT_EQ(LayerWriter::OfferFrame(*layer_, &picture, 0, LayerWriter::NoStop), LayerWriteResult::Written);
    }
    const TBitmap32 fourth = frame(4);
    EXPECT_EQ(LayerWriter::OfferFrame(*layer_, &fourth, 20, LayerWriter::NoStop), LayerWriteResult::SlotBusy);

    // Nobody reads: the closing frame takes the newest waiting slot once that is plain.
    const TBitmap32 last = frame(5);
    const auto start = Clock::now();
    EXPECT_EQ(LayerWriter::LandFrame(*layer_, &last, nullptr), LayerWriteResult::Written);
    EXPECT_GE(msSince(start), LayerWriter::ConsumerGoneMs - 50);
    EXPECT_EQ(slotFirst(shown), onShow) << "the slot on show was written";
    // What a consumer coming back shows, in order: 1, 2, then the closing frame.
    EXPECT_EQ(slotFirst(shown + 1), numbered(1));
    EXPECT_EQ(slotFirst(shown + 2), numbered(2));
    EXPECT_EQ(slotFirst(shown + 3), numbered(5));
}

TEST_F(LayerWriterTest, TheSlotOnShowIsNeverWrittenEvenWithoutItsFlag)
{
    // Another program's block: the consumer shows the write slot, whose flag is clear.
    layer_->SetReadIndex(layer_->GetWriteIndex());
    for (int i = 0; i < L::SlotCount; ++i)
        layer_->SetSlotReady(i, 0);
    EXPECT_FALSE(layer_->IsWriteSlotFree());
    const TBitmap32 picture = frame(7);
    const std::uint32_t before = slotFirst(layer_->GetReadIndex());
    EXPECT_EQ(LayerWriter::OfferFrame(*layer_, &picture, 0, LayerWriter::NoStop), LayerWriteResult::SlotBusy);
    EXPECT_EQ(slotFirst(layer_->GetReadIndex()), before);
}

TEST_F(LayerWriterTest, ClearAtEndLandsTransparentAndTakesTheLayerOff)
{
    RingAuditor consumer(prefix_, 0, 1, 2);
    const TBitmap32 picture = frame(3);
    ASSERT_EQ(CutToLayer(picture, *layer_, true, nullptr), LayerWriteResult::Written);
    EXPECT_EQ(layer_->GetOnAir(), 1);
    LayerWriter::ClearAtEnd(*layer_, true, nullptr);
    EXPECT_EQ(layer_->GetOnAir(), 1) << "a successor's layer stays as it is";
    LayerWriter::ClearAtEnd(*layer_, false, nullptr);
    ASSERT_TRUE(consumer.waitDrained());
    EXPECT_EQ(layer_->GetOnAir(), 0);
    EXPECT_TRUE(layer_->IsCurrentFrameEmpty());
}

TEST_F(LayerWriterTest, AConsumerComingBackDuringAReplaceShowsWholeFramesOnly)
{
    // A full ring nobody has read for a while; the landing frame replaces the newest waiting one.
    // The consumer comes back while that slot is half painted. A consumer that stalls found its
    // next slot's flag set before the replace began and steps onto that slot only once the
    // painting has started: in a ring of two frames that is the very slot being painted, so
    // there nothing is replaced and the frame waits for the consumer.
    struct Case {
        const char* name;
        int frameCount;
        bool stalls;
        bool replaces;
    } cases[] = {
        {"ring of 2 frames", 2, false, false},
        {"ring of 2 frames, a consumer that stalls", 2, true, false},
        {"ring of 3 frames, a consumer that stalls", 3, true, true},
        {"ring of 4 frames", 4, false, true},
        {"ring of 4 frames, a consumer that stalls", 4, true, true},
    };
    constexpr int Landing = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        layer_->SetFrameCount(std::uint8_t(c.frameCount));
        std::vector<std::uint32_t> expected;
        for (int k = 1; k < c.frameCount; ++k) {
            const TBitmap32 picture = frame(k);
            ASSERT_EQ(LayerWriter::OfferFrame(*layer_, &picture, 0, LayerWriter::NoStop), LayerWriteResult::Written);
            expected.push_back(numbered(k));
        }
        ASSERT_FALSE(layer_->IsWriteSlotFree());
        if (c.replaces)
            expected.back() = numbered(Landing);
        else
            expected.push_back(numbered(Landing));

        std::atomic<bool> painting {false};
        std::atomic<bool> done {false};
        std::atomic<int> looks {0};
        std::mutex shownMutex;
        std::vector<std::uint32_t> shown;
        int torn = 0;
        const auto take = [&](int slotIndex) {
            // A whole frame has one colour in the first pixel of every row.
            const std::uint8_t* slot = layer_->FrameAddress(slotIndex);
            std::uint32_t first = 0;
            std::memcpy(&first, slot, 4);
            for (int y = 1; y < 576; ++y) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, slot + std::size_t(y) * L::RowStride, 4);
                if (pixel != first) {
                    ++torn;
                    break;
                }
            }
            std::lock_guard lock(shownMutex);
            shown.push_back(first);
        };
        // Where nothing is replaced the consumer comes back on its own, well after the writer
        // would have taken it for gone.
        const auto comesBack = Clock::now() + std::chrono::milliseconds(LayerWriter::ConsumerGoneMs + 400);
        // The stalled consumer's two halves of the step, a look and a move, on the block as the
        // control panel maps it.
        const ombrix::test::RawMapping control(layer_->Name() + "Data");
        ASSERT_GE(control.size(), L::ControlBytes);
        const int count = layer_->CachedFrameCount();
        std::thread consumer([&] {
            bool sawNext = false;
            while (!painting && !done && (c.replaces || Clock::now() < comesBack)) {
                sawNext = sawNext || RingHandshake::nextReady(control.data(), count) >= 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (c.stalls && sawNext && !done) {
                // It looks no more: the flag was set when it looked, so it only moves.
                const int next = (layer_->GetReadIndex() + 1) % count;
                RingHandshake::moveOnto(control.data(), count, next);
                take(next);
                ++looks;
            }
            while (!done) {
                const int next = layer_->TakeNextFrame();
                if (next >= 0)
                    take(next);
                ++looks;
                std::this_thread::yield();
            }
        });

        const auto paint = [&](std::uint8_t* slot) {
            painting = true;
            const auto row = [&](int y) {
                auto* pixels = reinterpret_cast<std::uint32_t*>(slot + std::size_t(y) * L::RowStride);
                std::fill(pixels, pixels + 720, numbered(Landing));
            };
            for (int y = 0; y < 288; ++y)
                row(y);
            // Half painted: the consumer has its chances to read the ring before the rest.
            const int seen = looks;
            const auto limit = Clock::now() + std::chrono::seconds(5);
            while (looks < seen + 20 && Clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (int y = 288; y < 576; ++y)
                row(y);
        };
        EXPECT_EQ(LayerWriter::Land(*layer_, paint, nullptr), LayerWriteResult::Written);
        const auto limit = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            {
                std::lock_guard lock(shownMutex);
                if (!shown.empty() && shown.back() == numbered(Landing))
                    break;
            }
            if (Clock::now() > limit)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        done = true;
        consumer.join();
        EXPECT_TRUE(painting);
        EXPECT_EQ(torn, 0);
        EXPECT_EQ(shown, expected);
    }
}
