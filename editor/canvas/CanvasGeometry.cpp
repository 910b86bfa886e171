/*
 * Pure functions that turn scale text, wheel steps and panel sizes into canvas scales, size and
 * drag the safe-area frame, place the crawl band, and time and format a roll, plus the pixel and
 * page-key read-outs. Each takes plain numbers and returns a value without keeping state, so
 * callers can use them in any order.
 */
#include "editor/canvas/CanvasGeometry.h"

#include <algorithm>
#include <cmath>

namespace canvas {

std::optional<int> ParseScalePercent(const QString& Text)
{
    QString digits = Text;
    digits.remove(QLatin1Char('%'));
    digits.remove(QLatin1Char(' '));
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    int value = digits.toInt(&ok);
    // -1 exists only for the clamp to lift it: "150 %" gives 150, "abc" gives 35 and "5000" gives
    // 2000.
    if (!ok)
        value = -1;
    return std::clamp(value, MinScalePercent, MaxScalePercent);
}

Scale ScalesFor(double ScaleY, bool SD16x9)
{
    // A NaN or infinite scale becomes 1.0 before the MinScale floor.
    if (!std::isfinite(ScaleY))
        ScaleY = 1.0;
    const double y = std::max(ScaleY, MinScale);
    // Example: y = 1.0 on an SD 16:9 page gives X = 1 / 0.703125 = 1.422, which is 1024 / 720.
    return {SD16x9 ? y / NarrowFactor : y, y};
}

Scale WheelStep(double ScaleY, bool Up, bool SD16x9)
{
    // Example: up from 1.0 gives 1.05; up from 16 stays 16; down from 0.26 gives 0.2476, which is
    // raised to 0.25.
    const double y = Up ? std::min(ScaleY * WheelFactor, MaxWheelScale) : std::max(ScaleY / WheelFactor, MinWheelScale);
    return ScalesFor(y, SD16x9);
}

Scale FitScale(int PanelWidth, int PanelHeight, int OutputWidth, int OutputHeight, bool SD16x9)
{
    const double height = std::max(1, OutputHeight);
    // An SD 16:9 page is fitted by its shown width of 1024, not 720.
    const double width = SD16x9 ? 1024.0 : double(std::max(1, OutputWidth));
    // Example: a 1000 x 700 panel and an HD page give min(684 / 1080, 984 / 1920) = 0.5125. A
    // panel under 16 pixels gives a negative scale, which ScalesFor raises to MinScale.
    const double y = std::min((PanelHeight - 16) / height, (PanelWidth - 16) / width);
    return ScalesFor(y, SD16x9);
}

QString ScaleText(double ScaleX)
{
    return QString::number(std::lround(ScaleX * 100.0)) + QLatin1Char('%');
}

QString AspectLabelText(int OutputWidth, bool SD16x9)
{
    if (OutputWidth == 720)
        return SD16x9 ? QStringLiteral("SD(16:9)") : QStringLiteral("SD(4:3)");
    if (OutputWidth == 1920)
        return QStringLiteral("HD");
    return {};
}

QRect SafeAreaRect(int SafeX, int SafeY, int Width, int Height)
{
    // Example: SafeX 10 on a 720-wide page gives left 10 and right 709.
    return QRect(QPoint(SafeX, SafeY), QPoint(Width - 1 - SafeX, Height - 1 - SafeY));
}

QRect SafeAreaDrag(const QRect& Old, const QRect& Proposed, unsigned Edges, int Width, int Height)
{
    const int left = std::clamp(Proposed.left(), 0, Width - 1);
    const int top = std::clamp(Proposed.top(), 0, Height - 1);
    const int right = std::clamp(Proposed.right(), 0, Width - 1);
    const int bottom = std::clamp(Proposed.bottom(), 0, Height - 1);
    // Doubled coordinates keep the centre of an even-sized frame exact.
    const int centreX2 = Old.left() + Old.right();
    // Example: Old 10..709 gives centreX2 719 and halfX2 699.
    const int centreY2 = Old.top() + Old.bottom();
    int halfX2 = Old.right() - Old.left();
    int halfY2 = Old.bottom() - Old.top();
    // Dragging the left edge of 10..709 to 20 gives halfX2 = 719 - 40 = 679, so the new left is 20
    // and the new right is (719 + 679 + 1) / 2 = 699: the opposite edge moves in by the same
    // amount. With DragMove no half changes.
    if (Edges & DragLeft)
        halfX2 = centreX2 - 2 * left;
    if (Edges & DragRight)
        halfX2 = 2 * right - centreX2;
    if (Edges & DragTop)
        halfY2 = centreY2 - 2 * top;
    if (Edges & DragBottom)
        halfY2 = 2 * bottom - centreY2;
    // 4 doubled is a half size of 2 pixels, so the frame never collapses.
    halfX2 = std::max(halfX2, 4);
    halfY2 = std::max(halfY2, 4);
    // A frame whose centre is off the page middle could still reach past an edge: keep it on.
    const int newLeft = std::max(0, (centreX2 - halfX2) / 2);
    const int newTop = std::max(0, (centreY2 - halfY2) / 2);
    // The +1 rounds an odd doubled sum up, matching the left edge's rounding down.
    const int newRight = std::min(Width - 1, (centreX2 + halfX2 + 1) / 2);
    const int newBottom = std::min(Height - 1, (centreY2 + halfY2 + 1) / 2);
    return QRect(QPoint(newLeft, newTop), QPoint(newRight, newBottom));
}

Band DefaultCrawlBand(int OutputHeight, int SafeY, int CaretHeight)
{
    Band band;
    // Example: height 1080, SafeY 54 and caret 60 give 963, made even as 962, with Bottom 1022.
    band.Top = (OutputHeight - SafeY - CaretHeight - 3) & ~1;
    band.Bottom = band.Top + CaretHeight;
    return band;
}

Band CrawlBandFromCaret(int CaretTop, int CaretHeight, int OutputHeight)
{
    Band band;
    band.Top = CaretTop;
    band.Bottom = std::min(CaretTop + CaretHeight - 1, OutputHeight - 1);
    // Reached when the caret is at most one line high or lies below the page: CaretTop 1079 with
    // height 60 on 1080 lines gives Bottom 1079 and Top 1076.
    if (band.Top >= band.Bottom)
        band.Top = band.Bottom - 3;
    return band;
}

Band CrawlBandFromDialog(int Top, int Height, int OutputHeight)
{
    Band band;
    band.Top = std::clamp(Top, 0, std::max(0, OutputHeight - 1));
    // Example: Top 1000 and Height 200 on 1080 lines give height 80 and Bottom 1079.
    const int height = std::clamp(Height, 1, OutputHeight - band.Top);
    band.Bottom = band.Top + height - 1;
    return band;
}

std::int64_t RollTimeMs(int LowestBottom, int OutputHeight, int Speed)
{
    // 64-bit arithmetic keeps the product from overflowing. Example: LowestBottom 2000, 1080 lines
    // and speed 4 give 3080 x 20 / 4 = 15400 ms.
    return (std::int64_t(LowestBottom) + OutputHeight) * 20 / std::max(1, Speed);
}

QString FormatRollTime(std::int64_t Ms)
{
    const auto pad = [](std::int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    Ms = std::max<std::int64_t>(0, Ms);
    // Frames are the leftover milliseconds divided by 40; 15400 ms gives "00:00:15:10".
    return pad(Ms / 3600000) + ':' + pad(Ms / 60000 % 60) + ':' + pad(Ms / 1000 % 60) + ':' + pad(Ms % 1000 / 40);
}

QString RollTimeMessage(int Speed, std::int64_t Ms)
{
    return QStringLiteral("Speed : %1\r\rRoll Time : %2").arg(Speed).arg(FormatRollTime(Ms));
}

QString ColourValueText(std::uint32_t Pixel)
{
    // Alpha is read from the top byte and blue from the lowest.
    const unsigned a = Pixel >> 24, r = (Pixel >> 16) & 0xFF, g = (Pixel >> 8) & 0xFF, b = Pixel & 0xFF;
    return QStringLiteral("Color Value :\r          R : %1          G : %2\r          B : %3          A : %4")
        .arg(r).arg(g).arg(b).arg(a);
}

int PageUpPosition(int Position, int PageSize)
{
    // Page up moves one more than a page and page down one less: position 500 with page 100 gives
    // 399 and 599.
    return std::clamp(Position - (PageSize + 1), 0, ScrollMax);
}

int PageDownPosition(int Position, int PageSize)
{
    return std::clamp(Position + (PageSize - 1), 0, ScrollMax);
}

} // namespace canvas
