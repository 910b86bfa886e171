// The vector bodies of the merge line: four pixels per step with SSE2, eight with AVX2 (and FMA),
// sixteen with AVX-512 (F and BW). A block whose source is all transparent is left alone and one
// whose source is all opaque is stored, since most pixels of a graphic are one or the other;
// every other block takes the one general path, which is exact over a transparent or an opaque
// destination too. Sorting blocks by the destination's alphas as well saved little where it
// applied and cost a mispredicted branch wherever the destination's alphas were mixed. Every path
// gives mergePixel's bytes (MergeKernels.h).
//
// The share A and the result alpha Ra are worked out in float lanes:
//     den = 255 x Fa + Da x (255 - Fa)    exact (plus 2^-20, which rounds away unless den is 0, so
//                                         Fa = Da = 0 gives A = 0 instead of 0 / 0)
//     A   = 65025 x Fa / den + 1/2        truncated
//     Ra  = den x (1 / 255)               rounded to nearest by adding 1.5 x 2^23, which leaves it
//                                         in the float's low bits: den / 255 is never within 1/510
//                                         of a half, far beyond the float error, so this is the
//                                         integer Fa + Da x (255 - Fa) / 255 rounded
// The colour of a channel is (S x A + D x (255 - A) + 128) x 257 >> 16. With SSSE3's
// multiply-add of unsigned by signed bytes that is one instruction for two products: the bytes
// S - 128 and D - 128 side by side times the bytes A and 255 - A give
// S x A + D x (255 - A) - 32640, which always fits in a signed 16-bit lane; flipping its top bit
// adds 32768, that is 32640 + 128.
#include "platform/graphics/MergeKernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

// GCC 12 warns inside its own AVX-512 header (the "undefined" vectors of set1 and friends).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>

