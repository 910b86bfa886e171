// The canvas picture: the page's layered image painted the way the image paints itself (the same
// layers, order, draw modes and stretching, each layer laid "over" as for air, so the page shows
// the colours it airs with over the transparency pattern), either whole or only inside a dirty
// rectangle so a typed letter does not repaint two million pixels.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QRect>

class TLayeredImage;

// Target sized to the image and the whole image painted into it.
void ComposeCanvas(const TLayeredImage& Image, TBitmap32& Target);
// Only Rect (inclusive, clipped to the image) painted again; Target must already have the
// image's size (else the whole image is painted).
void ComposeCanvasRect(const TLayeredImage& Image, const QRect& Rect, TBitmap32& Target);
