// The timed crawl's text and frames without a layer: decoding of text files and documents into
// one line of units (line ends, encodings, tags, inline pictures, caps), the speed a show time
// asks for, and the renderer's motion: two fields a step apart, the text moving two steps a
// frame, the band laid into a frame over the old picture or a clear one, and the end.
#include "players/timecrawl/CrawlText.h"
#include "players/timecrawl/TimedCrawlRenderer.h"

#include "medialib/text/TNewFontDialog.h"
#include "page/text/TextTags.h"
#include "platform/system/ProgramStart.h"
#include "support/Marker.h"
#include "support/StoredZip.h"

#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

// A solid picture file, so that positions in the band are exact pixels.
QString writePicture(const QTemporaryDir& dir, const QString& name, int width, int height, QRgb colour)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(picture.save(path));
    return path;
}

QString units(const TCrawlText& text)
{
    QString shown = text.Text;
    shown.replace(QChar(0), QLatin1Char('#'));
    return shown;
}

class CrawlTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        TextTags::SetCurrentTable(TextTags::BuiltInTable());
    }
    QTemporaryDir dir_;
    TNewFontDialog style_;
};

} // namespace

TEST_F(CrawlTextTest, DecodesFilesIntoOneLine)
{
    const QByteArray docx = ombrix::test::storedZip("word/document.xml",
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        "<w:p><w:r><w:t>One</w:t></w:r></w:p><w:p><w:r><w:t>Two</w:t></w:r></w:p></w:body></w:document>");
    struct Case {
        const char* name;
        QString file;
        QByteArray bytes;
        bool allowDocuments;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"CR LF is one space", "crlf.txt", "a\r\nb", false, "a b"},
        {"a lone LF is a space", "lf.txt", "a\nb\n", false, "a b "},
        {"tabs and other controls are spaces", "tab.txt", "a\tb\x01z", false, "a b z"},
        {"UTF-16 with its BOM", "u16.txt", QByteArray("\xFF\xFE" "a\0\r\0\n\0\xE9\0", 10), false, QString::fromUtf8("a é")},
        {"UTF-8 with its BOM", "u8.txt", "\xEF\xBB\xBF" "caf\xC3\xA9", false, QString::fromUtf8("café")},
        {"one-byte text", "ansi.txt", "caf\xE9", false, QString::fromUtf8("café")},
        {"any other file is text too", "data.csv", "x;y", false, "x;y"},
        {"document paragraphs", "a.docx", docx, true, "One Two "},
        {"a document without permission is empty", "b.docx", docx, false, ""},
        {"an empty file", "empty.txt", "", false, ""},
    };
    for (const Case& c : cases) {
        const QString path = writeFile(dir_, c.file, c.bytes);
        const TCrawlText text = ReadCrawlText(path, c.allowDocuments, style_, false);
        EXPECT_EQ(units(text), c.expected) << c.name;
        EXPECT_EQ(text.Widths.size(), std::size_t(text.Text.size())) << c.name;
        ASSERT_FALSE(text.Styles.empty()) << c.name;
        EXPECT_EQ(text.Styles.front().Position, 0) << c.name;
    }

    QString error;
    EXPECT_TRUE(ReadCrawlText(dir_.filePath("missing.txt"), false, style_, false, &error).Text.isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(CrawlTextTest, DocThroughCatdoc)
{
    ASSERT_FALSE(ombrix::findProgram(QStringLiteral("catdoc")).isEmpty())
        << "catdoc is not installed (scripts/setup installs it)";
    // catdoc passes a file that is no word-processor document through as text; the name, with
    // a shell's special characters, reaches it as one argument.
    const QString path = writeFile(dir_, QStringLiteral("a; echo x $(id).doc"), "plain words");
    EXPECT_EQ(ReadCrawlText(path, true, style_, false).Text.trimmed(), QStringLiteral("plain words"));
    EXPECT_TRUE(ReadCrawlText(path, false, style_, false).Text.isEmpty());
}

TEST_F(CrawlTextTest, TagsMakeMarksAndPicturesTakeTheirWidth)
{
    const QString picture = writePicture(dir_, QStringLiteral("logo.png"), 37, 9, 0xFFFF0000);
    const TCrawlText text = BuildCrawlText(QStringLiteral("A^RB<%1>C").arg(picture), style_, false);
    EXPECT_EQ(units(text), QStringLiteral("AB#C"));
    ASSERT_EQ(text.Styles.size(), 3u);
    // The colour applies from "B" on; the picture mark is the 0 unit itself.
    EXPECT_EQ(text.Styles[1].Position, 1);
    EXPECT_EQ(text.Styles[1].Style->ColorForegroundT().Red(), 220);
    EXPECT_EQ(text.Styles[2].Position, 2);
    EXPECT_EQ(text.Styles[2].PictureWidth, 37);
    EXPECT_EQ(text.Widths[2], 37);
    EXPECT_GT(text.Widths[0], 0) << "characters are measured in their style";
    EXPECT_EQ(text.StyleIndexAt(3), 2u);
    EXPECT_EQ(text.TravelWidth(100), 100 + text.Widths[0] + text.Widths[1] + 37 + text.Widths[3]);
}

// An inline picture that exists but cannot be read is left out of the band, never shown as the
// loader's failure picture, and named in the log once however often the text names it. (A tag
// naming no file stays text.)
TEST_F(CrawlTextTest, APictureThatCannotBeReadIsLeftOutAndLoggedOnce)
{
    QFile broken(dir_.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    ombrix::test::LogWatch log(QStringLiteral("broken.png"));
    const TCrawlText text = BuildCrawlText(QStringLiteral("A<%1>B<%1>C").arg(broken.fileName()), style_, false);
    EXPECT_EQ(units(text), QStringLiteral("ABC"));
    for (const TTextStyle& mark : text.Styles)
        EXPECT_FALSE(mark.Bitmap) << "a failure picture in the band";
    EXPECT_EQ(log.Count(), 1);
}

TEST_F(CrawlTextTest, CapsWhatATextCanMakeThePlayerHold)
{
    QString many;
    for (int i = 0; i < MaxCrawlMarks + 500; ++i)
        many += (i % 2 ? QStringLiteral("^Rx") : QStringLiteral("^Gx"));
    const TCrawlText text = BuildCrawlText(many, style_, false);
    EXPECT_LE(int(text.Styles.size()), MaxCrawlMarks);
    EXPECT_EQ(text.Text.size(), MaxCrawlMarks + 500) << "the text goes on in the last style";

    const TCrawlText huge = BuildCrawlText(QString(MaxCrawlUnits + 10, QLatin1Char('w')), style_, false);
    EXPECT_EQ(huge.Text.size(), MaxCrawlUnits);
}

// All inline pictures together stay under a byte cap: a picture that would pass it is left out
// with a message naming it, the pictures already held still show wherever they are named again,
// and a smaller picture after it still loads.
TEST_F(CrawlTextTest, InlinePicturesTogetherStayUnderTheirByteCap)
{
    const QString a = writePicture(dir_, QStringLiteral("a.png"), 40, 25, 0xFFFF0000);    // 4000 bytes
    const QString b = writePicture(dir_, QStringLiteral("b.png"), 40, 25, 0xFF00FF00);    // 4000 bytes
    const QString big = writePicture(dir_, QStringLiteral("big.png"), 60, 50, 0xFF0000FF); // 12000 bytes
    const QString small = writePicture(dir_, QStringLiteral("small.png"), 5, 5, 0xFFFFFFFF); // 100 bytes
    QString warning;
    const TCrawlText text = BuildCrawlText(
        QStringLiteral("<%1>1<%2>2<%3>3<%1>4<%4>").arg(a, b, big, small), style_, false, &warning, 10000);
    EXPECT_EQ(units(text), QStringLiteral("#1#23#4#"));
    std::vector<QString> shown;
    qint64 held = 0;
    for (const TTextStyle& mark : text.Styles) {
        if (mark.Bitmap) {
            shown.push_back(QFileInfo(mark.Picture).fileName());
            held += qint64(mark.Bitmap->ByteSize());
        }
    }
    EXPECT_EQ(shown, (std::vector<QString>{"a.png", "b.png", "a.png", "small.png"}));
    EXPECT_EQ(held, 4000 + 4000 + 4000 + 100) << "a picture named twice is held once but shown twice";
    EXPECT_TRUE(warning.contains(QStringLiteral("big.png"))) << qPrintable(warning);
    EXPECT_TRUE(warning.contains(QStringLiteral("MiB"))) << qPrintable(warning);

    QString none;
    BuildCrawlText(QStringLiteral("<%1><%2>").arg(a, b), style_, false, &none, 10000);
    EXPECT_TRUE(none.isEmpty()) << qPrintable(none);
}

TEST(TimedCrawlSpeed, FromShowTime)
{
    struct Case {
        std::int64_t travel;
        int showTime;
        int tenths;
    };
    const Case cases[] = {
        {1920 + 3080, 10, 100},       // 10 pixels per field
        {1920 + 3080, 0, 0},          // no show time: the control's speed
        {1920 + 3080, -5, 0},
        {100, 3600, 1},               // slower than the slowest step
        {10'000'000'000LL, 1, 500},   // faster than the fastest
        {5000, 7, 143},               // 14.29 pixels per field, to the nearest tenth
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpeedTenthsForShowTime(c.travel, c.showTime), c.tenths) << c.travel << " px in " << c.showTime << " s";
}

namespace {

constexpr int W = 64;
constexpr int H = 40;
constexpr Color32 Red = 0xFFFF0000u;
constexpr Color32 Blue = 0xFF0000FFu;

class TimedCrawlRendererTest : public CrawlTextTest {
protected:
    void SetUp() override
    {
        CrawlTextTest::SetUp();
        // No band gradient: the band shows the background, so the picture is all that changes.
        style_.ColorBackgroundT().SetRGBA(0, 0, 0, 0);
        style_.ColorBackgroundB().SetRGBA(0, 0, 0, 0);
        picture_ = writePicture(dir_, QStringLiteral("block.png"), 10, 8, 0xFFFF0000);
    }

    // The leftmost red column of a field's middle row, or -1.
    static int redColumn(const TBitmap32& field)
    {
        const Color32* row = field.ScanLine(field.Height() / 2);
        for (int x = 0; x < field.Width(); ++x)
            if (row[x] == Red)
                return x;
        return -1;
    }

    TCrawlText block() { return BuildCrawlText(QStringLiteral("<%1>").arg(picture_), style_, false); }

    QString picture_;
};

} // namespace

TEST_F(TimedCrawlRendererTest, FieldsAreAStepApartAndFramesMoveTwoSteps)
{
    TimedCrawlRenderer renderer(W, H, false);
    renderer.SetBand(10, 20, style_);
    renderer.SetBackground(nullptr);
    renderer.SetText(block());
    EXPECT_EQ(renderer.X(), W) << "the text starts at the right edge";
    int frames = 0;
    std::vector<int> columns;
    while (!renderer.AtEnd() && frames < 1000) {
        const double x = renderer.X();
        renderer.Render(3.0f);
        const int a = redColumn(renderer.FieldA());
        const int b = redColumn(renderer.FieldB());
        if (x >= 0 && x + 3 < W) {
            EXPECT_EQ(a, int(x)) << "frame " << frames;
            EXPECT_EQ(b, int(x) - 3) << "FieldB shows the text one step on";
        }
        EXPECT_DOUBLE_EQ(renderer.X(), x - 6);
        renderer.ConsumeLeft();
        ++frames;
    }
    // From the right edge until the block's last column has left: (64 + 10) / 6 frames.
    EXPECT_EQ(frames, 13);

    // Half a pixel per field: one pixel per frame.
    renderer.SetText(block());
    renderer.Render(0.5f);
    renderer.Render(0.5f);
    EXPECT_DOUBLE_EQ(renderer.X(), W - 2);
    renderer.Render(0.0f);
    EXPECT_DOUBLE_EQ(renderer.X(), W - 2) << "held: no motion";
}

TEST_F(TimedCrawlRendererTest, FrameTakesTheBandFromTheFieldsAndTheRestFromTheOldPicture)
{
    TBitmap32 background(W, H);
    background.Clear(Blue);
    TBitmap32 frame(W, H);
    for (const bool onAir : {true, false}) {
        TimedCrawlRenderer renderer(W, H, false);
        renderer.SetBand(10, 8, style_);
        renderer.SetBackground(onAir ? &background : nullptr);
        renderer.SetText(block());
        // Bring the block into view, then render it 4 pixels per field.
        for (int i = 0; i < 5; ++i)
            renderer.Render(4.0f);
        renderer.Render(4.0f);
        frame.Clear(0xFF123456u);
        renderer.WriteFrame(reinterpret_cast<std::uint8_t*>(frame.Bits()), W * 4);
        const Color32 outside = onAir ? Blue : 0u;
        EXPECT_EQ(frame.Pixel(0, 0), outside) << onAir;
        EXPECT_EQ(frame.Pixel(W - 1, H - 1), outside) << onAir;
        EXPECT_EQ(frame.Pixel(0, 9), outside) << "the row above the band";
        EXPECT_EQ(frame.Pixel(0, 18), outside) << "the row below the band";
        // The block is at 24 in FieldA (even rows) and 20 in FieldB (odd rows).
        EXPECT_EQ(frame.Pixel(24, 12), Red);
        EXPECT_EQ(frame.Pixel(23, 12), onAir ? Blue : 0u);
        EXPECT_EQ(frame.Pixel(20, 13), Red);
        EXPECT_EQ(frame.Pixel(30, 13), onAir ? Blue : 0u);

        renderer.RenderEnd();
        renderer.WriteFrame(reinterpret_cast<std::uint8_t*>(frame.Bits()), W * 4);
        EXPECT_EQ(frame.Pixel(24, 12), outside) << "the last frame clears the band";
    }
}

TEST_F(TimedCrawlRendererTest, BandIsCheckedAndHeldInsideThePicture)
{
    struct Case {
        int top;
        int height;
        bool valid;
    };
    const Case cases[] = {{0, 0, true}, {H - 1, 0, true}, {H, 10, false}, {65535, 0, false}, {-5, 10, true},
        {-10, 10, false}, {0, 65535, true}};
    for (const Case& c : cases)
        EXPECT_EQ(TimedCrawlRenderer::BandIsValid(c.top, c.height, H), c.valid) << c.top << "+" << c.height;

    TimedCrawlRenderer renderer(W, H, false);
    renderer.SetBand(30, 65535, style_);
    EXPECT_EQ(renderer.BandTop(), 30);
    EXPECT_EQ(renderer.BandHeight(), H - 30);
    renderer.SetBand(0, 0, style_);
    EXPECT_GT(renderer.BandHeight(), 1) << "height 0 takes the line height";
    EXPECT_EQ(renderer.TextOffset(), 0);

    // A font far taller than the picture does not make bands bigger than it.
    style_.Font().SetSize(30000);
    renderer.SetBand(0, 0, style_);
    EXPECT_LE(renderer.BandHeight(), H);
    renderer.SetText(BuildCrawlText(QStringLiteral("W"), style_, false));
    renderer.Render(1.0f);
}

TEST(RenderTimeBar, LightsSixColumnsAMillisecond)
{
    const QImage idle = RenderTimeBar(0);
    ASSERT_EQ(idle.size(), QSize(262, 5));
    EXPECT_EQ(idle.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(idle.pixel(10, 2), 0xFF008000u);
    const QImage busy = RenderTimeBar(42.0);   // 252 columns: into the yellow
    EXPECT_EQ(busy.pixel(10, 2), 0xFF00FF00u);
    EXPECT_EQ(busy.pixel(245, 2), 0xFFFFFF00u);
    EXPECT_EQ(busy.pixel(254, 2), 0xFF808000u);
    EXPECT_EQ(RenderTimeBar(std::numeric_limits<double>::quiet_NaN()).pixel(10, 2), 0xFF008000u);
}
