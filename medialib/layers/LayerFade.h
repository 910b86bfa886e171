// The alpha fade of a mix step: a frame copied into a slot with its alpha scaled by one level on
// the even rows and a neighbouring level on the odd rows, so an interlaced output changes level
// at every field. Colour bytes pass unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ombrix {

// One level of a fade: alpha a becomes round(a x num / den) with halves to even.
struct AlphaLevel {
    int num = 1;
    int den = 1;
};

// The exact integer form, the reference for the fast path below.
std::uint8_t scaledAlpha(int alpha, AlphaLevel level);

// Copies height rows of width pixels from src (rows srcStride bytes apart) to dst (rows
// dstStride bytes apart), alpha scaled by evenLevel on rows 0, 2, 4, ... and by oddLevel on the
// others. The levels of a mix have an odd denominator (2S + 1), so a product is never exactly
// halfway and single-precision rounding gives the exact result; other levels take the exact path.
void copyWithFadedAlpha(std::uint8_t* dst, std::size_t dstStride, const std::uint8_t* src, std::size_t srcStride,
                        int width, int height, AlphaLevel evenLevel, AlphaLevel oddLevel);

} // namespace ombrix
