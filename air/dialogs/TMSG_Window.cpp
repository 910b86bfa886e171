// The self-closing warning.
#include "air/dialogs/TMSG_Window.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace {
// The longest time the warning stays open: ten minutes.
constexpr int MaxShowMs = 10 * 60 * 1000;
}

TMSG_Window::TMSG_Window(const QString& Text, int Milliseconds, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Warning"));
    Label = new QLabel(Text, this);
    Label->adjustSize();
    // The label sits 20 pixels from the top and has 20 pixels below it, which is why the height
    // adds 40.
    const int width = ClientWidthFor(Label->width());
    const int height = Label->height() + 40;
    setFixedSize(width, height);
    Label->move((width - Label->width()) / 2, 20);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // A zero or negative time closes the window after 1 ms; anything longer than ten minutes is
    // cut to ten minutes.
    timer->setInterval(std::clamp(Milliseconds, 1, MaxShowMs));
    connect(timer, &QTimer::timeout, this, &QDialog::accept);
    timer->start();
}

int TMSG_Window::ClientWidthFor(int LabelWidth)
{
    // A label up to 160 pixels wide gets a 200-pixel window. A wider one gets 20 pixels on each
    // side, so 300 gives 340.
    return LabelWidth <= 160 ? 200 : LabelWidth + 40;
}

void ShowTimedMessage(const QString& Text, int Milliseconds, QWidget* parent)
{
    TMSG_Window window(Text, Milliseconds, parent);
    // Blocks until the timer accepts the dialog or the user closes it.
    window.exec();
}
