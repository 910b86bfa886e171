// Every kind of producer against a consumer that shows only one frame in five: a producer never
// writes over a frame that is ready and not yet shown, what the consumer shows keeps the
// producer's order, and the frame the producer ends on is what the layer shows at the end.
#include "air/clock/TTimeThread.h"
#include "air/transitions/TransitionTable.h"
#include "air/transitions/Transitions.h"
#include "medialib/layers/LayerQueue.h"
#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/graphics/TBitmap32.h"
#include "platform/system/ThreadRules.h"
#include "players/scroll/TScrollThread.h"
#include "support/MutexHolder.h"
#include "support/RingAuditor.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

using ombrix::test::RingAuditor;
using ombrix::test::waitFor;

namespace {

constexpr int W = 720;
constexpr int H = 576;

TBitmap32 solid(std::uint32_t colour)
{
    TBitmap32 b(W, H);
    b.Clear(colour);
    return b;
}

struct Producer {
    const char* name;
    // Runs the producer to its end on the layer; returns the picture the layer must end on, or
    // an empty bitmap when only order and overwrites are checked.
    std::function<TBitmap32(TMemoryLayer&)> run;
    // The first pixels of the frames shown only ever grow (numbered frames).
    bool numbered = false;
};

TBitmap32 cuts(TMemoryLayer& layer)
{
    for (int k = 1; k <= 20; ++k)
        EXPECT_EQ(CutToLayer(solid(0xFF000000u | std::uint32_t(k)), layer, true, nullptr), LayerWriteResult::Written);
    return solid(0xFF000014u);
}

TBitmap32 still(TMemoryLayer& layer, int type, int cutTime)
{
    CutToLayer(solid(0xFF102030u), layer, true, nullptr);
    const TBitmap32 picture = solid(0xFFFFFFFFu);
    RunStillTransition({type, cutTime, Transition::FromNumber(type)->TakesSize() ? 20 : 0, 25}, layer, picture, false,
        LayerWriter::NoStop);
    return picture;
}

TBitmap32 scroll(TMemoryLayer& layer)
{
    int rendered = 0;
    TBitmap32 blank(W, H);
    blank.Clear(0xFF000000u);
    auto strip = std::make_unique<ScrollStrip>(ScrollStrip::Direction::Up, W, H, 2,
        [&rendered](TBitmap32& screen) { screen.Clear(0xFF000000u | std::uint32_t(++rendered)); }, std::move(blank));
    std::atomic<bool> ended {false};
    TScrollThread thread(layer, std::move(strip), [&] { ended = true; });
    thread.Step = 48;
    thread.Start();
    EXPECT_TRUE(waitFor([&] { return ended.load(); }, 60000));
    // The roll ends cleared.
    return solid(0);
}

TBitmap32 clockFrames(TMemoryLayer& layer)
{
    TTimeThread thread;
    thread.LayerOf = [&layer](int) { return &layer; };
    thread.SetClockOnAir(true);
    thread.Resume();
    QElapsedTimer timer;
    timer.start();
    // Half a second of clock frames: the ring fills and the clock skips.
    waitFor([&] { return timer.elapsed() > 500; }, 2000);
    thread.Terminate();
    return {};
}

} // namespace

TEST(ProducersTest, NoProducerWritesOverAFrameNotYetShownAndEachEndsOnItsPicture)
{
    const ombrix::WaitOnWindowThreadAllowed waits; // the test stands in for a thread that may wait
    const Producer producers[] = {
        {"twenty cuts", cuts, true},
        {"wipe down", [](TMemoryLayer& l) { return still(l, Transition::WipeDown, 0); }},
        {"blinds", [](TMemoryLayer& l) { return still(l, Transition::Blinds, 0); }},
        {"mosaic", [](TMemoryLayer& l) { return still(l, Transition::Mosaic, 0); }},
        {"cross-fade of 8", [](TMemoryLayer& l) { return still(l, Transition::Cut, 8); }},
        {"roll", scroll, true},
        {"on-air clock", clockFrames},
    };
    int number = 0;
    for (const Producer& producer : producers) {
        SCOPED_TRACE(producer.name);
        const QString prefix = QStringLiteral("Prod%1_").arg(number++);
        auto layer = TMemoryLayer::CreateOrOpen(W, H, 0, prefix, 0);
        ASSERT_TRUE(layer->IsValid());
        RingAuditor consumer(prefix, 0, 5, 2);
        const TBitmap32 last = producer.run(*layer);
        ASSERT_TRUE(consumer.waitDrained());
        consumer.stop();
        EXPECT_EQ(consumer.overwrites(), 0);
        const auto shown = consumer.shown();
        ASSERT_FALSE(shown.empty());
        if (producer.numbered) {
            for (std::size_t i = 1; i < shown.size(); ++i) {
                if (shown[i].first != 0) {
                    EXPECT_LE(shown[i - 1].first, shown[i].first) << "frame " << i << " came after a newer one";
                }
            }
        }
        if (!last.Empty()) {
            EXPECT_EQ(shown.back().print, consumer.printOf(last)) << "the layer does not end on the last picture";
        }
    }
}

