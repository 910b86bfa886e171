// The per-field alpha fade of a mix: the fast float path must equal exact rounding for every
// level a mix can use, and other levels must take the exact path.
#include "medialib/layers/LayerFade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// round(a x num / den) with halves to even, in double precision as the levels are defined.
int reference(int a, int num, int den)
{
    return int(std::nearbyint(double(a) * double(num) / double(den)));
}

TEST(LayerFade, EveryMixLevelRoundsExactly)
{
    // All speeds 0..255: denominators 2S + 1, numerators 0..den.
    std::vector<std::uint32_t> src(256), dst(256);
    for (int a = 0; a < 256; ++a)
        src[std::size_t(a)] = (std::uint32_t(a) << 24) | 0x123456u;
    for (int den = 1; den <= 511; den += 2) {
        for (int num = 0; num <= den; ++num) {
            ombrix::copyWithFadedAlpha(reinterpret_cast<std::uint8_t*>(dst.data()), 0,
                                       reinterpret_cast<const std::uint8_t*>(src.data()), 0, 256, 1, {num, den},
                                       {num, den});
            for (int a = 0; a < 256; ++a) {
                const std::uint32_t got = dst[std::size_t(a)];
                ASSERT_EQ(int(got >> 24), reference(a, num, den)) << a << " x " << num << "/" << den;
                ASSERT_EQ(got & 0xFFFFFFu, 0x123456u);
            }
        }
    }
}

TEST(LayerFade, EvenDenominatorsRoundHalvesToEven)
{
    struct Case {
        int alpha, num, den, expected;
    };
    const Case cases[] = {{1, 1, 2, 0}, {3, 1, 2, 2}, {5, 1, 2, 2}, {255, 1, 2, 128}, {255, 2, 2, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alpha << " x " << c.num << "/" << c.den);
        EXPECT_EQ(ombrix::scaledAlpha(c.alpha, {c.num, c.den}), c.expected);
        std::uint32_t src = std::uint32_t(c.alpha) << 24, dst = 0;
        ombrix::copyWithFadedAlpha(reinterpret_cast<std::uint8_t*>(&dst), 4, reinterpret_cast<const std::uint8_t*>(&src),
                                   4, 1, 1, {c.num, c.den}, {c.num, c.den});
        EXPECT_EQ(int(dst >> 24), c.expected);
    }
}

TEST(LayerFade, RowsAlternateBetweenTheTwoLevels)
{
    const std::uint32_t src[3] = {0xFF000000u, 0xFF000000u, 0xFF000000u};
    std::uint32_t dst[3] = {};
    ombrix::copyWithFadedAlpha(reinterpret_cast<std::uint8_t*>(dst), 4, reinterpret_cast<const std::uint8_t*>(src), 4,
                               1, 3, {2, 3}, {1, 3});
    EXPECT_EQ(dst[0] >> 24, 170u);
    EXPECT_EQ(dst[1] >> 24, 85u);
    EXPECT_EQ(dst[2] >> 24, 170u);
}

} // namespace
