// Drawing an on-air clock from its prepared glyphs: the text into the clock's own bitmap, only
// the characters that changed since the last drawing, and the frame (background under the text)
// that goes to the layer. Shared by the clock thread and the set-up dialog's preview; no widgets,
// no layer.
#pragma once

#include <QString>

class TBitmap32;
class TClockTimer;

// The clock's text for Value: its format, counting down as the caller says.
QString ClockText(const TClockTimer& Clock, bool CountDown, double Value);

// Brings Clock.ClockBitmap to Text and sets Clock.LastText. The same text draws nothing; a text
// of another length clears the bitmap and draws every character; otherwise only the characters
// that differ are drawn. Digits and colons are copied from the glyphs, a blank clears its cell,
// anything else is drawn with the style's glyph passes. Returns the number of cells drawn.
int DrawClockText(TClockTimer& Clock, const QString& Text);

// Work becomes the clock's box: the background picture, or the gradient of the style's background
// colours, with the clock bitmap blended over it.
void ComposeClockFrame(const TClockTimer& Clock, TBitmap32& Work);
