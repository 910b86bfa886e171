// The tile's sample letter: its size grows to the tile's height, and the growth is bounded
// whatever the measures say.
#include "editor/styles/StyleSample.h"

#include <gtest/gtest.h>

namespace {

TEST(StyleSample, FitIsTheLastSizeBelowTheTileAndBounded)
{
    const struct {
        int Tile;
        std::function<int(int)> HeightAt;
        int Expected;
    } cases[] = {
        {42, [](int s) { return 2 * s; }, 20},          // 21 reaches 42
        {42, [](int s) { return 2 * s + 1; }, 20},      // 21 passes 42
        {22, [](int s) { return 2 * s; }, 10},          // 11 already reaches it
        {0, [](int s) { return s; }, 10},               // a tile with no height
        {-5, [](int s) { return s; }, 10},
        {42, [](int) { return 0; }, styles::MaxSampleSize - 1},   // nothing measured (no fonts)
        {1 << 30, [](int s) { return s; }, styles::MaxSampleSize - 1},
    };
    for (const auto& c : cases) {
        int calls = 0;
        const int size = styles::FitSampleSize(c.Tile, [&](int s) {
            ++calls;
            return c.HeightAt(s);
        });
        EXPECT_EQ(size, c.Expected) << c.Tile;
        EXPECT_LE(calls, styles::MaxSampleSize);
    }
}

} // namespace
