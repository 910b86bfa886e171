#include "controlpanel/forms/TOutputWindow.h"

#include "platform/output/SoftwareOutputCard.h"

#include <QResizeEvent>

#include <algorithm>

namespace controlpanel {

namespace {

// Between the control panel and the output window, so their frames do not touch.
constexpr int Gap = 8;

} // namespace

TOutputWindow::TOutputWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("OutputWindow"));
    setWindowTitle(QString::fromLatin1(Title));
    // A native window of its own from the start: its handle goes to the sink before it is shown.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize TOutputWindow::ClientSizeFor(int OutputWidth, int OutputHeight, bool Aspect)
{
    const int width = OutputWidth == 720 && Aspect ? 1024 : OutputWidth;
    const int divisor = OutputWidth > 720 ? 4 : 2;
    return { std::max(1, width / divisor), std::max(1, OutputHeight / divisor) };
}

QPoint TOutputWindow::PlaceNextTo(const QRect& Panel, QSize Outer, const QRect& Available)
{
    int x = Panel.right() + 1 - Outer.width();
    int y = Panel.bottom() + 1 + Gap;
    if (y + Outer.height() > Available.bottom() + 1)
        y = Panel.top() - Gap - Outer.height();
    x = std::clamp(x, Available.left(), std::max(Available.left(), Available.right() + 1 - Outer.width()));
    y = std::clamp(y, Available.top(), std::max(Available.top(), Available.bottom() + 1 - Outer.height()));
    return { x, y };
}

void TOutputWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize pixels = event->size() * devicePixelRatio();
    ombrix::SoftwareOutputCard::setOutputViewSize(pixels.width(), pixels.height());
}

} // namespace controlpanel
