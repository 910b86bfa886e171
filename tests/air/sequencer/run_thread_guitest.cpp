// A play list run on a layer of this test's own: the frames its cuts and transitions put into the
// layer and the takes it hands back, in the order of the rows (with a "Go To" jumping a row); a
// stop during a long wait; and the hidden panels of row takes, which stay while a player they
// started is still open.
#include "air/sequencer/TRunThread.h"

#include "air/panels/TTitlePanel.h"
#include "air/sequencer/TemporaryPanels.h"
#include "medialib/layers/LayerQueue.h"
#include "medialib/layers/TMemoryLayer.h"
#include "players/core/TPlayerWindow.h"
#include "platform/system/ThreadRules.h"
#include "support/LayerReader.h"
#include "support/Marker.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>

namespace {

constexpr int W = 720;
constexpr int H = 576;
constexpr Color32 Red = 0xFFFF0000u;
constexpr Color32 Blue = 0xFF0000FFu;

// The output's side of the layer: shows the next ready slot and notes the top-left and
// bottom-left pixels of every frame it shows, collapsing repeats.
class Output {
public:
    explicit Output(TMemoryLayer& layer)
        : reader_(layer, {QPoint(0, 0), QPoint(0, H - 1)})
    {
    }
    std::vector<std::pair<Color32, Color32>> shown() const
    {
        std::vector<std::pair<Color32, Color32>> pairs;
        for (const auto& frame : reader_.shown()) {
            const std::pair<Color32, Color32> pair(frame.probes[0], frame.probes[1]);
            if (pairs.empty() || pairs.back() != pair)
                pairs.push_back(pair);
        }
        return pairs;
    }

private:
    ombrix::test::LayerReader reader_;
};

// Acts at the moment the run's first step reaches the GUI thread, before the step runs.
class BeforeStep : public QObject {
public:
    explicit BeforeStep(std::function<void()> action)
        : action_(std::move(action))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall && action_)
            std::exchange(action_, {})();
        return false;
    }

private:
    std::function<void()> action_;
};

class RunThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        layer_ = TMemoryLayer::CreateOrOpen(W, H, 0, QStringLiteral("Seq%1_").arg(counter_++), 0);
        ASSERT_TRUE(layer_ && layer_->IsValid());
    }
    QString picture(const QString& name, QColor colour)
    {
        QImage image(W, H, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    TRunThread::Settings settings(bool runAtTime = false)
    {
        TRunThread::Settings s;
        s.RunAtTime = runAtTime;
        s.Layer = layer_.get();
        s.Width = W;
        s.Height = H;
        return s;
    }

    static inline int counter_ = 0;
    QTemporaryDir dir_;
    std::unique_ptr<TMemoryLayer> layer_;
    QObject context_;
};

TEST_F(RunThreadTest, RowsWriteTheirFramesAndTakesInOrder)
{
    const QString red = picture("red.png", Qt::red);
    const QString blue = picture("blue.png", Qt::blue);
    SequencerList list;
    list.SetRows({
        {"00:00:00", red, "Cut", ""},
        {"00:00:00", blue, "Wipe Down", "4"},
        {"00:00:00", "", "Go To", "5"},
        {"00:00:00", "", "GPI", "9"}, // jumped over
        {"00:00:00", "next.pgw", "", ""},
        {"00:00:00", "", "GPI", "300"}, // held to 128
        {"00:00:00", "", "Dissolve", ""}, // unknown: nothing
    });
    QStringList calls;
    bool ended = false;
    QString error;
    TRunThread::Hooks hooks;
    hooks.Take = [&](const QString& file) { calls << "take " + file; };
    hooks.Gpi = [&](int gpi) { calls << QStringLiteral("gpi %1").arg(gpi); };
    hooks.Ended = [&](const QString& e) {
        ended = true;
        error = e;
    };
    Output output(*layer_);
    TRunThread run(list, settings(), hooks, &context_);
    run.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return ended; }, 20000));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(calls, QStringList({"take next.pgw", "gpi 128"}));
    EXPECT_EQ(run.RunRow(), 0);
    EXPECT_EQ(layer_->GetOnAir(), 1);

    // The cut shows red whole; the wipe then reveals blue from the top down and ends blue whole.
    ASSERT_TRUE(ombrix::test::waitFor([&] { return !output.shown().empty() && output.shown().back().second == Blue; }, 5000));
    const auto shown = output.shown();
    ASSERT_GE(shown.size(), 2u);
    // A starved output may skip some wipe steps, never reorder them: red whole, then blue
    // growing from the top (top blue over bottom red), then blue whole.
    EXPECT_EQ(shown.front(), std::make_pair(Red, Red));
    int stage = 0;
    for (const auto& frame : shown) {
        const int s = frame == std::make_pair(Red, Red) ? 0 : frame == std::make_pair(Blue, Red) ? 1
            : frame == std::make_pair(Blue, Blue)                                               ? 2
                                                                                                 : -1;
        ASSERT_GE(s, stage) << "frame " << std::hex << frame.first << "/" << frame.second;
        stage = s;
    }
    EXPECT_EQ(shown.back(), std::make_pair(Blue, Blue));
}

