// Page rendering: the rectangle copy under every composition, picture fits, the object painters
// chosen by the render switches, letters and clock hands, composing for air (alpha kept), the cap
// on object bitmaps, and whole sample pages compared with golden images.
//
// The golden images in render/golden/ are the sample pages (samples/make_samples) rendered with
// edit marks and scaled down by 4. After a deliberate change to drawing, write them again with
//   OMBRIX_UPDATE_GOLDEN=1 ctest --test-dir build -R RenderSamples
// and look at the new images before committing them.
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/pictures/PictureLoader.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldType.h"
#include "page/model/ObjectBitmapCap.h"
#include "page/objects/PictureFit.h"
#include "page/render/PageRender.h"
#include "page/objects/TClock.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/objects/TRoundedRectangle.h"
#include "page/model/TTitle.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>

#include <sys/resource.h>

namespace {

// Every pixel different, so a misplaced copy shows.
TBitmap32 pattern(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32Of(std::uint8_t(10 + 20 * x), std::uint8_t(10 + 30 * y), 7));
    return b;
}

int countAlpha(const TBitmap32& b, const QRect& r)
{
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(b.Height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(b.Width() - 1, r.right()); ++x)
            n += AlphaOf(b.Pixel(x, y)) != 0;
    return n;
}

bool writePng(const QString& path, int w, int h, const QColor& colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path);
}

} // namespace

TEST(BlendRect, CopiesBlendsOrSkips)
{
    const Color32 under = Color32Of(0, 0, 200, 255);
    const Color32 over = Color32Of(200, 0, 0, 128);
    struct Case {
        const char* name;
        DrawMode mode;
        std::uint8_t master;
        CombineMode combine;
        Color32 expected;
    } cases[] = {
        {"opaque copies even the alpha", DrawMode::Opaque, 255, CombineMode::Blend, over},
        {"opaque ignores master alpha 0", DrawMode::Opaque, 0, CombineMode::Blend, over},
        {"blend", DrawMode::Blend, 255, CombineMode::Blend, BlendReg(over, under)},
        {"blend with master alpha", DrawMode::Blend, 100, CombineMode::Blend, BlendRegEx(over, under, 100)},
        {"merge", DrawMode::Blend, 255, CombineMode::Merge, MergeReg(over, under)},
        {"merge with master alpha", DrawMode::Blend, 60, CombineMode::Merge, MergeRegEx(over, under, 60)},
        {"master alpha 0 does nothing", DrawMode::Blend, 0, CombineMode::Blend, under},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap32 dst(6, 5);
        dst.Clear(under);
        TBitmap32 src(4, 4);
        src.Clear(over);
        src.SetMasterAlpha(c.master);
        src.SetCombineMode(c.combine);
        BlendRect(dst, QRect(QPoint(1, 2), QPoint(3, 3)), src, c.mode, 0, 0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool inside = x >= 1 && x <= 3 && y >= 2 && y <= 3;
                ASSERT_EQ(dst.Pixel(x, y), inside ? c.expected : under) << x << "," << y;
            }
    }
}

// The composition's "over" takes shortcuts for transparent and opaque pixels; every pixel must
// still come out exactly as TBitmap32's merge gives it.
TEST(BlendRect, OverMatchesTheMergeOnEveryKindOfPixel)
{
    const Color32 pixels[] = {0x00000000u, 0x00FF8040u, 0x01102030u, 0x80FF0000u, 0xC0204080u, 0xFE123456u,
        0xFF00FF00u, 0xFFFFFFFFu};
    for (const std::uint8_t master : {std::uint8_t(255), std::uint8_t(60), std::uint8_t(1)}) {
        for (const Color32 under : pixels) {
            TBitmap32 src(std::size(pixels), 1);
            src.SetCombineMode(CombineMode::Merge);
            src.SetMasterAlpha(master);
            TBitmap32 dst(std::size(pixels), 1);
            for (std::size_t i = 0; i < std::size(pixels); ++i) {
                src.SetPixel(int(i), 0, pixels[i]);
                dst.SetPixel(int(i), 0, under);
            }
            BlendRect(dst, dst.BoundsRect(), src, DrawMode::Blend, 0, 0);
            for (std::size_t i = 0; i < std::size(pixels); ++i) {
                const Color32 expected = master == 255 ? MergeReg(pixels[i], under) : MergeRegEx(pixels[i], under, master);
                ASSERT_EQ(dst.Pixel(int(i), 0), expected)
                    << std::hex << pixels[i] << " over " << under << " at master alpha " << std::dec << int(master);
            }
        }
    }
}

TEST(BlendRect, ReadsTheSourceAtRowAndColumn)
{
    const TBitmap32 src = pattern(5, 5);
    TBitmap32 dst(4, 4);
    BlendRect(dst, QRect(QPoint(0, 1), QPoint(1, 2)), src, DrawMode::Opaque, 3, 2);
    EXPECT_EQ(dst.Pixel(0, 1), src.Pixel(2, 3));
    EXPECT_EQ(dst.Pixel(1, 1), src.Pixel(3, 3));
    EXPECT_EQ(dst.Pixel(1, 2), src.Pixel(3, 4));
    EXPECT_EQ(dst.Pixel(2, 1), 0u);
}

