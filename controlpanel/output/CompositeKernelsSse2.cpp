// The SSE2 build of the "over" line, four pixels per step: the kernel of every x86-64 processor,
// and the one that runs where AVX2 is missing or turned off. It sorts each block of four by its
// alphas like the AVX2 kernel (transparent source skipped, opaque stored, over an opaque
// destination the 16-bit integer blend, over a transparent one the source) and gives the bytes of
// overPixel on every path; the tail of a line runs through overPixel itself.
#include "controlpanel/output/CompositeKernels.h"

#if defined(__x86_64__) && defined(__SSE2__)

#include <emmintrin.h>

namespace ombrix {

namespace {

// All four lanes' alpha bytes equal to that of `value` (0 or 0xFF000000).
inline bool allAlpha(__m128i pixels, __m128i value)
{
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(pixels, alpha), value)) == 0xFFFF;
}

// Over an opaque destination, per channel in 16-bit lanes:
//     C = (S x Fa + D x (255 - Fa) + 128) x 257 >> 16  =  round((S x Fa + D x (255 - Fa)) / 255)
// and the alpha is 255.
inline __m128i overOpaque(__m128i s, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i c128 = _mm_set1_epi16(128);
    const __m128i c257 = _mm_set1_epi16(257);
    auto half = [&](__m128i s16, __m128i d16) {
        // Each pixel's alpha (lane 3 of its four) spread over its four lanes.
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, _mm_sub_epi16(c255, a)));
        return _mm_mulhi_epu16(_mm_add_epi16(sum, c128), c257);
    };
    const __m128i lo = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    return _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(int(0xFF000000u)));
}

// The general formula in float, one reciprocal per pixel (see CompositeKernels.h).
inline __m128i overGeneral(__m128i s, __m128i d)
{
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i fa = _mm_srli_epi32(s, 24);
    const __m128i da = _mm_srli_epi32(d, 24);
    const __m128i ws = _mm_sub_epi32(_mm_slli_epi32(fa, 8), fa);                          // 255 Fa
    // Da x (255 - Fa) < 2^16: the 16-bit multiply of the low halves is the whole product.
    const __m128i wd = _mm_mullo_epi16(da, _mm_sub_epi32(_mm_set1_epi32(255), fa));
    const __m128i wd128 = _mm_add_epi32(wd, _mm_set1_epi32(128));
    const __m128i wd255 = _mm_srli_epi32(_mm_add_epi32(_mm_slli_epi32(wd128, 8), wd128), 16); // Wd / 255
    const __m128i ao = _mm_add_epi32(fa, wd255);
    const __m128 fws = _mm_cvtepi32_ps(ws);
    const __m128 fwd = _mm_cvtepi32_ps(wd);
    const __m128 r = _mm_div_ps(_mm_set1_ps(1.0f), _mm_add_ps(fws, fwd));
    __m128i out = _mm_slli_epi32(ao, 24);
    for (int shift = 0; shift < 24; shift += 8) {
        const __m128 sc = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(s, shift), byteMask));
        const __m128 dc = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(d, shift), byteMask));
        const __m128 n = _mm_add_ps(_mm_mul_ps(sc, fws), _mm_mul_ps(dc, fwd));
        const __m128i c = _mm_cvtps_epi32(_mm_mul_ps(n, r));
        out = _mm_or_si128(out, _mm_slli_epi32(c, shift));
    }
    // Fa = 0 keeps the destination (its weight may be 0 too, which made the quotient meaningless).
    const __m128i keep = _mm_cmpeq_epi32(fa, _mm_setzero_si128());
    return _mm_or_si128(_mm_andnot_si128(keep, out), _mm_and_si128(keep, d));
}

void overLine4(const std::uint32_t* src, std::uint32_t* dst, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (allAlpha(s, zero))
            continue;
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        if (allAlpha(s, alpha)) {
            _mm_storeu_si128(out, s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(out);
        if (allAlpha(d, alpha)) {
            _mm_storeu_si128(out, overOpaque(s, d));
        } else if (allAlpha(d, zero)) {
            const __m128i empty = _mm_cmpeq_epi32(_mm_and_si128(s, alpha), zero);
            _mm_storeu_si128(out, _mm_or_si128(_mm_andnot_si128(empty, s), _mm_and_si128(empty, d)));
        } else {
            _mm_storeu_si128(out, overGeneral(s, d));
        }
    }
    for (; i < count; ++i)
        dst[i] = overPixel(src[i], dst[i]);
}

} // namespace

OverLineFunction overLineSse2() { return &overLine4; }

} // namespace ombrix

#else

namespace ombrix {
OverLineFunction overLineSse2() { return nullptr; }
} // namespace ombrix

#endif
