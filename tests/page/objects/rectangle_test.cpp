// The rounded rectangle: its 20-byte block, the setters' clamps and change events, and drawing
// checked by geometry (ring, corners, gradient direction).
#include "page/objects/TRoundedRectangle.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Primaries compared as whole pixels in the checks below.
const Color32 Red = Color32Of(255, 0, 0);
const Color32 Green = Color32Of(0, 255, 0);
const Color32 Blue = Color32Of(0, 0, 255);

} // namespace

TEST(RoundedRectangle, DefaultBlock)
{
    TRoundedRectangle rectangle;
    // The 20-byte block of a new rectangle. The change-event cases below show its defaults:
    // colours 0xFF000000, radius 5, edge width 0, linear, angle 270.
    EXPECT_EQ(rectangle.Block(), QByteArray::fromHex("000000ff000000ff000000ff0500000e01000000"));
}

TEST(RoundedRectangle, SettersStoreInTheBlock)
{
    TRoundedRectangle rectangle;
    rectangle.SetColour1(0x11223344);
    rectangle.SetColour2(0x55667788);
    rectangle.SetEdgeColour(0x99AABBCC);
    rectangle.SetCornerRadius(42);
    rectangle.SetEdgeWidth(200);
    rectangle.SetRadial(1);
    rectangle.SetAngle(359);
    // The colours are stored low byte first at 0, 4 and 8. Radius 42, edge width 200 and radial 1
    // take one byte each at 12 to 14. The angle 359 = 0x0167 is stored as 67 01 at 15 and 16, and
    // the last three bytes stay zero.
    EXPECT_EQ(rectangle.Block(), QByteArray::fromHex("4433221188776655ccbbaa992ac8016701000000"));
    EXPECT_EQ(rectangle.GetColour2(), 0x55667788u);
    EXPECT_EQ(rectangle.GetAngle(), 359);

    TRoundedRectangle copy;
    int changes = 0;
    copy.OnChange = [&](void*) { ++changes; };
    // A block of 19 bytes is refused and leaves the radius at its default of 5.
    EXPECT_FALSE(copy.LoadFromBytes(rectangle.Block().left(19)));
    EXPECT_EQ(copy.GetCornerRadius(), 5);
    EXPECT_TRUE(copy.LoadFromBytes(rectangle.Block()));
    EXPECT_EQ(copy.Block(), rectangle.Block());
    // Loading a block reports no change.
    EXPECT_EQ(changes, 0);
}

TEST(RoundedRectangle, CornerRadiusClamps)
{
    // Radii below 5 store 0, radii above 90 store 90, and a negative value stores 0: 4 gives 0, 91
    // gives 90, -1 gives 0.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {3, 0}, {4, 0}, {5, 5}, {6, 6}, {89, 89}, {90, 90},
        {91, 90}, {95, 90}, {255, 90}, {1000, 90}, {-1, 0}};
    for (auto [in, stored] : cases) {
        SCOPED_TRACE(in);
        TRoundedRectangle rectangle;
        rectangle.SetCornerRadius(in);
        EXPECT_EQ(rectangle.GetCornerRadius(), stored);
    }
}