TEST(BlendRect, EmptyBitmapsAndRectanglesOutsideAreHarmless)
{
    TBitmap32 empty;
    TBitmap32 dst(4, 4);
    dst.Clear(0xFF112233u);
    const TBitmap32 src = pattern(3, 3);
    BlendRect(dst, QRect(0, 0, 4, 4), empty, DrawMode::Opaque, 0, 0);
    BlendRect(empty, QRect(0, 0, 4, 4), src, DrawMode::Opaque, 0, 0);
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(countAlpha(dst, dst.BoundsRect()), 16);
    EXPECT_EQ(dst.Pixel(0, 0), 0xFF112233u);

    // Rectangles and source positions past either bitmap are clipped, never read or written outside.
    // The rectangle's corner reads the source at (column, row), so a corner clipped off the
    // destination moves the source position along with it.
    BlendRect(dst, QRect(QPoint(-5, -5), QPoint(100, 100)), src, DrawMode::Opaque, 0, 0);
    EXPECT_EQ(dst.Pixel(0, 0), 0xFF112233u) << "(0, 0) would read the source at (5, 5)";
    BlendRect(dst, QRect(QPoint(-1, -1), QPoint(100, 100)), src, DrawMode::Opaque, 0, 0);
    EXPECT_EQ(dst.Pixel(0, 0), src.Pixel(1, 1));
    EXPECT_EQ(dst.Pixel(1, 1), src.Pixel(2, 2));
    EXPECT_EQ(dst.Pixel(2, 2), 0xFF112233u);
    // Source positions that put the whole rectangle past the source draw nothing.
    std::vector<Color32> before;
    for (int y = 0; y < dst.Height(); ++y)
        for (int x = 0; x < dst.Width(); ++x)
            before.push_back(dst.Pixel(x, y));
    BlendRect(dst, QRect(QPoint(0, 0), QPoint(3, 3)), src, DrawMode::Opaque, -2, 50);
    BlendRect(dst, QRect(QPoint(0, 0), QPoint(3, 3)), src, DrawMode::Blend, 1000, -1000);
    for (int y = 0; y < dst.Height(); ++y)
        for (int x = 0; x < dst.Width(); ++x)
            EXPECT_EQ(dst.Pixel(x, y), before[std::size_t(y * dst.Width() + x)]) << "(" << x << ", " << y << ")";
}

