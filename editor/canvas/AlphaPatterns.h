// The transparency patterns tiled behind the page on the canvas, so see-through parts of a page
// show as such. Drawn here: four checkerboards of different square sizes and greys.
#pragma once

#include "platform/graphics/TBitmap32.h"

constexpr int AlphaPatternCount = 4;

// One tile of pattern Index (limited to 0..AlphaPatternCount - 1), opaque.
TBitmap32 AlphaPatternTile(int Index);
// Target tiled with the pattern; Grey sets each pixel's alpha to (R + G + B) / 3, else opaque.
void TileAlphaPattern(TBitmap32& Target, int Index, bool Grey);
