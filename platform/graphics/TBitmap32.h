// The 32-bit picture and frame type of every program: pixels are little-endian 32-bit values
// with alpha in the top byte (bytes B, G, R, A in memory), not premultiplied, rows packed
// (stride = width x 4). The layout is QImage::Format_ARGB32's, so a bitmap can be painted on
// through a QImage that wraps its pixels without a copy.
//
// The draw settings live on the source bitmap, as callers expect: a bitmap drawn onto another
// is copied (Opaque) or blended (Blend) with its own combine mode and master alpha, and
// stretched with its own resampler.
#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

using Color32 = std::uint32_t;

constexpr Color32 Color32Of(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
{
    return (Color32(a) << 24) | (Color32(r) << 16) | (Color32(g) << 8) | Color32(b);
}
constexpr std::uint8_t AlphaOf(Color32 c) { return std::uint8_t(c >> 24); }
constexpr std::uint8_t RedOf(Color32 c) { return std::uint8_t(c >> 16); }
constexpr std::uint8_t GreenOf(Color32 c) { return std::uint8_t(c >> 8); }
constexpr std::uint8_t BlueOf(Color32 c) { return std::uint8_t(c); }

enum class DrawMode : std::uint8_t { Opaque, Blend };
enum class CombineMode : std::uint8_t { Blend, Merge };
// Nearest: the source pixel under the destination pixel's centre. Linear: bilinear, edge-clamped.
// Box: the average of the source area each destination pixel covers; enlarging repeats pixels.
enum class ResamplerKind : std::uint8_t { Nearest, Linear, Box };

// Line kernels, the hot paths of drawing and compositing.
//
// Blend ("line blend"): with Fa the source alpha (times M / 255 in the *Ex forms), every channel,
// alpha included, becomes D + (S - D) x Fa / 255, rounded to nearest; Fa = 0 leaves D, Fa = 255
// gives S. The destination's alpha plays no part.
//
// Merge: the source is laid over the destination taking both alphas into account (a transparent
// destination takes the source as it is): Ra = Fa + Da - Fa x Da / 255, and each colour channel is
// (S x Fa + D x Da x (255 - Fa) / 255) / Ra.
Color32 BlendReg(Color32 src, Color32 dst);
Color32 BlendRegEx(Color32 src, Color32 dst, std::uint8_t masterAlpha);
Color32 MergeReg(Color32 src, Color32 dst);
Color32 MergeRegEx(Color32 src, Color32 dst, std::uint8_t masterAlpha);
void BlendLine(const Color32* src, Color32* dst, int count);
void BlendLineEx(const Color32* src, Color32* dst, int count, std::uint8_t masterAlpha);
void MergeLine(const Color32* src, Color32* dst, int count);
void MergeLineEx(const Color32* src, Color32* dst, int count, std::uint8_t masterAlpha);

class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(int width, int height);
    // A value type: copies carry the pixels and the draw settings.
    TBitmap32(const TBitmap32&) = default;
    TBitmap32& operator=(const TBitmap32&) = default;
    TBitmap32(TBitmap32&&) noexcept = default;
    TBitmap32& operator=(TBitmap32&&) noexcept = default;

    // A new size gives all-zero (transparent) pixels; the same size keeps them. Negative or
    // zero sizes make the bitmap empty.
    void SetSize(int width, int height);
    void Assign(const TBitmap32& other) { *this = other; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ <= 0 || height_ <= 0; }
    QRect BoundsRect() const { return QRect(0, 0, width_, height_); }

    Color32* Bits() { return pixels_.data(); }
    const Color32* Bits() const { return pixels_.data(); }
    Color32* ScanLine(int y) { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
    const Color32* ScanLine(int y) const { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
    std::size_t ByteSize() const { return pixels_.size() * sizeof(Color32); }

    // Unchecked access (caller keeps x, y inside) and the checked S forms (0 outside, writes ignored).
    Color32 Pixel(int x, int y) const { return ScanLine(y)[x]; }
    void SetPixel(int x, int y, Color32 c) { ScanLine(y)[x] = c; }
    Color32 PixelS(int x, int y) const;
    void SetPixelS(int x, int y, Color32 c);

    void Clear(Color32 color = 0);
    // Rectangles are left/top inclusive, right/bottom exclusive, clipped to the bitmap.
    void FillRectS(int x1, int y1, int x2, int y2, Color32 color);
    void FillRectS(const QRect& r, Color32 color) { FillRectS(r.left(), r.top(), r.right() + 1, r.bottom() + 1, color); }
    // Blends color over the rectangle with the line blend (color's alpha is Fa).
    void FillRectTS(int x1, int y1, int x2, int y2, Color32 color);
    // One-pixel outline of the rectangle, clipped.
    void FrameRectS(int x1, int y1, int x2, int y2, Color32 color);
    // Sets the alpha byte of every pixel.
    void ResetAlpha(std::uint8_t alpha = 255);

    // Draws src with its top-left at (dstX, dstY) using src's draw mode, combine mode and master
    // alpha; clipped to both bitmaps.
    void Draw(int dstX, int dstY, const TBitmap32& src);
    // Draws the part srcRect of src at (dstX, dstY).
    void Draw(int dstX, int dstY, const QRect& srcRect, const TBitmap32& src);
    // Stretches the part srcRect of src over dstRect with src's resampler, then combines it
    // by src's draw mode; equal sizes draw without resampling.
    void Draw(const QRect& dstRect, const QRect& srcRect, const TBitmap32& src);
    // Draws this bitmap onto dst (the same as dst.Draw(...)).
    void DrawTo(TBitmap32& dst, int dstX, int dstY) const { dst.Draw(dstX, dstY, *this); }
    void DrawTo(TBitmap32& dst, const QRect& dstRect) const { dst.Draw(dstRect, BoundsRect(), *this); }

    ::DrawMode DrawMode() const { return drawMode_; }
    void SetDrawMode(::DrawMode mode) { drawMode_ = mode; }
    ::CombineMode CombineMode() const { return combineMode_; }
    void SetCombineMode(::CombineMode mode) { combineMode_ = mode; }
    std::uint8_t MasterAlpha() const { return masterAlpha_; }
    void SetMasterAlpha(std::uint8_t alpha) { masterAlpha_ = alpha; }
    ResamplerKind Resampler() const { return resampler_; }
    void SetResampler(ResamplerKind kind) { resampler_ = kind; }

    // A QImage (Format_ARGB32) over this bitmap's pixels, valid until the next SetSize; painting
    // on it paints on the bitmap. An empty bitmap gives a null image.
    QImage AsQImage();
    QImage AsQImage() const;   // read-only wrap
    // Copies a picture in, converted to Format_ARGB32 (non-premultiplied).
    void AssignFrom(const QImage& image);

private:
    std::vector<Color32> pixels_;
    int width_ = 0;
    int height_ = 0;
    ::DrawMode drawMode_ = ::DrawMode::Opaque;
    ::CombineMode combineMode_ = ::CombineMode::Blend;
    std::uint8_t masterAlpha_ = 255;
    ResamplerKind resampler_ = ResamplerKind::Nearest;
};
