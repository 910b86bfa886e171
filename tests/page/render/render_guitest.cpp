// Page rendering: the rectangle copy under every composition, picture fits, the object painters
// chosen by the render switches, letters and clock hands, and whole sample pages composed into
// frames.
#include "medialib/text/TNewFontDialog.h"
#include "page/render/PageRender.h"
#include "page/objects/TClock.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/objects/TRoundedRectangle.h"
#include "page/model/TTitle.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    BlendRect(dst, QRect(QPoint(0, 0), QPoint(3, 3)), src, DrawMode::Opaque, -2, 50);
    BlendRect(dst, QRect(QPoint(0, 0), QPoint(3, 3)), src, DrawMode::Blend, 1000, -1000);
    SUCCEED();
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

#ifdef MAKE_SAMPLES
TEST(RenderSamples, ObjectsGiveOpaquePixels)
{
    QTemporaryDir dir;
    QProcess generator;
    generator.start(QStringLiteral(MAKE_SAMPLES), {dir.path()});
    ASSERT_TRUE(generator.waitForFinished(30000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().constData();
    int checked = 0;
    for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("*.pgw")}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        TFailas file;
        file.ShowMessages = false;
        ASSERT_TRUE(file.LoadPage(dir.filePath(name)));
        TTitle& page = *file.Title;
        page.Render(true, false, true, false, true);
        TBitmap32 frame;
        page.ComposeToBitmap(frame);
        for (TGrafika* o : page.Objects()) {
            const TGrafikaPainter p = o->Painter();
            if (p != TGrafikaPainter::Picture && p != TGrafikaPainter::Rectangle && p != TGrafikaPainter::ClockFace)
                continue;
            const QRect r = o->Bounds().intersected(frame.BoundsRect());
            if (r.isEmpty())
                continue;
            const QPoint c = r.center();
            EXPECT_NE(AlphaOf(frame.Pixel(c.x(), c.y())), 0) << o->Kind();
            ++checked;
        }
        if (name == QStringLiteral("text.pgw")) {
            EXPECT_EQ(AlphaOf(frame.Pixel(5, 5)), 255) << "gradient background";
            EXPECT_GT(countAlpha(page.RaidesLayer->Bitmap(), frame.BoundsRect()), 0) << "letters";
        }
    }
    EXPECT_GE(checked, 3);
}
#endif
