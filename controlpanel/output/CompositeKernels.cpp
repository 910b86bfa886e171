/*
 * Picks the "over" line kernel for the process and wraps the merge kernels as over kernels.
 * overLine decides once: the baseline when OMBRIX_COMPOSITE_PLAIN is set, else AVX-512, else AVX2,
 * else the baseline, which is SSE2 or the plain loop. Each wrapper runs a merge kernel over the
 * whole blocks it handles and finishes the remaining pixels with overPixel. streamRow and
 * streamFence copy finished rows into the frame with non-temporal stores.
 */
#include "controlpanel/output/CompositeKernels.h"

#include "platform/graphics/MergeKernels.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ombrix {

namespace {

// A merge kernel's body, then the scalar pixel for the tail.
inline void overWith(MergeLineFunction kernel, const std::uint32_t* src, std::uint32_t* dst, int count)
{
    // The merge kernel returns how many pixels it finished; the rest, from that index, go through
    // the scalar pixel.
    int i = kernel(src, dst, count, 255);
    for (; i < count; ++i)
        dst[i] = overPixel(src[i], dst[i]);
}

void overSse2(const std::uint32_t* src, std::uint32_t* dst, int count)
{
    // Looked up on the first call only; overLineSse2 hands this wrapper out only when that lookup
    // is non-null.
    static const MergeLineFunction kernel = mergeLineSse2();
    overWith(kernel, src, dst, count);
}

void overAvx2(const std::uint32_t* src, std::uint32_t* dst, int count)
{
    static const MergeLineFunction kernel = mergeLineAvx2();
    overWith(kernel, src, dst, count);
}

void overAvx512(const std::uint32_t* src, std::uint32_t* dst, int count)
{
    static const MergeLineFunction kernel = mergeLineAvx512();
    overWith(kernel, src, dst, count);
}

} // namespace

std::uint32_t overPixel(std::uint32_t src, std::uint32_t dst)
{
    // The source's top byte is its alpha Fa, so "over" is a merge at the source's own alpha.
    return mergePixel(src, dst, src >> 24);
}

void overLinePlain(const std::uint32_t* src, std::uint32_t* dst, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = overPixel(src[i], dst[i]);
}

OverLineFunction overLineSse2()
{
    return mergeLineSse2() ? &overSse2 : nullptr;
}

OverLineFunction overLineAvx2()
{
    return mergeLineAvx2() ? &overAvx2 : nullptr;
}

OverLineFunction overLineAvx512()
{
    return mergeLineAvx512() ? &overAvx512 : nullptr;
}

void streamRow(std::uint32_t* dst, const std::uint32_t* src, int count)
{
#if defined(__SSE2__)
    int i = 0;
    // Single pixels until dst is 16-byte aligned, as _mm_stream_si128 needs; a dst address ending
    // in 8 copies two pixels first.
    for (; i < count && (reinterpret_cast<std::uintptr_t>(dst + i) & 15) != 0; ++i)
        dst[i] = src[i];
    for (; i + 4 <= count; i += 4) {
        // Only the stores need alignment; src is read unaligned.
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), pixels);
    }
    for (; i < count; ++i)
        dst[i] = src[i];
#else
    // Without SSE2 an ordinary copy, which streamFence then has nothing to order.
    std::memcpy(dst, src, std::size_t(count) * 4);
#endif
}

void streamFence()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

OverLineFunction overLineBaseline()
{
    const OverLineFunction sse2 = overLineSse2();
    return sse2 ? sse2 : &overLinePlain;
}

OverLineFunction overLine()
{
    // Chosen once in a static initialiser; the environment is read only then, so setting the
    // variable later has no effect.
    static const OverLineFunction chosen = [] {
        if (std::getenv("OMBRIX_COMPOSITE_PLAIN"))
            return overLineBaseline();
        if (const OverLineFunction avx512 = overLineAvx512())
            return avx512;
        const OverLineFunction avx2 = overLineAvx2();
        return avx2 ? avx2 : overLineBaseline();
    }();
    return chosen;
}

} // namespace ombrix
