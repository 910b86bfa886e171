// The transitions written into a real layer and read back as the control panel reads it: the
// frames each take puts on air, the new picture whole at the end, the release forms, and layers
// that cannot be written.
#include "air/transitions/TransitionTable.h"
#include "air/transitions/Transitions.h"

#include "medialib/layers/TMemoryLayer.h"
#include "platform/graphics/TBitmap32.h"
#include "support/LayerReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

constexpr Color32 OldColour = 0xFF203040;
constexpr Color32 NewColour = 0xFF00FF00;

using RingConsumer = ombrix::test::LayerReader;

TBitmap32 solidFrame(int w, int h, Color32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

class TransitionsTest : public ::testing::Test {
protected:
    void SetUp() override { prefix_ = QString("Tr%1_").arg(counter_++); }

    // A layer of the given size showing Old on air (or nothing, off air).
    std::unique_ptr<TMemoryLayer> makeLayer(int width, int height, bool onAir, std::uint8_t number = 0)
    {
        auto layer = TMemoryLayer::CreateOrOpen(width, height, 0, prefix_, number);
        if (onAir) {
            const TBitmap32 old = solidFrame(width, height, OldColour);
            RingConsumer consumer(layer->Name(), OldColour);
            LayerWriter::OfferFrame(*layer, &old, LayerWriter::SlotWaitMs, LayerWriter::NoStop);
            layer->SetOnAir(1);
            EXPECT_TRUE(consumer.waitDrained());
        }
        return layer;
    }

    struct Run {
        std::vector<RingConsumer::Frame> shown;
        bool endsWith = false; // the shown slot equals the expected picture at the end
        std::uint8_t onAir = 0;
        bool counted = false; // every frame was seen: the count can be trusted
    };

    // Runs a take on a fresh layer read by a consumer, once more (up to five runs) when the machine
    // starved the consumer so that frames may have been lost. On a machine that busy every run is
    // slow too: after RetryBudget the last run stands, and its count goes unchecked.
    template <typename Take>
    Run watch(
        int width, int height, bool onAir, std::uint8_t number, Color32 tracked, const TBitmap32& expected, Take take)
    {
        constexpr auto RetryBudget = std::chrono::seconds(10);
        const auto start = std::chrono::steady_clock::now();
        Run run;
        const auto mayRetry = [&] { return std::chrono::steady_clock::now() - start < RetryBudget; };
        for (int attempt = 0; attempt < 5 && !run.counted && (attempt == 0 || mayRetry()); ++attempt) {
            auto layer = makeLayer(width, height, onAir, number);
            RingConsumer consumer(layer->Name(), tracked);
            EXPECT_TRUE(consumer.isOpen());
            take(*layer);
            // A cut or mix leaves its last frame queued.
            EXPECT_TRUE(consumer.waitDrained());
            consumer.stop();
            run = { consumer.shown(), consumer.showsWhole(expected), layer->GetOnAir(), consumer.keptPace() };
        }
        return run;
    }

    QString prefix_;
    static inline int counter_ = 0;
};

} // namespace