TEST(PictureFit, PlacesTilesAndStretches)
{
    TBitmap32 picture = pattern(4, 3);
    picture.SetDrawMode(DrawMode::Opaque);

    {   // 0: top-left corner.
        TBitmap32 t(10, 7);
        DrawPictureFit(t, picture, 0);
        EXPECT_EQ(t.Pixel(0, 0), picture.Pixel(0, 0));
        EXPECT_EQ(t.Pixel(3, 2), picture.Pixel(3, 2));
        EXPECT_EQ(t.Pixel(4, 0), 0u);
    }
    {   // 1: centred, odd remainders truncated: (10 - 4) / 2 = 3, (8 - 3) / 2 = 2.
        TBitmap32 t(10, 8);
        DrawPictureFit(t, picture, 1);
        EXPECT_EQ(t.Pixel(3, 2), picture.Pixel(0, 0));
        EXPECT_EQ(t.Pixel(6, 4), picture.Pixel(3, 2));
        EXPECT_EQ(t.Pixel(2, 2), 0u);
        EXPECT_EQ(t.Pixel(3, 1), 0u);
    }
    {   // 1 with a picture larger than the object: from the corner, no negative offset.
        TBitmap32 t(3, 2);
        DrawPictureFit(t, picture, 1);
        EXPECT_EQ(t.Pixel(0, 0), picture.Pixel(0, 0));
        EXPECT_EQ(t.Pixel(2, 1), picture.Pixel(2, 1));
    }
    {   // 2: tiled from the corner.
        TBitmap32 t(10, 7);
        DrawPictureFit(t, picture, 2);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(t.Pixel(x, y), picture.Pixel(x % 4, y % 3)) << x << "," << y;
    }
    {   // 3: stretched over the whole bitmap.
        TBitmap32 t(16, 9);
        DrawPictureFit(t, picture, 3);
        EXPECT_EQ(countAlpha(t, t.BoundsRect()), 16 * 9);
        EXPECT_EQ(t.Pixel(0, 0), picture.Pixel(0, 0));
        EXPECT_EQ(t.Pixel(15, 8), picture.Pixel(3, 2));
    }
    {   // 3 at equal size: an exact copy.
        TBitmap32 t(4, 3);
        DrawPictureFit(t, picture, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(t.Pixel(x, y), picture.Pixel(x, y));
    }
}

class RenderPage : public testing::Test {
protected:
    QTemporaryDir dir;
    QByteArray stored(const QString& name) const { return QFile::encodeName(dir.filePath(name)); }
};

TEST_F(RenderPage, PictureObjectUsesItsFitAndKeepsItsBitmapWhenTheFileIsMissing)
{
    ASSERT_TRUE(writePng(dir.filePath("red.png"), 8, 6, QColor(255, 0, 0)));
    TTitle page;
    TGrafika* object = page.InsertPicture(QPoint(0, 0), stored("red.png"));
    ASSERT_NE(object, nullptr);
    object->SetBounds(QRect(QPoint(10, 10), QPoint(29, 25)));   // 20 x 16
    object->SetPictureFit(1);
    object->Repaint();
    const TBitmap32& b = object->Bitmap();
    ASSERT_EQ(b.Width(), 20);
    EXPECT_EQ(b.Pixel(6, 5), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(13, 10), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(5, 5), 0u);
    EXPECT_EQ(b.Pixel(14, 10), 0u);

    object->SetPictureFit(2);
    object->Repaint();
    EXPECT_EQ(countAlpha(object->Bitmap(), object->Bitmap().BoundsRect()), 20 * 16);

    object->Bitmap().Clear(0xFF00FF00u);
    object->FileName = stored("missing.png");
    object->Repaint();
    EXPECT_EQ(object->Bitmap().Pixel(0, 0), 0xFF00FF00u);
}

bool samePixels(const TBitmap32& a, const TBitmap32& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        if (!std::equal(a.ScanLine(y), a.ScanLine(y) + a.Width(), b.ScanLine(y)))
            return false;
    return true;
}

// The page renderer's log lines, kept while an instance lives.
class RenderLog {
public:
    RenderLog()
    {
        lines().clear();
        previous_ = qInstallMessageHandler(&RenderLog::keep);
    }
    ~RenderLog() { qInstallMessageHandler(previous_); }
    int count(const QString& text) const
    {
        int n = 0;
        for (const QString& line : lines())
            n += line.contains(text);
        return n;
    }
    int size() const { return int(lines().size()); }

private:
    static QStringList& lines()
    {
        static QStringList kept;
        return kept;
    }
    static void keep(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && QByteArray(context.category) == "ombrix.picture.loader")
            lines() << message;
    }
    QtMessageHandler previous_ = nullptr;
};

