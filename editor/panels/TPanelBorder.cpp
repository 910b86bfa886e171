/*
 * A QFrame the user resizes by its edges and corners and, when moving is on and it is unaligned,
 * drags by its body. HitTest maps a point, the size, the enabled borders, the alignment and the
 * moving flag to a Hit. Hover sets the cursor from that Hit. A left press records the hit, the
 * global pointer position and the geometry. Each move then applies the total pointer offset to
 * that recorded geometry, and a left release ends the drag. drag_ equal to Client means no drag is
 * in progress.
 */
#include "editor/panels/TPanelBorder.h"

#include <QMouseEvent>

namespace editor {

namespace {

Qt::CursorShape cursorFor(TPanelBorder::Hit hit)
{
    using H = TPanelBorder::Hit;
    switch (hit) {
    case H::Left:
    case H::Right: return Qt::SizeHorCursor;
    case H::Top:
    case H::Bottom: return Qt::SizeVerCursor;
    case H::TopLeft:
    case H::BottomRight: return Qt::SizeFDiagCursor;
    case H::TopRight:
    case H::BottomLeft: return Qt::SizeBDiagCursor;
    case H::Caption: return Qt::SizeAllCursor;
    case H::Client: break;
    }
    return Qt::ArrowCursor;
}

} // namespace

TPanelBorder::TPanelBorder(QWidget* parent) : QFrame(parent)
{
    // Tracking delivers move events with no button down, which lets the hover cursor follow the
    // borders.
    setMouseTracking(true);
    // The parent may shrink the panel to nothing.
    setMinimumSize(0, 0);
}

void TPanelBorder::SetMoving(bool Moving)
{
    // An aligned panel never moves, whatever the order in which SetMoving and SetAlign are called.
    moving_ = Moving && align_ == Align::None;
}

void TPanelBorder::SetAlign(Align Alignment)
{
    align_ = Alignment;
    if (align_ != Align::None)
        moving_ = false;
}

TPanelBorder::Hit TPanelBorder::HitTest(int X, int Y, const QSize& Size, HitBorders Borders, Align Alignment,
                                        bool Moving)
{
    Hit result = Hit::Client;
    // Caption is only the fallback: a point on an enabled border still resizes a movable panel.
    if (Moving && Alignment == Align::None)
        result = Hit::Caption;
    if (Alignment == Align::Client)
        return result;
    // A point exactly Margin pixels from an edge still counts as on it.
    const bool left = X <= Margin;
    const bool right = Size.width() - X <= Margin;
    const bool top = Y <= Margin;
    const bool bottom = Size.height() - Y <= Margin;
    const bool none = Alignment == Align::None;
    // Corners are tried before edges, so a point in a corner gets the diagonal resize, and corners
    // act only when the panel is unaligned.
    if (Borders & hBottomRight && right && bottom && none)
        return Hit::BottomRight;
    if (Borders & hTopLeft && left && top && none)
        return Hit::TopLeft;
    if (Borders & hTopRight && right && top && none)
        return Hit::TopRight;
    if (Borders & hBottomLeft && left && bottom && none)
        return Hit::BottomLeft;
    // An aligned panel resizes only at the edge facing away from its alignment: a Left-aligned
    // panel at its right edge, a Top-aligned one at its bottom.
    if (Borders & hRight && right && (none || Alignment == Align::Left))
        return Hit::Right;
    if (Borders & hLeft && left && (none || Alignment == Align::Right))
        return Hit::Left;
    if (Borders & hBottom && bottom && (none || Alignment == Align::Top))
        return Hit::Bottom;
    if (Borders & hTop && top && (none || Alignment == Align::Bottom))
        return Hit::Top;
    return result;
}

void TPanelBorder::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const Hit hit = HitTest(p.x(), p.y(), size(), borders_, align_, moving_);
    // Other buttons, and presses that hit nothing, go on to QFrame.
    if (event->button() != Qt::LeftButton || hit == Hit::Client) {
        QFrame::mousePressEvent(event);
        return;
    }
    drag_ = hit;
    // Global positions stay fixed while setGeometry moves the widget under the pointer, whereas
    // local ones would shift with it.
    dragStart_ = event->globalPosition().toPoint();
    startGeometry_ = geometry();
    event->accept();
}

void TPanelBorder::mouseMoveEvent(QMouseEvent* event)
{
    if (drag_ == Hit::Client) {
        const QPoint p = event->position().toPoint();
        setCursor(cursorFor(HitTest(p.x(), p.y(), size(), borders_, align_, moving_)));
        QFrame::mouseMoveEvent(event);
        return;
    }
    // The total offset from the press is applied to the start geometry each time, so no error
    // builds up over many moves.
    const QPoint d = event->globalPosition().toPoint() - dragStart_;
    QRect r = startGeometry_;
    switch (drag_) {
    case Hit::Caption: r.translate(d); break;
    // Clamping to right + 1 lets the width shrink to zero but not below it. For example, left 10,
    // right 49 and d.x 60 give left 50 and width 0.
    case Hit::Left: r.setLeft(std::min(r.left() + d.x(), r.right() + 1)); break;
    case Hit::Right: r.setRight(std::max(r.right() + d.x(), r.left() - 1)); break;
    case Hit::Top: r.setTop(std::min(r.top() + d.y(), r.bottom() + 1)); break;
    case Hit::Bottom: r.setBottom(std::max(r.bottom() + d.y(), r.top() - 1)); break;
    case Hit::TopLeft:
        r.setLeft(std::min(r.left() + d.x(), r.right() + 1));
        r.setTop(std::min(r.top() + d.y(), r.bottom() + 1));
        break;
    case Hit::TopRight:
        r.setRight(std::max(r.right() + d.x(), r.left() - 1));
        r.setTop(std::min(r.top() + d.y(), r.bottom() + 1));
        break;
    case Hit::BottomLeft:
        r.setLeft(std::min(r.left() + d.x(), r.right() + 1));
        r.setBottom(std::max(r.bottom() + d.y(), r.top() - 1));
        break;
    case Hit::BottomRight:
        r.setRight(std::max(r.right() + d.x(), r.left() - 1));
        r.setBottom(std::max(r.bottom() + d.y(), r.top() - 1));
        break;
    case Hit::Client: break;
    }
    setGeometry(r);
    event->accept();
}

void TPanelBorder::mouseReleaseEvent(QMouseEvent* event)
{
    // A left release ends the drag; any other release goes on to QFrame.
    if (drag_ != Hit::Client && event->button() == Qt::LeftButton) {
        drag_ = Hit::Client;
        event->accept();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

} // namespace editor
