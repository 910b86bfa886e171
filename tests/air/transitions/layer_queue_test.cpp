// The layer queue that runs a window's on-air writes off the GUI thread: a take returns at once, jobs for one layer
// never interleave their frames, a busy layer refuses or queues, an owner can cut a job short, a
// failing job leaves the layer usable, and closing the queue leaves the layer with a whole picture.
#include "air/transitions/TransitionTable.h"
#include "air/transitions/Transitions.h"
#include "medialib/layers/LayerQueue.h"

#include "medialib/layers/TMemoryLayer.h"
#include "platform/ipc/NamedMutex.h"
#include "support/LayerReader.h"
#include "support/BlockedThreads.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

constexpr Color32 Red = 0xFFFF0000;
constexpr Color32 Green = 0xFF00FF00;

using RingConsumer = ombrix::test::LayerReader;
using ombrix::test::waitFor;
using Policy = LayerQueue::BusyPolicy;
using Result = LayerQueue::SubmitResult;
using Written = std::vector<LayerWriteResult>;

TBitmap32 solid(int w, int h, Color32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

const StillTransitionSettings WipeDown { Transition::WipeDown, 0, 0, 75 };

// A job that holds the layer until it is released or told to stop.
struct Gate {
    std::atomic<bool> open { false };
    LayerQueue::Job job()
    {
        return [this](TMemoryLayer&, TransitionStop stop) {
            while (!open && !stop->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return open ? LayerWriteResult::Written : LayerWriteResult::Stopped;
        };
    }
};

class LayerQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefix_ = QString("Tw%1_").arg(counter_++);
        layer_ = TMemoryLayer::CreateOrOpen(720, 576, 0, prefix_, 0);
        ASSERT_TRUE(layer_->IsValid());
    }
    QString prefix_;
    std::unique_ptr<TMemoryLayer> layer_;
    static inline int counter_ = 0;
};

} // namespace

TEST_F(LayerQueueTest, ATakeReturnsAtOnceAndReportsOnTheOwnersThread)
{
    RingConsumer consumer(layer_->Name(), Green);
    LayerQueue queue;
    int finished = 0;
    QObject::connect(&queue, &LayerQueue::JobFinished, [&](TMemoryLayer* layer, LayerWriteResult result) {
        EXPECT_EQ(layer, layer_.get());
        EXPECT_EQ(result, LayerWriteResult::Written);
        ++finished;
    });
    Written done;
    const TBitmap32 picture = solid(720, 576, Green);
    {
        TBitmap32 copy = picture;
        EXPECT_EQ(SubmitStill(queue, *layer_, WipeDown, std::move(copy), false, Policy::Refuse,
                      [&](LayerWriteResult result) {
                          EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                          done.push_back(result);
                      }),
            Result::Started);
    }
    // 49 frames at the consumer's pace cannot all be on air yet: the call did not wait for them.
    EXPECT_TRUE(queue.IsBusy(*layer_));
    EXPECT_LT(consumer.count(), 49u);
    ASSERT_TRUE(waitFor([&] { return !done.empty(); }, 20000));
    EXPECT_EQ(done, Written { LayerWriteResult::Written });
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(queue.IsBusy(*layer_));
    EXPECT_TRUE(consumer.waitDrained());
    consumer.stop();
    if (consumer.keptPace()) {
        EXPECT_EQ(consumer.count(), 49u);
    }
    EXPECT_TRUE(consumer.showsWhole(picture));
}