TEST_F(TransitionsTest, StillTakesPutTheirFramesOnAirAndEndWhole)
{
    struct Case {
        const char* what;
        StillTransitionSettings settings;
        std::size_t frames;
        bool frameByFrame;
    };
    // From a layer showing an old title: a mix fades it out, then the new one in.
    const Case cases[] = {
        { "hard cut", { Transition::Cut, 0, 0, 75 }, 1, false },
        { "mix of 12: 12 out, 12 in, the full frame", { Transition::Cut, 12, 0, 75 }, 25, false },
        { "blinds 60 over 75", { Transition::Blinds, 0, 60, 75 }, 32, true },
        { "wipe down over 75", { Transition::WipeDown, 0, 0, 75 }, 39, true },
        { "mosaic 20 over 75", { Transition::Mosaic, 0, 20, 75 }, 75, true },
        // A damaged setting must not lose the take: it is cut.
        { "unknown type 99", { 99, 0, 20, 75 }, 1, false },
    };
    const TBitmap32 picture = solidFrame(1920, 1080, NewColour);
    std::uint8_t number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run run = watch(1920, 1080, true, number++, NewColour, picture,
            [&](TMemoryLayer& layer) {
                EXPECT_EQ(RunStillTransition(c.settings, layer, picture, false, LayerWriter::NoStop),
                    LayerWriteResult::Written);
            });
        ASSERT_FALSE(run.shown.empty());
        if (run.counted) {
            EXPECT_EQ(run.shown.size(), c.frames);
        }
        EXPECT_TRUE(run.endsWith);
        EXPECT_EQ(run.onAir, 1);
        if (c.frameByFrame) {
            // Starts from the old title on air and never falls back.
            EXPECT_EQ(run.shown.front().onAir, 1);
            EXPECT_LT(run.shown.front().newRows, 1080);
            for (std::size_t i = 1; i < run.shown.size(); ++i)
                EXPECT_GE(run.shown[i].newRows, run.shown[i - 1].newRows) << "frame " << i;
            EXPECT_EQ(run.shown.back().newRows, 1080);
        }
    }
}

TEST_F(TransitionsTest, AFrameByFrameTransitionOffAirStartsFromTransparent)
{
    // The old title is still in the shown slot, but the layer is off air.
    const TBitmap32 picture = solidFrame(720, 576, NewColour);
    const Run run = watch(720, 576, true, 0, 0u, picture, [&](TMemoryLayer& layer) {
        layer.SetOnAir(0);
        EXPECT_EQ(WipeUpTransition(75, layer, picture, LayerWriter::NoStop), LayerWriteResult::Written);
    });
    ASSERT_FALSE(run.shown.empty());
    if (run.counted) {
        EXPECT_EQ(run.shown.size(), 49u); // 576 lines over 75 frames: L = 6
    }
    // Rows not reached yet are transparent black, not the frame the ring still holds.
    EXPECT_GT(run.shown.front().newRows, 500);
    EXPECT_EQ(run.shown.back().newRows, 0);
    EXPECT_TRUE(run.endsWith);
    EXPECT_EQ(run.onAir, 1);
}

TEST_F(TransitionsTest, ReleasesClearTheLayer)
{
    struct Case {
        const char* what;
        StillTransitionSettings settings;
        std::size_t frames;
        std::uint8_t onAirAfter;
    };
    const Case cases[] = {
        // The caller takes the layer off air once the transparent frame is shown.
        { "cut: one transparent frame, on-air byte untouched", { Transition::Cut, 0, 0, 75 }, 1, 1 },
        { "mix of 3: fades out, then off air", { Transition::Cut, 3, 0, 75 }, 4, 0 },
        { "wipe in to transparent: L = 2, 144 down to 72", { Transition::WipeIn, 0, 0, 75 }, 73, 1 },
    };
    const TBitmap32 cleared = solidFrame(720, 576, 0);
    std::uint8_t number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run run = watch(720, 576, true, number++, OldColour, cleared,
            [&](TMemoryLayer& layer) {
                EXPECT_EQ(RunStillTransition(c.settings, layer, cleared, true, LayerWriter::NoStop),
                    LayerWriteResult::Written);
            });
        if (run.counted) {
            EXPECT_EQ(run.shown.size(), c.frames);
        }
        EXPECT_EQ(run.onAir, c.onAirAfter);
        if (c.onAirAfter) {
            EXPECT_TRUE(run.endsWith);
        }
    }
}

TEST_F(TransitionsTest, CutToLayerCanLeaveTheOnAirByteAlone)
{
    auto layer = makeLayer(720, 576, false);
    RingConsumer consumer(layer->Name(), NewColour);
    const TBitmap32 picture = solidFrame(720, 576, NewColour);
    CutToLayer(picture, *layer, false, nullptr);
    EXPECT_TRUE(consumer.waitDrained());
    consumer.stop();
    EXPECT_EQ(consumer.count(), 1u);
    EXPECT_TRUE(consumer.showsWhole(picture));
    EXPECT_EQ(layer->GetOnAir(), 0);
}