TEST(RoundedRectangle, OnChangeOnlyOnChange)
{
    struct Case {
        const char* name;
        std::function<void(TRoundedRectangle&)> same;
        std::function<void(TRoundedRectangle&)> different;
    };
    // Each case first sets a value equal to the default, then a different value twice, and only
    // the first different call may report. 120 is stored as 90, which still differs from 5.
    const Case cases[] = {
        {"colour 1", [](auto& r) { r.SetColour1(0xFF000000); }, [](auto& r) { r.SetColour1(0xFE000000); }},
        {"colour 2", [](auto& r) { r.SetColour2(0xFF000000); }, [](auto& r) { r.SetColour2(0xFF000001); }},
        {"edge colour", [](auto& r) { r.SetEdgeColour(0xFF000000); }, [](auto& r) { r.SetEdgeColour(0); }},
        {"radius", [](auto& r) { r.SetCornerRadius(5); }, [](auto& r) { r.SetCornerRadius(6); }},
        {"radius above the range", [](auto& r) { r.SetCornerRadius(5); }, [](auto& r) { r.SetCornerRadius(120); }},
        {"edge width", [](auto& r) { r.SetEdgeWidth(0); }, [](auto& r) { r.SetEdgeWidth(1); }},
        {"radial", [](auto& r) { r.SetRadial(0); }, [](auto& r) { r.SetRadial(1); }},
        {"angle", [](auto& r) { r.SetAngle(270); }, [](auto& r) { r.SetAngle(271); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRoundedRectangle rectangle;
        int changes = 0;
        rectangle.OnChange = [&](void* sender) {
            EXPECT_EQ(sender, &rectangle);
            ++changes;
        };
        c.same(rectangle);
        const int afterSame = changes;
        c.different(rectangle);
        const int afterDifferent = changes;
        c.different(rectangle);
        EXPECT_EQ(afterDifferent - afterSame, 1);
        EXPECT_EQ(changes, afterDifferent); // repeating the new value is no change
    }
    // The clamp itself: 0 then 3 is one change (5 -> 0), not two.
    TRoundedRectangle rectangle;
    int changes = 0;
    rectangle.OnChange = [&](void*) { ++changes; };
    rectangle.SetCornerRadius(3);
    // 1 also clamps to 0, the value already stored, so no second change is reported.
    rectangle.SetCornerRadius(1);
    EXPECT_EQ(changes, 1);
}

TEST(RoundedRectangleDrawing, RadiusAndEdgeFitTheObject)
{
    // 20 x 12 with radius 90 and edge 50: drawn with radius 6 and a 3-pixel ring.
    TBitmap32 bitmap(20, 12);
    bitmap.Clear(Color32Of(1, 2, 3, 4));
    TRoundedRectangle rectangle(&bitmap);
    // Radius 90 and edge 50 are more than a 12-pixel-high object can show; they are scaled down
    // only for drawing.
    rectangle.SetCornerRadius(90);
    rectangle.SetEdgeWidth(50);
    rectangle.SetEdgeColour(Red);
    rectangle.SetColour1(Blue);
    rectangle.SetColour2(Blue);
    rectangle.Draw();
    EXPECT_EQ(rectangle.GetCornerRadius(), 90); // the stored value stays

    EXPECT_EQ(AlphaOf(bitmap.Pixel(10, 0)), 0);  // cleared outside the ring
    EXPECT_EQ(bitmap.Pixel(10, 1), Red);
    EXPECT_EQ(bitmap.Pixel(10, 2), Red);
    EXPECT_EQ(bitmap.Pixel(10, 3), Red);
    EXPECT_EQ(bitmap.Pixel(10, 6), Blue);
    // The sides: the radius fills the whole height, so the ends are half circles.
    EXPECT_EQ(RedOf(bitmap.Pixel(1, 6)), 255);
    EXPECT_GT(AlphaOf(bitmap.Pixel(1, 6)), 200);
    EXPECT_EQ(RedOf(bitmap.Pixel(18, 6)), 255);
    EXPECT_GT(AlphaOf(bitmap.Pixel(18, 6)), 200);
    // The rightmost column stays clear.
    EXPECT_EQ(AlphaOf(bitmap.Pixel(19, 6)), 0);
}

TEST(RoundedRectangleDrawing, SquareAndRoundCorners)
{
    struct Case {
        int radius;
        bool cornerFilled;
    };
    // Radius 5 and up keeps round corners, so 2, 2 lies outside the fill; 4 and below clamps to 0,
    // which gives square corners.
    const Case cases[] = {{20, false}, {5, false}, {4, true}, {3, true}, {1, true}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        TBitmap32 bitmap(60, 40);
        TRoundedRectangle rectangle(&bitmap);
        rectangle.SetColour1(Blue);
        rectangle.SetColour2(Blue);
        rectangle.SetCornerRadius(c.radius);
        rectangle.Draw();
        EXPECT_EQ(bitmap.Pixel(2, 2) == Blue, c.cornerFilled);
        EXPECT_EQ(bitmap.Pixel(57, 37) == Blue, c.cornerFilled);
        EXPECT_EQ(bitmap.Pixel(30, 20), Blue);
        // Even with square corners, pixel 0, 0 stays transparent.
        EXPECT_EQ(AlphaOf(bitmap.Pixel(0, 0)), 0);
    }
}

TEST(RoundedRectangleDrawing, LinearAngles)
{
    struct Case {
        int angle;
        QPoint colour1At;
        QPoint colour2At;
    };
    // At angle 0, colour 1 is on the left and colour 2 on the right. Each further 90 degrees turns
    // the direction anticlockwise on screen, so at 90 colour 1 is at the bottom.
    const Case cases[] = {
        {0, {3, 30}, {56, 30}},
        {90, {30, 56}, {30, 3}},
        {180, {56, 30}, {3, 30}},
        {270, {30, 3}, {30, 56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        TBitmap32 bitmap(60, 60);
        TRoundedRectangle rectangle(&bitmap);
        // Square corners keep the sample points near the sides inside the fill.
        rectangle.SetCornerRadius(0);
        rectangle.SetColour1(Red);
        rectangle.SetColour2(Blue);
        rectangle.SetAngle(std::uint16_t(c.angle));
        rectangle.Draw();
        const Color32 one = bitmap.Pixel(c.colour1At.x(), c.colour1At.y());
        const Color32 two = bitmap.Pixel(c.colour2At.x(), c.colour2At.y());
        EXPECT_GT(RedOf(one), 200);
        EXPECT_LT(BlueOf(one), 55);
        EXPECT_GT(BlueOf(two), 200);
        EXPECT_LT(RedOf(two), 55);
    }
}

TEST(RoundedRectangleDrawing, RadialAndOutlineColour)
{
    TBitmap32 bitmap(80, 40);
    TRoundedRectangle rectangle(&bitmap);
    rectangle.SetColour1(Red);
    rectangle.SetColour2(Blue);
    rectangle.SetRadial(1);
    // Radial puts colour 1 at the centre and colour 2 toward the sides, on both the long and the
    // short axis.
    rectangle.Draw();
    const Color32 centre = bitmap.Pixel(40, 20);
    EXPECT_GT(RedOf(centre), 230);
    EXPECT_GT(BlueOf(bitmap.Pixel(3, 20)), 200);
    EXPECT_GT(BlueOf(bitmap.Pixel(40, 2)), 200);

    // Without an edge the edge colour appears nowhere, with one it surrounds the fill.
    rectangle.SetRadial(0);
    rectangle.SetEdgeColour(Green);
    rectangle.Draw();
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x)
            ASSERT_LT(GreenOf(bitmap.Pixel(x, y)), 10) << x << "," << y;
    }
    rectangle.SetEdgeWidth(4);
    rectangle.Draw();
    // A 4-pixel edge covers 40, 2 with the edge colour.
    EXPECT_EQ(bitmap.Pixel(40, 2), Green);
}

TEST(RoundedRectangleDrawing, TinyAndMissingBitmaps)
{
    TRoundedRectangle alone;
    // Draw without a bitmap returns without drawing.
    alone.Draw(); // no bitmap: nothing
    // Every size from 0 to 12 in both directions, with the largest radius and edge and alternating
    // radial and linear fills, must draw without failing.
    for (int w = 0; w <= 12; ++w) {
        for (int h = 0; h <= 12; ++h) {
            TBitmap32 bitmap(w, h);
            TRoundedRectangle rectangle(&bitmap);
            rectangle.SetCornerRadius(90);
            rectangle.SetEdgeWidth(255);
            rectangle.SetRadial(std::uint8_t((w + h) % 2));
            rectangle.Draw();
            // For a bitmap with pixels, Draw keeps the width at w.
            EXPECT_EQ(bitmap.Width(), w < 1 || h < 1 ? bitmap.Width() : w);
        }
    }
}
