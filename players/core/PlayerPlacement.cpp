// Player window placement: the first place beside the main window, and the operator's own.
#include "players/core/PlayerPlacement.h"

#include "platform/system/Registry.h"
#include "platform/system/WindowPlaces.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>
#include <optional>

namespace {

// One value pair per kind of player, named by its class: "TPlayAnimation Left", ...
constexpr const char* PlacesKey = "\\Software\\Ombrix\\Player Windows";

QString valueName(const QWidget* Window, const char* Side)
{
    return QString::fromLatin1(Window->metaObject()->className()) + QLatin1Char(' ') + QLatin1String(Side);
}

// What a first place was reckoned from: the main window's outer rectangle and the step.
struct FirstPlace {
    QRect Keep;
    int Step = 0;
};

// Inside Area with Frame's size, as far as Area allows.
QPoint clampInto(const QRect& Area, const QSize& Frame, QPoint At)
{
    At.setX(std::max(Area.left(), std::min(At.x(), Area.right() + 1 - Frame.width())));
    At.setY(std::max(Area.top(), std::min(At.y(), Area.bottom() + 1 - Frame.height())));
    return At;
}

// The largest visible main window other than Window on Screen: what the player must not hide.
QRect mainWindowOn(const QScreen* Screen, const QWidget* Window)
{
    QRect keep;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == Window || !top->isVisible() || !qobject_cast<QMainWindow*>(top) || top->screen() != Screen)
            continue;
        const QRect frame = top->frameGeometry();
        if (qint64(frame.width()) * frame.height() > qint64(keep.width()) * keep.height())
            keep = frame;
    }
    return keep;
}

// Remembers the window's place when it closes, if the operator moved it from where it opened (on
// a screen someone sees).
// At the first show it also brings the window whole into its area: the place was reckoned from
// the size the window was expected to take, and its outer frame (title bar, borders, a platform's
// smallest window) is known only once it is shown. A first place whose part beside the main window
// turns out too small for the frame is reckoned again with the frame, so the window does not reach
// over the main window; a remembered place is only kept on the screen.
class PlaceKeeper : public QObject {
public:
    PlaceKeeper(QWidget* Window, QPoint Opened, QRect Available, std::optional<FirstPlace> First)
        : QObject(Window)
        , window_(Window)
        , opened_(Opened)
        , available_(Available)
        , first_(First)
    {
        Window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched != window_)
            return false;
        if (Event->type() == QEvent::Show && !shown_) {
            shown_ = true;
            const QSize frame = window_->frameGeometry().size();
            const QPoint inside = first_ ? PlayerShownPlace(available_, frame, first_->Keep, first_->Step, window_->pos())
                                         : clampInto(available_, frame, window_->pos());
            if (inside != window_->pos()) {
                window_->move(inside);
                opened_ = inside;
            }
        } else if (Event->type() == QEvent::Hide && window_->pos() != opened_ && ombrix::WindowPlaces::Kept()) {
            ombrix::RegistryKey key(QString::fromLatin1(PlacesKey));
            key.writeInteger(valueName(window_, "Left"), window_->pos().x());
            key.writeInteger(valueName(window_, "Top"), window_->pos().y());
            opened_ = window_->pos();
        }
        return false;
    }

private:
    QWidget* window_;
    QPoint opened_;
    QRect available_;
    std::optional<FirstPlace> first_; // unset: the operator's own place
    bool shown_ = false;
};

// The part of Available a first place is chosen in: the largest part beside Keep that holds Frame
// whole, or all of Available when none does.
QRect firstArea(const QRect& Available, const QSize& Frame, const QRect& Keep)
{
    const QRect keep = Keep.intersected(Available);
    const std::array<QRect, 4> beside {
        QRect(QPoint(keep.right() + 1, Available.top()), Available.bottomRight()),
        QRect(QPoint(Available.left(), keep.bottom() + 1), Available.bottomRight()),
        QRect(Available.topLeft(), QPoint(keep.left() - 1, Available.bottom())),
        QRect(Available.topLeft(), QPoint(Available.right(), keep.top() - 1)),
    };
    QRect area = Available;
    qint64 best = -1;
    if (!keep.isEmpty()) {
        for (const QRect& part : beside) {
            const qint64 size = qint64(part.width()) * part.height();
            if (part.width() >= Frame.width() && part.height() >= Frame.height() && size > best) {
                best = size;
                area = part;
            }
        }
    }
    return area;
}

} // namespace

QPoint PlayerFirstPlace(const QRect& Available, const QSize& Frame, const QRect& Keep, int Step)
{
    Step = std::clamp(Step, 0, 99);
    const QRect area = firstArea(Available, Frame, Keep);
    const QPoint middle(area.left() + (area.width() - Frame.width()) / 2 + Step,
        area.top() + (area.height() - Frame.height()) / 2 + Step);
    return clampInto(area, Frame, middle);
}

QPoint PlayerShownPlace(const QRect& Available, const QSize& Frame, const QRect& Keep, int Step, QPoint Placed)
{
    const QRect area = firstArea(Available, Frame, Keep);
    // Whole inside the part beside Keep that holds the frame (with none, on the screen): it stays.
    if (area.contains(QRect(Placed, Frame)))
        return Placed;
    return PlayerFirstPlace(Available, Frame, Keep, Step);
}

void PlacePlayerWindow(QWidget* Window)
{
    QScreen* screen = Window ? Window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!Window || !screen)
        return;
    const QRect available = screen->availableGeometry();
    // The frame is not known before the window is shown; the size it will show with stands for it.
    const QSize frame = Window->testAttribute(Qt::WA_Resized) ? Window->size() : Window->sizeHint();
    const ombrix::RegistryKey key(QString::fromLatin1(PlacesKey));
    const auto left = key.readInteger(valueName(Window, "Left"));
    const auto top = key.readInteger(valueName(Window, "Top"));
    QPoint place;
    std::optional<FirstPlace> first;
    if (left && top) { // a screen that has shrunk since still shows the whole window
        place = clampInto(available, frame, QPoint(*left, *top));
    } else {
        first = FirstPlace {mainWindowOn(screen, Window), int(QRandomGenerator::global()->bounded(100))};
        place = PlayerFirstPlace(available, frame, first->Keep, first->Step);
    }
    Window->move(place);
    new PlaceKeeper(Window, place, available, first);
}
