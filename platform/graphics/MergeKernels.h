// The bitmap's merge ("over" with destination alpha, not premultiplied) as one scalar pixel and as
// vector line kernels that give the same bytes.
//
// With Fa the source alpha (already scaled by the master alpha) and Da the destination alpha:
//
//     Ra = Fa + Da x (255 - Fa) / 255                                  rounded to nearest
//     W  = Fa / (Fa + Da x (255 - Fa) / 255)                           the source's share, 0..1
//     C  = D + (S - D) x W
//
// W is computed once per pixel in float, with one IEEE division, and kept as a 15-bit fraction;
// each channel is then a 16-bit multiply with rounding (the one pmulhrsw does), so the colour
// work runs sixteen channels per 256-bit instruction. The result is within one of the exactly
// rounded quotient; Fa = 0 keeps the destination pixel, Fa = 255 gives the source pixel, and a
// transparent destination takes the source colour exactly (W is then one).
//
// Every kernel does the same float operations in the same order (the files are built without
// contraction into fused multiply-adds), so the scalar pixel, the tails and the vector bodies
// agree byte for byte on every processor.
#pragma once

#include <algorithm>
#include <cstdint>

namespace ombrix {

constexpr float MergeWeightOne = 32767.0f;

inline std::uint32_t mergeDiv255(std::uint32_t x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// The source's share in Q15 (0..32767) for source alpha fa and destination alpha weight
// dw = Da x (255 - Fa).
inline std::int32_t mergeWeight(std::uint32_t fa, std::uint32_t dw)
{
    const float fs = float(int(fa));
    const float den = std::max(fs + float(int(dw)) * (1.0f / 255.0f), 1.0f);
    return std::int32_t(fs * MergeWeightOne / den + 0.5f);
}

inline std::uint32_t mergePixel(std::uint32_t s, std::uint32_t d, std::uint32_t fa)
{
    if (fa == 0)
        return d;
    if (fa == 255)
        return s;
    const std::uint32_t dw = (d >> 24) * (255 - fa);
    const std::int32_t w = mergeWeight(fa, dw);
    std::uint32_t out = (fa + mergeDiv255(dw)) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::int32_t dc = std::int32_t((d >> shift) & 0xFFu);
        const std::int32_t diff = std::int32_t((s >> shift) & 0xFFu) - dc;
        out |= std::uint32_t(std::clamp(dc + ((diff * w + 16384) >> 15), 0, 255)) << shift;
    }
    return out;
}

// A vector line merge: the pixels from index 0 up to the returned count (a multiple of its
// width); the caller merges the rest with mergePixel. masterAlpha 255 merges with the source
// alpha as it is.
using MergeLineFunction = int (*)(const std::uint32_t* src, std::uint32_t* dst, int count, std::uint32_t masterAlpha);

// Null when the processor lacks the instructions (or the build is not for x86-64).
MergeLineFunction mergeLineAvx2();
MergeLineFunction mergeLineAvx512();

} // namespace ombrix