// A picture whose file is missing or cannot be read: with edit marks (the editor's view) the
// loader's failure picture, naming the file, fills the object's box; without them (air) the box is
// empty, even after the editor drew the failure picture into it, and the file is logged once
// however often the page is drawn, again only after the page was shown with edit marks.
TEST_F(RenderPage, APictureThatCannotBeLoadedShowsTheFailureInTheEditorAndNothingOnAir)
{
    QFile broken(dir.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    const struct {
        const char* file;
        const char* logged;
    } cases[] = {{"gone.png", "not found"}, {"broken.png", "cannot be read"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = dir.filePath(QString::fromLatin1(c.file));
        TTitle page;
        TGrafika* object = page.InsertPicture(QPoint(0, 0), stored(QString::fromLatin1(c.file)));
        ASSERT_NE(object, nullptr);
        const QRect box(QPoint(100, 50), QSize(300, 120));
        object->SetBounds(box);
        TBitmap32 failure;
        DrawImageLoadFailure(120, 300, failure, file);
        ASSERT_GT(countAlpha(failure, failure.BoundsRect()), 0);
        RenderLog log;

        page.Redraw(false, true);
        EXPECT_TRUE(samePixels(object->Bitmap(), failure)) << "the failure picture fills the box";
        EXPECT_EQ(log.size(), 0) << "the editor shows the failure, it does not log it";

        for (int frame = 0; frame < 3; ++frame) {
            page.Render(true, false, true, false, false);
            TBitmap32 air;
            ComposePageForAir(page, air);
            EXPECT_EQ(countAlpha(air, box), 0) << "frame " << frame;
        }
        EXPECT_EQ(countAlpha(object->Bitmap(), object->Bitmap().BoundsRect()), 0);
        EXPECT_EQ(log.size(), 1);
        EXPECT_EQ(log.count(file), 1);
        EXPECT_EQ(log.count(QString::fromLatin1(c.logged)), 1);

        // Edited and taken again: the failure in the editor, one more line for the new take.
        page.Redraw(false, true);
        EXPECT_TRUE(samePixels(object->Bitmap(), failure));
        page.Render(true, false, true, false, false);
        page.Render(true, false, true, false, false);
        EXPECT_EQ(log.count(file), 2);
    }
}

TEST_F(RenderPage, VideoObjectShowsFrameZeroOrThePreviewFrameWithMarks)
{
    ASSERT_TRUE(writePng(dir.filePath("clip000.png"), 64, 32, QColor(255, 0, 0)));
    ASSERT_TRUE(writePng(dir.filePath("clip012.png"), 64, 32, QColor(0, 255, 0)));
    TTitle page;
    TGrafika* video = page.InsertVideo(QPoint(0, 0), stored("clip000.png"));
    ASSERT_NE(video, nullptr);
    video->SetBounds(QRect(0, 0, 64, 32));
    ASSERT_EQ(video->GetShowFrame(), 12);

    page.Render(false, false, false, true, false);
    EXPECT_EQ(video->Bitmap().Pixel(40, 0), 0xFFFF0000u) << "frame 0, no marks";
    EXPECT_EQ(video->Bitmap().Pixel(0, 0), 0xFFFF0000u);

    page.Render(false, true, false, true, false);
    const TBitmap32& b = video->Bitmap();
    EXPECT_EQ(b.Pixel(40, 20), 0xFF00FF00u) << "preview frame";
    EXPECT_EQ(b.Pixel(33, 0), 0xFF00A8ECu) << "dash";
    EXPECT_EQ(b.Pixel(37, 0), 0xFF00FF00u) << "gap";
    EXPECT_NE(b.Pixel(2, 2), 0xFF00FF00u) << "video mark";

    page.Render(false, false, false, true, true);
    EXPECT_EQ(video->Bitmap().Pixel(40, 20), 0xFF00FF00u) << "preview without marks";

    page.Render(false, false, false, false, false);
    EXPECT_EQ(countAlpha(video->Bitmap(), video->Bitmap().BoundsRect()), 0) << "videos off";
}

TEST_F(RenderPage, ObjectsOffScreenKeepTheirBitmaps)
{
    TTitle page;
    struct Case {
        QRect rect;
        bool repainted;
    } cases[] = {
        {QRect(QPoint(-50, 10), QPoint(-1, 40)), false},      // right of it left of the output
        {QRect(QPoint(720, 10), QPoint(760, 40)), true},      // starts exactly at the output width
        {QRect(QPoint(10, 577), QPoint(40, 600)), false},     // below
        {QRect(QPoint(10, -30), QPoint(40, 0)), true},        // touches the top row
    };
    std::vector<TGrafika*> shapes;
    for (const Case& c : cases) {
        TGrafika* s = page.InsertShape(c.rect, nullptr);
        s->Rectangle()->SetColour1(0xFF0000FFu);
        s->Rectangle()->SetColour2(0xFF0000FFu);
        s->Bitmap().Clear(0xFF123456u);
        shapes.push_back(s);
    }
    page.Render(false, false, false, false, false);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shapes[i]->Bitmap().Pixel(5, 5) == 0xFF123456u, !cases[i].repainted);
    }
}

TEST_F(RenderPage, ClocksFollowTheClockSwitch)
{
    TTitle page;
    TClock face;
    face.FaceKind = TClock::GradientFace;
    face.FaceColour1.SetRGBA(255, 255, 255, 255);
    face.FaceColour2.SetRGBA(0, 0, 128, 255);
    TGrafika* clock = page.InsertClock(QRect(QPoint(100, 100), QPoint(299, 299)), &face);
    ASSERT_NE(clock, nullptr);
    const QRect area(QPoint(100, 100), QPoint(299, 299));

    page.Render(true, false, true, true, false);
    EXPECT_GT(countAlpha(clock->Bitmap(), clock->Bitmap().BoundsRect()), 100 * 100);
    // The hands lie around the centre of the clock.
    EXPECT_GT(countAlpha(page.TextLayer->Bitmap(), QRect(QPoint(180, 180), QPoint(219, 219))), 0);

    page.Render(false, false, true, true, false);
    EXPECT_EQ(countAlpha(clock->Bitmap(), clock->Bitmap().BoundsRect()), 0);
    EXPECT_EQ(countAlpha(page.TextLayer->Bitmap(), area), 0);

    TBitmap32 thumb(200, 200);
    clock->DrawClockTo(thumb);
    EXPECT_GT(countAlpha(thumb, thumb.BoundsRect()), 100 * 100);
}

TEST_F(RenderPage, SelectedLetterWithClearBackgroundIsHatched)
{
    TTitle page;
    page.FontDialog->ColorBackgroundT().SetRGBA(0, 0, 0, 0);
    page.FontDialog->ColorBackgroundB().SetRGBA(0, 0, 0, 0);
    page.FontDialog->ColorForegroundT().SetRGBA(255, 255, 255, 255);
    page.FontDialog->ColorForegroundB().SetRGBA(255, 255, 255, 255);
    page.FontDialog->Font().SetSize(40);
    page.FontDialog->SetAttributes(TAtributai());   // no border or shadow on the text layer
    page.Insert(QPoint(100, 100), u'I');
    TRaide* letter = page.FirstChar;
    while (letter && letter->IsLineEnd())
        letter = letter->Next;
    ASSERT_NE(letter, nullptr);
    const QRect cell = letter->Rect;

    page.Render(false, false, false, false, false);
    EXPECT_EQ(countAlpha(page.TextLayer->Bitmap(), cell), 0) << "no background on the text layer";
    EXPECT_GT(countAlpha(page.RaidesLayer->Bitmap(), cell), 0) << "the face";

    letter->Selected = 1;
    page.Render(false, false, false, false, false);
    EXPECT_EQ(countAlpha(page.TextLayer->Bitmap(), cell), cell.width() * cell.height()) << "hatched";

    // Scrolled: the letter is drawn at its shifted place.
    letter->Selected = 0;
    page.SetCrawlOffset(50);
    page.Render(false, false, false, false, false);
    EXPECT_GT(countAlpha(page.RaidesLayer->Bitmap(), cell.translated(-50, 0)), 0);
}

