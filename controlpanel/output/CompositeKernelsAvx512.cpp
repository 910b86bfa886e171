// The AVX-512 build of the "over" line, sixteen pixels per step, for processors with AVX-512F and
// BW. It is the AVX2 kernel twice as wide: the same sorting of each block by its alphas and the
// same operations on every path, so it gives the bytes of overPixel; the tail of a line runs
// through overPixel itself.
#include "controlpanel/output/CompositeKernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

// GCC 12 warns inside its own AVX-512 header (the "undefined" vectors of set1 and friends).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

namespace ombrix {

namespace {

#define OMBRIX_AVX512 __attribute__((target("avx512f,avx512bw")))

// Over an opaque destination, per channel in 16-bit lanes:
//     C = (S x Fa + D x (255 - Fa) + 128) x 257 >> 16  =  round((S x Fa + D x (255 - Fa)) / 255)
// and the alpha is 255.
OMBRIX_AVX512 inline __m512i overOpaque(__m512i s, __m512i d)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i c255 = _mm512_set1_epi16(255);
    const __m512i c128 = _mm512_set1_epi16(128);
    const __m512i c257 = _mm512_set1_epi16(257);
    // The unpacks take pixels 0-1 (lo) and 2-3 (hi) of each 128-bit part; these masks spread
    // each of those pixels' alpha byte over its four 16-bit lanes.
    const __m512i alphaLo = _mm512_broadcast_i32x4(_mm_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1));
    const __m512i alphaHi =
        _mm512_broadcast_i32x4(_mm_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1));
    const __m512i aLo = _mm512_shuffle_epi8(s, alphaLo);
    const __m512i aHi = _mm512_shuffle_epi8(s, alphaHi);
    __m512i lo = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(s, zero), aLo),
                                  _mm512_mullo_epi16(_mm512_unpacklo_epi8(d, zero), _mm512_sub_epi16(c255, aLo)));
    __m512i hi = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(s, zero), aHi),
                                  _mm512_mullo_epi16(_mm512_unpackhi_epi8(d, zero), _mm512_sub_epi16(c255, aHi)));
    lo = _mm512_mulhi_epu16(_mm512_add_epi16(lo, c128), c257);
    hi = _mm512_mulhi_epu16(_mm512_add_epi16(hi, c128), c257);
    return _mm512_or_si512(_mm512_packus_epi16(lo, hi), _mm512_set1_epi32(int(0xFF000000u)));
}

// The general formula in float, one reciprocal per pixel (see CompositeKernels.h). The channels
// are picked out and put back with byte shuffles, which only moves exact integers: the float
// operations are those of every other kernel.
OMBRIX_AVX512 inline __m512 channel(__m512i pixels, int c)
{
    const __m128i pick = _mm_setr_epi8(char(c), -1, -1, -1, char(4 + c), -1, -1, -1, char(8 + c), -1, -1, -1,
                                       char(12 + c), -1, -1, -1);
    return _mm512_cvtepi32_ps(_mm512_shuffle_epi8(pixels, _mm512_broadcast_i32x4(pick)));
}

OMBRIX_AVX512 inline __m512i overGeneral(__m512i s, __m512i d)
{
    const __m512i fa = _mm512_srli_epi32(s, 24);
    const __m512i da = _mm512_srli_epi32(d, 24);
    const __m512i ws = _mm512_sub_epi32(_mm512_slli_epi32(fa, 8), fa);                       // 255 Fa
    const __m512i wd = _mm512_mullo_epi32(da, _mm512_sub_epi32(_mm512_set1_epi32(255), fa)); // Da (255 - Fa)
    const __m512i wd128 = _mm512_add_epi32(wd, _mm512_set1_epi32(128));
    const __m512i wd255 = _mm512_srli_epi32(_mm512_add_epi32(_mm512_slli_epi32(wd128, 8), wd128), 16); // Wd / 255
    const __m512i ao = _mm512_add_epi32(fa, wd255);
    const __m512 fws = _mm512_cvtepi32_ps(ws);
    const __m512 fwd = _mm512_cvtepi32_ps(wd);
    const __m512 r = _mm512_div_ps(_mm512_set1_ps(1.0f), _mm512_add_ps(fws, fwd));
    __m512i c[3];
    for (int i = 0; i < 3; ++i) {
        const __m512 n = _mm512_add_ps(_mm512_mul_ps(channel(s, i), fws), _mm512_mul_ps(channel(d, i), fwd));
        c[i] = _mm512_cvtps_epi32(_mm512_mul_ps(n, r));
    }
    // Packed to bytes: each 128-bit part holds B0-B3, G0-G3, R0-R3, A0-A3, then regrouped by pixel.
    const __m512i bytes = _mm512_packus_epi16(_mm512_packus_epi32(c[0], c[1]), _mm512_packus_epi32(c[2], ao));
    const __m128i byPixel = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i out = _mm512_shuffle_epi8(bytes, _mm512_broadcast_i32x4(byPixel));
    // Fa = 0 keeps the destination (its weight may be 0 too, which made the quotient meaningless).
    const __mmask16 keep = _mm512_cmpeq_epi32_mask(fa, _mm512_setzero_si512());
    return _mm512_mask_blend_epi32(keep, out, d);
}

OMBRIX_AVX512 void overLine16(const std::uint32_t* src, std::uint32_t* dst, int count)
{
    const __m512i alpha = _mm512_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i s = _mm512_loadu_si512(src + i);
        const __mmask16 hasAlpha = _mm512_test_epi32_mask(s, alpha);
        if (hasAlpha == 0)
            continue;
        std::uint32_t* out = dst + i;
        if (_mm512_cmpeq_epi32_mask(_mm512_and_si512(s, alpha), alpha) == 0xFFFF) {
            _mm512_storeu_si512(out, s);
            continue;
        }
        const __m512i d = _mm512_loadu_si512(out);
        if (_mm512_cmpeq_epi32_mask(_mm512_and_si512(d, alpha), alpha) == 0xFFFF)
            _mm512_storeu_si512(out, overOpaque(s, d));
        else if (_mm512_test_epi32_mask(d, alpha) == 0)
            _mm512_storeu_si512(out, _mm512_mask_blend_epi32(hasAlpha, d, s));
        else
            _mm512_storeu_si512(out, overGeneral(s, d));
    }
    for (; i < count; ++i)
        dst[i] = overPixel(src[i], dst[i]);
}

} // namespace

OverLineFunction overLineAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? &overLine16 : nullptr;
}

} // namespace ombrix

#else

namespace ombrix {
OverLineFunction overLineAvx512() { return nullptr; }
} // namespace ombrix

#endif