TEST_F(RunThreadTest, AMissingFileShowsThePreviousPictureAgain)
{
    SequencerList list;
    list.SetRows({{"00:00:00", picture("red.png", Qt::red), "Cut", ""}, {"00:00:00", dir_.filePath("gone.png"), "Cut", ""}});
    bool ended = false;
    TRunThread::Hooks hooks;
    hooks.Ended = [&](const QString&) { ended = true; };
    Output output(*layer_);
    TRunThread run(list, settings(), hooks, &context_);
    run.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return ended; }, 10000));
    EXPECT_EQ(run.Frame().Pixel(0, 0), Red);
}

// A row's picture or the logo that exists but cannot be read never airs the loader's failure
// picture: the row's frame stays empty, the logo is left out, and the step names the file once.
TEST_F(RunThreadTest, APictureThatCannotBeReadLeavesItsBoxEmptyAndIsLoggedOnce)
{
    QFile broken(dir_.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    const QString red = picture("red.png", Qt::red);
    struct Case {
        const char* what;
        QString row;
        QString logo;
        Color32 expected;   // at the frame's top left and centre
    };
    const Case cases[] = {
        {"row", broken.fileName(), {}, 0u},
        {"logo", red, broken.fileName(), Red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ombrix::test::LogWatch log(QStringLiteral("broken.png"));
        SequencerList list;
        list.SetRows({{"00:00:00", c.row, "Cut", ""}});
        bool ended = false;
        TRunThread::Hooks hooks;
        hooks.Ended = [&](const QString&) { ended = true; };
        TRunThread::Settings s = settings();
        s.LogoFile = c.logo;
        TRunThread run(list, s, hooks, &context_);
        run.Start();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return ended; }, 10000));
        EXPECT_EQ(run.Frame().Pixel(0, 0), c.expected);
        EXPECT_EQ(run.Frame().Pixel(W / 2, H / 2), c.expected);
        EXPECT_EQ(run.Frame().Pixel(5, 5), c.expected);
        EXPECT_EQ(log.Count(), 1) << log.Lines().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(RunThreadTest, AnInvalidClockTimeEndsTheRunWithItsReason)
{
    SequencerList list;
    list.SetRows({{"29:00:00", "", "Cut", ""}});
    QString error;
    bool ended = false;
    TRunThread::Hooks hooks;
    hooks.Ended = [&](const QString& e) {
        ended = true;
        error = e;
    };
    TRunThread run(list, settings(true), hooks, &context_);
    run.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return ended; }, 10000));
    EXPECT_TRUE(error.contains("29:00:00")) << error.toStdString();
}