namespace ombrix {

namespace {

#define OMBRIX_AVX2 __attribute__((target("avx2,fma")))
#define OMBRIX_AVX512 __attribute__((target("avx512f,avx512bw")))

// The unpacks take pixels 0-1 (lo) and 2-3 (hi) of each 128-bit part into byte pairs per channel;
// these byte shuffles copy a per-pixel share held in the low byte of its 32-bit lane into both
// bytes of each of the pixel's four channel lanes (then flipped to A, 255 - A).
#define OMBRIX_SPREAD_LO 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4
#define OMBRIX_SPREAD_HI 8, 8, 8, 8, 8, 8, 8, 8, 12, 12, 12, 12, 12, 12, 12, 12

constexpr float Tiny = 1.0f / 1048576.0f;
// 1.5 x 2^23: a float from 2^23 up has no fraction bits, so adding this to a small non-negative
// value rounds it to an integer that stands in the float's low bits.
constexpr float Magic = 12582912.0f;

// GCC rebuilds constant vectors inside a loop (a broadcast from a general register each time)
// rather than keep them in registers; hiding their values keeps them loaded once per line. The
// register constraint of a 256- or 512-bit vector is valid only in a function compiled for that
// width (clang refuses it elsewhere), so each width has its own helpers carrying its target.
template <class V>
inline void keepInRegister(V& v)
{
    asm("" : "+v"(v));
}
template <class... V>
inline void keepInRegisters(V&... v)
{
    (keepInRegister(v), ...);
}
template <class V>
OMBRIX_AVX2 inline void keepInRegister256(V& v)
{
    asm("" : "+v"(v));
}
template <class... V>
OMBRIX_AVX2 inline void keepInRegisters256(V&... v)
{
    (keepInRegister256(v), ...);
}
template <class V>
OMBRIX_AVX512 inline void keepInRegister512(V& v)
{
    asm("" : "+v"(v));
}
template <class... V>
OMBRIX_AVX512 inline void keepInRegisters512(V&... v)
{
    (keepInRegister512(v), ...);
}

// ---- SSE2 (no byte multiply-add, no byte shuffle: the channels are split into the even ones, blue
// and red, and the odd ones, green and alpha, each in its own 16-bit lane)

inline __m128i div255x32(__m128i x)
{
    const __m128i t = _mm_add_epi32(x, _mm_set1_epi32(128));
    return _mm_srli_epi32(_mm_add_epi32(t, _mm_srli_epi32(t, 8)), 8);
}

template <bool Scaled>
int mergeBody4(const std::uint32_t* src, std::uint32_t* dst, int count, std::uint32_t masterAlpha)
{
    __m128i master = _mm_set1_epi32(int(masterAlpha));
    __m128i low = _mm_set1_epi32(0x00FF00FF);
    __m128i c128 = _mm_set1_epi16(128);
    __m128i c257 = _mm_set1_epi16(257);
    __m128i word = _mm_set1_epi32(0xFFFF);
    __m128 f255 = _mm_set1_ps(255.0f);
    __m128 full = _mm_set1_ps(65025.0f);
    __m128 inv255 = _mm_set1_ps(1.0f / 255.0f);
    __m128 half = _mm_set1_ps(0.5f);
    __m128 magic = _mm_set1_ps(Magic);
    __m128 tiny = _mm_set1_ps(Tiny);
    keepInRegisters(master, low, c128, c257, word, f255, full, inv255, half, magic, tiny);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i fa = _mm_srli_epi32(s, 24);
        if (Scaled)
            fa = div255x32(_mm_mullo_epi16(fa, master));   // below 2^16: the low halves hold the product
        // The block's four source alphas as bytes in a general register: the sorting then runs on
        // the integer units, beside the vector work of the blocks before.
        const __m128i alphas = _mm_packs_epi32(fa, fa);
        const auto fas = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(alphas, alphas)));
        if (fas == 0)
            continue;
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        if (fas == 0xFFFFFFFFu) {
            _mm_storeu_si128(out, s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(out);
        const __m128i da = _mm_srli_epi32(d, 24);
        const __m128 faf = _mm_cvtepi32_ps(fa);
        const __m128 daf = _mm_cvtepi32_ps(da);
        const __m128 den = _mm_add_ps(_mm_add_ps(_mm_mul_ps(faf, f255), tiny), _mm_mul_ps(daf, _mm_sub_ps(f255, faf)));
        const __m128i a = _mm_cvttps_epi32(_mm_add_ps(_mm_div_ps(_mm_mul_ps(faf, full), den), half));
        const __m128i ra = _mm_castps_si128(_mm_add_ps(_mm_mul_ps(den, inv255), magic));   // Ra in the low bits
        // The colour, the even and the odd channels apart; the odd lanes' alpha is replaced by Ra
        // before they move up into the odd bytes.
        const __m128i a2 = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        const __m128i ia = _mm_sub_epi16(low, a2);
        __m128i even = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(s, low), a2), _mm_mullo_epi16(_mm_and_si128(d, low), ia));
        __m128i odd = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(s, 8), a2), _mm_mullo_epi16(_mm_srli_epi16(d, 8), ia));
        even = _mm_mulhi_epu16(_mm_add_epi16(even, c128), c257);
        odd = _mm_mulhi_epu16(_mm_add_epi16(odd, c128), c257);
        odd = _mm_or_si128(_mm_and_si128(odd, word), _mm_slli_epi32(ra, 16));
        _mm_storeu_si128(out, _mm_or_si128(even, _mm_slli_epi16(odd, 8)));
    }
    return i;
}

int merge4(const std::uint32_t* src, std::uint32_t* dst, int count, std::uint32_t masterAlpha)
{
    return masterAlpha == 255 ? mergeBody4<false>(src, dst, count, 255) : mergeBody4<true>(src, dst, count, masterAlpha);
}

// ---- AVX2

OMBRIX_AVX2 inline __m256i div255x32(__m256i x)
{
    const __m256i t = _mm256_add_epi32(x, _mm256_set1_epi32(128));
    return _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 8)), 8);
}

