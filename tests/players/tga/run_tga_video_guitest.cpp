// The picture-sequence window on a real layer with TGA sequences written on the spot: a sequence
// over a still page comes frame by frame and gives the page back, the last frame kept on air, the
// first frame shown and cancelled, a start message during play, and the composing rules.
#include "players/tga/TRunTGAVideo.h"

#include "medialib/layers/LayerRawAccess.h"
#include "medialib/layers/TMemoryLayer.h"
#include "players/video/TProgressStrip.h"
#include "support/TestEnvironment.h"
#include "support/ClipWriter.h"
#include "support/LayerReader.h"
#include "support/MutexHolder.h"
#include "support/TgaHeader.h"
#include "medialib/media/MediaGraph.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <mutex>

using ombrix::test::LayerReader;
using ombrix::test::waitFor;

namespace {

constexpr int SeqW = 64;
constexpr int SeqH = 48;
constexpr int LayerNumber = 1;
constexpr Color32 StillPage = 0xFF2040C0u;

Color32 frameColour(int frame)
{
    return Color32Of(std::uint8_t(100 + frame), 0x20, 0x30, 255);
}

// An uncompressed 32-bit TGA, top-down, with the TGA 2.0 footer.
bool writeTga(const QString& path, int width, int height, Color32 colour)
{
    QByteArray data = ombrix::test::tgaHeader(2, width, height, 32, 0x28);
    for (int i = 0; i < width * height; ++i)
        data.append(reinterpret_cast<const char*>(&colour), 4);
    data.append(QByteArray(8, '\0'));
    data.append("TRUEVISION-XFILE.", 17);
    data.append('\0');
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

TEST(SequenceCompose, StayOnTopAndOpaqueDecideWhoCovers)
{
    // Background: pixel 0 opaque red, pixel 1 transparent, pixel 2 opaque red, 3 transparent.
    // Picture at x = 1, two pixels: opaque green, transparent.
    const Color32 red = 0xFFFF0000u;
    const Color32 green = 0xFF00FF00u;
    struct Case {
        const char* What;
        bool StayOnTop;
        bool Opaque;
        Color32 Expected[4];
    } cases[] = {
        {"on top", true, false, {red, green, red, 0}},
        {"on top, opaque", true, true, {red, green, 0, 0}},
        {"behind: shows only where the old picture is transparent", false, false, {red, green, red, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TBitmap32 background(4, 1);
        background.SetPixel(0, 0, red);
        background.SetPixel(1, 0, 0);
        background.SetPixel(2, 0, red);
        background.SetPixel(3, 0, 0);
        TBitmap32 picture(2, 1);
        picture.SetPixel(0, 0, green);
        picture.SetPixel(1, 0, 0);
        TBitmap32 frame(4, 1);
        TRunTGAVideo::Compose(frame, picture, background, 1, 0, c.StayOnTop, c.Opaque, 255);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(frame.Pixel(x, 0), c.Expected[x]) << x;
    }
    // Behind an opaque old picture the sequence does not show at all.
    TBitmap32 background(2, 1);
    background.Clear(red);
    TBitmap32 picture(2, 1);
    picture.Clear(green);
    TBitmap32 frame(2, 1);
    TRunTGAVideo::Compose(frame, picture, background, 0, 0, false, false, 255);
    EXPECT_EQ(frame.Pixel(0, 0), red);
    EXPECT_EQ(TRunTGAVideo::CaptionFor("TGA Sequencer", "/x/logo_00012.tga"), QStringLiteral("TGA Sequencer : logo_"));
    EXPECT_EQ(TRunTGAVideo::CaptionFor("TGA Sequencer", "/x/clip.AVI"), QStringLiteral("Video : clip.AVI"));
}

class RunTgaVideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        layer_ = TMemoryLayer::CreateOrOpen(1920, 1080, 0, QStringLiteral("OmbrixMap"), LayerNumber);
        ASSERT_TRUE(layer_ && layer_->IsValid());
    }
    // A test that failed while a window still played leaves it here: its worker writes into the
    // layer, so it goes (and joins its worker) before the layer does.
    void TearDown() override
    {
        for (const QPointer<TRunTGAVideo>& window : windows_)
            delete window.data();
        windows_.clear();
    }

    TRunTGAVideo* track(TRunTGAVideo* window)
    {
        windows_.emplace_back(window);
        return window;
    }

    QString writeSequence(const QString& name, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            const QString file = dir_.filePath(QStringLiteral("%1_%2.tga").arg(name).arg(i, 4, 10, QLatin1Char('0')));
            if (!writeTga(file, SeqW, SeqH, frameColour(i)))
                return {};
        }
        return dir_.filePath(name + "_0000.tga");
    }

    // The still page on air, taken by the tap as the control panel would.
    void stillPageOnAir(LayerReader& tap)
    {
        LayerRawAccess::FillFrame(*layer_, StillPage);
        layer_->SetOnAir(1);
        ASSERT_TRUE(waitFor([&] { return tap.count() >= 1; }, ombrix::test::DefaultWaitMs));
    }

    TRunTGAVideo* open(const QString& file, const TClipSettings& settings, bool held = false,
                       std::function<bool(TClipSettings&)> readClip = {})
    {
        TPlayerRequest request;
        request.ReadClip = std::move(readClip);
        request.Kind = TPlayerKind::TgaSequence;
        request.FileName = file;
        request.Layer = LayerNumber;
        request.HeldAtStart = held;
        request.Clip = settings;
        request.OnStartPlay = [this](TPlayerWindow*) { ++starts_; };
        request.OnPanelOffAir = [this] { ++offAir_; };
        auto* window = track(new TRunTGAVideo(request, *layer_));
        window->show();
        window->Begin();
        return window;
    }

    bool waitClosed(TRunTGAVideo* window, int timeoutMs = 20000)
    {
        QPointer<TRunTGAVideo> alive(window);
        return waitFor([&] { return alive.isNull(); }, timeoutMs);
    }

    // The colours the probe saw, a repeated frame counted once.
    static std::vector<Color32> distinct(const std::vector<LayerReader::Frame>& frames, std::size_t probe)
    {
        std::vector<Color32> seen;
        for (const auto& f : frames)
            if (seen.empty() || seen.back() != f.probes[probe])
                seen.push_back(f.probes[probe]);
        return seen;
    }

    QTemporaryDir dir_;
    std::unique_ptr<TMemoryLayer> layer_;
    std::vector<QPointer<TRunTGAVideo>> windows_;
    int starts_ = 0;
    int offAir_ = 0;
};

TEST_F(RunTgaVideoTest, SequenceOverAStillPagePlaysEveryFrameThenGivesThePageBack)
{
    const QString first = writeSequence("seq", 50);
    ASSERT_FALSE(first.isEmpty());
    LayerReader tap(*layer_, {QPoint(110, 60), QPoint(5, 5)});
    stillPageOnAir(tap);
    TClipSettings settings;
    settings.X = 100;
    settings.Y = 50;
    TRunTGAVideo* window = open(first, settings);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("TGA Sequencer : seq_"));
    ASSERT_TRUE(waitClosed(window));
    ASSERT_TRUE(tap.waitDrained()); // the last frame written is the one taken
    const auto frames = tap.shown();
    const auto inside = distinct(frames, 0);
    ASSERT_EQ(inside.size(), 52u) << "the page, 50 frames, the page again";
    EXPECT_EQ(inside.front(), StillPage);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(inside[std::size_t(i + 1)], frameColour(i)) << i;
    EXPECT_EQ(inside.back(), StillPage);
    EXPECT_EQ(distinct(frames, 1), std::vector<Color32> {StillPage}) << "around the sequence the page stays";
    EXPECT_EQ(layer_->GetOnAir(), 1);
    EXPECT_EQ(starts_, 1);
    EXPECT_EQ(offAir_, 1);
}

