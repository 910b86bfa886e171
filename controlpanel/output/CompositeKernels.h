// The pixel kernels of the output compositor: one scan line of a layer laid over the frame
// built so far. Pixels are 32-bit, alpha in the top byte, not premultiplied.
//
// The "over" is the bitmap's merge (platform/graphics/MergeKernels.h), so a page composed into a
// layer and the layers composed into the output follow one rule:
//
//     Ao = Fa + Da x (255 - Fa) / 255                                  rounded to nearest
//     C  = (S x 255 x Fa + D x Da x (255 - Fa)) / (255 x Fa + Da x (255 - Fa))
//
// Fa = 0 leaves the destination pixel as it is and Fa = 255 replaces it. Over an opaque
// destination the colour is exactly D + (S - D) x Fa / 255 rounded to nearest and the alpha stays
// 255, so a half-transparent graphic over an opaque one keeps the key solid. Over a transparent
// destination the source comes through unchanged. Elsewhere the colour is within one of the
// exact quotient. Every kernel gives the same bytes on every processor.
//
// The plain version is the reference. The SSE2 version is the baseline of every x86-64 processor;
// the AVX-512 or else the AVX2 version is picked at start-up when the processor has it, unless
// OMBRIX_COMPOSITE_PLAIN is set in the environment, which leaves the baseline kernel.
#pragma once

#include <cstdint>

namespace ombrix {

using OverLineFunction = void (*)(const std::uint32_t* src, std::uint32_t* dst, int count);

std::uint32_t overPixel(std::uint32_t src, std::uint32_t dst);
void overLinePlain(const std::uint32_t* src, std::uint32_t* dst, int count);
// Null when not built for x86-64.
OverLineFunction overLineSse2();
// Null when the processor has no AVX2.
OverLineFunction overLineAvx2();
// Null when the processor has no AVX-512 (F and BW).
OverLineFunction overLineAvx512();
// The kernel every processor of the build's architecture runs: SSE2 on x86-64, else plain.
OverLineFunction overLineBaseline();

// The kernel chosen for this process.
OverLineFunction overLine();

// Copies a finished row into a frame with stores that bypass the cache: the frame is read next
// by the card (or painted), long after, so caching it would only cost a read of the old bytes
// and push the layers' rows out. streamFence orders the stores before the frame is handed on.
void streamRow(std::uint32_t* dst, const std::uint32_t* src, int count);
void streamFence();

} // namespace ombrix
