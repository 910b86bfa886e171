// How a picture is placed on an object's bitmap: shared by picture objects and by the pictures a
// data field shows.
#pragma once

#include "platform/graphics/TBitmap32.h"

// Places a picture of size (w, h) on a bitmap of size (W, H) by a picture fit: 0 at (0, 0),
// 1 centred with offsets truncated toward zero and never negative, 2 tiled, 3 stretched (drawn
// as it is when the sizes are equal).
void DrawPictureFit(TBitmap32& Target, TBitmap32& Picture, int Fit);
