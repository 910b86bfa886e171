// Drawing of pages: the rectangle copy the page composition is built on and the composition of a
// page for air. TTitle's Render, ShowChar and Compose operations and the painters TGrafika.h
// declares for the object kinds that need files (pictures, video frames) are defined with it, so
// the page model stays free of file and decoder work.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QRect>
#include <QString>

class TTitle;

// Copies (opaque source) or blends (blend source, with its combine mode and its master alpha when
// below 255) the inclusive rectangle Rect of Dst from Src, reading Src at (SrcColumn, SrcRow) for
// Rect's top-left. Nothing for an empty bitmap or a blended source with master alpha 0. The
// rectangle is clipped to both bitmaps, so a caller's rectangle can never reach outside them.
void BlendRect(TBitmap32& Dst, const QRect& Rect, const TBitmap32& Src, DrawMode Mode, int SrcRow, int SrcColumn);

// The page as it goes to air: Frame is sized to the output (OutputWidth x OutputHeight), cleared
// to transparent black, and the page's visible layers are laid over it back to front with the
// straight-alpha "over" (TBitmap32's merge), so the frame keeps the alpha the page was designed
// with and a keyer downstream sees it. Only composes: the caller renders the page first
// (TTitle::Render with its own switches).
// A box that holds the editor's failure picture (a picture drawn with edit marks that could not
// be loaded) is left out: on air it stays empty.
void ComposePageForAir(TTitle& Page, TBitmap32& Frame);