template <bool Scaled>
OMBRIX_AVX2 int mergeBody8(const std::uint32_t* src, std::uint32_t* dst, int count, std::uint32_t masterAlpha)
{
    __m256i c255 = _mm256_set1_epi32(255);
    __m256i master = _mm256_set1_epi32(int(masterAlpha));
    __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    __m256i bias = _mm256_set1_epi8(char(0x80));
    __m256i invert = _mm256_set1_epi16(short(0xFF00));
    __m256i flip = _mm256_set1_epi16(short(0x8000));
    __m256i c257 = _mm256_set1_epi16(257);
    __m256i spreadLo = _mm256_broadcastsi128_si256(_mm_setr_epi8(OMBRIX_SPREAD_LO));
    __m256i spreadHi = _mm256_broadcastsi128_si256(_mm_setr_epi8(OMBRIX_SPREAD_HI));
    __m256 f255 = _mm256_set1_ps(255.0f);
    __m256 full = _mm256_set1_ps(65025.0f);
    __m256 inv255 = _mm256_set1_ps(1.0f / 255.0f);
    __m256 half = _mm256_set1_ps(0.5f);
    __m256 magic = _mm256_set1_ps(Magic);
    __m256 tiny = _mm256_set1_ps(Tiny);
    keepInRegisters256(c255, master, colour, bias, invert, flip, c257, spreadLo, spreadHi, f255, full, inv255, half, magic, tiny);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i fa = _mm256_srli_epi32(s, 24);
        if (Scaled)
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
        const __m256 faf = _mm256_cvtepi32_ps(fa);
        const __m256 daf = _mm256_cvtepi32_ps(da);
        const __m256 den = _mm256_fmadd_ps(daf, _mm256_sub_ps(f255, faf), _mm256_fmadd_ps(faf, f255, tiny));
        const __m256i a = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_div_ps(_mm256_mul_ps(faf, full), den), half));
        const __m256i ra = _mm256_castps_si256(_mm256_fmadd_ps(den, inv255, magic));   // Ra in the low bits
        const __m256i sx = _mm256_xor_si256(s, bias);
        const __m256i dx = _mm256_xor_si256(d, bias);
        const __m256i wLo = _mm256_xor_si256(_mm256_shuffle_epi8(a, spreadLo), invert);
        const __m256i wHi = _mm256_xor_si256(_mm256_shuffle_epi8(a, spreadHi), invert);
        __m256i lo = _mm256_maddubs_epi16(wLo, _mm256_unpacklo_epi8(sx, dx));
        __m256i hi = _mm256_maddubs_epi16(wHi, _mm256_unpackhi_epi8(sx, dx));
        lo = _mm256_mulhi_epu16(_mm256_xor_si256(lo, flip), c257);
        hi = _mm256_mulhi_epu16(_mm256_xor_si256(hi, flip), c257);
        const __m256i mixed = _mm256_and_si256(_mm256_packus_epi16(lo, hi), colour);
        _mm256_storeu_si256(out, _mm256_or_si256(mixed, _mm256_slli_epi32(ra, 24)));
    }
    return i;
}

OMBRIX_AVX2 int merge8(const std::uint32_t* src, std::uint32_t* dst, int count, std::uint32_t masterAlpha)
{
    return masterAlpha == 255 ? mergeBody8<false>(src, dst, count, 255) : mergeBody8<true>(src, dst, count, masterAlpha);
}

// ---- AVX-512

OMBRIX_AVX512 inline __m512i div255x32(__m512i x)
{
    const __m512i t = _mm512_add_epi32(x, _mm512_set1_epi32(128));
    return _mm512_srli_epi32(_mm512_add_epi32(t, _mm512_srli_epi32(t, 8)), 8);
}

