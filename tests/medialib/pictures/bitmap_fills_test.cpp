// Solid and gradient fills, clearing, tiling, stretching and inline pictures.
#include "medialib/pictures/BitmapFills.h"
#include "medialib/pictures/PictureLoader.h"
#include "medialib/text/TColor32.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace {

// Largest absolute difference over the four channels, used as a tolerance: for example, 0x80FF0000
// against 0x81FD0000 gives max(1, 2, 0, 0) = 2.
int channelDistance(Color32 a, Color32 b)
{
    return std::max({std::abs(AlphaOf(a) - AlphaOf(b)), std::abs(RedOf(a) - RedOf(b)),
        std::abs(GreenOf(a) - GreenOf(b)), std::abs(BlueOf(a) - BlueOf(b))});
}

TEST(BitmapFills, FillLongwordsAndTransparentPixels)
{
    std::array<std::uint32_t, 5> words {1, 1, 1, 1, 1};
    // Only the first three of the five words change, so the count is kept and nothing is written
    // past it.
    FillLongwords(words.data(), 3, 0xDEADBEEFu);
    EXPECT_EQ(words, (std::array<std::uint32_t, 5> {0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu, 1, 1}));
    // Counts of zero or below write nothing: words[0] still holds the value from the first fill.
    FillLongwords(words.data(), 0, 7);
    FillLongwords(words.data(), -4, 7);
    EXPECT_EQ(words[0], 0xDEADBEEFu);

    TBitmap32 b(4, 1);
    // Pixels whose top byte is zero become 0 whatever their other bits hold, as 0x00000001 shows;
    // a top byte of just 0x01 keeps the pixel unchanged.
    const Color32 in[4] = {0x00FFFFFFu, 0x01000000u, 0x00000001u, 0xFF123456u};
    const Color32 out[4] = {0, 0x01000000u, 0, 0xFF123456u};
    for (int x = 0; x < 4; ++x)
        b.SetPixel(x, 0, in[x]);
    ClearTransparentPixels(b);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(b.Pixel(x, 0), out[x]) << x;
}