TEST(ProducersTest, AProducerFacingAnotherProgramsMutexIsNotBlockedBeyondItsBound)
{
    const ombrix::WaitOnWindowThreadAllowed waits; // the test stands in for a thread that may wait
    const QString prefix = QStringLiteral("ProdHeld_");
    auto layer = TMemoryLayer::CreateOrOpen(W, H, 0, prefix, 0);
    ASSERT_TRUE(layer->IsValid());
    ombrix::test::MutexHolder holder(prefix, 0, 3000);
    ASSERT_TRUE(holder.waitHeld());
    const std::uint8_t writeIndex = layer->GetWriteIndex();

    // The clock skips its pass within its short wait.
    TTimeThread thread;
    thread.LayerOf = [&layer](int) { return layer.get(); };
    thread.SetClockOnAir(true);
    QElapsedTimer timer;
    timer.start();
    EXPECT_NE(thread.Pass(), TTimeThread::PassResult::Written);
    EXPECT_LT(timer.elapsed(), 1000);

    // A take's transition on the layer's queue: the window's submit returns at once, leaving the
    // job to the layer's thread while the other program still has the mutex, and a hurried job
    // gives up once its grace has passed.
    LayerQueue queue;
    SubmitStill(queue, *layer, {Transition::WipeDown, 0, 0, 10}, solid(0xFFFFFFFFu), false,
                LayerQueue::BusyPolicy::Queue);
    EXPECT_TRUE(queue.IsBusy(*layer)) << "the submit ran the transition itself";
    EXPECT_TRUE(holder.holds()) << "the submit waited for the other program's mutex";
    queue.Hurry(*layer);
    EXPECT_TRUE(queue.WaitIdle(*layer, 2500));
    EXPECT_EQ(layer->GetWriteIndex(), writeIndex) << "a frame was written without the mutex";
}

TEST(ProducersTest, ClosingCutsALongCrossFadeToItsEndPicture)
{
    const ombrix::WaitOnWindowThreadAllowed waits; // the test stands in for a thread that may wait
    // "Cut Time" 250: ten seconds of fade. The program closing (a stop signal, the window) must
    // not wait for it: the queue goes at once and the layer ends on the new picture whole.
    const QString prefix = QStringLiteral("ProdFade_");
    auto layer = TMemoryLayer::CreateOrOpen(W, H, 0, prefix, 0);
    ASSERT_TRUE(layer->IsValid());
    RingAuditor consumer(prefix, 0, 1, 2);
    ASSERT_EQ(CutToLayer(solid(0xFF102030u), *layer, true, nullptr), LayerWriteResult::Written);
    const TBitmap32 picture = solid(0xFFFFFFFFu);
    QElapsedTimer timer;
    {
        LayerQueue queue;
        std::atomic<bool> started {false};
        queue.Submit(*layer, [&](TMemoryLayer& l, LayerStop stop) {
            started = true;
            return RunStillTransition({Transition::Cut, 250, 0, 25}, l, picture, false, stop);
        }, LayerQueue::BusyPolicy::Queue);
        ASSERT_TRUE(waitFor([&] { return started.load() && consumer.shown().size() > 3; }));
        timer.start();
    }
    EXPECT_LT(timer.elapsed(), 3000) << "closing waited for the fade";
    ASSERT_TRUE(consumer.waitDrained());
    consumer.stop();
    EXPECT_EQ(consumer.shown().back().print, consumer.printOf(picture));
    EXPECT_EQ(layer->GetOnAir(), 1);
}