TEST_F(RunTgaVideoTest, AviClipPlaysThroughTheSameWindow)
{
    g_setenv("GST_REGISTRY", OMBRIX_TEST_BINARY_DIR "/gst-registry.bin", FALSE);
    ASSERT_TRUE(InitMedia());
    const QString clip = dir_.filePath("clip.avi");
    ASSERT_TRUE(ombrix::test::writeSolidClip(clip, 6, SeqW, SeqH, frameColour));
    LayerReader tap(*layer_, {QPoint(10, 10)});
    stillPageOnAir(tap);
    TRunTGAVideo* window = open(clip, TClipSettings {});
    EXPECT_TRUE(window->IsClip());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Video : clip.avi"));
    ASSERT_TRUE(waitClosed(window));
    ASSERT_TRUE(tap.waitDrained()); // the last frame written is the one taken
    const auto seen = distinct(tap.shown(), 0);
    ASSERT_EQ(seen.size(), 8u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(seen[std::size_t(i + 1)], frameColour(i)) << i;
    EXPECT_EQ(seen.back(), StillPage);
}

TEST_F(RunTgaVideoTest, OneFrameSequenceWithLastFrameOnAirKeepsIt)
{
    const QString first = writeSequence("one", 1);
    LayerReader tap(*layer_, {QPoint(10, 10)});
    TClipSettings settings;
    settings.LoopToEnd = true;
    TRunTGAVideo* window = open(first, settings);
    QString remaining;
    int tag = -1;
    QObject::connect(window, &TRunTGAVideo::closed, [&] {
        remaining = window->StatusPanels[3]->text();
        tag = window->Tag();
    });
    ASSERT_TRUE(waitClosed(window));
    ASSERT_TRUE(tap.waitDrained()); // the last frame written is the one taken
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(remaining, QStringLiteral(" 0.0 sec"));
    ASSERT_FALSE(tap.shown().empty());
    EXPECT_EQ(tap.shown().back().probes[0], frameColour(0));
    EXPECT_EQ(layer_->GetOnAir(), 1);
}

TEST_F(RunTgaVideoTest, StoredValuesOutOfRangeAreHeldToTheBoxes)
{
    const QString first = writeSequence("wild", 3);
    LayerReader tap(*layer_, {QPoint(1919, 0)});
    TClipSettings settings;
    settings.X = std::numeric_limits<int>::max();
    settings.Y = std::numeric_limits<int>::min();
    settings.MasterAlpha = 100000;
    settings.LastFrameTime = -7;
    TPlayerRequest request;
    request.FileName = first;
    request.Layer = LayerNumber;
    request.Clip = settings;
    auto* window = track(new TRunTGAVideo(request, *layer_));
    EXPECT_EQ(window->XPos->value(), 1920);
    EXPECT_EQ(window->YPos->value(), -1240);
    window->Begin();
    ASSERT_TRUE(waitClosed(window));
    // Placed beyond the right edge: nothing of it shows, and nothing broke on the way.
    for (const auto& f : tap.shown())
        EXPECT_EQ(f.probes[0], 0u);
}

TEST_F(RunTgaVideoTest, FirstFrameShownAndCancelledGivesTheOldPictureBack)
{
    const QString first = writeSequence("ff", 10);
    LayerReader tap(*layer_, {QPoint(10, 10)});
    stillPageOnAir(tap);
    TClipSettings settings;
    settings.Paused = true;
    TRunTGAVideo* window = open(first, settings);
    ASSERT_TRUE(waitFor([&] { return window->Prepared(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return tap.count() >= 2; }, ombrix::test::DefaultWaitMs));
    EXPECT_EQ(tap.shown()[1].probes[0], frameColour(0));
    EXPECT_TRUE(window->Armed());
    EXPECT_TRUE(window->ExitButton->isEnabled());
    QTest::mouseClick(window->ExitButton, Qt::LeftButton);
    ASSERT_TRUE(waitClosed(window));
    ASSERT_TRUE(tap.waitDrained()); // the last frame written is the one taken
    EXPECT_EQ(distinct(tap.shown(), 0), (std::vector<Color32> {StillPage, frameColour(0), StillPage}));
    EXPECT_EQ(starts_, 0);
}

TEST_F(RunTgaVideoTest, HeldSequenceStartsOnceWhateverFollows)
{
    const QString first = writeSequence("held", 20);
    LayerReader tap(*layer_, {QPoint(10, 10)});
    TRunTGAVideo* window = open(first, TClipSettings {}, true);
    QPointer<TRunTGAVideo> alive(window);
    ASSERT_TRUE(waitFor([&] { return window->Prepared(); }, 10000));
    waitFor([] { return false; }, 200);
    EXPECT_EQ(tap.count(), 0u);
    window->StartHeld();
    ASSERT_TRUE(waitFor([&] { return tap.count() >= 3; }, ombrix::test::DefaultWaitMs));
    if (alive)
        window->StartHeld();
    ASSERT_TRUE(waitClosed(window));
    ASSERT_TRUE(tap.waitDrained()); // the last frame written is the one taken
    const auto seen = distinct(tap.shown(), 0);
    ASSERT_EQ(seen.size(), 21u) << "twenty frames once, then the cleared layer";
    EXPECT_EQ(seen[19], frameColour(19));
    EXPECT_EQ(starts_, 1);
    EXPECT_EQ(layer_->GetOnAir(), 0);
}

TEST_F(RunTgaVideoTest, LastFrameOnAirLandsTheLastFrameWhileAnotherProgramHoldsTheLayer)
{
    const QString first = writeSequence("end", 6);
    LayerReader::Options options;
    options.Probes = {QPoint(10, 10)};
    options.Manual = true;
    LayerReader tap(*layer_, options);
    TClipSettings settings;
    settings.LoopToEnd = true;
    TRunTGAVideo* window = open(first, settings);
    QPointer<TRunTGAVideo> alive(window);
    // The ring fills with the first frames while nothing reads it; then another program takes
    // the layer's mutex for longer than a moving frame waits, and the reader frees the ring.
    ASSERT_TRUE(waitFor([&] { return window->FrameShown() >= 2; }, 10000));
    ombrix::test::MutexHolder other(QStringLiteral("OmbrixMap"), LayerNumber, 600);
    ASSERT_TRUE(other.waitHeld());
    ASSERT_TRUE(waitFor([&] {
        tap.step();
        return alive.isNull();
    }, 20000));
    while (tap.step()) {
    }
    ASSERT_FALSE(tap.shown().empty());
    EXPECT_EQ(tap.shown().back().probes[0], frameColour(5)) << "the sequence ended on an earlier frame";
    EXPECT_EQ(layer_->GetOnAir(), 1);
}

TEST_F(RunTgaVideoTest, PanelLevelAndPositionActWhileTheSequencePlays)
{
    const QString first = writeSequence("live", 20);
    LayerReader::Options options;
    options.Probes = {QPoint(10, 10), QPoint(510, 10)};
    options.PaceMs = 20;
    LayerReader tap(*layer_, options);
    TClipSettings panel;
    panel.Loop = true;
    std::mutex lock;
    TClipSettings now = panel;
    TRunTGAVideo* window = open(first, panel, false, [&](TClipSettings& settings) {
        std::lock_guard guard(lock);
        settings = now;
        return true;
    });
    const auto alphaAt = [&](std::size_t probe) {
        const auto frames = tap.shown();
        return frames.empty() ? -1 : int(frames.back().probes[probe] >> 24);
    };
    ASSERT_TRUE(waitFor([&] { return alphaAt(0) == 255; }, 10000));
    {
        // "Mixing Level..." at the panel: the frames that follow are drawn at that level.
        std::lock_guard guard(lock);
        now.MasterAlpha = 128;
    }
    EXPECT_TRUE(waitFor([&] { return alphaAt(0) > 0 && alphaAt(0) < 200; }, 5000)) << alphaAt(0);
    {
        // A position set at the panel moves the picture and shows in the window's boxes.
        std::lock_guard guard(lock);
        now.X = 500;
    }
    EXPECT_TRUE(waitFor([&] { return alphaAt(1) > 0 && alphaAt(0) == 0; }, 5000));
    EXPECT_EQ(window->XPos->value(), 500);
    QTest::mouseClick(window->ExitButton, Qt::LeftButton);
    ASSERT_TRUE(waitClosed(window));
}

} // namespace
