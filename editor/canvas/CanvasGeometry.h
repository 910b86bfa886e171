// The canvas' arithmetic without widgets: the scale box, the wheel, fitting the page into the
// panel, the safe-area frame and its centred drag, the crawl band, and the roll time. The window
// and the view only apply what these give.
#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>

namespace canvas {

// An SD 16:9 page is 720 pixels wide but shown as 1024: the horizontal scale is the vertical one
// divided by this.
constexpr double NarrowFactor = 0.703125;
constexpr int MinScalePercent = 35;
constexpr int MaxScalePercent = 2000;
constexpr double MinWheelScale = 0.25;
constexpr double MaxWheelScale = 16.0;
constexpr double WheelFactor = 1.05;
constexpr double MinScale = 0.001;

struct Scale {
    double X = 1.0;
    double Y = 1.0;
};

// The scale box's text without "%" and blanks as a percentage limited to 35..2000; text that is
// not a number counts as -1 and so becomes 35. Nothing for an empty text.
std::optional<int> ParseScalePercent(const QString& Text);
// Both scales from the vertical one (never below MinScale).
Scale ScalesFor(double ScaleY, bool SD16x9);
// One wheel step from ScaleY, up or down, kept within 0.25..16.
Scale WheelStep(double ScaleY, bool Up, bool SD16x9);
// The largest scale that shows the whole page in a PanelWidth x PanelHeight panel with 16 pixels
// for the scroll bars.
Scale FitScale(int PanelWidth, int PanelHeight, int OutputWidth, int OutputHeight, bool SD16x9);
// round(ScaleX x 100) + "%".
QString ScaleText(double ScaleX);
// Pixels are shown as blocks when magnified and filtered when shrunk.
inline bool UseNearest(double ScaleX) { return ScaleX >= 1.0; }

// "SD(16:9)", "SD(4:3)", "HD" or empty.
QString AspectLabelText(int OutputWidth, bool SD16x9);

// The safe-area frame, inclusive: (SafeX, SafeY) to (Width - 1 - SafeX, Height - 1 - SafeY).
QRect SafeAreaRect(int SafeX, int SafeY, int Width, int Height);

enum DragEdge : unsigned { DragMove = 0, DragLeft = 1, DragTop = 2, DragRight = 4, DragBottom = 8 };
// The frame after dragging Edges to Proposed (inclusive): it keeps Old's centre, the dragged
// edges set the half sizes, each at least 2, inside the page.
QRect SafeAreaDrag(const QRect& Old, const QRect& Proposed, unsigned Edges, int Width, int Height);

// A new crawl band: one caret line high at the bottom safe margin, with an even top.
struct Band {
    int Top = -1;
    int Bottom = -1;
};
Band DefaultCrawlBand(int OutputHeight, int SafeY, int CaretHeight);
// The band from the caret (top, one caret line) kept on the page.
Band CrawlBandFromCaret(int CaretTop, int CaretHeight, int OutputHeight);
// The "Crawl Position" dialog's top and height kept on the page, at least one line high.
Band CrawlBandFromDialog(int Top, int Height, int OutputHeight);

// (LowestBottom + OutputHeight) x 20 / Speed milliseconds; a speed below 1 counts as 1.
std::int64_t RollTimeMs(int LowestBottom, int OutputHeight, int Speed);
// "hh:mm:ss:ff" at 25 frames a second.
QString FormatRollTime(std::int64_t Ms);
// The message of "Roll Time...".
QString RollTimeMessage(int Speed, std::int64_t Ms);

// The Ctrl+click read-out of one pixel (colour bytes in Color32's order).
QString ColourValueText(std::uint32_t Pixel);

// A scroll position after a page key: the bars run 0..200000.
constexpr int ScrollMax = 200000;
int PageUpPosition(int Position, int PageSize);
int PageDownPosition(int Position, int PageSize);

} // namespace canvas