TEST(BitmapFills, RectCornersAreInclusiveAndClipped)
{
    TBitmap32 b(6, 5);
    b.Clear(Color32Of(1, 1, 1, 1));
    // A QRect built from two corners includes both, so columns 1 to 2 and rows 1 to 3 are filled.
    FillBitmap32Rect(b, QRect(QPoint(1, 1), QPoint(2, 3)), 0x80FF0000u);
    // Spans y -3..0 and x 4..9 on a 6 x 5 bitmap, so only row 0, columns 4 and 5 change; a fill of
    // 0 is written, not skipped.
    FillBitmap32Rect(b, QRect(QPoint(4, -3), QPoint(9, 0)), 0x00000000u);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            const Color32 expected = (x >= 1 && x <= 2 && y >= 1 && y <= 3) ? 0x80FF0000u
                : (x >= 4 && y == 0)                                         ? 0u
                                                                             : Color32Of(1, 1, 1, 1);
            EXPECT_EQ(b.Pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST(BitmapFills, ClearingPictures)
{
    QImage argb(5, 3, QImage::Format_ARGB32);
    argb.fill(0xFF336699u);
    ClearBitmap(&argb);
    EXPECT_EQ(argb.pixel(4, 2), 0u);
    QImage rgb(5, 3, QImage::Format_RGB888);
    rgb.fill(Qt::white);
    ClearBitmap(&rgb);
    // RGB888 has no alpha channel, so QImage::pixel reports alpha 255 and a cleared pixel reads
    // 0xFF000000.
    EXPECT_EQ(rgb.pixel(2, 1), 0xFF000000u); // no alpha: black
    TBitmap32 b(3, 3);
    b.Clear(0xFFFFFFFFu);
    ClearBitmap32(&b);
    EXPECT_EQ(b.Pixel(1, 1), 0u);
    // Null targets must return without doing anything.
    ClearBitmap(nullptr);
    ClearBitmap32(nullptr);
    ClearDC(nullptr);
}

TEST(BitmapFills, VerticalGradientKeepsStraightAlpha)
{
    TColor32 top(255, 0, 0, 128);
    TColor32 bottom(0, 0, 255, 128);
    TBitmap32 b(3, 200);
    FillBitmap32Gradient(&b, top, bottom);
    // The end rows come within 2 per channel of the given colours. Alpha stays 128 on every row
    // rather than being mixed into the colour, red never rises going down, and each row is one
    // colour across.
    EXPECT_LE(channelDistance(b.Pixel(0, 0), Color32Of(255, 0, 0, 128)), 2);
    EXPECT_LE(channelDistance(b.Pixel(2, 199), Color32Of(0, 0, 255, 128)), 2);
    for (int y = 1; y < 200; ++y) {
        EXPECT_EQ(AlphaOf(b.Pixel(1, y)), 128);
        EXPECT_LE(RedOf(b.Pixel(1, y)), RedOf(b.Pixel(1, y - 1)));
        EXPECT_EQ(b.Pixel(0, y), b.Pixel(2, y));
    }
    // Null bitmaps must be accepted by both gradient entry points.
    GradientFillBitmap32(nullptr, 0, 0);
    FillBitmap32GradientAngle(nullptr, 0, 0, 0);
}

TEST(BitmapFills, GradientAngles)
{
    const Color32 first = Color32Of(0, 0, 0);
    const Color32 second = Color32Of(255, 255, 255);
    struct Case {
        float angle;
        QPoint firstCorner;
        QPoint secondCorner;
        QPoint sameAsFirst; // a pixel on the first colour's side, level with firstCorner
    };
    // The cases show angle 0 running left to right, 90 top to bottom and 180 right to left. At 45
    // the line goes corner to corner, so its sameAsFirst pixel is the first corner itself.
    const Case cases[] = {
        {0, QPoint(0, 20), QPoint(99, 20), QPoint(0, 79)},
        {90, QPoint(50, 0), QPoint(50, 79), QPoint(99, 0)},
        {180, QPoint(99, 0), QPoint(0, 0), QPoint(99, 79)},
        {45, QPoint(0, 0), QPoint(99, 79), QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        TBitmap32 b(100, 80);
        FillBitmap32GradientAngle(&b, first, second, c.angle);
        EXPECT_LE(channelDistance(b.Pixel(c.firstCorner.x(), c.firstCorner.y()), first), 4);
        EXPECT_LE(channelDistance(b.Pixel(c.secondCorner.x(), c.secondCorner.y()), second), 4);
        EXPECT_LE(channelDistance(b.Pixel(c.sameAsFirst.x(), c.sameAsFirst.y()),
                      b.Pixel(c.firstCorner.x(), c.firstCorner.y())),
            4);
    }
}

TEST(BitmapFills, TileAndStretch)
{
    TBitmap32 tile(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            tile.SetPixel(x, y, Color32Of(std::uint8_t(x * 50), std::uint8_t(y * 100), 7));
    }
    TBitmap32 target(7, 5);
    // Tiling repeats from the origin: on the 7 x 5 target, pixel (5, 3) takes tile pixel (5 % 3, 3
    // % 2) = (2, 1).
    TileBitmap32(tile, target);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(target.Pixel(x, y), tile.Pixel(x % 3, y % 2)) << x << "," << y;
    }
    TileBitmap32(TBitmap32(), target); // an empty tile draws nothing

    // A half-transparent tile is laid over what is there with its own settings, every pixel once,
    // and a one-pixel tile covers the whole target.
    for (const CombineMode combine : {CombineMode::Blend, CombineMode::Merge}) {
        TBitmap32 glass(1, 1);
        glass.SetPixel(0, 0, Color32Of(200, 10, 10, 100));
        glass.SetDrawMode(DrawMode::Blend);
        glass.SetCombineMode(combine);
        glass.SetMasterAlpha(150);
        TBitmap32 under(37, 3);
        under.Clear(Color32Of(0, 0, 250, 200));
        TileBitmap32(glass, under);
        // The expected value is one application of the tile's combine function at master alpha
        // 150. Every target pixel must equal it, so a pixel drawn twice, or left out, fails.
        const Color32 expected = combine == CombineMode::Blend
            ? BlendRegEx(glass.Pixel(0, 0), Color32Of(0, 0, 250, 200), 150)
            : MergeRegEx(glass.Pixel(0, 0), Color32Of(0, 0, 250, 200), 150);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(under.Pixel(x, y), expected) << x << "," << y;
        }
    }

    TBitmap32 big(14, 10);
    StretchBitmap32(tile, big);
    // Stretching leaves the source set to linear resampling, and the corners of the 14 x 10 result
    // equal the source's corners.
    EXPECT_EQ(tile.Resampler(), ResamplerKind::Linear);
    EXPECT_EQ(big.Pixel(0, 0), tile.Pixel(0, 0));
    EXPECT_EQ(big.Pixel(13, 9), tile.Pixel(2, 1));
}

TEST(BitmapFills, InlinePictures)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("logo.png"));
    QImage logo(40, 10, QImage::Format_ARGB32);
    logo.fill(QColor(0, 255, 0, 255));
    ASSERT_TRUE(logo.save(file));

    TBitmap32 line(200, 30);
    // The 40 x 10 picture is drawn at x 15 and centred in the 30-row line (rows 10 to 19, columns
    // 15 to 54). The returned width is how far the caller moves along.
    EXPECT_EQ(DrawInlinePicture(line, file, false, 15), 40);
    EXPECT_EQ(line.Pixel(15, 10), Color32Of(0, 255, 0));
    EXPECT_EQ(line.Pixel(54, 19), Color32Of(0, 255, 0));
    EXPECT_EQ(line.Pixel(14, 10), 0u);
    EXPECT_EQ(line.Pixel(15, 9), 0u);
    EXPECT_EQ(line.Pixel(15, 20), 0u);

    TBitmap32 narrowLine(200, 30);
    // In narrow mode the advance is narrowWidth(40), not the file's width.
    EXPECT_EQ(DrawInlinePicture(narrowLine, file, true, 0), ombrix::narrowWidth(40));

    // A missing file draws the failure picture and advances by its width.
    TBitmap32 missingLine(300, 300);
    // The failure picture is 240 wide and paints the middle of the 300 x 300 line.
    const int width = DrawInlinePicture(missingLine, dir.filePath(QStringLiteral("none.png")), false, 0);
    EXPECT_EQ(width, 240);
    EXPECT_NE(missingLine.Pixel(120, 150), 0u);
}

} // namespace
