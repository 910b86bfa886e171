// The video player window on a real layer with clips made on the spot: how it ends (last frame on
// air or a cleared, released layer), a broken clip, held and first-frame starts, and a start
// message while it plays.
#include "players/video/TRunVideo.h"

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/media/MediaGraph.h"
#include "players/animation/AnimationHooks.h"
#include "players/video/TProgressStrip.h"
#include "support/TestEnvironment.h"
#include "support/ClipWriter.h"
#include "support/LayerReader.h"
#include "support/RawMapping.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using ombrix::test::LayerReader;
using ombrix::test::waitFor;
using ombrix::test::writeSolidClip;

namespace {

constexpr int ClipW = 160;
constexpr int ClipH = 120;
constexpr int LayerNumber = 3;

Color32 clipColour(int frame)
{
    return Color32Of(std::uint8_t(10 + frame), 0x40, 0x80, 255);
}

TEST(PlayProgressText, CountsFramesAtTwentyFivePerSecond)
{
    const struct {
        int Frames;
        const char* Text;
    } cases[] = {{60, " 2.4 sec"}, {249, " 9.9 sec"}, {0, " 0.0 sec"}, {-5, " 0.0 sec"}, {25, " 1.0 sec"}};
    for (const auto& c : cases)
        EXPECT_EQ(ShowTimeText(c.Frames), QString::fromLatin1(c.Text)) << c.Frames;
    // The sequence window counts at the output's rate.
    const struct {
        int Frames;
        TFrameRate Rate;
        const char* Text;
    } rated[] = {
        {37, {25, 1}, " 1.4 sec"},
        {37, {50, 1}, " 0.7 sec"},
        {100, {50, 1}, " 2.0 sec"},
        {300, {30000, 1001}, " 10.0 sec"}, // 10.01 s
        {299, {30000, 1001}, " 9.9 sec"}, // 9.976 s: tenths are rounded down
        {59, {60000, 1001}, " 0.9 sec"},
    };
    for (const auto& c : rated)
        EXPECT_EQ(ShowTimeText(c.Frames, c.Rate), QString::fromLatin1(c.Text)) << c.Frames << " at " << c.Rate.Frames;
    // A stream (no length) and a one-frame sequence show an empty strip instead of dividing by 0.
    EXPECT_EQ(TProgressStrip::FilledWidth(300, 40, 100), 120);
    EXPECT_EQ(TProgressStrip::FilledWidth(300, 40, 0), 0);
    EXPECT_EQ(TProgressStrip::FilledWidth(300, 400, 100), 300);
    EXPECT_EQ(TProgressStrip::FilledWidth(0, 4, 10), 0);
}

// Keeps the texts of the warnings that close themselves while it lives.
struct TimedMessages {
    TimedMessages()
    {
        AnimationHooks().ShowTimedMessage = [this](const QString& text, int milliseconds) {
            EXPECT_GT(milliseconds, 0);
            texts << text;
        };
    }
    ~TimedMessages() { AnimationHooks().ShowTimedMessage = {}; }
    TimedMessages(const TimedMessages&) = delete;
    TimedMessages& operator=(const TimedMessages&) = delete;
    QStringList texts;
};

class RunVideoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_setenv("GST_PLUGIN_PATH", OMBRIX_TEST_BINARY_DIR "/gst-plugins", FALSE);
        ASSERT_TRUE(InitMedia());
        TDecklinkVideo::SetAudioToFakeSinkForTesting(true);
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        layer_ = TMemoryLayer::CreateOrOpen(1920, 1080, 0, QStringLiteral("OmbrixMap"), LayerNumber);
        ASSERT_TRUE(layer_ && layer_->IsValid());
        clip_ = dir_.filePath("clip.avi");
        ASSERT_TRUE(writeSolidClip(clip_, 10, ClipW, ClipH, clipColour));
    }

    TRunVideo* open(const QString& file, const TClipSettings& settings, bool held = false)
    {
        TPlayerRequest request;
        request.Kind = TPlayerKind::Video;
        request.FileName = file;
        request.Layer = LayerNumber;
        request.HeldAtStart = held;
        request.Clip = settings;
        request.OnStartPlay = [this](TPlayerWindow*) { ++startCalls_; };
        request.OnPanelOffAir = [this] { ++offAirCalls_; };
        auto* window = new TRunVideo(request, *layer_);
        window->show();
        window->Begin();
        return window;
    }

    bool waitClosed(TRunVideo* window, int timeoutMs = 20000)
    {
        QPointer<TRunVideo> alive(window);
        return waitFor([&] { return alive.isNull(); }, timeoutMs);
    }

    QTemporaryDir dir_;
    QString clip_;
    std::unique_ptr<TMemoryLayer> layer_;
    int startCalls_ = 0;
    int offAirCalls_ = 0;
};

