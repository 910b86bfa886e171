// The pixel kernels of the output compositor: one scan line of a layer laid over the frame
// built so far. Pixels are 32-bit, alpha in the top byte, not premultiplied.
//
// "Over" with both alphas (Fa the source alpha, Da the destination alpha, 0..255):
//
//     Ao = Fa + Da x (255 - Fa) / 255                                  rounded to nearest
//     C  = (S x 255 x Fa + D x Da x (255 - Fa)) / (255 x Fa + Da x (255 - Fa))
//                                                                      rounded, halves up
//
// Fa = 0 leaves the destination pixel as it is and Fa = 255 replaces it. Over an opaque
// destination the colour reduces to D + (S - D) x Fa / 255 rounded to nearest (never a tie) and
// the alpha stays 255, so a half-transparent graphic over an opaque one keeps the key solid.
// Over a transparent destination the source comes through unchanged.
//
// The plain version is the reference; the AVX2 version gives the same bytes and is picked at
// start-up when the processor has it, unless OMBRIX_COMPOSITE_PLAIN is set in the environment.
#pragma once

#include <cstdint>

namespace ombrix {

using OverLineFunction = void (*)(const std::uint32_t* src, std::uint32_t* dst, int count);

std::uint32_t overPixel(std::uint32_t src, std::uint32_t dst);
void overLinePlain(const std::uint32_t* src, std::uint32_t* dst, int count);
// Null when the processor has no AVX2.
OverLineFunction overLineAvx2();

// The kernel chosen for this process.
OverLineFunction overLine();

// Copies a finished row into a frame with stores that bypass the cache: the frame is read next
// by the card (or painted), long after, so caching it would only cost a read of the old bytes
// and push the layers' rows out. streamFence orders the stores before the frame is handed on.
void streamRow(std::uint32_t* dst, const std::uint32_t* src, int count);
void streamFence();

} // namespace ombrix
