// The picture-sequence source: the order a player receives frames in (loop, end hold, backward
// pass with re-paired fields, end), jumps, rewinds, broken and missing frames, one-frame use, and
// the TGA decoder fed with files built here, whole, cut short and damaged.
//
// Every frame file carries its number in its pixels: red = number + 1 in every pixel, so each
// row of a delivered frame tells which file it came from.
#include "medialib/media/TTGASource.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr int FrameW = 8;
constexpr int FrameH = 4;

Color32 frameColor(int frame)
{
    return Color32Of(std::uint8_t(frame + 1), 0x40, 0x80, 255);
}

bool writePngFrame(const QString& path, int frame, int width = FrameW, int height = FrameH)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(frameColor(frame));
    return image.save(path, "PNG");
}

QString frameName(const QDir& dir, int number, const char* extension = "png")
{
    return dir.filePath(QStringLiteral("anim_%1.%2").arg(number, 4, 10, QChar(u'0')).arg(QLatin1String(extension)));
}

// A TGA as written by graphics packages: 32 bits, bottom-up, with the 2.0 footer so every
// reader takes it.
QByteArray tgaFile(int width, int height, Color32 color, int type = 2, int depth = 32, int descriptor = 8)
{
    QByteArray data(18, '\0');
    data[2] = char(type);
    data[12] = char(width & 0xff);
    data[13] = char(width >> 8);
    data[14] = char(height & 0xff);
    data[15] = char(height >> 8);
    data[16] = char(depth);
    data[17] = char(descriptor);
    const int bpp = depth / 8;
    for (int i = 0; i < width * height; ++i) {
        const char px[4] = {char(BlueOf(color)), char(GreenOf(color)), char(RedOf(color)), char(AlphaOf(color))};
        data.append(px, bpp);
    }
    data.append(QByteArray(8, '\0'));
    data.append("TRUEVISION-XFILE.", 18);
    return data;
}

// The frame number each half of a delivered frame came from: rows 0, 2, ... and rows 1, 3, ...
struct Fields {
    int even;
    int odd;
    bool operator==(const Fields& o) const { return even == o.even && odd == o.odd; }
};

void PrintTo(const Fields& f, std::ostream* os)
{
    *os << f.even << (f.even == f.odd ? "" : "|" + std::to_string(f.odd));
}

Fields fieldsOf(const TBitmap32& bitmap)
{
    if (bitmap.Height() < 2)
        return {-1, -1};
    return {int(RedOf(bitmap.Pixel(0, 0))) - 1, int(RedOf(bitmap.Pixel(0, 1))) - 1};
}

// Plays like an output thread that only counts frames the source really handed over (a repeat
// while the loader is behind is not a frame), until -1, Max frames or a time limit.
struct Played {
    std::vector<Fields> frames;
    bool ended = false;
};

Played playFrames(TFrameSource& source, std::size_t max)
{
    Played played;
    TBitmap32 bitmap;
    int seen = source.Delivered();
    QElapsedTimer timer;
    timer.start();
    while (played.frames.size() < max && timer.elapsed() < 5000) {
        if (source.GetNextFrame(&bitmap) < 0) {
            played.ended = true;
            break;
        }
        if (source.Delivered() != seen) {
            seen = source.Delivered();
            played.frames.push_back(fieldsOf(bitmap));
        } else {
            QThread::msleep(1);
        }
    }
    return played;
}

// Asks for frames from Start on, one position further per call, the way a page follows its
// clock; returns the distance travelled until the frame asked for came back, or -1.
int followPosition(TTGASource& source, int start, TBitmap32& bitmap)
{
    for (int step = 0; step < 200; ++step) {
        const int position = start + step;
        if (source.GetFrameAt(&bitmap, position) != 0)
            return -1;
        if (source.FrameIndex() == position % source.FrameCount()) {
            EXPECT_EQ(fieldsOf(bitmap).even, position % source.FrameCount());
            return step;
        }
        QThread::msleep(5);
    }
    return -1;
}

class SequenceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString writeSequence(int frames)
    {
        for (int i = 0; i < frames; ++i)
            EXPECT_TRUE(writePngFrame(frameName(dir(), i), i));
        return frameName(dir(), 0);
    }
    QDir dir() const { return QDir(dir_.path()); }

    QTemporaryDir dir_;
};

} // namespace