TEST_F(RunVideoTest, LastFrameOnAirKeepsTheLastFrameElseTheLayerIsClearedAndReleased)
{
    for (bool lastFrameOnAir : {true, false}) {
        SCOPED_TRACE(lastFrameOnAir ? "last frame on air" : "cleared");
        LayerReader tap(*layer_, {QPoint(5, 5)});
        TClipSettings settings;
        settings.LoopToEnd = lastFrameOnAir;
        TRunVideo* window = open(clip_, settings);
        EXPECT_TRUE(window->cbLastFrame->isChecked() == lastFrameOnAir);
        ASSERT_TRUE(waitClosed(window));
        ASSERT_TRUE(waitFor([&] { return tap.count() >= (lastFrameOnAir ? 10u : 11u); }, ombrix::test::DefaultWaitMs));
        ASSERT_TRUE(tap.waitDrained());
        const auto frames = tap.shown();
        EXPECT_EQ(frames[9].probes[0], clipColour(9));
        if (lastFrameOnAir) {
            EXPECT_EQ(frames.size(), 10u);
            EXPECT_EQ(layer_->GetOnAir(), 1);
        } else {
            EXPECT_EQ(frames.back().probes[0], 0u) << "a transparent frame follows the clip";
            EXPECT_EQ(layer_->GetOnAir(), 0);
        }
        EXPECT_EQ(startCalls_, 1);
        startCalls_ = 0;
    }
    EXPECT_EQ(offAirCalls_, 2);
}

TEST_F(RunVideoTest, BrokenClipIsReportedAndItsLayerReleased)
{
    // The operator sees why in a warning that closes itself.
    TimedMessages shown;
    const QStringList& warnings = shown.texts;
    const QString broken = dir_.filePath("broken.mov");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5a'));
    }
    layer_->SetOnAir(1);
    LayerReader tap(*layer_, {QPoint(5, 5)});
    TClipSettings settings;
    settings.LoopToEnd = true;      // even so: a failed clip leaves nothing on air
    TRunVideo* window = open(broken, settings);
    QString error;
    QObject::connect(window, &TRunVideo::closed, [&] { error = window->ErrorText(); });
    ASSERT_TRUE(waitClosed(window));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(layer_->GetOnAir(), 0);
    EXPECT_EQ(offAirCalls_, 1);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], "Clip broken.mov cannot be played: " + error);

    // A clip that is not there at all: the same.
    layer_->SetOnAir(1);
    TRunVideo* missing = open(dir_.filePath("none.mov"), settings);
    EXPECT_EQ(missing->ErrorText().isEmpty(), false);
    ASSERT_TRUE(waitClosed(missing));
    EXPECT_EQ(layer_->GetOnAir(), 0);
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_EQ(warnings[1], QStringLiteral("Clip none.mov cannot be played: the clip does not exist"));

    // A stream whose server refuses the connection: the same, with the source's reason.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString stream = QStringLiteral("http://127.0.0.1:%1/live.m3u8").arg(closed.serverPort());
    closed.close();
    layer_->SetOnAir(1);
    TRunVideo* refused = open(stream, settings);
    ASSERT_TRUE(waitClosed(refused));
    EXPECT_EQ(layer_->GetOnAir(), 0);
    ASSERT_EQ(warnings.size(), 3);
    EXPECT_TRUE(warnings[2].startsWith(QStringLiteral("Clip live.m3u8 cannot be played: "))) << warnings[2].toStdString();
    EXPECT_TRUE(warnings[2].contains(QLatin1String("connect"), Qt::CaseInsensitive)) << warnings[2].toStdString();

    // A server that takes the connection and never answers: the window gives up within its bound
    // and says so, instead of waiting on the network for good.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    layer_->SetOnAir(1);
    TRunVideo* waiting = open(QStringLiteral("http://127.0.0.1:%1/live.m3u8").arg(silent.serverPort()), settings);
    ASSERT_TRUE(waitClosed(waiting, TRunVideo::StartLimitMs + 15000));
    EXPECT_TRUE(silent.hasPendingConnections()) << "the source never asked";
    EXPECT_EQ(layer_->GetOnAir(), 0);
    ASSERT_EQ(warnings.size(), 4);
    EXPECT_EQ(warnings[3], QStringLiteral("Clip live.m3u8 cannot be played: the stream does not open within 15 s"));
}

