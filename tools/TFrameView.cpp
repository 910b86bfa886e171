/*
 * Paints the frame viewer and turns left-button drags on its rubber band into proposed crop
 * rectangles. Setters store a value and call update, and paintEvent and Render share paintInto, so
 * the screen and a rendered picture match. A press remembers the pointer and the selection, and
 * each move rebuilds the rectangle from them and emits selectionResizing; selection_ itself only
 * changes through SetSelection.
 */
#include "tools/TFrameView.h"

#include <QFont>
#include <QMouseEvent>
#include <QPainter>

namespace framescope {

namespace {

constexpr int EdgeLeft = 1;
constexpr int EdgeTop = 2;
constexpr int EdgeRight = 4;
constexpr int EdgeBottom = 8;
constexpr int MoveAll = 16;
constexpr double HandleReach = 5.0;   // screen pixels around an edge that grab it
const QRect InfoBox(20, 20, 100, 50);

} // namespace

TFrameView::TFrameView(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, the only time a drag is
    // live.
    setMouseTracking(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFrameView::SetScale(double scale)
{
    scale_ = scale;
    update();
}

void TFrameView::SetInfoText(const QString& text)
{
    info_ = text;
    update();
}

void TFrameView::SetSelection(const QRectF& rect)
{
    selection_ = rect;
    update();
}

void TFrameView::SetSelectionVisible(bool visible)
{
    selectionVisible_ = visible;
    update();
}

// The 1 added to width and height makes the band cover its right and bottom pixels too. For
// example, left 10 and width 4 at scale 2 is frame pixels 10 to 14, so the band starts at x 20 and
// is 10 screen pixels wide.
QRectF TFrameView::selectionOnScreen() const
{
    // The band covers its pixels whole: right and bottom are inclusive.
    return QRectF(selection_.left() * scale_, selection_.top() * scale_, (selection_.width() + 1) * scale_,
                  (selection_.height() + 1) * scale_);
}

void TFrameView::paintInto(QPainter& painter, const QSize& size) const
{
    for (int y = 0, i = 0; y < size.height(); y += CheckerSize, ++i) {
        for (int x = 0, j = 0; x < size.width(); x += CheckerSize, ++j) {
            // Equal row and column parity picks the dark tile. Tiles at the right and bottom may
            // run past the widget and are clipped, so every pixel is covered.
            const Color32 c = (i % 2) == (j % 2) ? CheckerDark : CheckerLight;
            painter.fillRect(x, y, CheckerSize, CheckerSize, QColor::fromRgba(c));
        }
    }
    if (!bitmap_.Empty()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QRectF target(0, 0, bitmap_.Width() * scale_, bitmap_.Height() * scale_);
        painter.drawImage(target, bitmap_.AsQImage());
    }
    if (!info_.isEmpty()) {
        // The info box is not scaled with the view.
        QImage info(InfoBox.size(), QImage::Format_ARGB32);
        info.fill(Qt::transparent);
        QPainter p(&info);
        QFont font(QStringLiteral("Tahoma"), 12, QFont::Bold);
        p.setFont(font);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        const QFontMetrics metrics(font);
        const QRect textRect = metrics.boundingRect(info_);
        // The backdrop fits the text, not the box, and text past 100 by 50 pixels is cut off by
        // the box image.
        p.fillRect(QRect(0, 0, textRect.width() + 3, metrics.height() + 3), QColor::fromRgba(0x7F000000));
        p.setPen(Qt::white);
        p.drawText(1, 1 + metrics.ascent(), info_);
        p.end();
        painter.drawImage(InfoBox.topLeft(), info);
    }
    if (selectionVisible_) {
        const QRectF band = selectionOnScreen();
        painter.setBrush(Qt::NoBrush);
        // Black dashes over solid white keep the band visible on both dark and light pixels.
        painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
        painter.drawRect(band);
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawRect(band);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        for (const QPointF& corner : {band.topLeft(), band.topRight(), band.bottomLeft(), band.bottomRight()})
            painter.drawRect(QRectF(corner - QPointF(3, 3), QSizeF(6, 6)));
    }
}

QImage TFrameView::Render() const
{
    QImage image(size(), QImage::Format_ARGB32);
    QPainter painter(&image);
    paintInto(painter, size());
    return image;
}

void TFrameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintInto(painter, size());
}

int TFrameView::hitEdges(const QPointF& pos) const
{
    if (!selectionVisible_)
        return 0;
    const QRectF band = selectionOnScreen();
    // A point outside the band grown by HandleReach hits nothing, and a point inside it with no
    // edge near moves the whole band.
    if (!band.adjusted(-HandleReach, -HandleReach, HandleReach, HandleReach).contains(pos))
        return 0;
    int edges = 0;
    // Left is tested before right and top before bottom, so on a narrow band the left edge wins.
    // For example, on a band from 20 to 30, x 23 gives EdgeLeft.
    if (std::abs(pos.x() - band.left()) <= HandleReach)
        edges |= EdgeLeft;
    else if (std::abs(pos.x() - band.right()) <= HandleReach)
        edges |= EdgeRight;
    if (std::abs(pos.y() - band.top()) <= HandleReach)
        edges |= EdgeTop;
    else if (std::abs(pos.y() - band.bottom()) <= HandleReach)
        edges |= EdgeBottom;
    return edges ? edges : MoveAll;
}

void TFrameView::mousePressEvent(QMouseEvent* event)
{
    // Other buttons set no edges, so their moves are ignored.
    dragEdges_ = event->button() == Qt::LeftButton ? hitEdges(event->position()) : 0;
    dragStart_ = event->position();
    // Each move is measured from this press, not from the previous move, so any rounding the
    // receiver applies never accumulates.
    dragOrigin_ = selection_;
}

void TFrameView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragEdges_ || scale_ <= 0)
        return;
    // Screen distance divided by scale gives frame pixels, so 10 pixels at scale 2 moves the edge
    // by 5.
    const QPointF delta = (event->position() - dragStart_) / scale_;
    QRectF r = dragOrigin_;
    if (dragEdges_ == MoveAll) {
        r.translate(delta);
    } else {
        if (dragEdges_ & EdgeLeft)
            r.setLeft(r.left() + delta.x());
        if (dragEdges_ & EdgeRight)
            r.setRight(r.right() + delta.x());
        if (dragEdges_ & EdgeTop)
            r.setTop(r.top() + delta.y());
        if (dragEdges_ & EdgeBottom)
            r.setBottom(r.bottom() + delta.y());
    }
    emit selectionResizing(r);
}

void TFrameView::mouseReleaseEvent(QMouseEvent*)
{
    dragEdges_ = 0;
}

} // namespace framescope
