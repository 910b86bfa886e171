#include "medialib/forms/TBoxBand.h"

#include <QMouseEvent>
#include <QPainter>

TBoxBand::TBoxBand(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

QRect TBoxBand::Dragged(const QRect& Start, Qt::Edges Edges, const QPoint& Delta)
{
    QRect r = Start;
    if (!Edges) {
        r.translate(Delta);
        return r;
    }
    if (Edges & Qt::LeftEdge)
        r.setLeft(std::min(Start.left() + Delta.x(), Start.right() - MinSide + 1));
    if (Edges & Qt::RightEdge)
        r.setRight(std::max(Start.right() + Delta.x(), Start.left() + MinSide - 1));
    if (Edges & Qt::TopEdge)
        r.setTop(std::min(Start.top() + Delta.y(), Start.bottom() - MinSide + 1));
    if (Edges & Qt::BottomEdge)
        r.setBottom(std::max(Start.bottom() + Delta.y(), Start.top() + MinSide - 1));
    return r;
}

Qt::Edges TBoxBand::HitTest(const QPoint& Point) const
{
    Qt::Edges edges;
    if (Point.x() < HandleSize)
        edges |= Qt::LeftEdge;
    else if (Point.x() >= width() - HandleSize)
        edges |= Qt::RightEdge;
    if (Point.y() < HandleSize)
        edges |= Qt::TopEdge;
    else if (Point.y() >= height() - HandleSize)
        edges |= Qt::BottomEdge;
    return edges;
}

void TBoxBand::mousePressEvent(QMouseEvent* event)
{
    Changed = false;
    emit pressed(event->button(), event->globalPosition().toPoint());
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    edges_ = HitTest(event->position().toPoint());
    start_ = geometry();
    pressAt_ = event->globalPosition().toPoint();
}

void TBoxBand::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) {
        const Qt::Edges e = HitTest(event->position().toPoint());
        const bool diagonalDown = (e & Qt::LeftEdge && e & Qt::TopEdge) || (e & Qt::RightEdge && e & Qt::BottomEdge);
        const bool diagonalUp = (e & Qt::LeftEdge && e & Qt::BottomEdge) || (e & Qt::RightEdge && e & Qt::TopEdge);
        setCursor(diagonalDown ? Qt::SizeFDiagCursor
                : diagonalUp   ? Qt::SizeBDiagCursor
                : e & (Qt::LeftEdge | Qt::RightEdge) ? Qt::SizeHorCursor
                : e ? Qt::SizeVerCursor
                    : Qt::SizeAllCursor);
        return;
    }
    const QRect r = Dragged(start_, edges_, event->globalPosition().toPoint() - pressAt_);
    if (r == geometry())
        return;
    const bool moveOnly = r.size() == geometry().size();
    setGeometry(r);
    Changed = true;
    emit resizing(r, moveOnly);
}

void TBoxBand::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
    emit released();
}

void TBoxBand::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Black dashes over white show on any picture under the band.
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const int h = HandleSize;
    for (const QPoint& c : {rect().topLeft(), rect().topRight() - QPoint(h - 1, 0), rect().bottomLeft() - QPoint(0, h - 1),
             rect().bottomRight() - QPoint(h - 1, h - 1)})
        p.fillRect(QRect(c, QSize(h, h)), Qt::black);
}
