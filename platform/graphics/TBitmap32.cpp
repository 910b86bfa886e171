// The 32-bit bitmap: storage, fills, the blend and merge kernels and drawing with clipping and
// stretching. The line kernels run over every pixel of every composited frame, so they are
// written as plain loops without per-pixel branches for the compiler to vectorise (this file
// is built with -O3); the rest favours clarity.
#include "platform/graphics/TBitmap32.h"

#include "platform/graphics/MergeKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

using ombrix::mergePixel;

// Division by 255 rounded to nearest, exact for 0 <= x <= 255 x 255 + 127.
inline std::uint32_t div255(std::uint32_t x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// The line blend on all four channels at once, two channels per 32-bit word (blue and red,
// green and alpha), each in its own 16-bit half:
//
//     R = (S x Fa + D x (255 - Fa) + 127) / 255  =  D + (S - D) x Fa / 255 rounded
//
// A half never carries into the next: S x Fa + D x (255 - Fa) + 128 <= 65153, and adding its
// own top byte for the division by 255 stays below 65536.
inline Color32 blendPixel(Color32 s, Color32 d, std::uint32_t fa)
{
    const std::uint32_t ia = 255 - fa;
    std::uint32_t rb = (s & 0x00FF00FFu) * fa + (d & 0x00FF00FFu) * ia + 0x00800080u;
    std::uint32_t ag = ((s >> 8) & 0x00FF00FFu) * fa + ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    ag = ((ag + ((ag >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    return rb | (ag << 8);
}

// The line kernels are compiled twice, for plain x86-64 (SSE2) and for AVX2, and the loader picks
// one for the processor: the same C++ loops, vectorised eight pixels wide instead of four. The
// 32-bit multiplies of the blend are single instructions only from AVX2 on, which makes that
// build about four times faster.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define OMBRIX_LINE_KERNEL __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define OMBRIX_LINE_KERNEL
#endif

inline std::uint32_t scaledAlpha(Color32 s, std::uint32_t masterAlpha)
{
    return div255((s >> 24) * masterAlpha);
}

OMBRIX_LINE_KERNEL void blendColorLine(Color32 color, Color32* dst, int count)
{
    const std::uint32_t fa = color >> 24;
    for (int i = 0; i < count; ++i)
        dst[i] = blendPixel(color, dst[i], fa);
}

// The widest merge kernel the processor has; the scalar pixel finishes the line (and does all of
// it elsewhere), giving the same bytes.
ombrix::MergeLineFunction chosenMergeKernel()
{
    static const ombrix::MergeLineFunction chosen = [] {
        if (const ombrix::MergeLineFunction avx512 = ombrix::mergeLineAvx512())
            return avx512;
        const ombrix::MergeLineFunction avx2 = ombrix::mergeLineAvx2();
        return avx2 ? avx2 : ombrix::mergeLineSse2();
    }();
    return chosen;
}

void mergeRun(const Color32* src, Color32* dst, int count, std::uint32_t masterAlpha)
{
    int i = 0;
    if (const ombrix::MergeLineFunction kernel = chosenMergeKernel())
        i = kernel(src, dst, count, masterAlpha);
    for (; i < count; ++i)
        dst[i] = mergePixel(src[i], dst[i], masterAlpha == 255 ? src[i] >> 24 : scaledAlpha(src[i], masterAlpha));
}

using LineFn = void (*)(const Color32* src, Color32* dst, int count, std::uint8_t masterAlpha);

void copyLine(const Color32* src, Color32* dst, int count, std::uint8_t)
{
    std::memcpy(dst, src, std::size_t(count) * sizeof(Color32));
}
void blendLineM(const Color32* src, Color32* dst, int count, std::uint8_t) { BlendLine(src, dst, count); }
void mergeLineM(const Color32* src, Color32* dst, int count, std::uint8_t) { MergeLine(src, dst, count); }

// The row combiner for drawing src, or null when drawing it changes nothing.
LineFn lineFunctionFor(const TBitmap32& src)
{
    if (src.DrawMode() == DrawMode::Opaque)
        return copyLine;
    if (src.MasterAlpha() == 0)
        return nullptr;
    const bool full = src.MasterAlpha() == 255;
    if (src.CombineMode() == CombineMode::Merge)
        return full ? mergeLineM : MergeLineEx;
    return full ? blendLineM : BlendLineEx;
}

// A half-open span [lo, hi) clipped to [0, limit), in 64 bits so far-off positions cannot wrap.
struct Span {
    std::int64_t lo;
    std::int64_t hi;
    bool empty() const { return hi <= lo; }
};
Span clipSpan(std::int64_t lo, std::int64_t hi, std::int64_t limit)
{
    return {std::max<std::int64_t>(lo, 0), std::min<std::int64_t>(hi, limit)};
}

// Source taps of one destination coordinate along one axis: `count` indexes from `first` on,
// with weights summing to 1.
struct Taps {
    int first = 0;
    int count = 0;
    int weightOffset = 0;
};
struct AxisFilter {
    std::vector<Taps> taps;   // one per visible destination coordinate
    std::vector<float> weights;
    int minIndex = 0;         // source indexes used, inclusive
    int maxIndex = 0;
};

// Builds the taps for destination coordinates [visLo, visHi) of a destination span of dstLen
// mapped onto source indexes [srcLo, srcLo + srcLen), reading only [readLo, readHi].
//
// Nearest takes the source pixel under the destination pixel's centre. Linear interpolates
// between the two source pixels around (x + 0.5) x srcLen / dstLen - 0.5, clamped at the edges.
// Box averages the source area the destination pixel covers, in both directions: when enlarging,
// a destination pixel inside one source pixel repeats it (a pixel at 2 x becomes a 2 x 2 block),
// and only one that straddles a source edge mixes the two by their share of its area.
AxisFilter buildAxis(ResamplerKind kind, std::int64_t dstLen, std::int64_t visLo, std::int64_t visHi,
                     std::int64_t srcLo, std::int64_t srcLen, int readLo, int readHi)
{
    AxisFilter f;
    f.taps.reserve(std::size_t(visHi - visLo));
    const double scale = double(srcLen) / double(dstLen);
    auto clampIndex = [&](std::int64_t i) { return int(std::clamp<std::int64_t>(i, readLo, readHi)); };
    for (std::int64_t x = visLo; x < visHi; ++x) {
        Taps t;
        t.weightOffset = int(f.weights.size());
        switch (kind) {
        case ResamplerKind::Nearest: {
            // Exact integer centre mapping; 128 bits because both lengths may be near 2^32.
            const auto num = static_cast<unsigned __int128>(2 * x + 1) * static_cast<unsigned __int128>(srcLen);
            const std::int64_t i = srcLo + std::int64_t(num / static_cast<unsigned __int128>(2 * dstLen));
            t.first = clampIndex(i);
            t.count = 1;
            f.weights.push_back(1.0f);
            break;
        }
        case ResamplerKind::Linear: {
            const double pos = double(srcLo) + (double(x) + 0.5) * scale - 0.5;
            const double base = std::floor(pos);
            const double frac = pos - base;
            const int i0 = clampIndex(std::int64_t(base));
            const int i1 = clampIndex(std::int64_t(base) + 1);
            t.first = i0;
            if (i1 == i0 || frac <= 0.0) {
                t.count = 1;
                f.weights.push_back(1.0f);
            } else {
                t.count = 2;
                f.weights.push_back(float(1.0 - frac));
                f.weights.push_back(float(frac));
            }
            break;
        }
        case ResamplerKind::Box: {
            // Coverage of [a, b) by each source pixel; area beyond the readable range counts
            // for the edge pixel, so far-off source rectangles cost nothing extra.
            const double a = double(srcLo) + double(x) * scale;
            const double b = a + scale;
            const double lo = double(readLo);
            const double hi = double(readHi) + 1.0;
            t.first = clampIndex(std::int64_t(std::floor(a)));
            const int last = clampIndex(std::int64_t(std::ceil(b)) - 1);
            std::vector<double> w(std::size_t(std::max(last - t.first + 1, 1)), 0.0);
            w.front() += std::max(0.0, std::min(b, lo) - a);
            w.back() += std::max(0.0, b - std::max(a, hi));
            for (int i = std::max(t.first, readLo); i <= std::min(last, readHi); ++i)
                w[std::size_t(i - t.first)] += std::max(0.0, std::min(b, double(i) + 1.0) - std::max(a, double(i)));
            double total = 0.0;
            for (double v : w)
                total += v;
            t.count = int(w.size());
            for (double v : w)
                f.weights.push_back(total > 0.0 ? float(v / total) : 1.0f / float(w.size()));
            break;
        }
        }
        if (f.taps.empty()) {
            f.minIndex = t.first;
            f.maxIndex = t.first + t.count - 1;
        } else {
            f.minIndex = std::min(f.minIndex, t.first);
            f.maxIndex = std::max(f.maxIndex, t.first + t.count - 1);
        }
        f.taps.push_back(t);
    }
    return f;
}

// Conversions go through int: only int <-> float has vector instructions before AVX-512.
inline std::uint32_t toByte(float v)
{
    const float c = v + 0.5f;
    return std::uint32_t(int(c < 0.0f ? 0.0f : (c > 255.0f ? 255.0f : c)));   // minss/maxss, no branches
}

// Adds w times each channel of row to the four floats per pixel of acc.
OMBRIX_LINE_KERNEL void accumulateRow(const Color32* __restrict row, float w, float* __restrict acc, int count)
{
    for (int i = 0; i < count; ++i, acc += 4) {
        const Color32 p = row[i];
        acc[0] += w * float(int(p & 0xFFu));
        acc[1] += w * float(int((p >> 8) & 0xFFu));
        acc[2] += w * float(int((p >> 16) & 0xFFu));
        acc[3] += w * float(int(p >> 24));
    }
}

// Mixes the taps of each output pixel from acc (four floats per source pixel, from source
// column colLo on) into out.
OMBRIX_LINE_KERNEL void mixRow(const float* acc, int colLo, const AxisFilter& fx, Color32* __restrict out, int count)
{
    const Taps* taps = fx.taps.data();
    const float* weights = fx.weights.data();
    for (int xi = 0; xi < count; ++xi) {
        const Taps t = taps[xi];
        const float* c = acc + std::size_t(t.first - colLo) * 4;
        const float* w = weights + t.weightOffset;
        float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < t.count; ++k, c += 4)
            for (int ch = 0; ch < 4; ++ch)
                v[ch] += w[k] * c[ch];
        Color32 p = 0;
        for (int ch = 0; ch < 4; ++ch)
            p |= toByte(v[ch]) << (8 * ch);
        out[xi] = p;
    }
}

} // namespace

Color32 BlendReg(Color32 src, Color32 dst)
{
    return blendPixel(src, dst, src >> 24);
}

Color32 BlendRegEx(Color32 src, Color32 dst, std::uint8_t masterAlpha)
{
    return blendPixel(src, dst, scaledAlpha(src, masterAlpha));
}

Color32 MergeReg(Color32 src, Color32 dst)
{
    return mergePixel(src, dst, src >> 24);
}

Color32 MergeRegEx(Color32 src, Color32 dst, std::uint8_t masterAlpha)
{
    return mergePixel(src, dst, scaledAlpha(src, masterAlpha));
}

OMBRIX_LINE_KERNEL void BlendLine(const Color32* __restrict src, Color32* __restrict dst, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = blendPixel(src[i], dst[i], src[i] >> 24);
}

OMBRIX_LINE_KERNEL void BlendLineEx(const Color32* __restrict src, Color32* __restrict dst, int count, std::uint8_t masterAlpha)
{
    const std::uint32_t m = masterAlpha;
    for (int i = 0; i < count; ++i)
        dst[i] = blendPixel(src[i], dst[i], scaledAlpha(src[i], m));
}

void MergeLine(const Color32* src, Color32* dst, int count)
{
    mergeRun(src, dst, count, 255);
}

void MergeLineEx(const Color32* src, Color32* dst, int count, std::uint8_t masterAlpha)
{
    mergeRun(src, dst, count, masterAlpha);
}

TBitmap32::TBitmap32(int width, int height)
{
    SetSize(width, height);
}

void TBitmap32::SetSize(int width, int height)
{
    if (width <= 0 || height <= 0) {
        width = 0;
        height = 0;
    }
    if (width == width_ && height == height_)
        return;
    std::vector<Color32> pixels;
    try {
        pixels.assign(std::size_t(width) * std::size_t(height), 0);
    } catch (const std::bad_alloc&) {
        // A size the machine cannot hold leaves an empty bitmap rather than ending the program.
        width = 0;
        height = 0;
    } catch (const std::length_error&) {
        width = 0;
        height = 0;
    }
    pixels_ = std::move(pixels);
    width_ = width;
    height_ = height;
}

Color32 TBitmap32::PixelS(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    return Pixel(x, y);
}

void TBitmap32::SetPixelS(int x, int y, Color32 c)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    SetPixel(x, y, c);
}

void TBitmap32::Clear(Color32 color)
{
    std::fill(pixels_.begin(), pixels_.end(), color);
}

void TBitmap32::FillRectS(int x1, int y1, int x2, int y2, Color32 color)
{
    const Span xs = clipSpan(x1, x2, width_);
    const Span ys = clipSpan(y1, y2, height_);
    if (xs.empty() || ys.empty())
        return;
    for (std::int64_t y = ys.lo; y < ys.hi; ++y) {
        Color32* row = ScanLine(int(y));
        std::fill(row + xs.lo, row + xs.hi, color);
    }
}

void TBitmap32::FillRectTS(int x1, int y1, int x2, int y2, Color32 color)
{
    const std::uint32_t fa = color >> 24;
    if (fa == 0)
        return;
    if (fa == 255) {
        FillRectS(x1, y1, x2, y2, color);
        return;
    }
    const Span xs = clipSpan(x1, x2, width_);
    const Span ys = clipSpan(y1, y2, height_);
    if (xs.empty() || ys.empty())
        return;
    const int count = int(xs.hi - xs.lo);
    for (std::int64_t y = ys.lo; y < ys.hi; ++y)
        blendColorLine(color, ScanLine(int(y)) + xs.lo, count);
}

void TBitmap32::FrameRectS(int x1, int y1, int x2, int y2, Color32 color)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    FillRectS(x1, y1, x2, y1 + 1, color);
    if (y2 - 1 > y1)
        FillRectS(x1, y2 - 1, x2, y2, color);
    if (y2 - 1 > y1 + 1) {
        FillRectS(x1, y1 + 1, x1 + 1, y2 - 1, color);
        if (x2 - 1 > x1)
            FillRectS(x2 - 1, y1 + 1, x2, y2 - 1, color);
    }
}

void TBitmap32::ResetAlpha(std::uint8_t alpha)
{
    const Color32 a = Color32(alpha) << 24;
    for (Color32& p : pixels_)
        p = (p & 0x00FFFFFFu) | a;
}

void TBitmap32::Draw(int dstX, int dstY, const TBitmap32& src)
{
    Draw(dstX, dstY, src.BoundsRect(), src);
}

void TBitmap32::Draw(int dstX, int dstY, const QRect& srcRect, const TBitmap32& src)
{
    if (Empty() || src.Empty() || srcRect.isEmpty())
        return;
    const LineFn line = lineFunctionFor(src);
    if (!line)
        return;
    // Clip the source part to the source, moving the destination with it, then to this bitmap.
    const std::int64_t sx0 = srcRect.left();
    const std::int64_t sy0 = srcRect.top();
    const Span sxs = clipSpan(sx0, std::int64_t(srcRect.right()) + 1, src.width_);
    const Span sys = clipSpan(sy0, std::int64_t(srcRect.bottom()) + 1, src.height_);
    if (sxs.empty() || sys.empty())
        return;
    const std::int64_t dx0 = std::int64_t(dstX) + (sxs.lo - sx0);
    const std::int64_t dy0 = std::int64_t(dstY) + (sys.lo - sy0);
    const Span dxs = clipSpan(dx0, dx0 + (sxs.hi - sxs.lo), width_);
    const Span dys = clipSpan(dy0, dy0 + (sys.hi - sys.lo), height_);
    if (dxs.empty() || dys.empty())
        return;
    const int count = int(dxs.hi - dxs.lo);
    const std::int64_t srcCol = sxs.lo + (dxs.lo - dx0);
    const std::int64_t srcRowOffset = sys.lo - dy0;
    const std::uint8_t m = src.masterAlpha_;
    // A bitmap drawn onto itself must read each row before it is overwritten.
    if (&src == this) {
        std::vector<Color32> row(static_cast<std::size_t>(count));
        const bool down = dys.lo > dys.lo + srcRowOffset;
        for (std::int64_t i = 0; i < dys.hi - dys.lo; ++i) {
            const std::int64_t y = down ? dys.hi - 1 - i : dys.lo + i;
            std::memcpy(row.data(), src.ScanLine(int(y + srcRowOffset)) + srcCol, row.size() * sizeof(Color32));
            line(row.data(), ScanLine(int(y)) + dxs.lo, count, m);
        }
        return;
    }
    for (std::int64_t y = dys.lo; y < dys.hi; ++y)
        line(src.ScanLine(int(y + srcRowOffset)) + srcCol, ScanLine(int(y)) + dxs.lo, count, m);
}

void TBitmap32::Draw(const QRect& dstRect, const QRect& srcRect, const TBitmap32& src)
{
    if (Empty() || src.Empty() || dstRect.isEmpty() || srcRect.isEmpty())
        return;
    const std::int64_t dstW = std::int64_t(dstRect.right()) - dstRect.left() + 1;
    const std::int64_t dstH = std::int64_t(dstRect.bottom()) - dstRect.top() + 1;
    const std::int64_t srcW = std::int64_t(srcRect.right()) - srcRect.left() + 1;
    const std::int64_t srcH = std::int64_t(srcRect.bottom()) - srcRect.top() + 1;
    if (dstW == srcW && dstH == srcH) {
        Draw(dstRect.left(), dstRect.top(), srcRect, src);
        return;
    }
    const LineFn line = lineFunctionFor(src);
    if (!line)
        return;
    // Only the part of the source inside the source bitmap is ever read.
    const Span readX = clipSpan(srcRect.left(), std::int64_t(srcRect.left()) + srcW, src.width_);
    const Span readY = clipSpan(srcRect.top(), std::int64_t(srcRect.top()) + srcH, src.height_);
    const Span visX = clipSpan(dstRect.left(), std::int64_t(dstRect.left()) + dstW, width_);
    const Span visY = clipSpan(dstRect.top(), std::int64_t(dstRect.top()) + dstH, height_);
    if (readX.empty() || readY.empty() || visX.empty() || visY.empty())
        return;

    // Resampling works on a private copy when src is this bitmap.
    const TBitmap32* source = &src;
    TBitmap32 copy;
    if (&src == this) {
        copy = src;
        source = &copy;
    }
    const AxisFilter fx = buildAxis(src.resampler_, dstW, visX.lo - dstRect.left(), visX.hi - dstRect.left(),
                                    srcRect.left(), srcW, int(readX.lo), int(readX.hi - 1));
    const AxisFilter fy = buildAxis(src.resampler_, dstH, visY.lo - dstRect.top(), visY.hi - dstRect.top(),
                                    srcRect.top(), srcH, int(readY.lo), int(readY.hi - 1));

    // Separable: the rows of one output row are first mixed into `column` (four floats per source
    // pixel, only the columns the horizontal taps read), then mixed along the row.
    const int colLo = fx.minIndex;
    const int colCount = fx.maxIndex - fx.minIndex + 1;
    const int count = int(visX.hi - visX.lo);
    std::vector<float> column(std::size_t(colCount) * 4);
    std::vector<Color32> out(static_cast<std::size_t>(count));
    const std::uint8_t m = src.masterAlpha_;
    for (std::size_t yi = 0; yi < fy.taps.size(); ++yi) {
        const Taps& ty = fy.taps[yi];
        std::fill(column.begin(), column.end(), 0.0f);
        for (int k = 0; k < ty.count; ++k) {
            const float w = fy.weights[std::size_t(ty.weightOffset + k)];
            accumulateRow(source->ScanLine(ty.first + k) + colLo, w, column.data(), colCount);
        }
        mixRow(column.data(), colLo, fx, out.data(), count);
        line(out.data(), ScanLine(int(visY.lo) + int(yi)) + visX.lo, count, m);
    }
}

QImage TBitmap32::AsQImage()
{
    if (Empty())
        return QImage();
    return QImage(reinterpret_cast<uchar*>(Bits()), width_, height_, qsizetype(width_) * 4, QImage::Format_ARGB32);
}

QImage TBitmap32::AsQImage() const
{
    if (Empty())
        return QImage();
    return QImage(reinterpret_cast<const uchar*>(Bits()), width_, height_, qsizetype(width_) * 4,
                  QImage::Format_ARGB32);
}

void TBitmap32::AssignFrom(const QImage& image)
{
    if (image.isNull()) {
        SetSize(0, 0);
        return;
    }
    const QImage converted = image.convertToFormat(QImage::Format_ARGB32);
    SetSize(converted.width(), converted.height());
    if (Empty())
        return;
    for (int y = 0; y < height_; ++y)
        std::memcpy(ScanLine(y), converted.constScanLine(y), std::size_t(width_) * sizeof(Color32));
}
