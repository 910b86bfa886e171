// The "over" of the bitmap's merge and of the output compositor: a pixel laid over another taking
// both alphas into account, not premultiplied; as one scalar pixel and as vector line kernels that
// give the same bytes.
//
// With Fa the source alpha (already scaled by any master alpha) and Da the destination alpha:
//
//     Ra = Fa + Da x (255 - Fa) / 255                                  rounded to nearest
//     A  = 255 x 255 x Fa / (255 x Fa + Da x (255 - Fa))               the source's share of 255,
//                                                                      rounded to nearest
//     C  = (S x A + D x (255 - A)) / 255                               rounded to nearest
//
// A takes one float division per pixel; the colour is then the integer blend of 16-bit lanes,
// with no division per channel. Over an opaque destination A is Fa exactly, so a
// half-transparent graphic over an opaque one is the exact blend D + (S - D) x Fa / 255 and the
// key stays solid; over a transparent destination A is 255 and the source's colour comes through
// with alpha Fa; Fa = 0 keeps the destination pixel and Fa = 255 gives the source pixel.
// Elsewhere C is within one of the exact quotient.
//
// Every float operand is an exact integer below 2^24 and the division and the addition of one
// half are correctly rounded IEEE operations, so the scalar pixel, the tails and the vector bodies
// agree byte for byte on every processor, whichever order they add the exact terms in.
#pragma once

#include <algorithm>
#include <cstdint>

namespace ombrix {

inline std::uint32_t mergeDiv255(std::uint32_t x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// The source's share A (0..255) for source alpha fa > 0 and destination weight dw = Da x (255 - Fa);
// both float operands are exact integers below 2^24.
inline std::uint32_t mergeWeight(std::uint32_t fa, std::uint32_t dw)
{
    const float num = float(int(fa)) * 65025.0f;
    const float den = float(int(255 * fa + dw));
    return std::uint32_t(int(num / den + 0.5f));
}

inline std::uint32_t mergePixel(std::uint32_t s, std::uint32_t d, std::uint32_t fa)
{
    if (fa == 0)
        return d;
    if (fa == 255)
        return s;
    const std::uint32_t dw = (d >> 24) * (255 - fa);
    const std::uint32_t a = mergeWeight(fa, dw);
    std::uint32_t out = (fa + mergeDiv255(dw)) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t x = ((s >> shift) & 0xFFu) * a + ((d >> shift) & 0xFFu) * (255 - a) + 128;
        out |= ((x * 257) >> 16) << shift;
    }
    return out;
}

// A vector line merge: the pixels from index 0 up to the returned count (a multiple of its
// width); the caller merges the rest with mergePixel. masterAlpha 255 merges with the source
// alpha as it is.
using MergeLineFunction = int (*)(const std::uint32_t* src, std::uint32_t* dst, int count, std::uint32_t masterAlpha);

// Null when the processor lacks the instructions (or the build is not for x86-64); SSE2 is the
// baseline every x86-64 processor has.
MergeLineFunction mergeLineSse2();
MergeLineFunction mergeLineAvx2();
MergeLineFunction mergeLineAvx512();

} // namespace ombrix
