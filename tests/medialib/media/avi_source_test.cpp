// The video-clip source on clips made here: every frame is a lossless picture whose red byte is
// its frame number, and a matte clip's green byte is 10 x frame + 5, so each delivered frame tells
// which clip frame and which matte frame it came from; long-GOP H.264 frames carry their number in
// bars. Stepping, the 25 fps time base on a clip of another rate, decoding forward without seeks,
// the matte's green as alpha (also when the matte is shorter), the pass rules, one-frame and
// format use, and files that cannot be decoded or are too large.
#include "medialib/media/TAviSource.h"

#include "medialib/media/MediaGraph.h"
#include "support/ClipWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using ombrix::test::writeClipFrames;

constexpr int ClipW = 64;
constexpr int ClipH = 16;

bool initMedia()
{
    g_setenv("GST_PLUGIN_PATH", OMBRIX_TEST_BINARY_DIR "/gst-plugins", FALSE);
    g_setenv("GST_REGISTRY", OMBRIX_TEST_BINARY_DIR "/gst-registry-medialib.bin", FALSE);
    return InitMedia();
}

Color32 clipColor(int frame)
{
    return Color32Of(std::uint8_t(frame), 0x40, 0x80, 255);
}

Color32 matteColor(int frame)
{
    return Color32Of(0x11, std::uint8_t(10 * frame + 5), 0x22, 255);
}

// Encodes Frames pictures of one colour each as PNG frames in an AVI (lossless, so every byte
// comes back as written).
bool writeClip(const QString& path, int frames, Color32 (*color)(int), int fps = 25, int width = ClipW)
{
    return writeClipFrames(path, QStringLiteral("pngenc ! avimux"), frames, fps, width, ClipH, [&](int i, Color32* px) {
        std::fill(px, px + std::size_t(width) * ClipH, color(i));
    });
}

// 4:2:0 H.264 with one key frame for the whole clip (and B-frames), as long-GOP broadcast files
// come.
// The frame number is written in eight 16-pixel-wide bars, white for a set bit, which survive the
// lossy coding.
constexpr int GopW = 128;
constexpr int GopH = 32;

bool writeLongGopClip(const QString& path, int frames)
{
    return writeClipFrames(path, QStringLiteral("video/x-raw,format=I420 ! x264enc key-int-max=250 bframes=2 "
                                                      "speed-preset=veryfast ! mp4mux"),
                       frames, 25, GopW, GopH, [](int i, Color32* px) {
                           for (int y = 0; y < GopH; ++y)
                               for (int x = 0; x < GopW; ++x)
                                   px[y * GopW + x] = (i >> (x / 16)) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
                       });
}

struct Frame {
    int clip;       // clip frame shown in the first field (rows 0, 2, ...)
    int alpha;
    bool operator==(const Frame& o) const { return clip == o.clip && alpha == o.alpha; }
};

void PrintTo(const Frame& f, std::ostream* os)
{
    *os << f.clip << "/a" << f.alpha;
}

Frame frameOf(const TBitmap32& bitmap)
{
    if (bitmap.Empty())
        return {-1, -1};
    return {RedOf(bitmap.Pixel(0, 0)), AlphaOf(bitmap.Pixel(0, 0))};
}

// The number a long-GOP frame carries, read from the middle of its bars.
Frame numberOf(const TBitmap32& bitmap)
{
    if (bitmap.Width() != GopW || bitmap.Height() != GopH)
        return {-1, -1};
    int number = 0;
    for (int bit = 0; bit < 8; ++bit)
        number |= (GreenOf(bitmap.Pixel(bit * 16 + 8, GopH / 2)) > 128 ? 1 : 0) << bit;
    return {number, AlphaOf(bitmap.Pixel(0, 0))};
}

// Frames the source really handed over, until -1, Max frames or a time limit.
std::vector<Frame> play(TFrameSource& source, std::size_t max, bool* ended = nullptr,
                        Frame (*read)(const TBitmap32&) = frameOf)
{
    std::vector<Frame> frames;
    TBitmap32 bitmap;
    int seen = source.Delivered();
    QElapsedTimer timer;
    timer.start();
    if (ended)
        *ended = false;
    while (frames.size() < max && timer.elapsed() < 10000) {
        if (source.GetNextFrame(&bitmap) < 0) {
            if (ended)
                *ended = true;
            break;
        }
        if (source.Delivered() != seen) {
            seen = source.Delivered();
            frames.push_back(read(bitmap));
        } else {
            QThread::msleep(1);
        }
    }
    return frames;
}

