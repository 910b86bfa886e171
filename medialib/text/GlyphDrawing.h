// Styled characters: measuring and the four drawing passes (cell background, shadow, border,
// face), each filled with its vertical two-colour gradient and anti-aliased. Text is drawn one
// character at a time; the renderers decide the order (all shadows and borders of a line before
// its faces, so a face is never covered by a neighbour's border).
//
// Three kinds of target: a TBitmap32 (frames and layers: straight alpha, transparent = alpha 0),
// a QPainter on any paint device (the editor's canvas and other widgets' pictures), and the crawl
// forms that place a character at a fractional x on a one-line TBitmap32. Glyph passes are
// rendered once per character, style and sixteenth-pixel phase and then blended (GlyphCache).
//
// Font sizes are pixels at 96 dpi. A face the font system does not have is drawn in "Arial".
// Everything here needs a QGuiApplication (the font system); without one measures are 0 and
// nothing is drawn. The functions may be called from any thread, each on its own targets.
#pragma once

#include <QChar>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>

class QImage;
class QPainter;
class QPaintDevice;
class TBitmap32;
class TFont;
class TNewFontDialog;

struct TCharMetrics {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Ascent = 0;
};

// Horizontal squeeze of narrow mode (16:9 pictures on a 720-pixel-wide output).
constexpr double NarrowScale = 0.703125;

// Measuring. Widths are the advance of the character without padding; a character with no such
// width (a space) takes its width with GDI-style padding, a third of the font's em, so it still
// advances. Rounding is to nearest, halves to even.
void MeasureStyledChar(const TNewFontDialog& style, QChar ch, bool narrow, TCharMetrics& metrics);
TCharMetrics MeasureStyledChar(const TNewFontDialog& style, QChar ch, bool narrow);
// Font height plus 2 x BorderSize with Border, plus ShadowSize with Shadow or Block.
int StyledLineHeight(const TNewFontDialog& style);
int MeasureCharWidth(const TFont& font, QChar ch, bool narrow);
int MeasureTextWidth(const TFont& font, const QString& text, bool narrow);
// How much wider "A" measures with padding than without.
int MeasureFontPadding(const TFont& font);
// 2 x BorderSize + ShadowSize + the characters' widths + spacing between them.
int MeasureStyledTextWidth(const QString& text, const TNewFontDialog& style, int spacing, bool narrow);

// The passes. cell has inclusive corners in the target's coordinates; origin is subtracted from
// it. hatch draws the background as the selection's white-on-black diagonal hatch instead of the
// style's background gradient.
void DrawCharBackground(const QRect& cell, TBitmap32& target, const TNewFontDialog& style, QPoint origin, bool hatch);
void DrawCharBackground(const QRect& cell, QPainter& target, const TNewFontDialog& style, QPoint origin, bool hatch);
void DrawCharBorder(const QRect& cell, QChar ch, TBitmap32& target, bool narrow, QPoint origin,
    const TNewFontDialog& style);
void DrawCharBorder(const QRect& cell, QChar ch, QPainter& target, bool narrow, QPoint origin,
    const TNewFontDialog& style);
void DrawCharShadow(const QRect& cell, QChar ch, TBitmap32& target, bool narrow, QPoint origin,
    const TNewFontDialog& style);
void DrawCharShadow(const QRect& cell, QChar ch, QPainter& target, bool narrow, QPoint origin,
    const TNewFontDialog& style);
void DrawCharForeground(const QRect& cell, QChar ch, TBitmap32& target, bool narrow, QPoint origin,
    const TNewFontDialog& style);
void DrawCharForeground(const QRect& cell, QChar ch, QPainter& target, bool narrow, QPoint origin,
    const TNewFontDialog& style);

// On a paint device (a painter is opened and closed around the pass), with origin.
void DrawCharBackgroundOnDC(const QRect& cell, QPaintDevice* dc, const TNewFontDialog& style, QPoint origin);
void DrawCharBorderOnDC(const QRect& cell, QChar ch, QPaintDevice* dc, bool narrow, QPoint origin,
    const TNewFontDialog& style);
void DrawCharShadowOnDC(const QRect& cell, QChar ch, QPaintDevice* dc, bool narrow, QPoint origin,
    const TNewFontDialog& style);
void DrawCharForegroundOnDC(const QRect& cell, QChar ch, QPaintDevice* dc, bool narrow, QPoint origin,
    const TNewFontDialog& style);

// On a TBitmap32, origin (0, 0). A null bitmap draws nothing.
void DrawCharBackgroundOnBitmap32(const QRect& cell, TBitmap32* bitmap, const TNewFontDialog& style);
void DrawCharBorderOnBitmap32(const QRect& cell, QChar ch, TBitmap32* bitmap, bool narrow, const TNewFontDialog& style);
void DrawCharShadowOnBitmap32(const QRect& cell, QChar ch, TBitmap32* bitmap, bool narrow, const TNewFontDialog& style);
void DrawCharForegroundOnBitmap32(const QRect& cell, QChar ch, TBitmap32* bitmap, bool narrow,
    const TNewFontDialog& style);

// On the editor's canvas picture, with origin. A null picture draws nothing.
void DrawCharBackgroundOnBitmap(const QRect& cell, QImage* bitmap, const TNewFontDialog& style, QPoint origin);
void DrawCharBorderOnBitmap(const QRect& cell, QChar ch, QImage* bitmap, bool narrow, QPoint origin,
    const TNewFontDialog& style);
void DrawCharShadowOnBitmap(const QRect& cell, QChar ch, QImage* bitmap, bool narrow, QPoint origin,
    const TNewFontDialog& style);
void DrawCharForegroundOnBitmap(const QRect& cell, QChar ch, QImage* bitmap, bool narrow, QPoint origin,
    const TNewFontDialog& style);

// Crawl passes: the character at fractional x on a one-line bitmap lineHeight high, its top at y.
// The border pass draws whatever the attributes (its caller tests Border); the shadow pass draws
// only with Shadow or Block.
void DrawCharBorderAtX(int y, int lineHeight, QChar ch, bool narrow, const TNewFontDialog& style, TBitmap32* bitmap,
    double x);
void DrawCharShadowAtX(int y, int lineHeight, QChar ch, bool narrow, const TNewFontDialog& style, TBitmap32* bitmap,
    double x);
void DrawCharForegroundAtX(int y, int lineHeight, QChar ch, bool narrow, const TNewFontDialog& style,
    TBitmap32* bitmap, double x);

// A whole string in cell: alignment 0 left, 1 centred, 2 right; spacing is added between
// characters. Shadows and borders of all characters first, then all faces.
void DrawStyledText(const QRect& cell, const QString& text, TBitmap32* bitmap, bool narrow, int alignment, int spacing,
    const TNewFontDialog& style);
