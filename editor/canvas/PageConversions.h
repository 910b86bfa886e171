// Whole-page operations of the canvas that need no window: the lowest edge a roll has to clear,
// the squeeze of a page laid out for a 1024-wide picture onto a 720-wide 16:9 output, and the
// grey picture of a page's alpha channel.
#pragma once

#include "platform/graphics/TBitmap32.h"

class TTitle;

// The largest bottom edge of all letters and objects (0 for an empty page).
int LowestBottom(const TTitle& Page);

// Every letter's and object's left edge and width times 0.703125 (heights kept); a clock keeps
// its centre in the middle of its new rectangle. The caller opens the undo step and redraws.
void ConvertToSD16x9(TTitle& Page);

// Grey has Picture's size and every pixel's four bytes equal to that pixel's alpha.
void AlphaToGrey(const TBitmap32& Picture, TBitmap32& Grey);