TEST_F(RunThreadTest, StopEndsALongWaitAtOnceAndADroppedRunJoinsQuickly)
{
    SequencerList list;
    list.SetRows({{"01:00:00", "", "GPI", "1"}});
    bool ended = false;
    bool gpi = false;
    TRunThread::Hooks hooks;
    hooks.Gpi = [&](int) { gpi = true; };
    hooks.Ended = [&](const QString&) { ended = true; };
    TRunThread run(list, settings(), hooks, &context_);
    run.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return run.RunRow() == 1; }, 5000));
    QElapsedTimer timer;
    timer.start();
    run.Stop();
    // The wait was for an hour: any end within seconds is the stop's doing.
    ASSERT_TRUE(ombrix::test::waitUntil("the stopped run to end", [&] { return ended; }));
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_FALSE(gpi);

    // Destroyed while waiting on a step for the GUI thread: the step has reached the GUI thread's
    // queue (the run hands it over before it waits) and is let run only once the run is gone.
    SequencerList other;
    other.SetRows({{"00:00:00", "", "GPI", "2"}});
    gpi = false;
    auto dropped = std::make_unique<TRunThread>(other, settings(), hooks, &context_);
    BeforeStep beforeStep([&] {
        ombrix::test::Watchdog guard("a dropped run to join");
        timer.restart();
        dropped.reset();
        EXPECT_LT(timer.elapsed(), 20000);
    });
    context_.installEventFilter(&beforeStep);
    dropped->Start();
    ASSERT_TRUE(ombrix::test::waitUntil("the run to hand its step to the GUI thread", [&] { return !dropped; }));
    context_.removeEventFilter(&beforeStep);
    EXPECT_TRUE(gpi) << "the abandoned step ran after its run was gone, without harm";
}

TEST_F(RunThreadTest, StopCutsALongTransitionOnTheTakesQueueShort)
{
    // No output reads the layer: every step waits out its slot, so 128 steps would last 20 s.
    SequencerList list;
    list.SetRows({{"00:00:00", picture("red.png", Qt::red), "Wipe In", "128"}, {"00:00:00", "", "GPI", "3"}});
    LayerQueue queue;
    TRunThread::Settings s = settings();
    s.Queue = &queue;
    bool ended = false;
    bool gpi = false;
    TRunThread::Hooks hooks;
    hooks.Gpi = [&](int) { gpi = true; };
    hooks.Ended = [&](const QString&) { ended = true; };
    TRunThread run(list, s, hooks, &context_);
    run.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return queue.IsBusy(*layer_); }, 5000));
    QElapsedTimer timer;
    timer.start();
    run.Stop();
    // Well under the 20 s the whole transition would take, with room for a loaded machine.
    ASSERT_TRUE(ombrix::test::waitFor([&] { return ended; }, 15000));
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_FALSE(gpi);
    {
        const ombrix::WaitOnWindowThreadAllowed waits; // the test stands in for a thread that may wait
        EXPECT_TRUE(queue.WaitIdle(*layer_, 10000));
    }
    // The cut-short transition still leaves the new picture whole in the layer.
    const int count = layer_->GetFrameCount();
    const std::uint8_t* last = layer_->FrameAddress((layer_->GetWriteIndex() + count - 1) % count);
    Color32 pixel;
    std::memcpy(&pixel, last + std::size_t(H / 2) * LayerLayout::RowStride, 4);
    EXPECT_EQ(pixel, Red);
}

// A player that stays open until the test closes it.
class FakePlayer : public TPlayerWindow {
public:
    TPlayerKind Kind() const override { return TPlayerKind::Roll; }
    int Layer() const override { return 0; }
    void Close() override {}
};

TEST(TemporaryPanels, APanelStaysUntilThePlayersItsTakeOpenedHaveEnded)
{
    TemporaryPanels keeper;
    QPointer<TTitlePanel> idle = new TTitlePanel(nullptr, 142, 107, false, 0, QString(), QString(), false, false);
    QPointer<TTitlePanel> playing = new TTitlePanel(nullptr, 142, 107, false, 0, QString(), QString(), false, false);
    auto player = std::make_unique<FakePlayer>();
    keeper.Keep(idle, {});
    keeper.Keep(playing, {player.get()});
    keeper.Prune();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(idle.isNull());
    EXPECT_FALSE(playing.isNull());
    EXPECT_EQ(keeper.Count(), 1);

    player.reset();
    keeper.Prune();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(playing.isNull());
    EXPECT_EQ(keeper.Count(), 0);
}

} // namespace
