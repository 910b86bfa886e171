// The AVX2 build of the "over" line, eight pixels per step. Every block of eight is first sorted
// by its alphas, because real graphics are mostly empty or solid: a transparent source block is
// skipped, an opaque one stored, one over an opaque destination takes the 16-bit integer blend,
// one over a transparent destination takes the source where it has alpha, and only the rest
// (soft edges over soft edges) pays for the reciprocal of the general formula. Each path gives the
// bytes of overPixel; the tail of a line runs through overPixel itself.
#include "controlpanel/output/CompositeKernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

namespace ombrix {

namespace {

#define OMBRIX_AVX2 __attribute__((target("avx2")))

// Over an opaque destination, per channel in 16-bit lanes:
//     C = (S x Fa + D x (255 - Fa) + 128) x 257 >> 16  =  round((S x Fa + D x (255 - Fa)) / 255)
// (the products and the sum stay below 65536), and the alpha is 255.
OMBRIX_AVX2 inline __m256i overOpaque(__m256i s, __m256i d)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi16(255);
    const __m256i c128 = _mm256_set1_epi16(128);
    const __m256i c257 = _mm256_set1_epi16(257);
    // The unpacks take pixels 0-1 (lo) and 2-3 (hi) of each 128-bit half; these masks spread
    // each of those pixels' alpha byte over its four 16-bit lanes.
    const __m256i alphaLo = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1,
                                             3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i alphaHi = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1,
                                             11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    const __m256i aLo = _mm256_shuffle_epi8(s, alphaLo);
    const __m256i aHi = _mm256_shuffle_epi8(s, alphaHi);
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), aLo),
                                  _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(c255, aLo)));
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), aHi),
                                  _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(c255, aHi)));
    lo = _mm256_mulhi_epu16(_mm256_add_epi16(lo, c128), c257);
    hi = _mm256_mulhi_epu16(_mm256_add_epi16(hi, c128), c257);
    return _mm256_or_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(int(0xFF000000u)));
}

// The general formula in float, one reciprocal per pixel (see CompositeKernels.h).
OMBRIX_AVX2 inline __m256i overGeneral(__m256i s, __m256i d)
{
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i fa = _mm256_srli_epi32(s, 24);
    const __m256i da = _mm256_srli_epi32(d, 24);
    const __m256i ws = _mm256_sub_epi32(_mm256_slli_epi32(fa, 8), fa);                       // 255 Fa
    const __m256i wd = _mm256_mullo_epi32(da, _mm256_sub_epi32(_mm256_set1_epi32(255), fa)); // Da (255 - Fa)
    const __m256i wd128 = _mm256_add_epi32(wd, _mm256_set1_epi32(128));
    const __m256i wd255 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_slli_epi32(wd128, 8), wd128), 16); // Wd / 255
    const __m256i ao = _mm256_add_epi32(fa, wd255);
    const __m256 fws = _mm256_cvtepi32_ps(ws);
    const __m256 fwd = _mm256_cvtepi32_ps(wd);
    const __m256 r = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_add_ps(fws, fwd));
    __m256i out = _mm256_slli_epi32(ao, 24);
    for (int shift = 0; shift < 24; shift += 8) {
        const __m256 sc = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(s, shift), byteMask));
        const __m256 dc = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(d, shift), byteMask));
        const __m256 n = _mm256_add_ps(_mm256_mul_ps(sc, fws), _mm256_mul_ps(dc, fwd));
        const __m256i c = _mm256_cvtps_epi32(_mm256_mul_ps(n, r));
        out = _mm256_or_si256(out, _mm256_slli_epi32(c, shift));
    }
    // Fa = 0 keeps the destination (its weight may be 0 too, which made the quotient meaningless).
    const __m256i keep = _mm256_cmpeq_epi32(fa, _mm256_setzero_si256());
    return _mm256_blendv_epi8(out, d, keep);
}

OMBRIX_AVX2 void overLine8(const std::uint32_t* src, std::uint32_t* dst, int count)
{
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (_mm256_testz_si256(s, alpha))
            continue;
        auto* out = reinterpret_cast<__m256i*>(dst + i);
        const __m256i sa = _mm256_and_si256(s, alpha);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, alpha)) == -1) {
            _mm256_storeu_si256(out, s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(out);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(d, alpha), alpha)) == -1) {
            _mm256_storeu_si256(out, overOpaque(s, d));
        } else if (_mm256_testz_si256(d, alpha)) {
            const __m256i empty = _mm256_cmpeq_epi32(sa, _mm256_setzero_si256());
            _mm256_storeu_si256(out, _mm256_blendv_epi8(s, d, empty));
        } else {
            _mm256_storeu_si256(out, overGeneral(s, d));
        }
    }
    for (; i < count; ++i)
        dst[i] = overPixel(src[i], dst[i]);
}

} // namespace

OverLineFunction overLineAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &overLine8 : nullptr;
}

} // namespace ombrix

#else

namespace ombrix {
OverLineFunction overLineAvx2() { return nullptr; }
} // namespace ombrix

#endif
