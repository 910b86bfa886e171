// The transparency patterns behind the page: opaque, distinct, bounded index, grey variant.
#include "editor/canvas/AlphaPatterns.h"

#include <gtest/gtest.h>

namespace {

TEST(AlphaPatterns, TilesAreOpaqueAndTheGreyVariantCarriesTheirBrightness)
{
    TBitmap32 target(50, 30);
    for (int index : {-3, 0, 1, 2, 3, 99}) {
        SCOPED_TRACE(index);
        TileAlphaPattern(target, index, false);
        for (int y = 0; y < target.Height(); ++y)
            for (int x = 0; x < target.Width(); ++x)
                ASSERT_EQ(target.Pixel(x, y) >> 24, 0xFFu);
    }
    // Distinct patterns; an index past the list is the last one.
    TBitmap32 a(32, 32), b(32, 32), last(32, 32);
    TileAlphaPattern(a, 0, false);
    TileAlphaPattern(b, 3, false);
    TileAlphaPattern(last, 99, false);
    EXPECT_NE(a.Pixel(0, 0), b.Pixel(0, 0));
    EXPECT_EQ(last.Pixel(0, 0), b.Pixel(0, 0));
    EXPECT_EQ(last.Pixel(17, 0), b.Pixel(17, 0));

    TBitmap32 grey(32, 32);
    TileAlphaPattern(grey, 3, true);
    EXPECT_EQ(grey.Pixel(0, 0), Color32Of(96, 96, 96, 96));
}

} // namespace
