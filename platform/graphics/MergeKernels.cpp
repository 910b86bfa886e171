// The vector bodies of the merge line: eight pixels per step with AVX2, sixteen with AVX-512 (F
// and BW). Both follow mergePixel operation for operation; see MergeKernels.h.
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
// byte shuffles spread each of those pixels' weight (the low 16 bits of its 32-bit lane) over its
// four channel lanes.
#define OMBRIX_WEIGHT_LO 0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5
#define OMBRIX_WEIGHT_HI 8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13

OMBRIX_AVX2 int mergeAvx2(const std::uint32_t* src, std::uint32_t* dst, int count, std::uint32_t masterAlpha)
{
    const __m256i c255 = _mm256_set1_epi32(255);
    const __m256i c128 = _mm256_set1_epi32(128);
    const __m256i master = _mm256_set1_epi32(int(masterAlpha));
    const __m256 inv255 = _mm256_set1_ps(1.0f / 255.0f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 weightOne = _mm256_set1_ps(MergeWeightOne);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256i weightLo = _mm256_broadcastsi128_si256(_mm_setr_epi8(OMBRIX_WEIGHT_LO));
    const __m256i weightHi = _mm256_broadcastsi128_si256(_mm_setr_epi8(OMBRIX_WEIGHT_HI));
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i fa = _mm256_srli_epi32(s, 24);
        if (masterAlpha != 255) {
            const __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(fa, master), c128);
            fa = _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 8)), 8);
        }
        const __m256i dw = _mm256_mullo_epi32(_mm256_srli_epi32(d, 24), _mm256_sub_epi32(c255, fa));
        const __m256i t = _mm256_add_epi32(dw, c128);
        const __m256i ra = _mm256_add_epi32(fa, _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 8)), 8));
        const __m256 fs = _mm256_cvtepi32_ps(fa);
        const __m256 den = _mm256_max_ps(_mm256_add_ps(fs, _mm256_mul_ps(_mm256_cvtepi32_ps(dw), inv255)), one);
        const __m256i w =
            _mm256_cvttps_epi32(_mm256_add_ps(_mm256_div_ps(_mm256_mul_ps(fs, weightOne), den), half));
        const __m256i dLo = _mm256_unpacklo_epi8(d, zero);
        const __m256i dHi = _mm256_unpackhi_epi8(d, zero);
        const __m256i lo = _mm256_add_epi16(
            dLo, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(s, zero), dLo), _mm256_shuffle_epi8(w, weightLo)));
        const __m256i hi = _mm256_add_epi16(
            dHi, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(s, zero), dHi), _mm256_shuffle_epi8(w, weightHi)));
        __m256i r = _mm256_or_si256(_mm256_and_si256(_mm256_packus_epi16(lo, hi), colour), _mm256_slli_epi32(ra, 24));
        r = _mm256_blendv_epi8(r, s, _mm256_cmpeq_epi32(fa, c255));
        r = _mm256_blendv_epi8(r, d, _mm256_cmpeq_epi32(fa, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
    }
    return i;
}

OMBRIX_AVX512 int mergeAvx512(const std::uint32_t* src, std::uint32_t* dst, int count, std::uint32_t masterAlpha)
{
    const __m512i c255 = _mm512_set1_epi32(255);
    const __m512i c128 = _mm512_set1_epi32(128);
    const __m512i master = _mm512_set1_epi32(int(masterAlpha));
    const __m512 inv255 = _mm512_set1_ps(1.0f / 255.0f);
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 weightOne = _mm512_set1_ps(MergeWeightOne);
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512i weightLo = _mm512_broadcast_i32x4(_mm_setr_epi8(OMBRIX_WEIGHT_LO));
    const __m512i weightHi = _mm512_broadcast_i32x4(_mm_setr_epi8(OMBRIX_WEIGHT_HI));
    const __m512i colour = _mm512_set1_epi32(0x00FFFFFF);
    const __m512i zero = _mm512_setzero_si512();
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i s = _mm512_loadu_si512(src + i);
        const __m512i d = _mm512_loadu_si512(dst + i);
        __m512i fa = _mm512_srli_epi32(s, 24);
        if (masterAlpha != 255) {
            const __m512i t = _mm512_add_epi32(_mm512_mullo_epi32(fa, master), c128);
            fa = _mm512_srli_epi32(_mm512_add_epi32(t, _mm512_srli_epi32(t, 8)), 8);
        }
        const __m512i dw = _mm512_mullo_epi32(_mm512_srli_epi32(d, 24), _mm512_sub_epi32(c255, fa));
        const __m512i t = _mm512_add_epi32(dw, c128);
        const __m512i ra = _mm512_add_epi32(fa, _mm512_srli_epi32(_mm512_add_epi32(t, _mm512_srli_epi32(t, 8)), 8));
        const __m512 fs = _mm512_cvtepi32_ps(fa);
        const __m512 den = _mm512_max_ps(_mm512_add_ps(fs, _mm512_mul_ps(_mm512_cvtepi32_ps(dw), inv255)), one);
        const __m512i w =
            _mm512_cvttps_epi32(_mm512_add_ps(_mm512_div_ps(_mm512_mul_ps(fs, weightOne), den), half));
        const __m512i dLo = _mm512_unpacklo_epi8(d, zero);
        const __m512i dHi = _mm512_unpackhi_epi8(d, zero);
        const __m512i lo = _mm512_add_epi16(
            dLo, _mm512_mulhrs_epi16(_mm512_sub_epi16(_mm512_unpacklo_epi8(s, zero), dLo), _mm512_shuffle_epi8(w, weightLo)));
        const __m512i hi = _mm512_add_epi16(
            dHi, _mm512_mulhrs_epi16(_mm512_sub_epi16(_mm512_unpackhi_epi8(s, zero), dHi), _mm512_shuffle_epi8(w, weightHi)));
        __m512i r = _mm512_ternarylogic_epi32(_mm512_packus_epi16(lo, hi), colour, _mm512_slli_epi32(ra, 24), 0xEA);
        r = _mm512_mask_mov_epi32(r, _mm512_cmpeq_epi32_mask(fa, c255), s);
        r = _mm512_mask_mov_epi32(r, _mm512_cmpeq_epi32_mask(fa, zero), d);
        _mm512_storeu_si512(dst + i, r);
    }
    return i;
}

} // namespace

MergeLineFunction mergeLineAvx2()
{
    return __builtin_cpu_supports("avx2") ? &mergeAvx2 : nullptr;
}

MergeLineFunction mergeLineAvx512()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? &mergeAvx512 : nullptr;
}

} // namespace ombrix

#else

namespace ombrix {
MergeLineFunction mergeLineAvx2() { return nullptr; }
MergeLineFunction mergeLineAvx512() { return nullptr; }
} // namespace ombrix

#endif
