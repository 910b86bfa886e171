// The text caret: a layer of its own on the page canvas holding a white I-beam sized from the
// page font (line height, width of "A", ascent, border and shadow), leaning for italic fonts, so
// the designer sees where the next letter will stand and how tall it will be. Its x is the x of
// the stem; the layer starts LineHeight / 5 pixels further left to leave room for the lean.
#pragma once

#include "page/model/TLayerCollection.h"

#include <QPoint>

#include <functional>

class TNewFontDialog;

class TKursor32 : public TPlainBitmapLayer {
public:
    static constexpr int DefaultCharWidth = 24;
    static constexpr int DefaultLineHeight = 48;
    static constexpr int DefaultAscent = 40;
    // A font of any size the style allows must not make a caret bitmap of gigabytes.
    static constexpr int MaxCaretSize = 2048;

    explicit TKursor32(TLayerCollection* Collection);

    // The page font (not owned; null measures with the defaults).
    TNewFontDialog* Font = nullptr;
    // Measure letters 0.703125 times as wide (a 16:9 page shown in 720 pixels).
    bool Narrow = false;
    std::function<void(TKursor32*)> OnRedraw;

    int CharWidth = DefaultCharWidth;
    int LineHeight = DefaultLineHeight;
    int Ascent = DefaultAscent;

    int GetX() const;
    int GetY() const;
    void SetX(int X);
    void SetY(int Y);
    // Negative coordinates become 0; the same position does nothing.
    void MoveTo(int X, int Y);
    void MoveTo(QPoint Point) { MoveTo(Point.x(), Point.y()); }
    // Measures again, repaints, brings the caret to the front and calls OnRedraw.
    void Redraw();

    // The I-beam for the given measures into Bitmap, sized (LineHeight / 5 + CharWidth) x
    // LineHeight; free of layers so its shape can be checked alone.
    static void DrawBeam(TBitmap32& Bitmap, int CharWidth, int LineHeight, int Ascent, bool Italic);

private:
    void measure();
};