TEST_F(RunVideoTest, AnUnusableLayerIsShownInAWarningAndTheClipPlaysToItsEnd)
{
    TimedMessages shown;
    // The window holds its layer 9 (layer numbers are one digit), but the one the element writes
    // was left by another program with a frame count its ring cannot hold.
    auto held = TMemoryLayer::CreateOrOpen(1920, 1080, 0, QStringLiteral("HeldMap"), 9);
    ASSERT_TRUE(held && held->IsValid());
    const ombrix::test::UnusableLayer unusable(9);
    ASSERT_TRUE(unusable.made());

    TPlayerRequest request;
    request.Kind = TPlayerKind::Video;
    request.FileName = clip_;
    request.Layer = 9;
    auto* window = new TRunVideo(request, *held);
    QString failure = "not closed";
    QObject::connect(window, &TRunVideo::closed, [&] { failure = window->ErrorText(); });
    window->show();
    window->Begin();
    ASSERT_TRUE(waitClosed(window));
    EXPECT_EQ(failure, "") << "the clip plays on without its layer";
    EXPECT_EQ(shown.texts, QStringList {"clip.avi: Video layer 9 cannot be used; frames pass through without reaching it."});
}

// A program started from a launcher has none of the variables a shell script sets: it finds the
// capture elements beside itself.
TEST_F(RunVideoTest, AProgramStartedWithAnEmptyEnvironmentPlaysItsClip)
{
    LayerReader tap(*layer_, {QPoint(5, 5)});
    QTemporaryDir registry;
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral("/usr/bin/env"),
                  {QStringLiteral("-i"), QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                   // The test's own layers, and a registry of its own instead of the home folder's.
                   QStringLiteral("OMBRIX_IPC_PREFIX=") + qEnvironmentVariable("OMBRIX_IPC_PREFIX"),
                   QStringLiteral("GST_REGISTRY=") + registry.filePath("registry.bin"),
                   ombrix::test::helperPath(QStringLiteral("clip_play_helper")), clip_, QString::number(LayerNumber)});
    ASSERT_TRUE(program.waitForFinished(90000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    ASSERT_TRUE(waitFor([&] { return tap.count() >= 10; }, ombrix::test::DefaultWaitMs)) << tap.count();
    const auto frames = tap.shown();
    EXPECT_EQ(frames.front().probes[0], clipColour(0));
    EXPECT_EQ(frames.back().probes[0], clipColour(9));
}

TEST_F(RunVideoTest, HeldClipWaitsAndASecondStartDoesNotPlayItAgain)
{
    LayerReader tap(*layer_, {QPoint(5, 5)});
    TRunVideo* window = open(clip_, TClipSettings {}, true);
    QPointer<TRunVideo> alive(window);
    // Cued: the graph is built and at rest, and the window waits for its start.
    ASSERT_TRUE(waitFor([&] {
        return !alive || (window->Graph() && window->PlayButton->isEnabled() &&
                          window->Graph()->SettledState() != TDecklinkVideo::GraphState::Moving);
    }, ombrix::test::DefaultWaitMs)) << "the held clip was never cued";
    // A clip that cannot play closes its window by itself: a failure, not a use of a gone window.
    ASSERT_TRUE(alive) << "the clip window closed before its start";
    EXPECT_EQ(window->Graph()->SettledState(), TDecklinkVideo::GraphState::Ready) << "nothing flows before the start";
    EXPECT_FALSE(window->Playing());
    EXPECT_TRUE(window->PlayButton->isEnabled());
    EXPECT_EQ(tap.count(), 0u);

    window->StartHeld();
    ASSERT_TRUE(waitFor([&] { return tap.count() >= 3; }, ombrix::test::DefaultWaitMs));
    if (alive)
        window->StartHeld();
    if (alive)
        window->PlayButtonClick();
    ASSERT_TRUE(waitClosed(window));
    // The layer is cleared as the window goes: once that frame has come, nothing more is written.
    ASSERT_TRUE(waitFor([&] { return !tap.shown().empty() && tap.shown().back().probes[0] == 0u; },
        ombrix::test::DefaultWaitMs)) << "the cleared frame";
    ASSERT_TRUE(tap.waitDrained());
    const auto frames = tap.shown();
    ASSERT_EQ(frames.size(), 11u) << "ten frames once, then the cleared frame";
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(frames[std::size_t(i)].probes[0], clipColour(i)) << i;
    EXPECT_EQ(startCalls_, 2) << "at the window's start and at the held start";
}

TEST_F(RunVideoTest, ShowFirstFrameShowsItAtOnceAndTheNextPlayRuns)
{
    LayerReader tap(*layer_, {QPoint(5, 5)});
    TClipSettings settings;
    settings.Paused = true;
    settings.LoopToEnd = true;
    TRunVideo* window = open(clip_, settings);
    const QPointer<TRunVideo> alive(window);
    ASSERT_TRUE(waitFor([&] { return tap.count() >= 1; }, ombrix::test::DefaultWaitMs));
    EXPECT_EQ(tap.shown()[0].probes[0], clipColour(0));
    ASSERT_TRUE(alive) << "the clip window closed on its first frame";
    EXPECT_TRUE(window->cbFirstFrame->isChecked());
    EXPECT_FALSE(window->cbFirstFrame->isEnabled());
    EXPECT_TRUE(window->Playing());
    EXPECT_TRUE(window->PlayButton->isEnabled());
    // At rest in its paused state the graph holds its streaming thread behind the first frame.
    ASSERT_TRUE(waitFor([&] {
        return !alive || (window->Graph() && window->Graph()->SettledState() != TDecklinkVideo::GraphState::Moving);
    }, ombrix::test::DefaultWaitMs)) << "the graph never came to rest";
    ASSERT_TRUE(alive) << "the clip window closed while it waited on its first frame";
    EXPECT_EQ(window->Graph()->SettledState(), TDecklinkVideo::GraphState::Paused);
    ASSERT_TRUE(tap.waitDrained());
    EXPECT_EQ(tap.count(), 1u) << "it waits on the first frame";

    ASSERT_TRUE(alive) << "the clip window closed while it waited on its first frame";
    window->PlayButton->click();
    EXPECT_FALSE(window->PlayButton->isEnabled());
    ASSERT_TRUE(waitClosed(window));
    ASSERT_TRUE(waitFor([&] { return tap.count() >= 10; }, ombrix::test::DefaultWaitMs));
    EXPECT_EQ(tap.shown().back().probes[0], clipColour(9));
}

// Set-up files carry clip names in the Windows form ("D:\Clips\news.mov"). The player window and
// the frame grabber open them as every other opener does, through the drive's local folder; a
// name the player tested as it stands would find no clip and clear the layer instead.
TEST_F(RunVideoTest, AClipNamedInTheStoredFormPlaysAndGivesItsFrames)
{
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Clips")));
    ASSERT_TRUE(QFile::copy(clip_, dir_.filePath(QStringLiteral("Clips/news.mov"))));
    const QByteArray oldRoot = qgetenv("OMBRIX_DRIVE_ROOT");
    qputenv("OMBRIX_DRIVE_ROOT", QFile::encodeName(dir_.path()));
    const struct Restore {
        QByteArray root;
        ~Restore()
        {
            if (root.isEmpty())
                qunsetenv("OMBRIX_DRIVE_ROOT");
            else
                qputenv("OMBRIX_DRIVE_ROOT", root);
        }
    } restore {oldRoot};
    for (const char* stored : {"D:\\Clips\\news.mov", "d:\\CLIPS\\News.MOV"}) {
        SCOPED_TRACE(stored);
        const QString name = QString::fromLatin1(stored);
        TBitmap32 grabbed;
        EXPECT_EQ(GrabVideoFrame(name, 3, grabbed), 0);
        EXPECT_EQ(grabbed.Width(), ClipW);

        LayerReader tap(*layer_, {QPoint(5, 5)});
        TClipSettings settings;
        settings.LoopToEnd = true;
        TRunVideo* window = open(name, settings);
        EXPECT_TRUE(window->ErrorText().isEmpty()) << window->ErrorText().toStdString();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Video : news.mov"));
        ASSERT_TRUE(waitClosed(window));
        ASSERT_TRUE(waitFor([&] { return tap.count() >= 10u; }, ombrix::test::DefaultWaitMs));
        EXPECT_EQ(tap.shown()[9].probes[0], clipColour(9));
        EXPECT_EQ(layer_->GetOnAir(), 1);
    }
}

TEST_F(RunVideoTest, BoxesWriteTheirSettingsBack)
{
    TClipSettings stored;
    int changes = 0;
    TPlayerRequest request;
    request.FileName = clip_;
    request.Layer = LayerNumber;
    request.HeldAtStart = true;
    request.OnClipChanged = [&](const TClipSettings& s) {
        stored = s;
        ++changes;
    };
    auto* window = new TRunVideo(request, *layer_);
    window->Begin();
    if (!window->Graph()) {
        window->Close();
        EXPECT_TRUE(waitClosed(window));
        FAIL() << clip_.toStdString() << " did not open: the boxes have no graph to act on";
    }
    window->cbLoop->setChecked(true);
    EXPECT_TRUE(stored.Loop);
    EXPECT_TRUE(window->Graph()->Loop());
    window->cbLastFrame->setChecked(true);
    EXPECT_TRUE(stored.LoopToEnd);
    EXPECT_EQ(changes, 2);
    window->Close();
    ASSERT_TRUE(waitClosed(window));
}

TEST_F(RunVideoTest, ABoxClickKeepsWhatThePanelChangedSinceTheWindowOpened)
{
    // The panel as it is now: moved and given another delay and preview frame after the window took
    // its copy.
    TClipSettings panel;
    panel.X = 77;
    panel.Y = -12;
    panel.AudioDelay = 480;
    panel.ShowFrame = 40;
    panel.Revers = true;
    std::vector<TClipSettings> stored;
    TPlayerRequest request;
    request.FileName = clip_;
    request.Layer = LayerNumber;
    request.HeldAtStart = true;
    request.ReadClip = [&](TClipSettings& now) {
        now = panel;
        return true;
    };
    request.OnClipChanged = [&](const TClipSettings& s) {
        stored.push_back(s);
        panel = s;
    };
    auto* window = new TRunVideo(request, *layer_);
    window->Begin();
    if (!window->Graph()) {
        window->Close();
        EXPECT_TRUE(waitClosed(window));
        FAIL() << clip_.toStdString() << " did not open: the boxes have no graph to act on";
    }
    window->show();
    QTest::mouseClick(window->cbLoop, Qt::LeftButton);
    QTest::mouseClick(window->cbLastFrame, Qt::LeftButton);
    ASSERT_EQ(stored.size(), 2u);
    for (const TClipSettings& s : stored) {
        EXPECT_EQ(s.X, 77);
        EXPECT_EQ(s.Y, -12);
        EXPECT_EQ(s.AudioDelay, 480);
        EXPECT_EQ(s.ShowFrame, 40);
        EXPECT_TRUE(s.Revers);
    }
    EXPECT_TRUE(stored[0].Loop);
    EXPECT_FALSE(stored[0].LoopToEnd);
    EXPECT_TRUE(stored[1].Loop);
    EXPECT_TRUE(stored[1].LoopToEnd);
    // The window plays with its own boxes.
    EXPECT_TRUE(window->Settings().Loop);
    EXPECT_TRUE(window->Graph()->Loop());
    window->Close();
    ASSERT_TRUE(waitClosed(window));
}

} // namespace
