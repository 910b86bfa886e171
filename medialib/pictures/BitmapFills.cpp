/*
 * Provides fill, clear, gradient, tiling and stretching helpers for QImage, other Qt paint devices
 * and TBitmap32. Each gradient routine ends in fillGradient, which paints a QLinearGradient over a
 * rectangle with a QPainter. The TBitmap32 gradients paint onto the QImage that AsQImage returns.
 * Tiling builds one picture of the target's full size with row copies and draws it onto the target
 * once, using the source's draw settings.
 */
#include "medialib/pictures/BitmapFills.h"

#include "medialib/pictures/PictureLoader.h"
#include "medialib/text/TColor32.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Color32 is split into its four channels, because QColor takes red, green, blue and alpha
// separately.
QColor argbColor(Color32 c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c), AlphaOf(c)); }

void fillGradient(QPaintDevice* dc, const QRect& rect, const QPointF& from, const QPointF& to, Color32 first,
    Color32 second)
{
    // A null device or empty rectangle does nothing, and so does a painter that cannot begin on
    // the device. Outside the line from one end to the other, QLinearGradient pads with the end
    // colours.
    if (!dc || rect.isEmpty())
        return;
    QLinearGradient g(from, to);
    g.setColorAt(0, argbColor(first));
    g.setColorAt(1, argbColor(second));
    QPainter p(dc);
    if (p.isActive())
        p.fillRect(rect, g);
}

} // namespace

void FillLongwords(void* address, int count, std::uint32_t value)
{
    // count is in 32-bit words, not bytes, and any count below 1 writes nothing.
    if (!address || count < 1)
        return;
    auto* words = static_cast<std::uint32_t*>(address);
    std::fill(words, words + count, value);
}

void ClearBitmap(QImage* bitmap)
{
    if (!bitmap || bitmap->isNull())
        return;
    // At 32 bits each row is zeroed through scanLine, width × 4 bytes at a time. Other depths are
    // cleared by painting transparent.
    if (bitmap->depth() == 32) {
        const auto rowBytes = std::size_t(bitmap->width()) * 4;
        for (int y = 0; y < bitmap->height(); ++y)
            std::memset(bitmap->scanLine(y), 0, rowBytes);
        return;
    }
    ClearDC(bitmap);
}

void ClearBitmap32(TBitmap32* bitmap)
{
    if (bitmap)
        bitmap->Clear(0);
}

void ClearDC(QPaintDevice* dc)
{
    if (!dc)
        return;
    QPainter p(dc);
    if (!p.isActive())
        return;
    // With Source composition the transparent fill replaces each pixel. Drawn over the pixels
    // instead, a transparent fill would leave them unchanged.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(0, 0, dc->width(), dc->height()), Qt::transparent);
}

void FillBitmap32Rect(TBitmap32& bitmap, const QRect& rect, Color32 value)
{
    // QRect's right() and bottom() are inclusive, so QRect(0, 0, 10, 5) passes 10 and 5 as the far
    // edges.
    bitmap.FillRectS(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1, value);
}

void ClearTransparentPixels(TBitmap32& bitmap)
{
    Color32* p = bitmap.Bits();
    const std::size_t n = std::size_t(std::max(bitmap.Width(), 0)) * std::size_t(std::max(bitmap.Height(), 0));
    for (std::size_t i = 0; i < n; ++i) {
        // Alpha is the top byte, so a fully transparent pixel such as 0x00FF0000 has its colour
        // bits zeroed too.
        if ((p[i] >> 24) == 0)
            p[i] = 0;
    }
}

void GradientFillDC(QPaintDevice* dc, int x, int y, int width, int height, Color32 topOrLeft, bool horizontal,
    Color32 bottomOrRight)
{
    const QRect rect(x, y, width, height);
    // Only one axis carries the gradient: a horizontal fill runs from x to x + width, and the
    // other coordinate is held at 0.
    if (horizontal)
        fillGradient(dc, rect, QPointF(x, 0), QPointF(x + width, 0), topOrLeft, bottomOrRight);
    else
        fillGradient(dc, rect, QPointF(0, y), QPointF(0, y + height), topOrLeft, bottomOrRight);
}

void GradientFillBitmap(QImage* bitmap, Color32 colour1, Color32 colour2, bool horizontal)
{
    if (bitmap && !bitmap->isNull())
        GradientFillDC(bitmap, 0, 0, bitmap->width(), bitmap->height(), colour1, horizontal, colour2);
}