TEST_F(RenderPage, ComposeStacksLayersAndSkipsMasterAlphaZero)
{
    TTitle page;
    page.TopFonas.SetRGBA(0, 0, 255, 255);
    page.BottomFonas.SetRGBA(0, 0, 255, 255);
    TGrafika* box = page.InsertShape(QRect(QPoint(100, 100), QPoint(199, 149)), nullptr);
    box->Rectangle()->SetColour1(0xFFFF0000u);
    box->Rectangle()->SetColour2(0xFFFF0000u);
    page.Render(false, false, false, false, false);

    TBitmap32 frame;
    page.ComposeToBitmap(frame);
    ASSERT_EQ(frame.Width(), 720);
    ASSERT_EQ(frame.Height(), 576);
    EXPECT_EQ(frame.Pixel(150, 120), 0xFFFF0000u);
    EXPECT_EQ(frame.Pixel(50, 50), 0xFF0000FFu);

    box->Bitmap().SetDrawMode(DrawMode::Blend);
    box->Bitmap().SetMasterAlpha(0);
    page.ComposeToBitmap(frame);
    EXPECT_EQ(frame.Pixel(150, 120), 0xFF0000FFu);

    // Only the asked rectangle is composed; the rest stays cleared.
    TBitmap32 part(720, 576);
    part.Clear(0xFFFFFFFFu);
    page.ComposeRect(QRect(QPoint(0, 0), QPoint(9, 9)), part);
    EXPECT_EQ(part.Pixel(9, 9), 0xFF0000FFu);
    EXPECT_EQ(part.Pixel(10, 10), 0u);

    TBitmap32 painted;
    page.PaintImageToBitmap(painted);
    EXPECT_EQ(painted.Pixel(50, 50), 0xFF0000FFu);
}


