// The vector bodies of the merge line: four pixels per step with SSE2, eight with AVX2, sixteen
// with AVX-512 (F and BW). Each block is sorted by its alphas first, since most pixels of a
// graphic are transparent or opaque: a transparent source leaves the block alone, an opaque one is
// stored, over a transparent destination the source colour is taken, over an opaque one the
// source alpha is the share and no division is needed. Every path gives mergePixel's bytes
// (MergeKernels.h).
#include "platform/graphics/MergeKernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

// GCC 12 warns inside its own AVX-512 header (the "undefined" vectors of set1 and friends).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>

namespace ombrix {

namespace {

#define OMBRIX_AVX2 __attribute__((target("avx2")))
#define OMBRIX_AVX512 __attribute__((target("avx512f,avx512bw")))

// The unpacks take pixels 0-1 (lo) and 2-3 (hi) of each 128-bit part into 16-bit lanes; these
// byte shuffles spread a per-pixel value held in the low byte of its 32-bit lane over the pixel's
// four channel lanes.
#define OMBRIX_SPREAD_LO 0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1
#define OMBRIX_SPREAD_HI 8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1

// ---- SSE2 (no byte shuffle: the spreads go through 32-bit unpacks and word shuffles)

inline __m128i spreadLo(__m128i v)
{
    const __m128i p = _mm_unpacklo_epi32(v, v);
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, _MM_SHUFFLE(0, 0, 0, 0)), _MM_SHUFFLE(0, 0, 0, 0));
}
inline __m128i spreadHi(__m128i v)
{
    const __m128i p = _mm_unpackhi_epi32(v, v);
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, _MM_SHUFFLE(0, 0, 0, 0)), _MM_SHUFFLE(0, 0, 0, 0));
}

inline __m128i div255x32(__m128i x)
{
    const __m128i t = _mm_add_epi32(x, _mm_set1_epi32(128));
    return _mm_srli_epi32(_mm_add_epi32(t, _mm_srli_epi32(t, 8)), 8);
}

// The colour channels of (S x A + D x (255 - A) + 128) x 257 >> 16 for a per-pixel share A.
inline __m128i mix4(__m128i s, __m128i d, __m128i a)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i c128 = _mm_set1_epi16(128);
    const __m128i c257 = _mm_set1_epi16(257);
    const __m128i aLo = spreadLo(a);
    const __m128i aHi = spreadHi(a);
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), aLo),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(c255, aLo)));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), aHi),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(c255, aHi)));
    lo = _mm_mulhi_epu16(_mm_add_epi16(lo, c128), c257);
    hi = _mm_mulhi_epu16(_mm_add_epi16(hi, c128), c257);
    return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
}

int merge4(const std::uint32_t* src, std::uint32_t* dst, int count, std::uint32_t masterAlpha)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi32(255);
    const __m128i master = _mm_set1_epi32(int(masterAlpha));
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128 full = _mm_set1_ps(65025.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i fa = _mm_srli_epi32(s, 24);
        if (masterAlpha != 255)
            fa = div255x32(_mm_mullo_epi16(fa, master));   // below 2^16: the low halves hold the product
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(fa, zero)) == 0xFFFF)
            continue;
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(fa, c255)) == 0xFFFF) {
            _mm_storeu_si128(out, s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(out);
        const __m128i da = _mm_srli_epi32(d, 24);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(da, zero)) == 0xFFFF) {
            const __m128i keep = _mm_cmpeq_epi32(fa, zero);
            const __m128i taken = _mm_or_si128(_mm_and_si128(s, colour), _mm_slli_epi32(fa, 24));
            _mm_storeu_si128(out, _mm_or_si128(_mm_andnot_si128(keep, taken), _mm_and_si128(keep, d)));
            continue;
        }
        const __m128i dw = _mm_mullo_epi16(da, _mm_sub_epi32(c255, fa));
        const __m128i ra = _mm_add_epi32(fa, div255x32(dw));
        __m128i a = fa;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(da, c255)) != 0xFFFF) {
            const __m128 den = _mm_max_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(fa, 8), fa), dw)), one);
            a = _mm_cvttps_epi32(_mm_add_ps(_mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(fa), full), den), half));
        }
        _mm_storeu_si128(out, _mm_or_si128(mix4(s, d, a), _mm_slli_epi32(ra, 24)));
    }
    return i;
}

// ---- AVX2

OMBRIX_AVX2 inline __m256i div255x32(__m256i x)
{
    const __m256i t = _mm256_add_epi32(x, _mm256_set1_epi32(128));
    return _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 8)), 8);
}

OMBRIX_AVX2 inline __m256i mix8(__m256i s, __m256i d, __m256i a)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi16(255);
    const __m256i c128 = _mm256_set1_epi16(128);
    const __m256i c257 = _mm256_set1_epi16(257);
    const __m256i aLo = _mm256_shuffle_epi8(a, _mm256_broadcastsi128_si256(_mm_setr_epi8(OMBRIX_SPREAD_LO)));
    const __m256i aHi = _mm256_shuffle_epi8(a, _mm256_broadcastsi128_si256(_mm_setr_epi8(OMBRIX_SPREAD_HI)));
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), aLo),
                                  _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(c255, aLo)));
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), aHi),
                                  _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(c255, aHi)));
    lo = _mm256_mulhi_epu16(_mm256_add_epi16(lo, c128), c257);
    hi = _mm256_mulhi_epu16(_mm256_add_epi16(hi, c128), c257);
    return _mm256_and_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(0x00FFFFFF));
}

