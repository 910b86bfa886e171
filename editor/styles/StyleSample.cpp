/*
 * Builds the picture of a style tile. FitSampleSize searches upward for the largest font size
 * whose letter fits the tile's height. RenderStyleSample draws onto a fresh transparent image in
 * layers, each drawn over the ones before it.
 */
#include "editor/styles/StyleSample.h"

#include "medialib/text/GlyphDrawing.h"
#include "medialib/text/TNewFontDialog.h"

#include <QPainter>

namespace styles {

int FitSampleSize(int TileHeight, const std::function<int(int Size)>& HeightAt)
{
    int size = FirstSampleSize;
    // For example, with a tile height of 30, if size 24 is the first to measure 30 or more, the
    // loop stops there and 23 is returned. If the loop reaches MaxSampleSize it stops at 400 and
    // returns 399.
    while (size < MaxSampleSize && HeightAt(size) < TileHeight)
        ++size;
    return size - 1;
}

int FitSampleSize(int TileHeight, const TNewFontDialog& Style)
{
    // Works on a copy, so setting sizes while measuring never changes the caller's style.
    TNewFontDialog sample;
    sample.AssignStyle(&Style);
    return FitSampleSize(TileHeight, [&sample](int Size) {
        sample.Font().SetSize(Size);
        return MeasureStyledChar(sample, QChar(u'A'), false).Height;
    });
}

void PaintBevel(QPainter& Painter, QSize Size)
{
    const int right = Size.width() - 1;
    const int bottom = Size.height() - 1;
    Painter.setPen(Qt::white);
    Painter.drawLine(0, 0, 0, bottom);
    Painter.drawLine(0, 0, right, 0);
    Painter.setPen(QColor(128, 128, 128));
    Painter.drawLine(0, bottom, right, bottom);
    Painter.drawLine(right, 0, right, bottom);
}

void PaintBlankTile(QPainter& Painter, QSize Size)
{
    Painter.fillRect(QRect(QPoint(0, 0), Size), QColor(192, 192, 192));
    PaintBevel(Painter, Size);
}

QImage RenderStyleSample(const TNewFontDialog& Style, QSize Size, const QImage& Pattern, bool AutoSize)
{
    if (Size.isEmpty())
        return {};
    TNewFontDialog sample;
    sample.AssignStyle(&Style);
    if (AutoSize)
        sample.Font().SetSize(FitSampleSize(Size.height(), sample));
    const TCharMetrics metrics = MeasureStyledChar(sample, QChar(u'A'), false);
    const int left = (Size.width() - metrics.Width) / 2;
    const int top = (Size.height() - metrics.Height) / 2;
    // The letter's box starts at the centred top-left corner and runs to the tile's right edge and
    // one pixel below the letter's measured bottom.
    const QRect box(QPoint(left, top), QPoint(Size.width(), top + metrics.Height + 1));

    QImage image(Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (!Pattern.isNull())
        painter.fillRect(image.rect(), QBrush(Pattern));
    DrawCharBackground(QRect(QPoint(0, 0), QPoint(Size.width() - 1, Size.height() - 1)), painter, sample, QPoint(), false);
    const TAtributai bits = sample.Attributes();
    // Border, then shadow, then face, so the face lies over both. A single shadow call serves both
    // the offset kind and the drop kind.
    if (bits & TAtributas::Border)
        DrawCharBorder(box, QChar(u'A'), painter, false, QPoint(), sample);
    if (bits & (TAtributas::Shadow | TAtributas::Block))
        DrawCharShadow(box, QChar(u'A'), painter, false, QPoint(), sample);
    DrawCharForeground(box, QChar(u'A'), painter, false, QPoint(), sample);
    // The bevel is painted last, so it stays visible over the background and the letter.
    PaintBevel(painter, Size);
    return image;
}

} // namespace styles