TEST_F(LayerQueueTest, TakesOnOneLayerRunOneAfterTheOtherNeverInterleaved)
{
    RingConsumer consumer(layer_->Name(), Green);
    LayerQueue queue;
    std::vector<int> order;
    EXPECT_EQ(SubmitStill(queue, 
                  *layer_, WipeDown, solid(720, 576, Red), false, Policy::Queue, [&](LayerWriteResult) { order.push_back(1); }),
        Result::Started);
    EXPECT_EQ(SubmitStill(queue, 
                  *layer_, WipeDown, solid(720, 576, Green), false, Policy::Refuse, [&](LayerWriteResult) { order.push_back(99); }),
        Result::Refused);
    EXPECT_EQ(SubmitStill(queue, 
                  *layer_, WipeDown, solid(720, 576, Green), false, Policy::Queue, [&](LayerWriteResult) { order.push_back(2); }),
        Result::Queued);
    ASSERT_TRUE(waitFor([&] { return order.size() == 2; }, 30000));
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    EXPECT_TRUE(consumer.waitDrained());
    consumer.stop();

    // All of the red wipe (no green row), then the green one growing over it to the whole frame.
    // A frame of the first wipe after one of the second would show as green rows going back to 0.
    const auto shown = consumer.shown();
    ASSERT_GE(shown.size(), 2u);
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_GE(shown[i].newRows, shown[i - 1].newRows) << "frame " << i;
    EXPECT_EQ(shown.back().newRows, 576);
    if (consumer.keptPace()) {
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const auto& f) { return f.newRows == 0; }), 49);
    }
}

TEST_F(LayerQueueTest, LayersRunSideBySide)
{
    auto other = TMemoryLayer::CreateOrOpen(720, 576, 0, prefix_, 1);
    LayerQueue queue;
    Gate gate;
    EXPECT_EQ(queue.Submit(*layer_, gate.job(), Policy::Refuse), Result::Started);
    // The first layer is held, the second takes its cut all the same.
    bool cut = false;
    EXPECT_EQ(SubmitStill(queue, *other, {}, solid(720, 576, Green), false, Policy::Refuse,
                  [&](LayerWriteResult result) { cut = result == LayerWriteResult::Written; }),
        Result::Started);
    EXPECT_TRUE(waitFor([&] { return cut; }, 10000));
    EXPECT_TRUE(queue.IsBusy(*layer_));
    gate.open = true;
    EXPECT_TRUE(queue.WaitIdle(*layer_, 10000));
}

TEST_F(LayerQueueTest, AQueueHasALimit)
{
    LayerQueue queue;
    Gate gate;
    EXPECT_EQ(queue.Submit(*layer_, gate.job(), Policy::Queue), Result::Started);
    int ran = 0;
    for (int i = 0; i < LayerQueue::MaxQueued; ++i)
        EXPECT_EQ(queue.Submit(
                      *layer_, [&](TMemoryLayer&, TransitionStop) { ++ran; return LayerWriteResult::Written; }, Policy::Queue),
            Result::Queued);
    EXPECT_EQ(queue.Submit(
                  *layer_, [&](TMemoryLayer&, TransitionStop) { ++ran; return LayerWriteResult::Written; }, Policy::Queue),
        Result::Refused);
    EXPECT_EQ(queue.Submit(*layer_, LayerQueue::Job {}, Policy::Queue), Result::Refused);
    gate.open = true;
    ASSERT_TRUE(queue.WaitIdle(*layer_, 10000));
    EXPECT_EQ(ran, LayerQueue::MaxQueued);
}

TEST_F(LayerQueueTest, HurryEndsTheRunningTakeWholeAndDropsTheQueue)
{
    RingConsumer consumer(layer_->Name(), Green);
    LayerQueue queue;
    std::vector<std::pair<int, LayerWriteResult>> done;
    const TBitmap32 picture = solid(720, 576, Green);
    // 255 frames of mosaic: far longer than the test waits before hurrying.
    SubmitStill(queue, 
        *layer_, { Transition::Mosaic, 0, 4, 255 }, picture, false, Policy::Queue, [&](LayerWriteResult result) {
            done.push_back({ 1, result });
        });
    SubmitStill(queue, *layer_, WipeDown, solid(720, 576, Red), false, Policy::Queue, [&](LayerWriteResult result) {
        done.push_back({ 2, result });
    });
    ASSERT_TRUE(waitFor([&] { return consumer.count() >= 3; }, 10000));
    queue.Hurry(*layer_);
    ASSERT_TRUE(waitFor([&] { return done.size() == 2; }, 10000));
    // The queued wipe never ran; the mosaic was cut short and still put its picture on the layer.
    EXPECT_EQ(done,
        (std::vector<std::pair<int, LayerWriteResult>> { { 2, LayerWriteResult::Stopped }, { 1, LayerWriteResult::Written } }));
    EXPECT_TRUE(consumer.waitDrained());
    consumer.stop();
    EXPECT_LT(consumer.count(), 100u);
    EXPECT_TRUE(consumer.showsWhole(picture)); // the red wipe never ran
}