OMBRIX_AVX2 int merge8(const std::uint32_t* src, std::uint32_t* dst, int count, std::uint32_t masterAlpha)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi32(255);
    const __m256i master = _mm256_set1_epi32(int(masterAlpha));
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256 full = _mm256_set1_ps(65025.0f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 half = _mm256_set1_ps(0.5f);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i fa = _mm256_srli_epi32(s, 24);
        if (masterAlpha != 255)
            fa = div255x32(_mm256_mullo_epi16(fa, master));
        if (_mm256_testz_si256(fa, fa))
            continue;
        auto* out = reinterpret_cast<__m256i*>(dst + i);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(fa, c255)) == -1) {
            _mm256_storeu_si256(out, s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(out);
        const __m256i da = _mm256_srli_epi32(d, 24);
        if (_mm256_testz_si256(da, da)) {
            const __m256i taken = _mm256_or_si256(_mm256_and_si256(s, colour), _mm256_slli_epi32(fa, 24));
            _mm256_storeu_si256(out, _mm256_blendv_epi8(taken, d, _mm256_cmpeq_epi32(fa, zero)));
            continue;
        }
        const __m256i dw = _mm256_mullo_epi16(da, _mm256_sub_epi32(c255, fa));
        const __m256i ra = _mm256_add_epi32(fa, div255x32(dw));
        __m256i a = fa;
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(da, c255)) != -1) {
            const __m256 den =
                _mm256_max_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(fa, 8), fa), dw)), one);
            a = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_div_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(fa), full), den), half));
        }
        _mm256_storeu_si256(out, _mm256_or_si256(mix8(s, d, a), _mm256_slli_epi32(ra, 24)));
    }
    return i;
}

// ---- AVX-512

OMBRIX_AVX512 inline __m512i div255x32(__m512i x)
{
    const __m512i t = _mm512_add_epi32(x, _mm512_set1_epi32(128));
    return _mm512_srli_epi32(_mm512_add_epi32(t, _mm512_srli_epi32(t, 8)), 8);
}

OMBRIX_AVX512 inline __m512i mix16(__m512i s, __m512i d, __m512i a)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i c255 = _mm512_set1_epi16(255);
    const __m512i c128 = _mm512_set1_epi16(128);
    const __m512i c257 = _mm512_set1_epi16(257);
    const __m512i aLo = _mm512_shuffle_epi8(a, _mm512_broadcast_i32x4(_mm_setr_epi8(OMBRIX_SPREAD_LO)));
    const __m512i aHi = _mm512_shuffle_epi8(a, _mm512_broadcast_i32x4(_mm_setr_epi8(OMBRIX_SPREAD_HI)));
    __m512i lo = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(s, zero), aLo),
                                  _mm512_mullo_epi16(_mm512_unpacklo_epi8(d, zero), _mm512_sub_epi16(c255, aLo)));
    __m512i hi = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(s, zero), aHi),
                                  _mm512_mullo_epi16(_mm512_unpackhi_epi8(d, zero), _mm512_sub_epi16(c255, aHi)));
    lo = _mm512_mulhi_epu16(_mm512_add_epi16(lo, c128), c257);
    hi = _mm512_mulhi_epu16(_mm512_add_epi16(hi, c128), c257);
    return _mm512_packus_epi16(lo, hi);
}

OMBRIX_AVX512 int merge16(const std::uint32_t* src, std::uint32_t* dst, int count, std::uint32_t masterAlpha)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i c255 = _mm512_set1_epi32(255);
    const __m512i master = _mm512_set1_epi32(int(masterAlpha));
    const __m512i colour = _mm512_set1_epi32(0x00FFFFFF);
    const __m512 full = _mm512_set1_ps(65025.0f);
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 half = _mm512_set1_ps(0.5f);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i s = _mm512_loadu_si512(src + i);
        __m512i fa = _mm512_srli_epi32(s, 24);
        if (masterAlpha != 255)
            fa = div255x32(_mm512_mullo_epi16(fa, master));
        if (_mm512_test_epi32_mask(fa, fa) == 0)
            continue;
        if (_mm512_cmpeq_epi32_mask(fa, c255) == 0xFFFF) {
            _mm512_storeu_si512(dst + i, s);
            continue;
        }
        const __m512i d = _mm512_loadu_si512(dst + i);
        const __m512i da = _mm512_srli_epi32(d, 24);
        if (_mm512_test_epi32_mask(da, da) == 0) {
            const __m512i taken = _mm512_ternarylogic_epi32(s, colour, _mm512_slli_epi32(fa, 24), 0xEA);
            _mm512_storeu_si512(dst + i, _mm512_mask_mov_epi32(taken, _mm512_cmpeq_epi32_mask(fa, zero), d));
            continue;
        }
        const __m512i dw = _mm512_mullo_epi16(da, _mm512_sub_epi32(c255, fa));
        const __m512i ra = _mm512_add_epi32(fa, div255x32(dw));
        __m512i a = fa;
        if (_mm512_cmpeq_epi32_mask(da, c255) != 0xFFFF) {
            const __m512 den =
                _mm512_max_ps(_mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_sub_epi32(_mm512_slli_epi32(fa, 8), fa), dw)), one);
            a = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_div_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(fa), full), den), half));
        }
        // (colour of the mix) | (Ra << 24)
        _mm512_storeu_si512(dst + i, _mm512_ternarylogic_epi32(mix16(s, d, a), colour, _mm512_slli_epi32(ra, 24), 0xEA));
    }
    return i;
}

} // namespace

MergeLineFunction mergeLineSse2()
{
    return &merge4;
}

MergeLineFunction mergeLineAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &merge8 : nullptr;
}

MergeLineFunction mergeLineAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? &merge16 : nullptr;
}

} // namespace ombrix

#else

namespace ombrix {
MergeLineFunction mergeLineSse2() { return nullptr; }
MergeLineFunction mergeLineAvx2() { return nullptr; }
MergeLineFunction mergeLineAvx512() { return nullptr; }
} // namespace ombrix

#endif