// A page composed for air keeps the alpha and colour it was designed with: the frame starts
// transparent, and a half-transparent object must not come out at a quarter.
TEST_F(RenderPage, ComposedForAirKeepsTheDesignedAlphaAndColour)
{
    TTitle page;
    TGrafika* box = page.InsertShape(QRect(QPoint(100, 100), QPoint(199, 149)), nullptr);
    box->Rectangle()->SetColour1(0x80000000u);
    box->Rectangle()->SetColour2(0x80000000u);
    box->Rectangle()->SetCornerRadius(0);
    page.FontDialog->ColorForegroundT().SetRGBA(255, 0, 0, 128);
    page.FontDialog->ColorForegroundB().SetRGBA(255, 0, 0, 128);
    page.FontDialog->ColorBackgroundT().SetRGBA(0, 0, 0, 0);
    page.FontDialog->ColorBackgroundB().SetRGBA(0, 0, 0, 0);
    page.FontDialog->Font().SetSize(72);
    page.FontDialog->SetAttributes(TAtributai());
    page.Insert(QPoint(300, 100), u'H');
    TRaide* letter = page.FirstChar;
    while (letter && letter->IsLineEnd())
        letter = letter->Next;
    ASSERT_NE(letter, nullptr);

    // Over an opaque background "over" gives the line blend's colour and stays opaque.
    const auto overOpaque = [](Color32 src, Color32 dst) { return (BlendReg(src, dst) & 0x00FFFFFFu) | 0xFF000000u; };
    struct Case {
        const char* name;
        Color32 background;
        Color32 box;      // expected at the box's centre
        Color32 letter;   // expected where the letter's face covers its pixel fully
    } cases[] = {
        {"transparent background", 0, 0x80000000u, 0x80FF0000u},
        {"opaque background", 0xFF0000FFu, overOpaque(0x80000000u, 0xFF0000FFu), overOpaque(0x80FF0000u, 0xFF0000FFu)},
    };
    const auto near = [](Color32 actual, Color32 expected) {
        return std::abs(AlphaOf(actual) - AlphaOf(expected)) <= 1 && std::abs(RedOf(actual) - RedOf(expected)) <= 1
            && std::abs(GreenOf(actual) - GreenOf(expected)) <= 1 && std::abs(BlueOf(actual) - BlueOf(expected)) <= 1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page.TopFonas.SetRGBA(RedOf(c.background), GreenOf(c.background), BlueOf(c.background), AlphaOf(c.background));
        page.BottomFonas.SetRGBA(RedOf(c.background), GreenOf(c.background), BlueOf(c.background), AlphaOf(c.background));
        page.Render(false, false, false, false, false);
        TBitmap32 frame;
        ComposePageForAir(page, frame);
        ASSERT_EQ(frame.Width(), OutputWidth());
        ASSERT_EQ(frame.Height(), OutputHeight());

        EXPECT_TRUE(near(frame.Pixel(150, 125), c.box)) << std::hex << frame.Pixel(150, 125) << " for " << c.box;

        // A pixel the letter's face covers fully (its alpha in the face layer is the style's).
        const TBitmap32& faces = page.RaidesLayer->Bitmap();
        QPoint full(-1, -1);
        const QRect cell = letter->Rect.intersected(frame.BoundsRect());
        for (int y = cell.top(); y <= cell.bottom() && full.x() < 0; ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (faces.Pixel(x, y) == 0x80FF0000u) {
                    full = QPoint(x, y);
                    break;
                }
        ASSERT_GE(full.x(), 0) << "the face is drawn in the style's colour";
        const Color32 p = frame.Pixel(full.x(), full.y());
        EXPECT_TRUE(near(p, c.letter)) << std::hex << p << " for " << c.letter;
    }

    // The page's own compose for the layer is the same composition.
    TBitmap32 viaPage;
    TBitmap32 viaFunction;
    page.ComposeToBitmap(viaPage);
    ComposePageForAir(page, viaFunction);
    EXPECT_EQ(std::memcmp(viaPage.Bits(), viaFunction.Bits(), viaPage.ByteSize()), 0);
}

TEST(ObjectBitmapCap, ScalesWithTheOutputAndCountsThePage)
{
    const ObjectBitmapCap sd = ObjectBitmapCap::ForOutput(720, 576);
    EXPECT_EQ(sd.MaxWidth, 720 * ObjectBitmapCap::SideFactor);
    EXPECT_EQ(sd.MaxHeight, 576 * ObjectBitmapCap::SideFactor);
    EXPECT_EQ(sd.MaxPagePixels, qint64(720) * 576 * ObjectBitmapCap::PageFactor);
    const ObjectBitmapCap hd = ObjectBitmapCap::ForOutput(1920, 1080);
    EXPECT_EQ(hd.MaxWidth, 1920 * ObjectBitmapCap::SideFactor);
    // A hostile output size neither overflows nor lets everything through.
    const ObjectBitmapCap odd = ObjectBitmapCap::ForOutput(-5, 0);
    EXPECT_EQ(odd.MaxWidth, ObjectBitmapCap::SideFactor);

    struct Case {
        const char* name;
        qint64 w, h, inUse;
        int weight;
        bool fits;
    } cases[] = {
        {"as wide as allowed", sd.MaxWidth, 1, 0, 1, true},
        {"one wider", sd.MaxWidth + 1, 1, 0, 1, false},
        {"one taller", 1, sd.MaxHeight + 1, 0, 1, false},
        {"the largest side by side", sd.MaxWidth, sd.MaxHeight, 0, 1, true},
        {"the page file's largest", 32768, 32768, 0, 1, false},
        {"empty fits always", 0, 1 << 30, sd.MaxPagePixels, 1, true},
        {"inverted fits as empty", -40, 10, sd.MaxPagePixels, 1, true},
        {"the last pixels of the page", 10, 10, sd.MaxPagePixels - 100, 1, true},
        {"one row beyond the page", 10, 11, sd.MaxPagePixels - 100, 1, false},
        {"a field counts its copies", 10, 10, sd.MaxPagePixels - 499, 5, false},
        {"negative use is no use", 10, 10, -sd.MaxPagePixels, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sd.Fits(c.w, c.h, c.inUse, c.weight), c.fits);
    }
}

// Objects beyond the cap are drawn as nothing, and the page's budget is shared: once it is spent,
// further objects get no bitmap, while the page and its other objects still render.
TEST_F(RenderPage, ObjectsBeyondTheCapDrawNothing)
{
    const ObjectBitmapCap cap = ObjectBitmapCap::Current();
    TTitle page;
    TGrafika* huge = page.InsertShape(QRect(QPoint(0, 0), QPoint(cap.MaxWidth, 10)), nullptr);
    EXPECT_TRUE(huge->Bitmap().Empty()) << "sized by the insertion";
    TGrafika* field = page.InsertField(QRect(QPoint(0, 0), QPoint(10, cap.MaxHeight)), nullptr);
    EXPECT_TRUE(field->Bitmap().Empty());
    ASSERT_NE(field->Field(), nullptr);
    EXPECT_TRUE(field->Field()->TextBox().Empty()) << "the field's text box is not made either";

    // Each band is as wide as allowed and one output tall: the page holds PageFactor / SideFactor.
    std::vector<TGrafika*> bands;
    for (int i = 0; i < ObjectBitmapCap::PageFactor / ObjectBitmapCap::SideFactor + 3; ++i)
        bands.push_back(page.InsertShape(QRect(0, 0, cap.MaxWidth, OutputHeight()), nullptr));
    page.Render(true, true, true, true, false);
    int made = 0;
    for (TGrafika* band : bands)
        made += !band->Bitmap().Empty();
    EXPECT_EQ(made, ObjectBitmapCap::PageFactor / ObjectBitmapCap::SideFactor);
    EXPECT_TRUE(huge->Bitmap().Empty());
    EXPECT_TRUE(field->Bitmap().Empty());
    TBitmap32 frame;
    ComposePageForAir(page, frame);
    EXPECT_EQ(AlphaOf(frame.Pixel(5, 5)), 255) << "the bands that fit are drawn";

    // The budget is spent: even a small object gets nothing until the bands are gone, and a
    // rectangle that shrinks back under the cap is drawn again.
    huge->SetBounds(QRect(QPoint(0, 0), QPoint(99, 9)));
    huge->Repaint();
    EXPECT_TRUE(huge->Bitmap().Empty());
    for (TGrafika* band : bands)
        page.DeleteObject(band);
    huge->Repaint();
    EXPECT_EQ(huge->Bitmap().Width(), 100);
}

// Pages whose objects claim the largest rectangle the page file allows, rendered for air in a
// second process whose address space may grow by a fixed amount only: before the cap each such
// object made gigabytes and the process died.
TEST_F(RenderPage, HostilePagesRenderWithinAMemoryBound)
{
    ASSERT_TRUE(writePng(dir.filePath("tile.png"), 8, 8, QColor(0, 200, 0)));
    constexpr int Largest = PageLimits::MaxExtent - 1;
    const QRect hostile(QPoint(0, 0), QPoint(Largest, Largest));
    struct Case {
        const char* name;
        std::function<void(TTitle&)> build;
    } cases[] = {
        {"rounded rectangle", [](TTitle& p) { p.InsertShape(QRect(0, 0, 10, 10), nullptr); }},
        {"data field", [](TTitle& p) {
             TGrafika* f = p.InsertField(QRect(0, 0, 10, 10), nullptr);
             f->Field()->SetText(QStringLiteral("hostile\r\nfield"));
             f->Field()->Mode = 1 << FieldType::ModeMotionShift;   // rolling: the strip is twice as tall
         }},
        {"clock", [](TTitle& p) { p.InsertClock(QRect(0, 0, 10, 10), nullptr); }},
        {"tiled picture", [this](TTitle& p) {
             p.InsertPicture(QPoint(0, 0), stored("tile.png"))->SetPictureFit(2);
         }},
        {"many objects at the side cap", [](TTitle& p) {
             const ObjectBitmapCap cap = ObjectBitmapCap::Current();
             for (int i = 0; i < 40; ++i)
                 p.InsertShape(QRect(0, 0, cap.MaxWidth, cap.MaxHeight), nullptr);
         }},
    };
    QStringList files;
    for (const Case& c : cases) {
        TTitle page;
        c.build(page);
        for (TGrafika* o : page.Objects())
            if (o->BoundsWidth() <= 11)
                o->SetBounds(hostile, false);   // as the page reader leaves it: sized at the first paint
        QByteArray stream;
        page.SaveToStream(stream);
        files << dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'-') + ".page");
        QFile file(files.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(stream);
    }

    // One process renders them all in turn, under one bound: a page that leaks would show too.
    QString output;
    const int code = ombrix::test::runHelper(QStringLiteral("page_render_helper"),
        QStringList {QStringLiteral("1024")} + files, 60000, &output);
    EXPECT_EQ(code, 0) << output.toStdString();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString line = output.section(u'\n', int(i), int(i));
        ASSERT_TRUE(line.startsWith(files[int(i)])) << output.toStdString();
        const qsizetype at = line.indexOf(QStringLiteral("peak-growth-kib="));
        ASSERT_GE(at, 0) << output.toStdString();
        // The page budget at the test output is 24 SD frames (40 MB) plus the fixed layers and the
        // composed frames; a quarter of a gigabyte leaves room and still catches any 4 GiB bitmap.
        EXPECT_LT(line.mid(at + 16).trimmed().toLong(), 256 * 1024) << output.toStdString();
    }
}

