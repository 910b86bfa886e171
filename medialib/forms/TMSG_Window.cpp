// The self-closing warning.
#include "medialib/forms/TMSG_Window.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int MaxShowMs = 10 * 60 * 1000;
}

TMSG_Window::TMSG_Window(const QString& Text, int Milliseconds, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Warning"));
    Label = new QLabel(Text, this);
    Label->adjustSize();
    // With the label 20 pixels from the top and 20 below, a 120-pixel label gives a 200 x (height
    // + 40) window, and a 300-pixel one a 340-pixel width.
    const int width = ClientWidthFor(Label->width());
    const int height = Label->height() + 40;
    setFixedSize(width, height);
    Label->move((width - Label->width()) / 2, 20);
    Timer = new QTimer(this);
    Timer->setSingleShot(true);
    // Zero or negative times become 1 ms, so the window closes almost at once.
    Timer->setInterval(std::clamp(Milliseconds, 1, MaxShowMs));
    // Accepting ends exec() in ShowTimedMessage, or hides a shown notice, which its
    // delete-on-close attribute then deletes.
    connect(Timer, &QTimer::timeout, this, &QDialog::accept);
    Timer->start();
}

int TMSG_Window::ClientWidthFor(int LabelWidth)
{
    return LabelWidth <= 160 ? 200 : LabelWidth + 40;
}

void ShowTimedMessage(const QString& Text, int Milliseconds, QWidget* parent)
{
    TMSG_Window window(Text, Milliseconds, parent);
    window.exec();
}

TMSG_Window* ShowTimedNotice(const QString& Text, int Milliseconds, QWidget* parent)
{
    // QPointer turns null once the notice is deleted, so a closed notice is never reused.
    static QPointer<TMSG_Window> shown;
    if (shown && shown->isVisible()) {
        shown->Label->setText(Text);
        shown->Label->adjustSize();
        const int width = TMSG_Window::ClientWidthFor(shown->Label->width());
        shown->setFixedSize(width, shown->Label->height() + 40);
        shown->Label->move((width - shown->Label->width()) / 2, 20);
        shown->Timer->setInterval(std::clamp(Milliseconds, 1, MaxShowMs));
        // Restarting a running timer starts the full new interval again.
        shown->Timer->start();
        return shown;
    }
    // Only this call uses parent; later calls reuse the window and keep its first parent.
    auto* window = new TMSG_Window(Text, Milliseconds, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Never modal: whatever else is open keeps working while the notice shows.
    window->setModal(false);
    window->setWindowModality(Qt::NonModal);
    window->show();
    shown = window;
    return window;
}
