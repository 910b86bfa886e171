// The colour frame's arithmetic without widgets: what a channel edit keeps of what was typed,
// the palette's mapping of two channels onto its 128 x 128 square, the preview's rows and which
// colour of the pair a click on the preview picks.
#pragma once

#include <QPoint>
#include <QRgb>
#include <QString>

class TColor32;

namespace styles {

enum ColorChannel { ChannelR = 0, ChannelG = 1, ChannelB = 2, ChannelA = 3 };
// Which colour of the pair the frame edits: the top, the bottom, or both as one.
enum ColorPart { PartTop = 0, PartBottom = 1, PartSolid = 2 };

constexpr int PaletteSize = 128;

// Only the digits of Text; a value of 256 or more becomes "255". Empty stays empty.
QString FilterChannelText(const QString& Text);

// The palette shows the two channels other than Channel (R: x green, y blue; G: x red, y blue;
// B: x red, y green), 2 per pixel, y counting down from 255 at the top; Value fills Channel.
QRgb PalettePixel(int Channel, int X, int Y, int Value);
// The two palette channels a point sets, clamped to 0 to 255: x channel 2 x, y channel 255 - 2 y.
void PaletteChannels(QPoint Point, int& XValue, int& YValue);
// The palette point of a colour (where the cross goes).
QPoint PalettePoint(int Channel, int R, int G, int B);
// The x and y channels of the palette for Channel.
int PaletteXChannel(int Channel);
int PaletteYChannel(int Channel);

// A click on the preview at Y: Top above a third of its height, Bottom below two thirds, else Solid.
ColorPart PartAtPreviewY(int Y, int Height);
// The label's row: 1/6 (Top), 5/6 (Bottom) or 1/2 (Solid) of the preview's height.
int LabelRow(ColorPart Part, int Height);
QString PartLabel(ColorPart Part);

// Row Row of Rows of the preview: red, green and blue interpolated from Top (first row) to
// Bottom (last row); only Top without a bottom colour.
QRgb PreviewRowColour(const TColor32& Top, const TColor32* Bottom, int Row, int Rows);

} // namespace styles
