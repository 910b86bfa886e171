#include "controlpanel/output/CompositeKernels.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ombrix {

namespace {

// Division by 255 rounded to nearest, exact for 0 <= x <= 65535 - 128.
inline std::uint32_t div255(std::uint32_t x)
{
    return ((x + 128) * 257) >> 16;
}

} // namespace

std::uint32_t overPixel(std::uint32_t src, std::uint32_t dst)
{
    const std::uint32_t fa = src >> 24;
    if (fa == 0)
        return dst;
    if (fa == 255)
        return src;
    const std::uint32_t da = dst >> 24;
    const std::uint32_t ws = 255 * fa;
    const std::uint32_t wd = da * (255 - fa);
    const float fws = float(ws);
    const float fwd = float(wd);
    const float r = 1.0f / (fws + fwd);
    std::uint32_t out = (fa + div255(wd)) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const float n = float((src >> shift) & 0xFFu) * fws + float((dst >> shift) & 0xFFu) * fwd;
        out |= std::uint32_t(std::lrintf(n * r)) << shift;
    }
    return out;
}

void overLinePlain(const std::uint32_t* src, std::uint32_t* dst, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = overPixel(src[i], dst[i]);
}

void streamRow(std::uint32_t* dst, const std::uint32_t* src, int count)
{
#if defined(__SSE2__)
    int i = 0;
    for (; i < count && (reinterpret_cast<std::uintptr_t>(dst + i) & 15) != 0; ++i)
        dst[i] = src[i];
    for (; i + 4 <= count; i += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), pixels);
    }
    for (; i < count; ++i)
        dst[i] = src[i];
#else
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
