// The focus frame's arithmetic without widgets: the rectangle a dragged handle gives under the
// Ctrl and Shift rules, the rectangle of a new clock, and the popup menu that goes with an
// object's kind. The window only applies what these give.
#pragma once

#include <QRect>
#include <QRectF>
#include <QString>

#include <Qt>

namespace objects {

// An object layer's location (right and bottom exclusive) as the object's inclusive rectangle,
// and back.
QRect InclusiveRect(const QRectF& Location);
QRectF LocationOf(const QRect& Inclusive);

// The rectangle (inclusive) after a drag of Edges (canvas::DragEdge) from Old to Proposed. Only
// the right, bottom and bottom-right handles follow the keys:
// - Ctrl keeps Old's height-to-width ratio; the side that moved more leads, the other is
//   derived and rounded;
// - Shift (without Ctrl) makes the frame square on screen: on an SD 16:9 output a pixel is
//   0.703125 as wide as high, so the height is the width / 0.703125.
// The left and top edges stay where Proposed has them; sides never fall below one pixel.
QRect FocusResize(const QRect& Old, const QRect& Proposed, unsigned Edges, Qt::KeyboardModifiers Keys, bool SD16x9);

// A new clock stands between the top and bottom safe margins, centred, round on screen.
QRect ClockRect(int OutputWidth, int OutputHeight, int SafeY, bool SD16x9);

// The object name of the popup menu for a kind: "ObjectsMenu", "BoxMenu", "VideoMenu",
// "ClockMenu", "FieldMenu", or empty for kinds without one.
QString PopupMenuName(int Kind);

} // namespace objects
