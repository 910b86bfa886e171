#include "medialib/LayerFade.h"

#include <algorithm>
#include <cstring>

namespace ombrix {

AlphaTable makeAlphaTable(int num, int den)
{
    AlphaTable table {};
    for (int a = 0; a < 256; ++a) {
        // round(a x num / den) in integers: exact, with halves to even.
        const long long twice = 2LL * a * num;
        long long q = (twice + den) / (2LL * den);
        if ((twice + den) % (2LL * den) == 0 && (q & 1))
            --q;
        table[std::size_t(a)] = std::uint8_t(std::clamp<long long>(q, 0, 255));
    }
    return table;
}

namespace {

void fadeRow(std::uint32_t* dst, const std::uint32_t* src, int width, const AlphaTable& table)
{
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = src[x];
        dst[x] = (p & 0x00FFFFFFu) | (std::uint32_t(table[p >> 24]) << 24);
    }
}

} // namespace

void copyWithFadedAlpha(std::uint8_t* dst, std::size_t dstStride, const std::uint8_t* src, std::size_t srcStride,
                        int width, int height, const AlphaTable& evenTable, const AlphaTable& oddTable)
{
    for (int y = 0; y < height; ++y) {
        auto* d = reinterpret_cast<std::uint32_t*>(dst + std::size_t(y) * dstStride);
        const auto* s = reinterpret_cast<const std::uint32_t*>(src + std::size_t(y) * srcStride);
        fadeRow(d, s, width, (y & 1) ? oddTable : evenTable);
    }
}

} // namespace ombrix
