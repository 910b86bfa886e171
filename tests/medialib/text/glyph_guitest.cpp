// Styled characters through the real font system: metrics, the geometry of the passes (from the
// drawn alpha's bounding boxes, not exact pixels), string alignment, and the glyph cache giving
// the same pixels as drawing outlines directly.
#include "medialib/text/GlyphCache.h"
#include "medialib/text/GlyphDrawing.h"
#include "medialib/text/TNewFontDialog.h"
#include "platform/graphics/TBitmap32.h"

#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// The rectangle of pixels with any alpha; empty when there are none.
QRect alphaBounds(const TBitmap32& b)
{
    // A default QRect is null, and uniting a null rect with another gives the other, so the loop
    // grows the union one pixel at a time. For example, lit pixels at (3, 4) and (7, 2) give the
    // rect (3, 2)–(7, 4), which is 5 wide and 3 high. With no lit pixel r stays null and isEmpty()
    // is true.
    QRect r;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            // Only coverage counts here; a pixel with alpha 1 and any colour still widens the
            // bounds.
            if (AlphaOf(b.Pixel(x, y)) != 0)
                r |= QRect(x, y, 1, 1);
        }
    }
    return r;
}

// Largest difference of premultiplied channels (straight colour under tiny alpha means little).
int maxPremultipliedDifference(const TBitmap32& a, const TBitmap32& b, QPoint* where = nullptr)
{
    // The scan runs over a's size, so callers pass two bitmaps of the same size. Identical bitmaps
    // return 0 and leave *where untouched.
    int worst = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const Color32 p = a.Pixel(x, y);
            const Color32 q = b.Pixel(x, y);
            const int pa = AlphaOf(p);
            const int qa = AlphaOf(q);
            // Each channel is scaled by its own alpha with integer division. Red 255 at alpha 128
            // becomes 255 * 128 / 255 = 128, and any colour at alpha 1 becomes at most 1. Two
            // nearly transparent pixels of different straight colours therefore count as close.
            const int d[4] = {std::abs(pa - qa), std::abs(RedOf(p) * pa / 255 - RedOf(q) * qa / 255),
                std::abs(GreenOf(p) * pa / 255 - GreenOf(q) * qa / 255),
                std::abs(BlueOf(p) * pa / 255 - BlueOf(q) * qa / 255)};
            const int m = *std::max_element(d, d + 4);
            // The strict comparison keeps the first pixel, in row order, that reaches the worst
            // difference, so the reported location is stable.
            if (m > worst) {
                worst = m;
                if (where)
                    *where = QPoint(x, y);
            }
        }
    }
    return worst;
}

// GlyphCache::instance() is one object shared by every test in the process. SetUp therefore
// re-enables it, restores the default capacity and empties it before each test. The style starts
// as Arial 24 bold, with no attributes, border size 3 and shadow size 0.
class GlyphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlyphCache::instance().setEnabled(true);
        GlyphCache::instance().setCapacity(GlyphCache::DefaultCapacity);
        // Clearing after setting the capacity means no entry from an earlier test survives, which
        // HugeGlyphsAreDrawnButNotKept relies on when it expects a count of 0.
        GlyphCache::instance().clear();
        style.Font().SetName(QStringLiteral("Arial"));
        style.Font().SetSize(24);
        style.Font().SetStyle(fsBold);
        style.SetAttributes({});
        style.SetBorderSize(3);
        style.SetShadowSize(0);
    }
    // Several tests switch the shared cache off, so it is switched back on here so that later
    // tests do not inherit that setting.
    void TearDown() override { GlyphCache::instance().setEnabled(true); }

    // One pass of 'A' in a 120 x 100 cell at (20, 10) on a fresh bitmap.
    enum Pass { Shadow, Border, Face };
    // A fresh 200 x 140 bitmap per call means the bounds seen by the caller come from this one
    // pass only.
    TBitmap32 drawn(Pass pass, QChar ch = QLatin1Char('A'))
    {
        TBitmap32 b(200, 140);
        // QRect built from two QPoints is inclusive, so (20, 10)–(139, 109) is 139 − 20 + 1 = 120
        // wide and 100 high.
        const QRect cell(QPoint(20, 10), QPoint(139, 109));
        if (pass == Shadow)
            DrawCharShadowOnBitmap32(cell, ch, &b, false, style);
        else if (pass == Border)
            DrawCharBorderOnBitmap32(cell, ch, &b, false, style);
        else
            DrawCharForegroundOnBitmap32(cell, ch, &b, false, style);
        return b;
    }

    TNewFontDialog style;
};