void GradientFillBitmap32(TBitmap32* bitmap, Color32 top, Color32 bottom)
{
    if (!bitmap || bitmap->Empty())
        return;
    QImage canvas = bitmap->AsQImage();
    GradientFillDC(&canvas, 0, 0, canvas.width(), canvas.height(), top, false, bottom);
}

void FillBitmapGradient(QImage* bitmap, const TColor32& top, const TColor32& bottom)
{
    GradientFillBitmap(bitmap, top.GetColor32(), bottom.GetColor32(), false);
}

void FillBitmap32Gradient(TBitmap32* bitmap, const TColor32& top, const TColor32& bottom)
{
    GradientFillBitmap32(bitmap, top.GetColor32(), bottom.GetColor32());
}

void FillBitmapRectGradient(QImage* bitmap, int x, int y, int width, int height, const TColor32& top,
    const TColor32& bottom)
{
    if (bitmap && !bitmap->isNull())
        GradientFillDC(bitmap, x, y, width, height, top.GetColor32(), false, bottom.GetColor32());
}

void FillBitmap32GradientAngle(TBitmap32* bitmap, Color32 colour1, Color32 colour2, float angle)
{
    if (!bitmap || bitmap->Empty())
        return;
    // The gradient line runs through the centre; its ends are where the corners project onto it.
    const double radians = double(angle) * M_PI / 180.0;
    const double dx = std::cos(radians);
    const double dy = std::sin(radians);
    const double w = bitmap->Width();
    const double h = bitmap->Height();
    const double half = (std::abs(w * dx) + std::abs(h * dy)) / 2;
    const QPointF centre(w / 2, h / 2);
    const QPointF along(dx * half, dy * half);
    QImage canvas = bitmap->AsQImage();
    fillGradient(&canvas, canvas.rect(), centre - along, centre + along, colour1, colour2);
}

void TileBitmap32(const TBitmap32& source, TBitmap32& target)
{
    if (source.Empty() || target.Empty())
        return;
    // The tiles never overlap, so drawing them one by one equals drawing the whole tiled picture
    // once with the tile's settings; built by row copies, a small tile (down to one pixel) costs
    // no more than a large one.
    const int width = target.Width();
    const int height = target.Height();
    TBitmap32 tiled(width, height);
    if (tiled.Empty())
        return;
    // The tile starts at the target's top-left corner, and a source larger than the target is cut
    // to the target's size.
    const int tileHeight = std::min(source.Height(), height);
    for (int y = 0; y < tileHeight; ++y) {
        Color32* row = tiled.ScanLine(y);
        const int first = std::min(source.Width(), width);
        std::memcpy(row, source.ScanLine(y), std::size_t(first) * sizeof(Color32));
        for (int done = first; done < width;) {
            // For a tile 3 wide on a row of 10, the row's filled part grows from 3 to 6, then
            // copies min(6, 4) = 4 to reach 10.
            const int n = std::min(done, width - done);   // doubling: the row repeats itself
            std::memcpy(row + done, row, std::size_t(n) * sizeof(Color32));
            done += n;
        }
    }
    // Each row below the first tile repeats the row one tile height above it.
    for (int y = tileHeight; y < height; ++y)
        std::memcpy(tiled.ScanLine(y), tiled.ScanLine(y - tileHeight), std::size_t(width) * sizeof(Color32));
    // The settings are copied from the source so the one draw matches drawing each tile with them.
    tiled.SetDrawMode(source.DrawMode());
    tiled.SetCombineMode(source.CombineMode());
    tiled.SetMasterAlpha(source.MasterAlpha());
    target.Draw(0, 0, tiled);
}

void StretchBitmap32(TBitmap32& source, TBitmap32& target)
{
    // The resampler is set on the caller's source itself and stays linear after the call.
    if (source.Resampler() != ResamplerKind::Linear)
        source.SetResampler(ResamplerKind::Linear);
    if (!source.Empty() && !target.Empty())
        target.Draw(target.BoundsRect(), source.BoundsRect(), source);
}

int DrawInlinePicture(TBitmap32& target, const QString& fileName, bool narrow, int x)
{
    // Returns the width drawn so the caller can move x along. A picture that fails to load is
    // empty, and that gives 0.
    TBitmap32 picture = LoadImageToBitmap32(fileName, narrow);
    if (picture.Empty())
        return 0;
    // Laid over the line with both alphas counted, as a painter draws it.
    picture.SetDrawMode(DrawMode::Blend);
    picture.SetCombineMode(CombineMode::Merge);
    target.Draw(x, (target.Height() - picture.Height()) / 2, picture);
    return picture.Width();
}
