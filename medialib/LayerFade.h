// The alpha fade of a mix step: a frame copied into a slot with its alpha scaled by one level on
// the even rows and a neighbouring level on the odd rows, so an interlaced output changes level
// at every field. Colour bytes pass unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ombrix {

using AlphaTable = std::array<std::uint8_t, 256>;

// table[a] = round(a x num / den), halves to even; den > 0, 0 <= num <= den.
AlphaTable makeAlphaTable(int num, int den);

// Copies height rows of width pixels from src (rows srcStride bytes apart) to dst (rows
// dstStride bytes apart), alpha mapped through evenTable on rows 0, 2, 4, ... and oddTable on
// the others.
void copyWithFadedAlpha(std::uint8_t* dst, std::size_t dstStride, const std::uint8_t* src, std::size_t srcStride,
                        int width, int height, const AlphaTable& evenTable, const AlphaTable& oddTable);

} // namespace ombrix
