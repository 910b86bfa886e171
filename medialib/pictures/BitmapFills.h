// Clearing, solid and gradient fills, tiling and stretching of whole pictures, and inline
// pictures in a text line: the small routines every renderer shares for page backgrounds, legacy
// rectangles, crawl bands and menu colour swatches. Gradients are linear between two ARGB colours
// (Color32: alpha in the top byte); pictures keep straight alpha.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QRect>
#include <QString>

#include <cstdint>

class QImage;
class QPaintDevice;
class TColor32;

// Sets count 32-bit words at address to value; nothing for a count below 1.
void FillLongwords(void* address, int count, std::uint32_t value);

// A 32-bit picture is zeroed row by row; any other format is cleared to transparent black (black
// where it has no alpha). Null: nothing.
void ClearBitmap(QImage* bitmap);
void ClearBitmap32(TBitmap32* bitmap);
// The whole device cleared to transparent black.
void ClearDC(QPaintDevice* dc);
// Every pixel of rect (corners inclusive, clipped) set to value, no blending.
void FillBitmap32Rect(TBitmap32& bitmap, const QRect& rect, Color32 value);
// Every pixel with alpha 0 becomes 0 in all four bytes.
void ClearTransparentPixels(TBitmap32& bitmap);

// Fills the rectangle with a linear gradient laid over what is there: vertical (first colour at
// y, second at y + height) or horizontal (first at x, second at x + width).
void GradientFillDC(QPaintDevice* dc, int x, int y, int width, int height, Color32 topOrLeft, bool horizontal,
    Color32 bottomOrRight);
void GradientFillBitmap(QImage* bitmap, Color32 colour1, Color32 colour2, bool horizontal);
void GradientFillBitmap32(TBitmap32* bitmap, Color32 top, Color32 bottom);
void FillBitmapGradient(QImage* bitmap, const TColor32& top, const TColor32& bottom);
void FillBitmap32Gradient(TBitmap32* bitmap, const TColor32& top, const TColor32& bottom);
void FillBitmapRectGradient(QImage* bitmap, int x, int y, int width, int height, const TColor32& top,
    const TColor32& bottom);
// A gradient at angle degrees (0 left to right, 90 top to bottom, clockwise on screen) spanning
// the whole bitmap: the first colour at the corner farthest against the direction, the second
// at the corner farthest along it.
void FillBitmap32GradientAngle(TBitmap32* bitmap, Color32 colour1, Color32 colour2, float angle);

// Source drawn (by its own draw settings) at every multiple of its size from (0, 0) over target.
void TileBitmap32(const TBitmap32& source, TBitmap32& target);
// Source stretched over the whole target with the linear resampler (set on source unless it
// already uses it).
void StretchBitmap32(TBitmap32& source, TBitmap32& target);

// Loads a picture (matte, narrow squeeze; the failure picture for a missing file) and lays it
// over target at x, centred vertically. Returns the picture's width, 0 when it could not be drawn.
int DrawInlinePicture(TBitmap32& target, const QString& fileName, bool narrow, int x);