template <bool Scaled>
OMBRIX_AVX512 int mergeBody16(const std::uint32_t* src, std::uint32_t* dst, int count, std::uint32_t masterAlpha)
{
    __m512i c255 = _mm512_set1_epi32(255);
    __m512i master = _mm512_set1_epi32(int(masterAlpha));
    __m512i colour = _mm512_set1_epi32(0x00FFFFFF);
    __m512i bias = _mm512_set1_epi8(char(0x80));
    __m512i invert = _mm512_set1_epi16(short(0xFF00));
    __m512i flip = _mm512_set1_epi16(short(0x8000));
    __m512i c257 = _mm512_set1_epi16(257);
    __m512i spreadLo = _mm512_broadcast_i32x4(_mm_setr_epi8(OMBRIX_SPREAD_LO));
    __m512i spreadHi = _mm512_broadcast_i32x4(_mm_setr_epi8(OMBRIX_SPREAD_HI));
    __m512 f255 = _mm512_set1_ps(255.0f);
    __m512 full = _mm512_set1_ps(65025.0f);
    __m512 inv255 = _mm512_set1_ps(1.0f / 255.0f);
    __m512 half = _mm512_set1_ps(0.5f);
    __m512 magic = _mm512_set1_ps(Magic);
    __m512 tiny = _mm512_set1_ps(Tiny);
    keepInRegisters512(c255, master, colour, bias, invert, flip, c257, spreadLo, spreadHi, f255, full, inv255, half, magic, tiny);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i s = _mm512_loadu_si512(src + i);
        __m512i fa = _mm512_srli_epi32(s, 24);
        if (Scaled)
            fa = div255x32(_mm512_mullo_epi16(fa, master));
        if (_mm512_test_epi32_mask(fa, fa) == 0)
            continue;
        if (_mm512_cmpeq_epi32_mask(fa, c255) == 0xFFFF) {
            _mm512_storeu_si512(dst + i, s);
            continue;
        }
        const __m512i d = _mm512_loadu_si512(dst + i);
        const __m512i da = _mm512_srli_epi32(d, 24);
        const __m512 faf = _mm512_cvtepi32_ps(fa);
        const __m512 daf = _mm512_cvtepi32_ps(da);
        const __m512 den = _mm512_fmadd_ps(daf, _mm512_sub_ps(f255, faf), _mm512_fmadd_ps(faf, f255, tiny));
        const __m512i a = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_div_ps(_mm512_mul_ps(faf, full), den), half));
        const __m512i ra = _mm512_castps_si512(_mm512_fmadd_ps(den, inv255, magic));   // Ra in the low bits
        const __m512i sx = _mm512_xor_si512(s, bias);
        const __m512i dx = _mm512_xor_si512(d, bias);
        const __m512i wLo = _mm512_xor_si512(_mm512_shuffle_epi8(a, spreadLo), invert);
        const __m512i wHi = _mm512_xor_si512(_mm512_shuffle_epi8(a, spreadHi), invert);
        __m512i lo = _mm512_maddubs_epi16(wLo, _mm512_unpacklo_epi8(sx, dx));
        __m512i hi = _mm512_maddubs_epi16(wHi, _mm512_unpackhi_epi8(sx, dx));
        lo = _mm512_mulhi_epu16(_mm512_xor_si512(lo, flip), c257);
        hi = _mm512_mulhi_epu16(_mm512_xor_si512(hi, flip), c257);
        // (colour of the mix) | (Ra << 24)
        _mm512_storeu_si512(dst + i,
                            _mm512_ternarylogic_epi32(_mm512_packus_epi16(lo, hi), colour, _mm512_slli_epi32(ra, 24), 0xEA));
    }
    return i;
}

OMBRIX_AVX512 int merge16(const std::uint32_t* src, std::uint32_t* dst, int count, std::uint32_t masterAlpha)
{
    return masterAlpha == 255 ? mergeBody16<false>(src, dst, count, 255) : mergeBody16<true>(src, dst, count, masterAlpha);
}

} // namespace

MergeLineFunction mergeLineSse2()
{
    return &merge4;
}

MergeLineFunction mergeLineAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? &merge8 : nullptr;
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
