#include "medialib/layers/LayerFade.h"

#include <algorithm>
#include <array>

namespace ombrix {

std::uint8_t scaledAlpha(int alpha, AlphaLevel level)
{
    const long long twice = 2LL * alpha * level.num;
    const long long den2 = 2LL * level.den;
    long long q = (twice + level.den) / den2;
    if ((twice + level.den) % den2 == 0 && (q & 1))
        --q; // exactly halfway: to even
    return std::uint8_t(std::clamp<long long>(q, 0, 255));
}

namespace {

// a x num / den lies at least 1 / (2 den) from a half whenever den is odd, far more than the
// error of a float product of numbers below 256, so adding 0.5 and truncating rounds exactly.
// Plain float arithmetic keeps the loop vectorisable (convert, multiply, convert back).
__attribute__((target_clones("avx2", "default"))) void fadeRowFast(std::uint32_t* dst, const std::uint32_t* src,
                                                                    int width, float factor)
{
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = src[x];
        const auto alpha = std::uint32_t(float(p >> 24) * factor + 0.5f);
        dst[x] = (p & 0x00FFFFFFu) | (alpha << 24);
    }
}

void fadeRowTable(std::uint32_t* dst, const std::uint32_t* src, int width, const std::array<std::uint8_t, 256>& table)
{
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = src[x];
        dst[x] = (p & 0x00FFFFFFu) | (std::uint32_t(table[p >> 24]) << 24);
    }
}

bool fastPathExact(AlphaLevel level)
{
    return level.den > 0 && (level.den & 1) && level.num >= 0 && level.num <= level.den && level.den < (1 << 16);
}

} // namespace

void copyWithFadedAlpha(std::uint8_t* dst, std::size_t dstStride, const std::uint8_t* src, std::size_t srcStride,
                        int width, int height, AlphaLevel evenLevel, AlphaLevel oddLevel)
{
    const bool fast = fastPathExact(evenLevel) && fastPathExact(oddLevel);
    std::array<std::uint8_t, 256> evenTable {};
    std::array<std::uint8_t, 256> oddTable {};
    if (!fast) {
        for (int a = 0; a < 256; ++a) {
            evenTable[std::size_t(a)] = scaledAlpha(a, evenLevel);
            oddTable[std::size_t(a)] = scaledAlpha(a, oddLevel);
        }
    }
    const float evenFactor = float(evenLevel.num) / float(evenLevel.den);
    const float oddFactor = float(oddLevel.num) / float(oddLevel.den);
    for (int y = 0; y < height; ++y) {
        auto* d = reinterpret_cast<std::uint32_t*>(dst + std::size_t(y) * dstStride);
        const auto* s = reinterpret_cast<const std::uint32_t*>(src + std::size_t(y) * srcStride);
        const bool odd = y & 1;
        if (fast)
            fadeRowFast(d, s, width, odd ? oddFactor : evenFactor);
        else
            fadeRowTable(d, s, width, odd ? oddTable : evenTable);
    }
}

} // namespace ombrix