#ifdef MAKE_SAMPLES
#include "tests/page/SampleFolder.h"

namespace {

// The frame scaled down by 4 in each direction, every channel (alpha too) averaged over its 4 x 4
// block: small enough to keep in the tree, and kinder to a glyph edge that moves by a pixel.
QImage shrink(const TBitmap32& frame)
{
    const int w = frame.Width() / 4, h = frame.Height() / 4;
    QImage out(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx) {
                    const Color32 p = frame.Pixel(4 * x + dx, 4 * y + dy);
                    sum[0] += AlphaOf(p);
                    sum[1] += RedOf(p);
                    sum[2] += GreenOf(p);
                    sum[3] += BlueOf(p);
                }
            out.setPixel(x, y, qRgba((sum[1] + 8) / 16, (sum[2] + 8) / 16, (sum[3] + 8) / 16, (sum[0] + 8) / 16));
        }
    return out;
}

class RenderSamples : public SampleFolder {};

long peakRssKib()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// Every sample page rendered as the editor shows it (marks on, clock faces without the moving
// hands) and composed for air, against its golden image, each channel within a tolerance.
TEST_F(RenderSamples, MatchTheGoldenImages)
{
    constexpr int Tolerance = 24;
    const bool update = qEnvironmentVariableIsSet("OMBRIX_UPDATE_GOLDEN");
    ASSERT_GE(pages().size(), 7);
    for (const QString& path : pages()) {
        const QString name = QFileInfo(path).fileName();
        SCOPED_TRACE(name.toStdString());
        TFailas file;
        file.ShowMessages = false;
        ASSERT_TRUE(file.LoadPage(path));
        TTitle& page = *file.Title;
        page.Render(false, true, true, true, false);
        for (TGrafika* o : page.Objects())
            if (o->Kind() == gkClock)
                o->Repaint();   // the face alone: the hands follow the time of day
        TBitmap32 frame;
        ComposePageForAir(page, frame);
        const QImage actual = shrink(frame);
        const QString golden = QStringLiteral(PAGE_GOLDEN_DIR "/") + QFileInfo(name).completeBaseName() + ".png";
        if (update) {
            ASSERT_TRUE(actual.save(golden)) << golden.toStdString();
            continue;
        }
        const QImage expected = QImage(golden).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(expected.isNull()) << golden.toStdString() << " is missing";
        ASSERT_EQ(expected.size(), actual.size());
        int worst = 0;
        QPoint where;
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x) {
                const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
                const int d = std::max({std::abs(qAlpha(a) - qAlpha(e)), std::abs(qRed(a) - qRed(e)),
                    std::abs(qGreen(a) - qGreen(e)), std::abs(qBlue(a) - qBlue(e))});
                if (d > worst) {
                    worst = d;
                    where = QPoint(x, y);
                }
            }
        if (worst > Tolerance) {
            const QString kept = QDir::temp().filePath(QStringLiteral("ombrix-render-") + name + ".png");
            actual.save(kept);
            ADD_FAILURE() << "differs by " << worst << " at (" << where.x() << ", " << where.y() << ") of the "
                          << "4x-reduced image: expected " << std::hex << expected.pixel(where) << ", got "
                          << actual.pixel(where) << std::dec << "; this render is in " << kept.toStdString();
        }
    }
}