// FontReallyRenders checks that a usable face was found, since a missing face draws every
// character as the same box without any error. "Il" and "HM" are drawn in the same cell, so any
// difference between the two images comes from the glyph shapes. A largest channel difference
// above 200 rules out matching boxes, and the narrower bounds of "Il" confirm that the advances
// come from real metrics.
TEST_F(GlyphTest, FontReallyRenders)
{
    // With no usable face every character becomes the same box and nothing fails.
    EXPECT_TRUE(QFontMetrics(style.Font().ToQFont()).inFont(QLatin1Char('H')));
    TBitmap32 il(200, 60);
    TBitmap32 hm(200, 60);
    DrawStyledText(QRect(0, 0, 200, 60), QStringLiteral("Il"), &il, false, 0, 0, style);
    DrawStyledText(QRect(0, 0, 200, 60), QStringLiteral("HM"), &hm, false, 0, 0, style);
    EXPECT_FALSE(alphaBounds(il).isEmpty());
    EXPECT_FALSE(alphaBounds(hm).isEmpty());
    EXPECT_GT(maxPremultipliedDifference(il, hm), 200);
    EXPECT_LT(alphaBounds(il).width(), alphaBounds(hm).width());
}

// The plain metrics are the baseline for every case, and StyledLineHeight must always equal the
// measured character height.
TEST_F(GlyphTest, MetricsGrowWithBorderAndShadowButNeverWiden)
{
    const TCharMetrics plain = MeasureStyledChar(style, QLatin1Char('A'), false);
    ASSERT_GT(plain.Width, 10);
    ASSERT_GT(plain.Height, plain.Ascent);
    EXPECT_EQ(StyledLineHeight(style), plain.Height);

    struct Case {
        const char* name;
        TAtributai attributes;
        int border;
        int shadow;
        int extraHeight;
        int extraAscent;
    };
    // Border adds twice its size to the height and its size to the ascent, so 3 gives 6 and 3.
    // Shadow and Block each add the shadow size to the height only. With both Border and Shadow, 6
    // + 4 = 10. Solid, with sizes set but no matching attribute, changes nothing.
    const Case cases[] = {
        {"border 3", TAtributas::Border, 3, 0, 6, 3},
        {"border 5", TAtributas::Border, 5, 0, 10, 5},
        {"shadow 4", TAtributas::Shadow, 3, 4, 4, 0},
        {"block 4", TAtributas::Block, 3, 4, 4, 0},
        {"border 3 and shadow 4", TAtributas::Border | TAtributas::Shadow, 3, 4, 10, 3},
        {"sizes without attributes", TAtributas::Solid, 3, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        style.SetAttributes(c.attributes);
        style.SetBorderSize(std::uint8_t(c.border));
        style.SetShadowSize(std::uint8_t(c.shadow));
        const TCharMetrics m = MeasureStyledChar(style, QLatin1Char('A'), false);
        // Width never changes, so border and shadow widen nothing in the advance.
        EXPECT_EQ(m.Width, plain.Width);
        EXPECT_EQ(m.Height, plain.Height + c.extraHeight);
        EXPECT_EQ(m.Ascent, plain.Ascent + c.extraAscent);
        EXPECT_EQ(StyledLineHeight(style), m.Height);
    }
}

TEST_F(GlyphTest, WidthsOfSpacesNarrowModeAndPadding)
{
    const TFont& font = style.Font();
    // Font().Height() is negative, and its magnitude is taken as the em in pixels. For example, an
    // em of 32 gives a third of 10.67, which nearbyint rounds to 11.
    const int em = -font.Height();
    // A space has no width of its own; it takes the padded width, a third of the em.
    EXPECT_EQ(MeasureCharWidth(font, QLatin1Char(' '), false), int(std::nearbyint(em / 3.0)));
    EXPECT_EQ(MeasureStyledChar(style, QLatin1Char(' '), false).Width, int(std::nearbyint(em / 3.0)));
    // A text made only of spaces measures as a single padded width, not three.
    EXPECT_EQ(MeasureTextWidth(font, QStringLiteral("   "), false), int(std::nearbyint(em / 3.0)));
    // Trailing spaces do not count in a longer text, inner ones do.
    EXPECT_EQ(MeasureTextWidth(font, QStringLiteral("AB  "), false), MeasureTextWidth(font, QStringLiteral("AB"), false));
    EXPECT_GT(MeasureTextWidth(font, QStringLiteral("A B"), false), MeasureTextWidth(font, QStringLiteral("AB"), false));

    for (const QChar ch : QStringLiteral("AWim0 ")) {
        SCOPED_TRACE(QString(ch).toStdString());
        const int wide = MeasureCharWidth(font, ch, false);
        const int narrow = MeasureCharWidth(font, ch, true);
        // Wide is already rounded, so its error of up to 0.5 grows to 0.5 * NarrowScale after
        // scaling. Rounding narrow adds another 0.5, which gives the bound used here.
        EXPECT_LE(std::abs(narrow - wide * NarrowScale), 0.5 + 0.5 * NarrowScale);
    }
    const int padding = MeasureFontPadding(font);
    // With integer division an em of 32 allows 10 or 11, which admits either rounding of 32 / 3 =
    // 10.67.
    EXPECT_GE(padding, em / 3);
    EXPECT_LE(padding, em / 3 + 1);
}

TEST_F(GlyphTest, MissingFaceDrawsInArial)
{
    TNewFontDialog missing;
    // AssignStyle copies the whole style first, so the face name is the only difference between
    // the two styles.
    missing.AssignStyle(&style);
    missing.Font().SetName(QStringLiteral("Ombrix No Such Face"));
    for (const QChar ch : QStringLiteral("AgW ")) {
        const TCharMetrics a = MeasureStyledChar(style, ch, false);
        const TCharMetrics m = MeasureStyledChar(missing, ch, false);
        EXPECT_EQ(a.Width, m.Width);
        EXPECT_EQ(a.Height, m.Height);
        EXPECT_EQ(a.Ascent, m.Ascent);
    }
    TBitmap32 arial(100, 60);
    TBitmap32 fallback(100, 60);
    DrawCharForegroundOnBitmap32(QRect(5, 5, 80, 50), QLatin1Char('g'), &arial, false, style);
    DrawCharForegroundOnBitmap32(QRect(5, 5, 80, 50), QLatin1Char('g'), &fallback, false, missing);
    // A difference of exactly 0 means the fallback reaches the very same outlines as naming Arial
    // directly.
    EXPECT_EQ(maxPremultipliedDifference(arial, fallback), 0);
}

TEST_F(GlyphTest, ShadowCopiesAndOffsets)
{
    const QRect face = alphaBounds(drawn(Face));
    ASSERT_FALSE(face.isEmpty());
    struct Case {
        const char* name;
        TAtributai attributes;
        int size;
        QMargins grow; // shadow bounds = face bounds moved by 0 and grown by these
    };
    // A negative margin moves the left or top edge inward, so (-4, -4, 4, 4) is the face moved by
    // (4, 4). Block draws copies at offsets 4 down to 1, so their union spans +1 to +4. When
    // Shadow and Block are both set, the result is a single Shadow copy.
    const Case cases[] = {
        {"one copy at 4", TAtributas::Shadow, 4, QMargins(-4, -4, 4, 4)},
        {"block of copies 4 to 1", TAtributas::Block, 4, QMargins(-1, -1, 4, 4)},
        {"shadow wins over block", TAtributas::Shadow | TAtributas::Block, 4, QMargins(-4, -4, 4, 4)},
        {"block of 1", TAtributas::Block, 1, QMargins(-1, -1, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        style.SetAttributes(c.attributes);
        style.SetShadowSize(std::uint8_t(c.size));
        EXPECT_EQ(alphaBounds(drawn(Shadow)), face.marginsAdded(c.grow));
    }
    // A shadow size of 0 draws nothing, even with both shadow attributes set.
    style.SetAttributes(TAtributas::Shadow | TAtributas::Block);
    style.SetShadowSize(0);
    EXPECT_TRUE(alphaBounds(drawn(Shadow)).isEmpty());
    // Without Shadow or Block no shadow is drawn, whatever the shadow size.
    style.SetAttributes(TAtributas::Border);
    style.SetShadowSize(4);
    EXPECT_TRUE(alphaBounds(drawn(Shadow)).isEmpty());
}

TEST_F(GlyphTest, BorderMovesTheGlyphDownAndStrokesAroundIt)
{
    const QRect plainFace = alphaBounds(drawn(Face));
    EXPECT_TRUE(alphaBounds(drawn(Border)).isEmpty()); // no Border attribute: no border pass

    style.SetAttributes(TAtributas::Border);
    style.SetBorderSize(3);
    const QRect face = alphaBounds(drawn(Face));
    // The Border attribute moves the face down by BorderSize (3 here), which matches the extra
    // ascent of 3 in the metrics test.
    EXPECT_EQ(face, plainFace.translated(0, 3));
    // The pen is BorderSize + 1 wide, centred on the outline.
    const QRect border = alphaBounds(drawn(Border));
    // A pen of BorderSize + 1 = 4 reaches 2 pixels past the outline. Antialiased coverage lets
    // each side measure anywhere from 1 to 3.
    for (const int grow : {face.left() - border.left(), face.top() - border.top(), border.right() - face.right(),
             border.bottom() - face.bottom()}) {
        EXPECT_GE(grow, 1);
        EXPECT_LE(grow, 3);
    }
    // With Border the shadow copies sit on the bordered glyph, stroked with a BorderSize pen.
    style.SetAttributes(TAtributas::Border | TAtributas::Shadow);
    style.SetShadowSize(4);
    const QRect shadow = alphaBounds(drawn(Shadow));
    // Each shadow copy sits at the bordered face moved by ShadowSize (4, 4), and its stroke adds 1
    // to 3 pixels per side.
    const QRect moved = face.translated(4, 4);
    for (const int grow : {moved.left() - shadow.left(), moved.top() - shadow.top(), shadow.right() - moved.right(),
             shadow.bottom() - moved.bottom()}) {
        EXPECT_GE(grow, 1);
        EXPECT_LE(grow, 3);
    }
}

TEST_F(GlyphTest, DrawnPixelsKeepStraightAlpha)
{
    // Half-transparent red on a transparent bitmap stays red at alpha 128, not dark red.
    style.ColorForegroundT().SetRGBA(255, 0, 0, 128);
    style.ColorForegroundB().SetRGBA(255, 0, 0, 128);
    style.ColorBackgroundT().SetRGBA(0, 0, 255, 64);
    style.ColorBackgroundB().SetRGBA(0, 0, 255, 64);
    // The same checks run through the cache and through direct drawing, so both paths must keep
    // straight alpha.
    for (const bool cached : {true, false}) {
        SCOPED_TRACE(cached ? "cached" : "direct");
        GlyphCache::instance().setEnabled(cached);
        TBitmap32 face = drawn(Face, QLatin1Char('I'));
        const QRect r = alphaBounds(face);
        // The centre of the bounds of 'I' falls inside the stem, where coverage is full and the
        // stored value is the style colour itself. A premultiplied store would show red 128 there
        // instead of 255.
        const Color32 inside = face.Pixel(r.center().x(), r.center().y());
        EXPECT_EQ(AlphaOf(inside), 128);
        EXPECT_EQ(RedOf(inside), 255);
        TBitmap32 back(40, 40);
        // Top and bottom background colours are equal, so every pixel of the cell holds the same
        // value. The lit area is exactly the inclusive cell.
        DrawCharBackgroundOnBitmap32(QRect(QPoint(5, 5), QPoint(24, 29)), &back, style);
        EXPECT_EQ(back.Pixel(10, 10), Color32Of(0, 0, 255, 64));
        EXPECT_EQ(alphaBounds(back), QRect(QPoint(5, 5), QPoint(24, 29)));
    }
}

TEST_F(GlyphTest, SelectionHatch)
{
    TBitmap32 b(40, 40);
    // The distinct fill shows any pixel that is written outside the cell.
    b.Clear(Color32Of(1, 2, 3, 4));
    const QRect cell(QPoint(8, 6), QPoint(27, 31));
    DrawCharBackground(cell, b, style, QPoint(2, 1), true);
    // DrawCharBackground subtracts the origin (2, 1), so the cell lands at (6, 5)–(25, 30).
    const QRect drawnAt = cell.translated(-2, -1);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Stripes run diagonally, and ((x − y) & 3) == 0 also works for negative differences.
            // For example, (9, 5) gives 4 and is white, while (6, 5) gives 1 and is black.
            const Color32 expected = !drawnAt.contains(x, y) ? Color32Of(1, 2, 3, 4)
                : ((x - y) & 3) == 0                        ? Color32Of(255, 255, 255)
                                                            : Color32Of(0, 0, 0);
            // ASSERT stops at the first wrong pixel instead of reporting all 1600.
            ASSERT_EQ(b.Pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(GlyphTest, StyledTextAlignment)
{
    style.SetAttributes(TAtributas::Border);
    style.SetBorderSize(3);
    const QString text = QStringLiteral("II");
    // Base is the width of "II" with no extra spacing, and each case picks its spacing from it.
    const int base = MeasureStyledTextWidth(text, style, 0, false);
    const QRect cell(QPoint(50, 5), QPoint(149, 64)); // 100 wide
    struct Case {
        const char* name;
        int width;       // of the string, by choice of spacing
        int centreShift; // against left alignment
        int rightShift;
    };
    // The centre shift is (100 − width) / 2 with C++ truncation. That gives 40 / 2 = 20, 39 / 2 =
    // 19, −1 / 2 = 0 and −3 / 2 = −1. Right alignment puts the left edge at cell.right() − width −
    // 1, so for width 60 the shift from the left edge 50 is 149 − 60 − 1 − 50 = 38.
    const Case cases[] = {
        {"narrower than the cell", 60, 20, 149 - 60 - 1 - 50},
        {"odd room", 61, 19, 149 - 61 - 1 - 50},
        {"one wider: the half pixel truncates to 0", 101, 0, 149 - 101 - 1 - 50},
        {"three wider", 103, -1, 149 - 103 - 1 - 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int spacing = c.width - base;
        // "II" has a single gap, and the assert confirms that the width moves by exactly the
        // spacing.
        ASSERT_EQ(MeasureStyledTextWidth(text, style, spacing, false), c.width);
        QRect bounds[3];
        // Alignment index 0 is left, 1 is centre and 2 is right, as the expectations below read
        // them.
        for (int alignment = 0; alignment < 3; ++alignment) {
            TBitmap32 b(300, 80);
            DrawStyledText(cell, text, &b, false, alignment, spacing, style);
            bounds[alignment] = alphaBounds(b);
        }
        ASSERT_FALSE(bounds[0].isEmpty());
        EXPECT_EQ(bounds[1], bounds[0].translated(c.centreShift, 0));
        EXPECT_EQ(bounds[2], bounds[0].translated(c.rightShift, 0));
    }
    // Faces lie over the neighbours' borders: the second face's left edge is not black.
    style.SetBorderSize(6);
    TBitmap32 b(300, 80);
    // A spacing of −12 pulls the second M onto the first one's thick border of 6.
    DrawStyledText(cell, QStringLiteral("MM"), &b, false, 0, -12, style);
    const TCharMetrics m = MeasureStyledChar(style, QLatin1Char('M'), false);
    // The second character starts at the cell left of 50, plus a border of 6, plus the advance of
    // M, minus the spacing of 12.
    const int secondLeft = 50 + 6 + m.Width - 12;
    int whiteColumns = 0;
    for (int x = secondLeft; x < secondLeft + 8; ++x)
        whiteColumns += RedOf(b.Pixel(x, 5 + m.Ascent - 8)) > 200;
    EXPECT_GT(whiteColumns, 0);
}

// The style of the crawl benchmark: border 3, shadow 4, a gradient face, on a gradient band.
void crawlStyle(TNewFontDialog& style)
{
    // Border and shadow are both on, and the top and bottom colours differ with alphas below 255.
    // Gradients and partial transparency are therefore part of every comparison.
    style.SetAttributes(TAtributas::Border | TAtributas::Shadow);
    style.SetBorderSize(3);
    style.SetShadowSize(4);
    style.ColorForegroundT().SetRGBA(255, 255, 0, 255);
    style.ColorForegroundB().SetRGBA(255, 64, 0, 200);
    style.ColorBorder().SetRGBA(0, 0, 80, 255);
    style.ColorBorderB().SetRGBA(0, 0, 0, 220);
    style.ColorShadow().SetRGBA(0, 0, 0, 160);
    style.ColorShadowB().SetRGBA(0, 0, 0, 96);
}

void drawCrawlLine(TBitmap32& line, const TNewFontDialog& style, const QString& text, double x, bool narrow)
{
    const int h = StyledLineHeight(style);
    // All shadows are drawn first, then all borders, then all faces. Each later pass therefore
    // covers the earlier passes of neighbouring characters.
    for (int pass = 0; pass < 3; ++pass) {
        // Every pass restarts at the same x, so the three layers line up.
        double at = x;
        for (const QChar ch : text) {
            if (pass == 0)
                DrawCharShadowAtX(2, h, ch, narrow, style, &line, at);
            else if (pass == 1)
                DrawCharBorderAtX(2, h, ch, narrow, style, &line, at);
            else
                DrawCharForegroundAtX(2, h, ch, narrow, style, &line, at);
            // The advance is the unstyled character width added to a double, so a fractional start
            // such as 3.25 stays fractional for every character.
            at += MeasureCharWidth(style.Font(), ch, narrow);
        }
    }
}

TEST_F(GlyphTest, CachedGlyphsMatchDirectDrawing)
{
    crawlStyle(style);
    const QString text = QStringLiteral("Qy&W 9,");
    struct Case {
        const char* name;
        double x;
        bool narrow;
        bool background;
        int tolerance;
    };
    // On the sixteenth-pixel grid only rounding differs; between grid points the position moves
    // by up to 1/32 pixel.
    const Case cases[] = {
        {"whole pixel", 10.0, false, false, 3},
        {"one sixteenth", 10.0625, false, false, 3},
        {"half", 10.5, false, true, 3},
        {"fifteen sixteenths, narrow", 10.9375, true, false, 3},
        {"negative, partly off the left edge", -7.25, false, true, 3},
        {"off grid", 10.3, false, false, 12},
        {"off grid, rounds to the next column", 10.98, true, true, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap32 images[2];
        for (const bool cached : {true, false}) {
            GlyphCache::instance().setEnabled(cached);
            // images[0] holds the cached drawing and images[1] the direct one.
            TBitmap32& line = images[cached ? 0 : 1];
            line.SetSize(260, StyledLineHeight(style) + 4);
            if (c.background)
                line.Clear(Color32Of(30, 90, 160, 180));
            drawCrawlLine(line, style, text, c.x, c.narrow);
        }
        QPoint at;
        // The location of the worst pixel is printed so that a failure points at a spot in the
        // image.
        EXPECT_LE(maxPremultipliedDifference(images[0], images[1], &at), c.tolerance) << "at " << at.x() << "," << at.y();
        // A non-empty image stops two blank results from passing as equal.
        EXPECT_FALSE(alphaBounds(images[0]).isEmpty());
    }
}

TEST_F(GlyphTest, CachedGlyphsMatchOnPainterTargets)
{
    crawlStyle(style);
    QImage images[2];
    for (const bool cached : {true, false}) {
        GlyphCache::instance().setEnabled(cached);
        QImage& image = images[cached ? 0 : 1];
        // The painter path draws onto premultiplied QImages, placed through the origin (10, 5)
        // rather than the bitmap coordinates.
        image = QImage(200, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const QRect cell(QPoint(30, 20), QPoint(150, 75));
        const QPoint origin(10, 5);
        DrawCharBackgroundOnBitmap(cell, &image, style, origin);
        DrawCharShadowOnBitmap(cell, QLatin1Char('R'), &image, false, origin, style);
        DrawCharBorderOnBitmap(cell, QLatin1Char('R'), &image, false, origin, style);
        DrawCharForegroundOnBitmap(cell, QLatin1Char('R'), &image, true, origin, style);
        // A scaled painter cannot take pixels from the cache; it still draws.
        QPainter p(&image);
        p.scale(2, 1);
        DrawCharForeground(QRect(0, 0, 40, 40), QLatin1Char('x'), p, false, QPoint(), style);
    }
    int worst = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 200; ++x) {
            const QRgb a = images[0].pixel(x, y);
            const QRgb b = images[1].pixel(x, y);
            // Channels are compared exactly as QImage::pixel returns them, with the same tolerance
            // of 3 as the grid cases above.
            worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    EXPECT_LE(worst, 3);
}

TEST_F(GlyphTest, HugeGlyphsAreDrawnButNotKept)
{
    style.Font().SetSize(1200); // 1600-pixel em: one glyph would hold megabytes
    TBitmap32 b(1400, 1900);
    DrawCharForegroundOnBitmap32(QRect(QPoint(0, 0), QPoint(1399, 1899)), QLatin1Char('W'), &b, false, style);
    // Bounds wider than 800 show that the glyph was actually drawn, even though the count check
    // confirms nothing was cached.
    EXPECT_GT(alphaBounds(b).width(), 800);
    EXPECT_EQ(GlyphCache::instance().count(), 0u);
}

TEST_F(GlyphTest, ThreadsShareTheCacheUnderEviction)
{
    crawlStyle(style);
    const QString text = QStringLiteral("The quick brown fox 0123");
    TBitmap32 reference(700, StyledLineHeight(style) + 4);
    // The reference is drawn by a single thread with the default capacity, before any contention.
    drawCrawlLine(reference, style, text, 3.25, false);

    // Room for a few glyphs only: threads keep evicting each other's entries.
    GlyphCache::instance().clear();
    // 200 KiB holds only a few glyphs of this size, so the four threads keep evicting each other's
    // entries.
    GlyphCache::instance().setCapacity(200 * 1024);
    constexpr int Threads = 4;
    // The vector is sized before the threads start and each thread writes only its own three
    // lines, so no line is shared between threads.
    std::vector<TBitmap32> lines(Threads * 3);
    std::vector<std::thread> threads;
    // Each thread rebuilds the style from this saved record instead of touching the fixture's
    // style.
    const QByteArray record = style.SaveToBytes();
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            TNewFontDialog own; // styles belong to one thread
            own.LoadFromBytes(record);
            for (int round = 0; round < 3; ++round) {
                TBitmap32& line = lines[t * 3 + round];
                line.SetSize(reference.Width(), reference.Height());
                drawCrawlLine(line, own, text, 3.25, false);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (const TBitmap32& line : lines)
        EXPECT_EQ(maxPremultipliedDifference(line, reference), 0);
    EXPECT_LE(GlyphCache::instance().bytesUsed(), GlyphCache::instance().capacity());
}

} // namespace
