// The text block's work on a page, free of widgets: moving what it marks, scaling the font sizes
// of its letters as its corner is dragged, and aligning its runs of letters. The block's
// rectangle is in canvas pixels (floating point, as the frame layer keeps it); letters keep page
// pixels, page objects canvas pixels.
#pragma once

#include <QByteArray>
#include <QRectF>

#include <functional>

class TTitle;

namespace text {

// The smallest font size a corner drag leaves a letter at, and the largest it makes.
constexpr int MinBlockFontSize = 8;
constexpr int MaxBlockFontSize = 1000;

// Font points per corner-drag distance: one point for every 5 pixels (towards zero).
int ScaleStep(int NewRight, int PressRight);

// The block's state between a press on it and the release.
struct TextBlockState {
    QByteArray Stream;           // the page as it was when the block was made or last let go
    QRectF PressRect;            // the block where the press found it
    int LastRight = 0;           // the corner's last rounded right edge while it is dragged
    bool SizesChanged = false;
};

// Replaces the page by Stream but keeps the crawl and roll offsets the view has now. False (the
// page unchanged) when the stream is damaged.
bool ReloadKeepingOffsets(TTitle& Page, const QByteArray& Stream);

// The corner dragged to NewRect: the page is reloaded from the block's stream, the letters in
// NewRect get their stored size + the step (within the limits above), BeforeFirstChange runs
// before the first size changes, and the page is laid out again. True when a size changed.
bool ScaleBlock(TTitle& Page, TextBlockState& Block, const QRectF& NewRect,
                const std::function<void()>& BeforeFirstChange);

// Every letter measured again in its own style and laid against the one before it on its row.
void LayOutLetters(TTitle& Page);

// Letters whose top-left lies in Rect, and the visible objects not locked whose top-left lies in
// it, moved by (Dx, Dy). True when anything moved.
bool MoveBlockContent(TTitle& Page, const QRectF& Rect, int Dx, int Dy);

// Runs of selected letters aligned to the block: 1 left, 2 centre, 3 right. A run ends at a line
// end (which goes with it) or before a letter not selected. True when anything moved.
bool AlignSelectedRuns(TTitle& Page, int Mode, const QRectF& Block);

} // namespace text
