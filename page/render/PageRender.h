// Drawing of pages: the painters of the object kinds that need files (pictures, video frames)
// and the rectangle copy the page composition is built on. TTitle's Render, ShowChar and Compose
// operations and TGrafika::Repaint use these; they live apart so the page model stays free of
// file and decoder work.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QRect>

class TGrafika;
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
void ComposePageForAir(TTitle& Page, TBitmap32& Frame);

// Painters of TGrafika::Repaint; the object's bitmap is already sized to its rectangle.
// A picture that cannot be loaded leaves the bitmap as it was.
void PaintPictureObject(TGrafika& Object);
// Frame 0, or the preview frame with edit marks or preview mode; with edit marks a dashed
// frame and the video mark are drawn over it.
void PaintVideoObject(TGrafika& Object);
// The data field brought up to date at the current time, the current step of its effect cycle
// drawn (one frame further on each call while a cycle runs), its line list emptied, and with
// edit marks the field's marks drawn over it; an object without a readable field is cleared.
void PaintFieldObject(TGrafika& Object);
// The legacy rectangle: a two-colour gradient, left to right when Flags bit 0 is set, else top
// to bottom.
void PaintLegacyRectangle(TGrafika& Object);

// Places a picture of size (w, h) on a bitmap of size (W, H) by a picture fit: 0 at (0, 0),
// 1 centred with offsets truncated toward zero and never negative, 2 tiled, 3 stretched (drawn
// as it is when the sizes are equal).
void DrawPictureFit(TBitmap32& Target, TBitmap32& Picture, int Fit);
