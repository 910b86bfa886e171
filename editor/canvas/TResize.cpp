/*
 * A dashed marking widget that follows the mouse. Press records the start bounds and the mouse,
 * then starts the timer. Each Step moves the widget by however far MousePosition changed. Release
 * stops the timer, stores the offset from the start and emits released. TBlokas uses the same
 * timer and state to follow the mouse without a press.
 */
#include "editor/canvas/TResize.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

TResize::TResize(QWidget* parent)
    : QWidget(parent)
{
    timer_.setInterval(StepMs);
    connect(&timer_, &QTimer::timeout, this, &TResize::Step);
    setCursor(Qt::SizeAllCursor);
    // Default mouse source: the global cursor minus the global origin of the top-level window.
    MousePosition = [this] {
        const QWidget* main = window();
        return QCursor::pos() - main->mapToGlobal(QPoint(0, 0));
    };
}

QRect TResize::GetBounds() const
{
    // Right and bottom are inclusive: position (10,20) with size 30x40 gives (10,20)-(39,59), and
    // SetBounds reverses this.
    return QRect(QPoint(x(), y()), QPoint(x() + width() - 1, y() + height() - 1));
}

void TResize::SetBounds(const QRect& Rect)
{
    setGeometry(Rect.left(), Rect.top(), Rect.right() - Rect.left() + 1, Rect.bottom() - Rect.top() + 1);
}

void TResize::Press()
{
    moved_ = false;
    lastPoint_ = MousePosition();
    startRect_ = GetBounds();
    timer_.start();
}

void TResize::Step()
{
    const QPoint point = MousePosition();
    // A tick with no mouse motion does nothing, so Moved() stays false for a still press.
    if (point == lastPoint_)
        return;
    // Moves by the mouse delta rather than to the mouse, so the point grabbed under the cursor
    // stays put.
    move(pos() + (point - lastPoint_));
    moved_ = true;
    lastPoint_ = point;
}

void TResize::Release()
{
    timer_.stop();
    // Measured from the top-left at the start: start (10,20) and now (35,15) give (25,-5).
    dropOffset_ = QPoint(x() - startRect_.left(), y() - startRect_.top());
    emit released();
}

void TResize::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Press();
    QWidget::mousePressEvent(event);
}

void TResize::mouseReleaseEvent(QMouseEvent* event)
{
    // A release while the timer is not running is ignored.
    if (event->button() == Qt::LeftButton && timer_.isActive())
        Release();
    QWidget::mouseReleaseEvent(event);
}

void TResize::paintEvent(QPaintEvent*)
{
    // An inverting dashed frame shows on any page background.
    QPainter painter(this);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(Qt::white);
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    // Drawn one pixel in, so the right and bottom lines fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TBlokas::TBlokas(QWidget* parent)
    : TResize(parent)
{
    hide();
}

void TBlokas::SetPaste(bool On)
{
    paste_ = On;
    if (On) {
        moved_ = false;
        lastPoint_ = MousePosition();
        // Centred on the mouse, in the coordinates of the block's own parent.
        QPoint offset;
        // Adds the positions of the ancestors below the top-level window, which turns the
        // window-relative mouse point into the parent's coordinates.
        for (const QWidget* w = parentWidget(); w && !w->isWindow(); w = w->parentWidget())
            offset += w->pos();
        move(lastPoint_ - offset - QPoint(width() / 2, height() / 2));
        startRect_ = GetBounds();
        show();
        timer_.start();
    } else {
        hide();
        timer_.stop();
    }
}