TEST_F(LayerQueueTest, AFailingJobIsReportedAndTheLayerStaysUsable)
{
    LayerQueue queue;
    Written done;
    queue.Submit(
        *layer_, [](TMemoryLayer&, TransitionStop) -> LayerWriteResult { throw std::runtime_error("no memory"); },
        Policy::Queue, [&](LayerWriteResult result) { done.push_back(result); });
    queue.Submit(
        *layer_, [](TMemoryLayer&, TransitionStop) { return LayerWriteResult::NoLayer; }, Policy::Queue,
        [&](LayerWriteResult result) { done.push_back(result); });
    queue.Submit(
        *layer_, [](TMemoryLayer&, TransitionStop) { return LayerWriteResult::Written; }, Policy::Queue,
        [&](LayerWriteResult result) { done.push_back(result); });
    ASSERT_TRUE(waitFor([&] { return done.size() == 3; }, 10000));
    // Each job's own result reaches its owner.
    EXPECT_EQ(done, (Written { LayerWriteResult::Failed, LayerWriteResult::NoLayer, LayerWriteResult::Written }));
}

TEST_F(LayerQueueTest, ClosingLeavesTheRunningPictureWholeAndSkipsTheQueue)
{
    RingConsumer consumer(layer_->Name(), Red);
    const TBitmap32 picture = solid(720, 576, Green);
    bool queuedRan = false;
    {
        LayerQueue queue;
        SubmitStill(queue, *layer_, { Transition::Blinds, 0, 100, 255 }, picture, false, Policy::Queue);
        SubmitStill(queue, 
            *layer_, WipeDown, solid(720, 576, Red), false, Policy::Queue, [&](LayerWriteResult) { queuedRan = true; });
        ASSERT_TRUE(waitFor([&] { return consumer.count() >= 2; }, 10000));
    }
    EXPECT_TRUE(consumer.waitDrained());
    consumer.stop();
    EXPECT_TRUE(consumer.showsWhole(picture));
    for (const auto& frame : consumer.shown())
        EXPECT_EQ(frame.newRows, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(queuedRan);
}

// Another writer (the editor, a player) that hangs with the layer's mutex: the transition waits for
// it without writing behind its back, and an owner who gives up gets the queue back at once.
TEST_F(LayerQueueTest, AHungWriterDelaysTheTakeButNeverBlocksTheOwner)
{
    RingConsumer consumer(layer_->Name(), Green);
    auto editor = TMemoryLayer::OpenExisting(prefix_, 0);
    std::atomic<bool> held { false };
    std::atomic<bool> letGo { false };
    std::thread hung([&] {
        editor->Mutex()->lock();
        held = true;
        while (!letGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        editor->Mutex()->unlock();
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    LayerQueue queue;
    Written done;
    SubmitStill(queue, *layer_, WipeDown, solid(720, 576, Green), false, Policy::Queue,
        [&](LayerWriteResult result) { done.push_back(result); });
    // The transition has come to the layer's mutex and sleeps there, as the kernel tells.
    ASSERT_TRUE(ombrix::test::waitUntil("the transition to wait for the layer's mutex",
        [&] { return ombrix::test::someThreadWaitsForNamedMutex(layer_->Name() + "Mutex"); }));
    EXPECT_EQ(consumer.count(), 0u);
    EXPECT_TRUE(queue.IsBusy(*layer_));

    queue.Hurry(*layer_);
    EXPECT_TRUE(waitFor([&] { return !done.empty(); }, 5000));
    EXPECT_EQ(done, Written { LayerWriteResult::Stopped });
    EXPECT_EQ(consumer.count(), 0u);

    letGo = true;
    hung.join();
    consumer.stop();
}
