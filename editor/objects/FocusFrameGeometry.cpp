/*
 * Converts an object's exclusive floating location to its inclusive pixel rectangle and back. It
 * constrains a right or bottom handle drag under Ctrl or Shift, places a new clock between the
 * safe margins, and maps an object kind to its popup menu name. The functions share no state and
 * need no order of calls. Sides are clamped to at least one pixel, and in FocusResize to at most
 * MaxSide.
 */
#include "editor/objects/FocusFrameGeometry.h"

#include "editor/canvas/CanvasGeometry.h"
#include "page/model/TGrafika.h"

#include <algorithm>
#include <cmath>

namespace objects {

QRect InclusiveRect(const QRectF& Location)
{
    // Each edge is rounded on its own, and right and bottom lose one to become inclusive. For
    // example, left 10.4 and right 15.4 give 10 and 14, which is five pixels wide.
    const int left = int(std::lround(Location.left()));
    const int top = int(std::lround(Location.top()));
    const int right = int(std::lround(Location.right())) - 1;
    const int bottom = int(std::lround(Location.bottom())) - 1;
    // A location narrower than half a pixel would give right below left; the max turns it into a
    // one-pixel rectangle.
    return QRect(QPoint(left, top), QPoint(std::max(left, right), std::max(top, bottom)));
}

QRectF LocationOf(const QRect& Inclusive)
{
    // Adding one to right and bottom undoes the minus one of InclusiveRect, so integer locations
    // round-trip.
    return QRectF(QPointF(Inclusive.left(), Inclusive.top()),
                  QPointF(qreal(Inclusive.right()) + 1, qreal(Inclusive.bottom()) + 1));
}

namespace {

// Sizes beyond what a page may hold are never asked for; keeping them here stops a wild drag or
// a degenerate old rectangle from overflowing the arithmetic below.
constexpr double MaxSide = 1 << 15;

int side(double Value)
{
    // Clamping before rounding keeps the int conversion in range, and turns a derived side below
    // one into one.
    return int(std::lround(std::clamp(Value, 1.0, MaxSide)));
}

} // namespace

QRect FocusResize(const QRect& Old, const QRect& Proposed, unsigned Edges, Qt::KeyboardModifiers Keys, bool SD16x9)
{
    const bool ctrl = Keys & Qt::ControlModifier;
    const bool shift = Keys & Qt::ShiftModifier;
    // Any set of edges that includes left or top, and any single handle other than right or
    // bottom, takes the Proposed rectangle unchanged.
    const bool rightOrBottom = Edges == canvas::DragRight || Edges == canvas::DragBottom ||
                               Edges == (canvas::DragRight | canvas::DragBottom);
    if (!rightOrBottom || (!ctrl && !shift))
        return Proposed;
    const int oldWidth = std::max(1, Old.width());
    const int oldHeight = std::max(1, Old.height());
    int width = std::max(1, Proposed.width());
    int height = std::max(1, Proposed.height());
    // A tie goes to the width. For example, Old 100x50 and Proposed 120x52 change the width by 20
    // and the height by 2, so Ctrl gives height 120 * 0.5 = 60.
    const bool widthLeads = std::abs(width - oldWidth) >= std::abs(height - oldHeight);
    if (ctrl) {
        const double ratio = double(oldHeight) / oldWidth;
        if (widthLeads)
            height = side(width * ratio);
        else
            width = side(height / ratio);
    } else {
        // With SD16x9, a width of 90 gives a height of 90 / 0.703125 = 128; otherwise height
        // equals width.
        const double narrow = SD16x9 ? canvas::NarrowFactor : 1.0;
        if (widthLeads)
            height = side(width / narrow);
        else
            width = side(height * narrow);
    }
    // Keeping Proposed's top-left means only the dragged right or bottom edge absorbs the derived
    // side.
    return QRect(Proposed.topLeft(), QSize(width, height));
}

QRect ClockRect(int OutputWidth, int OutputHeight, int SafeY, bool SD16x9)
{
    // Margins that meet in the middle still leave a clock of a pixel or two, right side up.
    SafeY = std::clamp(SafeY, 0, std::max(0, (OutputHeight - 1) / 2));
    // For example, 720x576 with SafeY 32 gives h = 511 and, on SD 16:9, a = lround(359.30) = 359.
    // Then margin = 180 and the rectangle runs from (180,32) to (539,543).
    const int h = std::max(1, OutputHeight - 2 * SafeY - 1);
    const int a = SD16x9 ? int(std::lround(h * canvas::NarrowFactor)) : h;
    const int margin = (OutputWidth - a) / 2;
    return QRect(QPoint(margin, SafeY), QPoint(OutputWidth - 1 - margin, OutputHeight - 1 - SafeY));
}

QString PopupMenuName(int Kind)
{
    switch (Kind) {
    case gkPicture: return QStringLiteral("ObjectsMenu");
    // Both rectangle kinds share one menu.
    case gkLegacyRectangle:
    case gkRoundedRectangle: return QStringLiteral("BoxMenu");
    case gkVideo: return QStringLiteral("VideoMenu");
    case gkClock: return QStringLiteral("ClockMenu");
    case gkField: return QStringLiteral("FieldMenu");
    default: return QString();
    }
}

} // namespace objects