// Sample pages with random damage: whatever the reader accepts is rendered and composed for air,
// every object's bitmap keeps to the cap, all of them together to the page's budget, and the
// process does not grow by more than a few pages' worth over the whole run.
TEST_F(RenderSamples, DamagedPagesRenderWithinTheCap)
{
    std::mt19937 random(20240613);
    const ObjectBitmapCap cap = ObjectBitmapCap::Current();
    const long before = peakRssKib();
    int rendered = 0;
    for (const QString& path : pages()) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray payload;
        ASSERT_TRUE(PageFile::Payload(file.readAll(), payload));
        TTitle page;
        int renderedHere = 0;
        for (int round = 0; round < 400; ++round) {
            QByteArray damaged = payload;
            const int changes = 1 + int(random() % 4);
            for (int i = 0; i < changes; ++i) {
                const int at = int(random() % damaged.size());
                switch (random() % 3) {
                case 0: damaged[at] = char(random()); break;
                case 1: damaged[at] = char(0xFF); break;
                default: damaged.insert(at, char(1)); break;
                }
            }
            const bool read = page.LoadFromStream(damaged);
            QRect selection;
            page.LoadFromStream(damaged, &selection);
            // Every object and letter needs a record of at least 35 bytes in the input.
            ASSERT_LE(page.ObjectCount(), damaged.size() / 35 + 1);
            ASSERT_LE(page.LetterCount(), damaged.size() / 35 + 1);
            // Each page's first readable damages are rendered; more of them only repeat the work.
            if (!read || ++renderedHere > 25)
                continue;
            page.Render(true, true, true, false, false);
            TBitmap32 frame;
            ComposePageForAir(page, frame);
            ++rendered;
            qint64 pixels = 0;
            for (TGrafika* o : page.Objects()) {
                ASSERT_LE(o->Bitmap().Width(), cap.MaxWidth) << round;
                ASSERT_LE(o->Bitmap().Height(), cap.MaxHeight) << round;
                pixels += o->BitmapPixels();
            }
            ASSERT_LE(pixels, cap.MaxPagePixels) << round;
        }
    }
    EXPECT_GT(rendered, 7 * 10) << "much of the damage still reads";
    EXPECT_LT(peakRssKib() - before, 512L * 1024);
}
#endif
