/*
 * Keeps a rounded rectangle's settings in one fixed-size byte block and paints them into a bitmap
 * it only points to. The getters and setters read and write little-endian fields at fixed offsets
 * of that block. Each setter calls OnChange only when the stored bytes actually differ.
 * LoadFromBytes replaces the whole block without notifying. Draw paints with antialiasing into a
 * premultiplied scratch image, then copies that image row by row into the bitmap.
 */
#include "page/objects/TRoundedRectangle.h"

#include "page/objects/PaintHelpers.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Byte offsets into block_: each colour takes 4 bytes, radius, edge width and radial 1 byte each,
// and the angle 2 bytes (15 and 16).
constexpr int Colour1At = 0;
constexpr int Colour2At = 4;
constexpr int EdgeColourAt = 8;
constexpr int RadiusAt = 12;
constexpr int EdgeWidthAt = 13;
constexpr int RadialAt = 14;
constexpr int AngleAt = 15;
constexpr int MinRadius = 5;
constexpr int MaxRadius = 90;
constexpr Color32 OpaqueBlack = 0xFF000000u;

// A radius of 0 or less gives a plain rectangle with square corners.
QPainterPath outlinePath(const QRectF& rect, double radius)
{
    QPainterPath path;
    if (radius <= 0)
        path.addRect(rect);
    else
        path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// The block starts zeroed, so the setters below change only the non-zero defaults: opaque black
// colours, radius 5 and angle 270. Width and radial stay 0.
TRoundedRectangle::TRoundedRectangle(TBitmap32* bitmap)
    : block_(BlockSize, '\0')
    , bitmap_(bitmap)
{
    SetColour1(OpaqueBlack);
    SetColour2(OpaqueBlack);
    SetEdgeColour(OpaqueBlack);
    SetCornerRadius(5);
    SetEdgeWidth(0);
    SetRadial(0);
    SetAngle(270);
}

TRoundedRectangle::~TRoundedRectangle() = default;

bool TRoundedRectangle::LoadFromBytes(const QByteArray& body)
{
    // Longer bodies are cut to BlockSize, so block_ keeps the length that the fixed offsets rely
    // on.
    if (body.size() < BlockSize)
        return false;
    block_ = body.left(BlockSize);
    return true;
}

// Bytes are stored lowest first: byte offset+3 is shifted in first and ends highest. Example:
// bytes 00 00 00 FF read as 0xFF000000.
std::uint32_t TRoundedRectangle::readU32(int offset) const
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(block_[offset + i]);
    return v;
}

// Mirror of readU32, lowest byte first, so a value written here reads back unchanged.
void TRoundedRectangle::writeU32(int offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        block_[offset + i] = char((value >> (8 * i)) & 0xFF);
}

void TRoundedRectangle::changed()
{
    if (OnChange)
        OnChange(this);
}

Color32 TRoundedRectangle::GetColour1() const { return readU32(Colour1At); }
Color32 TRoundedRectangle::GetColour2() const { return readU32(Colour2At); }
Color32 TRoundedRectangle::GetEdgeColour() const { return readU32(EdgeColourAt); }

void TRoundedRectangle::SetColour1(Color32 value)
{
    if (value != GetColour1()) {
        writeU32(Colour1At, value);
        changed();
    }
}

void TRoundedRectangle::SetColour2(Color32 value)
{
    if (value != GetColour2()) {
        writeU32(Colour2At, value);
        changed();
    }
}

void TRoundedRectangle::SetEdgeColour(Color32 value)
{
    if (value != GetEdgeColour()) {
        writeU32(EdgeColourAt, value);
        changed();
    }
}

int TRoundedRectangle::GetCornerRadius() const { return std::uint8_t(block_[RadiusAt]); }

// Example: 120 is stored as 90 and 4 as 0, so a later SetCornerRadius(4) on a square rectangle
// fires no change.
void TRoundedRectangle::SetCornerRadius(int value)
{
    // Below 5 a rounding would not show: such corners are square.
    const int radius = value < MinRadius ? 0 : std::min(value, MaxRadius);
    if (radius != GetCornerRadius()) {
        block_[RadiusAt] = char(radius);
        changed();
    }
}

std::uint8_t TRoundedRectangle::GetEdgeWidth() const { return std::uint8_t(block_[EdgeWidthAt]); }

void TRoundedRectangle::SetEdgeWidth(std::uint8_t value)
{
    if (value != GetEdgeWidth()) {
        block_[EdgeWidthAt] = char(value);
        changed();
    }
}

std::uint8_t TRoundedRectangle::GetRadial() const { return std::uint8_t(block_[RadialAt]); }

