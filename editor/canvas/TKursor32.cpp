/*
 * Builds and places the caret layer. measure() takes the line height, the width of a styled 'A'
 * and the ascent from the page font, or the defaults when the measure is zero. DrawBeam paints the
 * I-beam into the layer's bitmap, and the X and Y accessors keep Location in step with the
 * bitmap's size. MoveTo resizes the bitmap to the line height and places it, while Redraw repaints
 * and notifies.
 */
#include "editor/canvas/TKursor32.h"

#include "medialib/text/GlyphDrawing.h"
#include "medialib/text/TNewFontDialog.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr Color32 White = 0xFFFFFFFFu;

// Draws a white row clipped to the bitmap, so parts of the beam outside it are dropped, and an
// empty range draws nothing.
void hLine(TBitmap32& bitmap, int x1, int x2, int y)
{
    if (y < 0 || y >= bitmap.Height())
        return;
    for (int x = std::max(0, x1); x <= std::min(x2, bitmap.Width() - 1); ++x)
        bitmap.SetPixel(x, y, White);
}

} // namespace

TKursor32::TKursor32(TLayerCollection* Collection)
    : TPlainBitmapLayer(Collection)
{
    Scaled = true;
    MouseEvents = false;
    Visible = true;
    Location = QRectF(0, 0, 10, 10);
    Bitmap().SetSize(10, 10);
    Bitmap().Clear(0);
    Bitmap().SetDrawMode(DrawMode::Blend);
    Bitmap().SetCombineMode(CombineMode::Blend);
}

int TKursor32::GetX() const
{
    // The layer starts Height / 5 to the left of the stem, and this adds it back: left 100 with
    // height 48 gives x = 109.
    return int(std::lround(Location.left())) + Bitmap().Height() / 5;
}

int TKursor32::GetY() const
{
    return int(std::lround(Location.top()));
}

void TKursor32::SetX(int X)
{
    // Integer division happens first, so a height of 48 gives left = X - 9; the width is kept.
    const double left = X - Bitmap().Height() / 5;
    Location.setLeft(left);
    Location.setRight(left + Bitmap().Width());
}

void TKursor32::SetY(int Y)
{
    Location.setTop(Y);
    Location.setBottom(Y + Bitmap().Height());
}

void TKursor32::measure()
{
    CharWidth = DefaultCharWidth;
    LineHeight = DefaultLineHeight;
    Ascent = DefaultAscent;
    if (Font) {
        const TCharMetrics metrics = MeasureStyledChar(*Font, QLatin1Char('A'), Narrow);
        // Without a font system the measure is zero: keep the defaults rather than a 0-pixel caret.
        if (metrics.Height > 0) {
            CharWidth = metrics.Width;
            LineHeight = metrics.Height;
            Ascent = metrics.Ascent;
        }
    }
    // Keeps the line between 1 and MaxCaretSize pixels and the ascent within the line; hLine clips
    // any mark rows below the line.
    LineHeight = std::clamp(LineHeight, 1, MaxCaretSize);
    CharWidth = std::clamp(CharWidth, 0, MaxCaretSize);
    Ascent = std::clamp(Ascent, 0, LineHeight);
}

void TKursor32::MoveTo(int X, int Y)
{
    X = std::max(0, X);
    Y = std::max(0, Y);
    if (X == GetX() && Y == GetY())
        return;
    measure();
    // The bitmap takes the new line height before SetX and SetY, because both read its size.
    Bitmap().SetSize(Bitmap().Width(), LineHeight);
    SetX(X);
    SetY(Y);
    Redraw();
}

void TKursor32::Redraw()
{
    BringToFront();
    measure();
    const bool italic = Font && (Font->Font().Style() & fsItalic);
    // The stem's x is read before DrawBeam resizes the bitmap and is written back afterwards, so a
    // width change keeps the stem in place.
    const int x = GetX();
    DrawBeam(Bitmap(), CharWidth, LineHeight, Ascent, italic);
    Location.setSize(QSizeF(Bitmap().Width(), Bitmap().Height()));
    SetX(x);
    if (OnRedraw)
        OnRedraw(this);
}

void TKursor32::DrawBeam(TBitmap32& Bitmap, int CharWidth, int LineHeight, int Ascent, bool Italic)
{
    const int H = std::clamp(LineHeight, 1, MaxCaretSize);
    // The room for the lean plus the letter width: H 48 with CharWidth 24 gives W = 9 + 24 = 33.
    const int W = H / 5 + std::clamp(CharWidth, 0, MaxCaretSize);
    Bitmap.SetSize(W, H);
    Bitmap.Clear(0);
    const int b = Italic ? H / 5 : 0;   // lean of the stem over its height
    const int c = Italic ? H / 10 : 0;
    const int s = H / 5 + c;            // x of the stem's top
    for (int row = 0; row < 3; ++row)
        hLine(Bitmap, s + 1, W - 1, row);
    // The stem, three pixels wide, from (s, 0) to (s - b, H).
    for (int y = 0; y < H; ++y) {
        // Rounded lean by row. For italic with H 48, b = 9 and s = 13, so row 24 gives x = 13 -
        // (216 + 24) / 48 = 8.
        const int x = s - (b * y + H / 2) / H;
        hLine(Bitmap, x, x + 2, y);
    }
    // The bottom bar is shifted left by the full lean b, and its right end by c - b, to follow the
    // stem.
    for (int row = H - 3; row < H; ++row)
        hLine(Bitmap, s - b, W - 1 + c - b, row);
    // The baseline mark: where the letters' baseline will be.
    const int markLeft = Italic ? c + (H - Ascent) / 5 : s;
    for (int row = 0; row < 3; ++row)
        hLine(Bitmap, markLeft + (Italic ? row : 0), markLeft + (Italic ? row : 0) + W / 2, Ascent + row);
}
