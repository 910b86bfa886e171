// The picture of a style tile: the letter "A" in the tile's style over the editor's transparency
// pattern, or a plain bevelled square for a tile without a style. No widgets: the tile paints the
// image this makes, and tests look at its pixels. Measuring needs a QGuiApplication.
#pragma once

#include <QImage>
#include <QSize>

#include <functional>

class QPainter;
class TNewFontDialog;

namespace styles {

// The sample's font size starts here and grows by one while the sample stays lower than the tile.
constexpr int FirstSampleSize = 11;
// The growth stops here whatever the measures say: a huge tile, or a font system that measures
// nothing, must not keep the GUI thread measuring.
constexpr int MaxSampleSize = 400;

// The largest size whose sample is lower than TileHeight, found by growing from FirstSampleSize:
// the first size that reaches the height, less one (10 when 11 already reaches it), at most
// MaxSampleSize - 1. HeightAt gives the sample's height at a size.
int FitSampleSize(int TileHeight, const std::function<int(int Size)>& HeightAt);
// The same with the letter "A" measured in Style at each size.
int FitSampleSize(int TileHeight, const TNewFontDialog& Style);

// The silver square with its bevel: white along the left and top, grey along the right and bottom.
void PaintBlankTile(QPainter& Painter, QSize Size);
void PaintBevel(QPainter& Painter, QSize Size);

// The sample: the pattern (tiled), the style's background over the whole tile, the letter "A"
// centred with its border, shadow and face, and the bevel. AutoSize fits the letter's size to the
// tile's height. An empty size gives a null image.
QImage RenderStyleSample(const TNewFontDialog& Style, QSize Size, const QImage& Pattern, bool AutoSize);

} // namespace styles