TEST_F(SequenceTest, PlayerOrder)
{
    const Fields f0 {0, 0}, f1 {1, 1}, f2 {2, 2};
    struct Case {
        const char* name;
        int frames;
        bool loop;
        bool revers;
        int hold;
        int buffers;
        std::size_t max;
        std::vector<Fields> expected;
        bool ends;
    } cases[] = {
        {"once", 3, false, false, 0, 8, 20, {f0, f1, f2}, true},
        {"hold", 3, false, false, 4, 8, 20, {f0, f1, f2, f2, f2, f2, f2}, true},
        {"stored no-hold value", 3, false, false, 65535, 8, 20, {f0, f1, f2}, true},
        {"loop", 3, true, false, 0, 8, 8, {f0, f1, f2, f0, f1, f2, f0, f1}, false},
        {"loop with hold", 2, true, false, 2, 8, 8, {f0, f1, f1, f1, f0, f1, f1, f1}, false},
        // Backward each frame shows its own first field and the second field of the frame after it.
        {"backward and loop", 3, true, true, 0, 8, 12, {f0, f1, f2, {2, 1}, {1, 0}, f0, f0, f1, f2, {2, 1}, {1, 0}, f0},
         false},
        {"backward once", 3, false, true, 0, 8, 20, {f0, f1, f2, {2, 1}, {1, 0}, f0}, true},
        {"backward with the smallest ring", 3, false, true, 0, 1, 20, {f0, f1, f2, {2, 1}, {1, 0}, f0}, true},
        {"hold then backward", 2, false, true, 1, 8, 20, {f0, f1, f1, {1, 0}, f0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir seqDir;
        for (int i = 0; i < c.frames; ++i)
            ASSERT_TRUE(writePngFrame(frameName(QDir(seqDir.path()), i), i));
        auto source = TTGASource::Create(false, frameName(QDir(seqDir.path()), 0), false, 0, 0, c.loop, false,
                                         c.revers, c.hold, c.buffers);
        ASSERT_EQ(source->FrameCount(), c.frames);
        source->WaitBuffered();
        const Played played = playFrames(*source, c.max);
        EXPECT_EQ(played.frames, c.expected);
        EXPECT_EQ(played.ended, c.ends);
    }
}

TEST_F(SequenceTest, EndShowsLastFrameOrNothing)
{
    writeSequence(2);
    for (bool lastFrameOnAir : {false, true}) {
        SCOPED_TRACE(lastFrameOnAir);
        auto source = TTGASource::Create(false, frameName(dir(), 0), false, 0, 0, false, lastFrameOnAir, false, 0, 8);
        source->WaitBuffered();
        EXPECT_EQ(playFrames(*source, 10).frames.size(), 2u);
        TBitmap32 bitmap(FrameW, FrameH);
        bitmap.Clear(Color32Of(9, 9, 9));
        bitmap.SetMasterAlpha(77);
        EXPECT_EQ(source->GetNextFrame(&bitmap), -1);
        EXPECT_EQ(bitmap.Width(), FrameW);
        EXPECT_EQ(bitmap.MasterAlpha(), 77);    // the player's draw settings survive
        if (lastFrameOnAir)
            EXPECT_EQ(fieldsOf(bitmap), (Fields {1, 1}));
        else
            EXPECT_TRUE(IsBitmapEmpty(bitmap));
        EXPECT_EQ(source->GetNextFrame(nullptr), -1);
    }
}

TEST_F(SequenceTest, StopHoldCutsTheHoldShort)
{
    writeSequence(3);
    auto source = TTGASource::Create(false, frameName(dir(), 0), false, 0, 0, false, false, false, 1000, 8);
    EXPECT_EQ(source->HoldFrames(), 1000);
    source->WaitBuffered();
    Played played = playFrames(*source, 10);
    ASSERT_EQ(played.frames.size(), 10u);
    source->SetStopHold(true);
    const Played rest = playFrames(*source, 2000);
    EXPECT_TRUE(rest.ended);
    EXPECT_FALSE(source->StopHold());
    // The hold ends a few frames later (the ring was already full), with one more last frame
    // loaded after the cut.
    EXPECT_LT(source->HoldFrames(), 100);
    EXPECT_EQ(source->Delivered(), 3 + source->HoldFrames() + 1);
}

TEST_F(SequenceTest, RewindStartsOver)
{
    writeSequence(20);
    auto source = TTGASource::Create(false, frameName(dir(), 0), false, 0, 0, false, false, false, 0, 8);
    source->SetRestarted(false);
    source->WaitBuffered();
    EXPECT_EQ(playFrames(*source, 11).frames.back(), (Fields {10, 10}));
    source->Rewind();
    EXPECT_TRUE(source->Restarted());
    EXPECT_EQ(source->Delivered(), 0);
    const Played played = playFrames(*source, 30);
    ASSERT_EQ(played.frames.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(played.frames[std::size_t(i)].even, i);
    EXPECT_TRUE(played.ended);
}

TEST_F(SequenceTest, FrameAtFollowsAPosition)
{
    writeSequence(30);
    auto source = TTGASource::Create(false, frameName(dir(), 0), false, 0, 0, true, false, false, 0, 8);
    source->WaitBuffered();
    TBitmap32 bitmap;
    // In the ring: the frames before it are dropped and counted.
    ASSERT_EQ(source->GetFrameAt(&bitmap, 3), 0);
    EXPECT_EQ(fieldsOf(bitmap), (Fields {3, 3}));
    EXPECT_EQ(source->FrameIndex(), 3);
    EXPECT_EQ(source->Delivered(), 4);
    // Far ahead: the loader is sent just past it, and a position moving on one frame per call
    // meets the loaded frames within a few calls.
    EXPECT_GT(followPosition(*source, 21, bitmap), 0);
    // A position past the end wraps around the sequence.
    EXPECT_GT(followPosition(*source, 32, bitmap), 0);
}

TEST_F(SequenceTest, BrokenAndUnreadableFrames)
{
    writeSequence(5);
    // Frame 1 is not a PNG: skipped. Frame 3 is empty: its buffer's old (blank) picture stands in.
    QFile broken(frameName(dir(), 1));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a png at all");
    broken.close();
    QFile empty(frameName(dir(), 3));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
    empty.close();

    auto source = TTGASource::Create(false, frameName(dir(), 0), false, 0, 0, true, false, false, 0, 8);
    source->WaitBuffered();
    const Played played = playFrames(*source, 12);
    const std::vector<Fields> once = {{0, 0}, {2, 2}, {-1, -1}, {4, 4}};
    std::vector<Fields> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), once.begin(), once.end());
    // After the first pass the unreadable frame shows whatever its buffer held before.
    ASSERT_EQ(played.frames.size(), 12u);
    EXPECT_EQ(std::vector<Fields>(played.frames.begin(), played.frames.begin() + 4), once);
    for (std::size_t i = 0; i < played.frames.size(); ++i) {
        if (i % 4 != 2) {
            EXPECT_EQ(played.frames[i], expected[i]) << "frame " << i;
        }
    }
}

TEST_F(SequenceTest, SequenceWithoutAnyDecodableFrameEnds)
{
    for (int i = 0; i < 3; ++i) {
        QFile file(frameName(dir(), i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("garbage");
    }
    auto source = TTGASource::Create(false, frameName(dir(), 0), false, 0, 0, true, false, false, 0, 8);
    ASSERT_EQ(source->FrameCount(), 3);
    source->WaitBuffered();         // returns instead of waiting forever
    EXPECT_TRUE(source->Ended());
    EXPECT_EQ(source->GetNextFrame(nullptr), -1);
}

TEST_F(SequenceTest, MissingFileGivesNoFrames)
{
    auto source = TTGASource::Create(false, dir().filePath("none_0001.png"), false, 0, 0, true, true, false, 0, 8);
    EXPECT_EQ(source->FrameCount(), 0);
    EXPECT_TRUE(source->FileName().isEmpty());
    source->WaitBuffered();
    TBitmap32 bitmap;
    EXPECT_EQ(source->GetNextFrame(&bitmap), -1);
    source->Rewind();
    EXPECT_EQ(source->GetNextFrame(&bitmap), -1);
}

TEST_F(SequenceTest, SizeAndNarrowSqueeze)
{
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(writePngFrame(frameName(dir(), i), i, 64, 6));
    auto plain = TTGASource::Create(true, frameName(dir(), 0), false, 0, 0, false, false, false, 0, 8);
    EXPECT_EQ(plain->Width(), 64);
    EXPECT_EQ(plain->Height(), 6);
    EXPECT_EQ(plain->FrameCount(), 2);
    EXPECT_TRUE(IsBitmapEmpty(plain->Bitmap()));     // cleared until the first frame is taken
    auto sized = TTGASource::Create(true, frameName(dir(), 0), false, 100, 50, false, false, false, 0, 8);
    EXPECT_EQ(sized->Width(), 100);
    EXPECT_EQ(sized->Height(), 50);

    auto narrow = TTGASource::Create(false, frameName(dir(), 0), true, 0, 0, false, false, false, 0, 8);
    EXPECT_EQ(narrow->Width(), 45);
    narrow->WaitBuffered();
    TBitmap32 bitmap;
    ASSERT_EQ(narrow->GetNextFrame(&bitmap), 0);
    EXPECT_EQ(bitmap.Width(), 45);
    EXPECT_EQ(bitmap.Height(), 6);
    EXPECT_EQ(bitmap.Pixel(20, 3), frameColor(0));
}

TEST_F(SequenceTest, SuspendedSourceLoadsNothingUntilResumed)
{
    writeSequence(3);
    auto source = TTGASource::Create(true, frameName(dir(), 0), false, 0, 0, false, false, false, 0, 8);
    source->WaitBuffered();         // nothing runs: returns at once
    TBitmap32 bitmap;
    EXPECT_EQ(source->GetNextFrame(&bitmap), 0);
    EXPECT_EQ(source->Delivered(), 0);
    source->Resume();
    source->WaitBuffered();
    EXPECT_EQ(playFrames(*source, 5).frames.size(), 3u);
}

TEST_F(SequenceTest, OneFrameForPreviews)
{
    // Only the chosen frames need pictures; the others only need to exist.
    for (int i = 0; i < 100; ++i) {
        QFile file(frameName(dir(), i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    for (int i : {3, 12, 50})
        ASSERT_TRUE(writePngFrame(frameName(dir(), i), i));
    struct Case {
        int requested;
        int frames;
        int chosen;
    } cases[] = {{3, 100, 3}, {-1, 100, 12}, {1000, 100, 12}, {100, 100, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        auto source = TTGASource::CreateForFrame(c.requested, false, frameName(dir(), 0));
        EXPECT_EQ(source->FrameCount(), c.frames);
        EXPECT_EQ(source->PreviewIndex(), c.chosen);
        EXPECT_EQ(fieldsOf(source->Bitmap()), (Fields {c.chosen, c.chosen}));
        TBitmap32 bitmap;
        EXPECT_EQ(source->GetNextFrame(&bitmap), 0);
        EXPECT_EQ(fieldsOf(bitmap), (Fields {c.chosen, c.chosen}));
    }

    // A short sequence takes its middle frame, with the matte beside it as alpha.
    QTemporaryDir shortDir;
    const QDir d(shortDir.path());
    for (int i = 0; i < 10; ++i) {
        QImage rgb(FrameW, FrameH, QImage::Format_RGB32);
        rgb.fill(frameColor(i));
        ASSERT_TRUE(rgb.save(frameName(d, i), "PNG"));
    }
    QImage matte(FrameW, FrameH, QImage::Format_RGB32);
    matte.fill(QColor(128, 128, 128));
    ASSERT_TRUE(matte.save(d.filePath("anim_0005.matte.png"), "PNG"));
    auto source = TTGASource::CreateForFrame(-1, false, frameName(d, 0));
    EXPECT_EQ(source->PreviewIndex(), 5);
    EXPECT_EQ(source->Bitmap().Pixel(1, 1), (frameColor(5) & 0x00FFFFFFu) | (Color32(128) << 24));

    // A missing file still gives a picture to show: the failure picture.
    auto missing = TTGASource::CreateForFrame(0, false, d.filePath("gone_0001.png"));
    EXPECT_EQ(missing->FrameCount(), 0);
    EXPECT_EQ(missing->Width(), 240);
    EXPECT_EQ(missing->Height(), 240);
}

TEST_F(SequenceTest, FormatProbe)
{
    ASSERT_TRUE(writePngFrame(frameName(dir(), 0), 0, 30, 20));
    auto source = TTGASource::CreateForFormat(true, frameName(dir(), 0));
    EXPECT_EQ(source->Width(), 21);
    EXPECT_EQ(source->Height(), 20);
    EXPECT_EQ(source->FrameCount(), 0);
}

TEST_F(SequenceTest, TgaSequencePlays)
{
    for (int i = 0; i < 3; ++i) {
        QFile file(frameName(dir(), i, "TGA"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(tgaFile(FrameW, FrameH, frameColor(i)));
    }
    auto source = TTGASource::Create(false, frameName(dir(), 0, "TGA"), false, 0, 0, false, false, false, 0, 8);
    EXPECT_FALSE(source->IsPng());
    EXPECT_EQ(source->Width(), FrameW);
    source->WaitBuffered();
    const Played played = playFrames(*source, 5);
    EXPECT_EQ(played.frames, (std::vector<Fields> {{0, 0}, {1, 1}, {2, 2}}));
}

TEST(DecodeTga, Layouts)
{
    const Color32 c = Color32Of(10, 20, 30, 40);
    // 2 x 2 bottom-up, 24 bits: the first row in the file is the bottom row.
    QByteArray bottomUp = tgaFile(2, 2, c, 2, 24, 0);
    bottomUp[18] = char(0xFF);                     // first file pixel: blue 255
    TBitmap32 bitmap;
    ASSERT_TRUE(TTGASource::DecodeTga(bottomUp, bitmap, false));
    EXPECT_EQ(bitmap.Pixel(0, 1), Color32Of(10, 20, 255, 255));
    EXPECT_EQ(bitmap.Pixel(0, 0), Color32Of(10, 20, 30, 255));

    QByteArray topDown = tgaFile(2, 2, c, 2, 32, 0x28);
    topDown[18] = char(0xFF);
    ASSERT_TRUE(TTGASource::DecodeTga(topDown, bitmap, false));
    EXPECT_EQ(bitmap.Pixel(0, 0), Color32Of(10, 20, 255, 40));
    EXPECT_EQ(bitmap.Pixel(1, 1), c);

    // An ID field is stepped over.
    QByteArray withId = tgaFile(1, 1, c);
    withId[0] = char(3);
    withId.insert(18, "abc");
    ASSERT_TRUE(TTGASource::DecodeTga(withId, bitmap, false));
    EXPECT_EQ(bitmap.Width(), 1);
    EXPECT_EQ(bitmap.Pixel(0, 0), c);
}

TEST(DecodeTga, RunLengthPacketsCrossRows)
{
    // 3 x 2, top-down, 32 bits: a run of 4 red pixels runs from row 0 into row 1, then 2 raw pixels.
    QByteArray data(18, '\0');
    data[2] = 10;
    data[12] = 3;
    data[14] = 2;
    data[16] = 32;
    data[17] = char(0x28);
    data.append(char(0x83)).append("\x00\x00\xff\xff", 4);
    data.append(char(0x01)).append("\xff\x00\x00\x80", 4).append("\x00\xff\x00\x10", 4);
    TBitmap32 bitmap;
    ASSERT_TRUE(TTGASource::DecodeTga(data, bitmap, false));
    const Color32 red = Color32Of(255, 0, 0, 255);
    EXPECT_EQ(bitmap.Pixel(0, 0), red);
    EXPECT_EQ(bitmap.Pixel(2, 0), red);
    EXPECT_EQ(bitmap.Pixel(0, 1), red);
    EXPECT_EQ(bitmap.Pixel(1, 1), Color32Of(0, 0, 255, 0x80));
    EXPECT_EQ(bitmap.Pixel(2, 1), Color32Of(0, 255, 0, 0x10));
}

TEST(DecodeTga, RefusedInputLeavesTheBitmapAlone)
{
    const QByteArray good = tgaFile(4, 3, Color32Of(1, 2, 3, 4));
    QByteArray rle(good.left(18));
    rle[2] = 10;
    rle.append(char(0x8B)).append("\x03\x02\x01\x04", 4);   // one packet of 12
    QByteArray greyHeader = good.left(18);
    greyHeader[2] = 3;
    greyHeader[12] = greyHeader[14] = char(0x40);   // 8000 = 0x1F40
    greyHeader[13] = greyHeader[15] = char(0x1F);
    struct Case {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"16 bits", tgaFile(4, 3, 0, 2, 16)},
        {"8 bits", tgaFile(4, 3, 0, 3, 8)},
        {"zero width", tgaFile(0, 3, 0)},
        {"header only", good.left(18)},
        {"short header", good.left(17)},
        {"empty", QByteArray()},
        {"raw cut in the last row", good.left(18 + 4 * 11)},
        {"run length cut in a packet", rle.left(rle.size() - 1)},
        {"run length without packets", rle.left(18)},
        {"grey, 8000 x 8000 announced by a header", greyHeader},
        {"colour-mapped, its pixels present", tgaFile(4, 3, 0, 1, 32)},
        {"unknown type", tgaFile(4, 3, 0, 0x6b, 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap32 bitmap(2, 2);
        bitmap.Clear(Color32Of(7, 7, 7));
        EXPECT_FALSE(TTGASource::DecodeTga(c.data, bitmap, false));
        EXPECT_EQ(bitmap.Width(), 2);
        EXPECT_EQ(bitmap.Pixel(1, 1), Color32Of(7, 7, 7));
    }
    TBitmap32 bitmap;
    EXPECT_TRUE(TTGASource::DecodeTga(rle, bitmap, false));
    EXPECT_EQ(bitmap.Pixel(3, 2), Color32Of(1, 2, 3, 4));
}

TEST(DecodeTga, EveryTruncationAndRandomDamageIsSafe)
{
    QByteArray rle(18, '\0');
    rle[2] = 10;
    rle[12] = 16;
    rle[14] = 16;
    rle[16] = 24;
    for (int i = 0; i < 43; ++i)
        rle.append(char(i % 2 ? 0x85 : 0x05)).append(QByteArray(i % 2 ? 3 : 18, char(i)));
    const QByteArray raw = tgaFile(16, 16, Color32Of(5, 6, 7, 8));
    for (const QByteArray& file : {rle, raw}) {
        for (int length = 0; length < file.size(); ++length) {
            TBitmap32 bitmap;
            TTGASource::DecodeTga(file.left(length), bitmap, false);
        }
    }
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; ++round) {
        QByteArray damaged = round % 2 ? rle : raw;
        for (int k = 0; k < 4; ++k)
            damaged[int(random() % std::uint32_t(damaged.size()))] = char(random());
        TBitmap32 bitmap;
        if (TTGASource::DecodeTga(damaged, bitmap, round % 3 == 0)) {
            EXPECT_FALSE(bitmap.Empty());
        }
    }
}

TEST(LoadTgaPngPicture, ByExtension)
{
    QTemporaryDir dir;
    const QString png = dir.filePath("a.PNG");
    ASSERT_TRUE(writePngFrame(png, 4));
    const QString tga = dir.filePath("b.tga");
    QFile file(tga);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tgaFile(64, 2, frameColor(6)));
    file.close();
    QFile::copy(png, dir.filePath("c.bmp"));

    TBitmap32 bitmap;
    EXPECT_TRUE(TTGASource::LoadTgaPngPicture(png, bitmap, false));
    EXPECT_EQ(fieldsOf(bitmap), (Fields {4, 4}));
    EXPECT_TRUE(TTGASource::LoadTgaPngPicture(tga, bitmap, true));
    EXPECT_EQ(bitmap.Width(), 45);
    EXPECT_EQ(bitmap.Pixel(10, 1), frameColor(6));
    EXPECT_FALSE(TTGASource::LoadTgaPngPicture(dir.filePath("c.bmp"), bitmap, false));
    EXPECT_FALSE(TTGASource::LoadTgaPngPicture(dir.filePath("missing.png"), bitmap, false));
    EXPECT_EQ(bitmap.Width(), 45);
}