TEST_F(TransitionsTest, UnknownTypesAndBrokenLayersWriteNothing)
{
    auto layer = makeLayer(720, 576, false);
    RingConsumer consumer(layer->Name(), NewColour);
    const TBitmap32 picture = solidFrame(720, 576, NewColour);
    for (int type : { 8, 127, -1 }) {
        SCOPED_TRACE(type);
        EXPECT_EQ(RunTransition(type, 20, 10, *layer, picture, LayerWriter::NoStop), LayerWriteResult::Failed);
    }
    // Only the low seven bits count: 128 + 5 is a wipe down.
    EXPECT_EQ(RunTransition(128 + Transition::WipeDown, 0, 1, *layer, picture, LayerWriter::NoStop),
        LayerWriteResult::Written);
    consumer.stop();
    EXPECT_EQ(consumer.count(), 1u);

    // A layer whose mappings never opened: every routine returns without touching anything, and
    // says so.
    auto missing = TMemoryLayer::OpenExisting(prefix_, 3);
    ASSERT_FALSE(missing->IsValid());
    for (int type = 0; type <= 7; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(RunTransition(type, 20, 5, *missing, picture, LayerWriter::NoStop), LayerWriteResult::NoLayer);
    }
    EXPECT_EQ(RunStillTransition({ Transition::Cut, 0, 0, 75 }, *missing, picture, true, LayerWriter::NoStop),
        LayerWriteResult::NoLayer);
    EXPECT_EQ(RunStillTransition({ Transition::Cut, 3, 0, 75 }, *missing, picture, false, LayerWriter::NoStop),
        LayerWriteResult::NoLayer);
    EXPECT_EQ(missing->GetOnAir(), 0);
}

// A picture smaller than the layer is laid on transparent black: the ring's older frames never
// show around it.
TEST_F(TransitionsTest, ASmallPictureNeverShowsOlderFramesAroundIt)
{
    struct Case {
        const char* what;
        StillTransitionSettings settings;
    };
    const Case cases[] = {
        { "cut", { Transition::Cut, 0, 0, 75 } },
        { "mix", { Transition::Cut, 2, 0, 75 } },
        { "wipe", { Transition::WipeOut, 0, 0, 5 } },
    };
    const TBitmap32 small = solidFrame(100, 50, NewColour);
    TBitmap32 expected = solidFrame(720, 576, 0);
    expected.FillRectS(0, 0, 100, 50, NewColour);
    std::uint8_t number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run run = watch(720, 576, true, number++, NewColour, expected, [&](TMemoryLayer& layer) {
            // Every slot of the ring holds the old title.
            const TBitmap32 old = solidFrame(720, 576, OldColour);
            for (int i = 0; i < 4; ++i)
                CutToLayer(old, layer, true, nullptr);
            LayerWriter::WaitDrained(layer, LayerWriter::DrainWaitMs, LayerWriter::NoStop);
            RunStillTransition(c.settings, layer, small, false, LayerWriter::NoStop);
        });
        EXPECT_TRUE(run.endsWith);
    }
}

TEST_F(TransitionsTest, TypeSevenIsTheLayersMix)
{
    const TBitmap32 picture = solidFrame(720, 576, NewColour);
    // From off air only the fade-in runs: two faded frames, then the picture whole.
    const Run run = watch(720, 576, false, 0, NewColour, picture,
        [&](TMemoryLayer& layer) {
            EXPECT_EQ(RunTransition(Transition::Mix, 0, 2, layer, picture, LayerWriter::NoStop), LayerWriteResult::Written);
        });
    if (run.counted) {
        EXPECT_EQ(run.shown.size(), 3u);
    }
    EXPECT_TRUE(run.endsWith);
    EXPECT_EQ(run.onAir, 1);
}