std::vector<Frame> opaque(std::initializer_list<int> clipFrames)
{
    std::vector<Frame> frames;
    for (int f : clipFrames)
        frames.push_back({f, 255});
    return frames;
}

// Frames First, First + 1, ... Last (or downward), opaque.
std::vector<Frame> run(int first, int last)
{
    std::vector<Frame> frames;
    for (int f = first;; f += first <= last ? 1 : -1) {
        frames.push_back({f, 255});
        if (f == last)
            break;
    }
    return frames;
}

std::vector<Frame> operator+(std::vector<Frame> a, const std::vector<Frame>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class AviSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initMedia());
        ASSERT_TRUE(dir_.isValid());
    }
    QString path(const char* name) const { return QDir(dir_.path()).filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir_;
};

} // namespace

TEST_F(AviSourceTest, StepsThroughEveryFrame)
{
    ASSERT_TRUE(writeClip(path("shot.avi"), 10, clipColor));
    auto source = TAviSource::Create(path("shot.avi"), false, 0, 0, false, false, false, 65535, 8);
    ASSERT_EQ(source->FrameCount(), 10);
    EXPECT_NEAR(source->GetDuration(), 0.4, 0.001);
    EXPECT_EQ(source->Width(), ClipW);
    EXPECT_EQ(source->Height(), ClipH);
    EXPECT_FALSE(source->HasMatte());
    EXPECT_TRUE(source->Restarted());
    source->WaitBuffered();
    bool ended = false;
    EXPECT_EQ(play(*source, 20, &ended), opaque({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(ended);
    EXPECT_EQ(source->FrameIndex(), 9);

    source->Rewind();
    EXPECT_EQ(source->Delivered(), 0);
    EXPECT_EQ(play(*source, 3), opaque({0, 1, 2}));
}

TEST_F(AviSourceTest, OtherFrameRatesAreSampledAtTwentyFivePerSecond)
{
    // 20 frames at 50 fps: 0.4 s, so 10 output frames, each the clip frame at k / 25 s.
    ASSERT_TRUE(writeClip(path("fast.avi"), 20, clipColor, 50));
    auto source = TAviSource::Create(path("fast.avi"), false, 0, 0, false, false, false, 0, 8);
    ASSERT_EQ(source->FrameCount(), 10);
    source->WaitBuffered();
    EXPECT_EQ(play(*source, 20), opaque({0, 2, 4, 6, 8, 10, 12, 14, 16, 18}));
}

// A long-GOP clip decodes on from frame to frame: seeking to every frame would decode from the
// key frame each time. Seeks happen only where the order breaks: the loop back to the start, the
// backward pass, a rewind.
TEST_F(AviSourceTest, LongGopClipDecodesForwardWithoutSeeking)
{
    constexpr int Frames = 60;
    ASSERT_TRUE(writeLongGopClip(path("gop.mp4"), Frames));
    {
        auto source = TAviSource::Create(path("gop.mp4"), false, 0, 0, false, false, false, 0, 8);
        ASSERT_EQ(source->FrameCount(), Frames);
        source->WaitBuffered();
        bool ended = false;
        EXPECT_EQ(play(*source, 100, &ended, numberOf), run(0, Frames - 1));
        EXPECT_TRUE(ended);
        EXPECT_EQ(source->SeekCount(), 0);

        source->Rewind();
        EXPECT_EQ(play(*source, 20, nullptr, numberOf), run(0, 19));
        EXPECT_EQ(source->SeekCount(), 1);
    }
    struct Case {
        const char* name;
        bool loop;
        bool revers;
        int hold;
        std::size_t max;
        std::vector<Frame> expected;
        int seeksAtMost;
    } cases[] = {
        // The hold repeats the last frame without going back to the file.
        {"hold", false, false, 5, 100, run(0, Frames - 1) + opaque({59, 59, 59, 59, 59}), 0},
        // One seek per turn to the start; the ring runs at most one turn ahead.
        {"loop", true, false, 0, 2 * Frames + 10, run(0, Frames - 1) + run(0, Frames - 1) + run(0, 9), 3},
        // Backward each frame is a seek; forward again none.
        {"backward", true, true, 0, 3 * Frames, run(0, Frames - 1) + run(Frames - 1, 0) + run(0, Frames - 1), 2 * Frames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = TAviSource::Create(path("gop.mp4"), false, 0, 0, c.loop, true, c.revers, c.hold, 8);
        source->WaitBuffered();
        const std::vector<Frame> frames = play(*source, c.max, nullptr, numberOf);
        EXPECT_EQ(frames, c.expected);
        EXPECT_LE(source->SeekCount(), c.seeksAtMost);
    }
}

TEST_F(AviSourceTest, PassRules)
{
    ASSERT_TRUE(writeClip(path("four.avi"), 4, clipColor));
    struct Case {
        const char* name;
        bool loop;
        bool revers;
        int hold;
        std::size_t max;
        std::vector<Frame> expected;
        bool ends;
    } cases[] = {
        {"hold", false, false, 3, 20, opaque({0, 1, 2, 3, 3, 3, 3}), true},
        {"loop", true, false, 0, 10, opaque({0, 1, 2, 3, 0, 1, 2, 3, 0, 1}), false},
        {"backward", false, true, 0, 20, opaque({0, 1, 2, 3, 3, 2, 1, 0}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = TAviSource::Create(path("four.avi"), false, 0, 0, c.loop, true, c.revers, c.hold, 8);
        ASSERT_EQ(source->FrameCount(), 4);
        source->WaitBuffered();
        bool ended = false;
        EXPECT_EQ(play(*source, c.max, &ended), c.expected);
        EXPECT_EQ(ended, c.ends);
        if (c.ends) {
            TBitmap32 last;
            EXPECT_EQ(source->GetNextFrame(&last), -1);
            EXPECT_EQ(frameOf(last).clip, c.expected.back().clip);    // last frame stays on air
        }
    }
}

TEST_F(AviSourceTest, MatteGreenBecomesAlpha)
{
    ASSERT_TRUE(writeClip(path("shot.avi"), 8, clipColor));
    ASSERT_TRUE(writeClip(path("shot.matte.avi"), 8, matteColor));
    auto source = TAviSource::Create(path("shot.avi"), false, 0, 0, false, false, false, 0, 8);
    EXPECT_TRUE(source->HasMatte());
    EXPECT_EQ(source->MatteFileName(), path("shot.matte.avi"));
    ASSERT_EQ(source->FrameCount(), 8);
    source->WaitBuffered();
    TBitmap32 bitmap;
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        QElapsedTimer timer;
        timer.start();
        const int before = source->Delivered();
        while (source->Delivered() == before && timer.elapsed() < 5000)
            ASSERT_EQ(source->GetNextFrame(&bitmap), 0);
        // Colour bytes from the clip, alpha from the matte's green byte.
        EXPECT_EQ(bitmap.Pixel(5, 3), (clipColor(k) & 0x00FFFFFFu) | (Color32(10 * k + 5) << 24));
    }
}

TEST_F(AviSourceTest, ShorterMatteStepsAlongByPosition)
{
    ASSERT_TRUE(writeClip(path("long.avi"), 8, clipColor));
    ASSERT_TRUE(writeClip(path("long.matte.avi"), 4, matteColor));
    auto source = TAviSource::Create(path("long.avi"), false, 0, 0, false, false, false, 0, 8);
    ASSERT_EQ(source->FrameCount(), 8);
    source->WaitBuffered();
    bool ended = false;
    const std::vector<Frame> frames = play(*source, 20, &ended);
    EXPECT_TRUE(ended);
    // Past the matte's end the clip goes on and the matte's last frame keeps giving the alpha.
    EXPECT_EQ(frames, (std::vector<Frame> {{0, 5}, {1, 15}, {2, 25}, {3, 35}, {4, 35}, {5, 35}, {6, 35}, {7, 35}}));
}

TEST_F(AviSourceTest, OneFrameForThumbnails)
{
    ASSERT_TRUE(writeClip(path("thirty.avi"), 30, clipColor));
    ASSERT_TRUE(writeClip(path("ten.avi"), 10, clipColor));
    struct Case {
        const char* file;
        int requested;
        int chosen;
    } cases[] = {{"thirty.avi", 3, 3}, {"thirty.avi", 0, 0}, {"thirty.avi", 29, 29}, {"thirty.avi", 1000, 12},
                 {"thirty.avi", -1, 12}, {"ten.avi", -1, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.requested);
        auto source = TAviSource::CreateForFrame(c.requested, false, path(c.file));
        EXPECT_TRUE(source->OneFrame());
        EXPECT_TRUE(source->OneFrameReady());
        EXPECT_EQ(source->OneFrameIndex(), c.chosen);
        source->WaitBuffered();
        EXPECT_EQ(frameOf(source->Bitmap()).clip, c.chosen);
        TBitmap32 bitmap;
        EXPECT_EQ(source->GetNextFrame(&bitmap), 0);
        EXPECT_EQ(frameOf(bitmap).clip, c.chosen);
        EXPECT_EQ(source->GetNextFrame(&bitmap), 0);      // the same frame again
        EXPECT_EQ(frameOf(bitmap).clip, c.chosen);
    }

    auto narrow = TAviSource::CreateForFrame(2, true, path("ten.avi"));
    EXPECT_EQ(narrow->Width(), 45);
    EXPECT_EQ(narrow->Bitmap().Width(), 45);
    EXPECT_EQ(narrow->Bitmap().Pixel(20, 4), clipColor(2));
}

TEST_F(AviSourceTest, FormatProbe)
{
    ASSERT_TRUE(writeClip(path("wide.avi"), 2, clipColor, 25, 1024));
    auto source = TAviSource::CreateForFormat(true, path("wide.avi"));
    EXPECT_EQ(source->Width(), 720);
    EXPECT_EQ(source->Height(), ClipH);
    EXPECT_EQ(source->BitCount(), 32);
    EXPECT_EQ(source->FrameCount(), 0);
    EXPECT_EQ(source->GetNextFrame(nullptr), -1);

    auto plain = TAviSource::CreateForFormat(false, path("wide.avi"));
    EXPECT_EQ(plain->Width(), 1024);
}

TEST_F(AviSourceTest, FilesThatCannotBeDecodedGiveNoFrames)
{
    ASSERT_TRUE(writeClip(path("good.avi"), 10, clipColor));
    QFile good(path("good.avi"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    auto write = [&](const char* name, const QByteArray& data) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    write("garbage.avi", QByteArray(4000, 'x'));
    write("empty.avi", QByteArray());
    for (const char* name : {"missing.avi", "garbage.avi", "empty.avi"}) {
        SCOPED_TRACE(name);
        auto source = TAviSource::Create(path(name), false, 0, 0, true, true, false, 0, 8);
        EXPECT_EQ(source->FrameCount(), 0);
        source->WaitBuffered();
        TBitmap32 bitmap;
        EXPECT_EQ(source->GetNextFrame(&bitmap), -1);
        source->Rewind();
        EXPECT_EQ(source->GetDuration(), 0.0);
        auto one = TAviSource::CreateForFrame(0, false, path(name));
        EXPECT_FALSE(one->OneFrameReady());
        auto format = TAviSource::CreateForFormat(false, path(name));
        EXPECT_EQ(format->BitCount(), 0);
    }

    // Frames wider than 8K are refused rather than allocated for every ring buffer.
    ASSERT_TRUE(writeClipFrames(path("huge.mkv"), QStringLiteral("video/x-raw,format=BGR ! matroskamux"), 2, 25, 8200, ClipH,
                            [](int, Color32* px) { std::fill(px, px + 8200 * ClipH, clipColor(1)); }));
    auto huge = TAviSource::Create(path("huge.mkv"), false, 0, 0, true, true, false, 0, 8);
    EXPECT_EQ(huge->FrameCount(), 0);
    EXPECT_EQ(huge->GetNextFrame(nullptr), -1);
    EXPECT_FALSE(TAviSource::CreateForFrame(0, false, path("huge.mkv"))->OneFrameReady());

    // A clip cut short still plays what it holds, or nothing; it never hangs or crashes.
    write("cut.avi", bytes.left(bytes.size() / 2));
    auto cut = TAviSource::Create(path("cut.avi"), false, 0, 0, false, false, false, 0, 8);
    cut->WaitBuffered();
    bool ended = false;
    const std::vector<Frame> frames = play(*cut, 30, &ended);
    EXPECT_TRUE(ended || cut->FrameCount() == 0);
    for (std::size_t i = 0; i + 1 < frames.size(); ++i)
        EXPECT_LE(frames[i].clip, frames[i + 1].clip);
}
