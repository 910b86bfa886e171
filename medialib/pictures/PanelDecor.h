// What the panels of the playout program and the editor draw over their thumbnails on the
// panel's info layer: the bevelled frame along the edges, the loading placeholder and the
// comment box. Plain bitmap drawing, so it tests without a window (text needs a GUI application).
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QRect>
#include <QString>

class QPainter;

// Raised bevel of three one-pixel lines along the edges; nothing on a bitmap under 6 x 6.
void DrawPanelFrame(TBitmap32& Info);

// The comment area, from (15, 21) to (width - 15, four lines + 29), cleared to transparent; then,
// for a comment, at most four word-wrapped lines centred in a grey box, each with a black shadow.
// Nothing on a bitmap too small for the box (under 40 x 30).
void DrawPanelNotes(TBitmap32& Info, const QString& Notes);

// A panel's picture while its thumbnail loads: flat grey with "Loading..." in blue at (30, 70).
void DrawLoadingPicture(TBitmap32& Picture);
// A panel's picture when its thumbnail cannot be made: the same grey with "Cannot be shown" in
// red at (30, 70).
void DrawFailedPicture(TBitmap32& Picture);

// The panel on screen: Picture stretched over Target in its colours alone (as it goes on air over
// black), the info layer blended over it.
void PaintPanel(QPainter& Painter, const QRect& Target, const TBitmap32& Picture, const TBitmap32& Info);