void TRoundedRectangle::SetRadial(std::uint8_t value)
{
    if (value != GetRadial()) {
        block_[RadialAt] = char(value);
        changed();
    }
}

// Two little-endian bytes: 270 is stored as 0x0E then 0x01.
std::uint16_t TRoundedRectangle::GetAngle() const
{
    return std::uint16_t(std::uint8_t(block_[AngleAt]) | (std::uint8_t(block_[AngleAt + 1]) << 8));
}

void TRoundedRectangle::SetAngle(std::uint16_t value)
{
    if (value != GetAngle()) {
        block_[AngleAt] = char(value & 0xFF);
        block_[AngleAt + 1] = char(value >> 8);
        changed();
    }
}

void TRoundedRectangle::Draw()
{
    if (!bitmap_)
        return;
    bitmap_->Clear(0);
    if (bitmap_->Empty())
        return;
    const int w = bitmap_->Width();
    const int h = bitmap_->Height();
    // The radius is limited to half the shorter side. Example: a stored 40 on a 60x30 bitmap gives
    // 15.
    int r = std::min({GetCornerRadius(), w / 2, h / 2});
    if (r < MinRadius)
        r = 0; // too small to show as a rounding: square corners
    // The edge width is limited to a quarter of each side. g = e/2 + 1 moves the outline inward
    // far enough for the pen's half-width. Example: e = 6 gives g = 4, so the ring spans roughly
    // 1.5 to w - 1.5.
    const int e = std::min({int(GetEdgeWidth()), w / 4, h / 4});
    const int g = e / 2 + 1;

    // Outline through the pixel centres from (g, g) to (w - g - 1, h - g - 1).
    const QRectF outline(g + 0.5, g + 0.5, w - 2 * g - 1, h - 2 * g - 1);
    const QColor edgeColour = ombrix::paint::colorFromArgb(GetEdgeColour());

    // Painted premultiplied (Qt's fast path) on a blank image, converted once at the end.
    QImage scratch(w, h, QImage::Format_ARGB32_Premultiplied);
    if (scratch.isNull())
        return;   // no memory for the drawing: the object stays cleared rather than read a null image
    scratch.fill(Qt::transparent);
    {
        QPainter painter(&scratch);
        painter.setRenderHint(QPainter::Antialiasing, true);

        QRectF fillRect = outline;
        double fillRadius = r;
        if (e > 0) {
            QPen pen(edgeColour, e, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.strokePath(outlinePath(outline, r), pen);
            // The fill ends on the inner edge of a line one pixel narrower than the ring.
            const double inset = (e - 1) / 2.0;
            // Example: e = 5 gives an inset of 2, so the fill rectangle shrinks 2 pixels on each
            // side and its radius by 2, never below 0.
            fillRect = outline.adjusted(inset, inset, -inset, -inset);
            fillRadius = std::max(0.0, r - inset);
        }
        if (fillRect.width() > 0 && fillRect.height() > 0) {
            const QPainterPath fillPath = outlinePath(fillRect, fillRadius);
            const QColor c1 = ombrix::paint::colorFromArgb(GetColour1());
            const QColor c2 = ombrix::paint::colorFromArgb(GetColour2());
            if (GetRadial()) {
                // In bounding-box coordinates this puts colour 1 at the centre of the fill and
                // colour 2 at half the box's size from it.
                QRadialGradient gradient(0.5, 0.5, 0.5);
                gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
                gradient.setColorAt(0, c1);
                gradient.setColorAt(1, c2);
                painter.fillPath(fillPath, gradient);
            } else {
                // The minus sign turns the angle's y-up direction into screen y-down. At 270 the
                // vector is (0, 1).
                const double a = GetAngle() * ombrix::paint::DegToRad;
                painter.fillPath(fillPath,
                    ombrix::paint::linearGradientAcross(fillRect, std::cos(a), -std::sin(a), c1, c2));
                // Only the linear fill gets this 1-pixel edge-coloured line along its border.
                if (e > 0)
                    painter.strokePath(fillPath, QPen(edgeColour, 1));
            }
        }
    }
    // Converted back to straight ARGB for the bitmap's pixels. The size check keeps a failed
    // conversion from being copied.
    const QImage result = scratch.convertToFormat(QImage::Format_ARGB32);
    if (result.size() != QSize(w, h))
        return;
    // Each row copies w pixels of 4 bytes each.
    for (int y = 0; y < h; ++y)
        std::memcpy(bitmap_->ScanLine(y), result.constScanLine(y), std::size_t(w) * 4);
}
