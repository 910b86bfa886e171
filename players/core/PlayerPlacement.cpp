// Player window placement: the first place clear of the main windows, and the operator's own.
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
#include <optional>

namespace {

namespace places = ombrix::WindowPlaces;

// One value pair per kind of player, named by its class: "TPlayAnimation Left", ...
constexpr const char* PlacesKey = "\\Software\\Ombrix\\Player Windows";

QString valueName(const QWidget* Window, const char* Side)
{
    return QString::fromLatin1(Window->metaObject()->className()) + QLatin1Char(' ') + QLatin1String(Side);
}

// What a first place was reckoned from: the main windows' outer rectangles and the step.
struct FirstPlace {
    std::vector<QRect> Keep;
    int Step = 0;
};

// Inside Area with Frame's size, as far as Area allows.
QPoint clampInto(const QRect& Area, const QSize& Frame, QPoint At)
{
    At.setX(std::max(Area.left(), std::min(At.x(), Area.right() + 1 - Frame.width())));
    At.setY(std::max(Area.top(), std::min(At.y(), Area.bottom() + 1 - Frame.height())));
    return At;
}

// What the player must not hide: the visible main windows of this program other than Window on
// Screen, and the other programs' main windows where they were last noted.
std::vector<QRect> mainWindowsFor(const QScreen* Screen, const QWidget* Window)
{
    std::vector<QRect> keep = places::OthersOfThisProgram();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != Window && top->isVisible() && qobject_cast<QMainWindow*>(top) && top->screen() == Screen)
            keep.push_back(top->frameGeometry());
    return keep;
}

// Remembers the window's place when it closes, if the operator moved it from where it opened (on
// a screen someone sees).
// At the first show it also brings the window whole into its area: the place was reckoned from
// the size the window was expected to take, and its outer frame (title bar, borders, a platform's
// smallest window) is known only once it is shown. A first place that turns out to reach over a
// main window is reckoned again with the frame; a remembered place is only kept on its screen.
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
            ombrix::RegistryChange(QString::fromLatin1(PlacesKey))
                .writeInteger(valueName(window_, "Left"), window_->pos().x())
                .writeInteger(valueName(window_, "Top"), window_->pos().y())
                .commit();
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

} // namespace

PlayerPlace PlayerFirstPlace(const QRect& Available, const std::vector<QSize>& Frames, const std::vector<QRect>& Keep, int Step)
{
    Step = std::clamp(Step, 0, 99);
    if (Frames.empty())
        return {Available.topLeft(), 0};
    const std::vector<QRect> parts = places::FreeParts(Available, Keep);
    for (std::size_t size = 0; size < Frames.size(); ++size) {
        const QSize frame = Frames[size];
        // The parts come largest first.
        const auto part = std::find_if(parts.begin(), parts.end(),
            [&](const QRect& p) { return p.width() >= frame.width() && p.height() >= frame.height(); });
        if (part == parts.end())
            continue;
        const QPoint middle(part->left() + (part->width() - frame.width()) / 2 + Step,
            part->top() + (part->height() - frame.height()) / 2 + Step);
        return {clampInto(*part, frame, middle), size};
    }
    // A screen too small for all of them: where the smallest hides least.
    const std::size_t last = Frames.size() - 1;
    return {places::FreePlace(Available, Frames[last], Keep), last};
}

QPoint PlayerFirstPlace(const QRect& Available, const QSize& Frame, const std::vector<QRect>& Keep, int Step)
{
    return PlayerFirstPlace(Available, std::vector<QSize> {Frame}, Keep, Step).At;
}

QPoint PlayerShownPlace(const QRect& Available, const QSize& Frame, const std::vector<QRect>& Keep, int Step, QPoint Placed)
{
    const QRect placed(Placed, Frame);
    const bool clear = Available.contains(placed)
        && std::none_of(Keep.begin(), Keep.end(), [&](const QRect& k) { return placed.intersects(k); });
    if (clear)
        return Placed;
    return PlayerFirstPlace(Available, Frame, Keep, Step);
}

void PlacePlayerWindow(QWidget* Window, const std::vector<QSize>& Smaller, const std::function<void(QSize)>& Resize)
{
    QScreen* screen = Window ? Window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!Window || !screen)
        return;
    QRect available = screen->availableGeometry();
    // The frame is not known before the window is shown; the size it will show with, in a usual
    // border and title bar, stands for it.
    const QSize client = Window->testAttribute(Qt::WA_Resized) ? Window->size() : Window->sizeHint();
    const auto outer = [](QSize Client) { return places::OuterFrame({}, QRect(QPoint(), Client)).size(); };
    QSize frame = outer(client);
    const ombrix::RegistryKey key(QString::fromLatin1(PlacesKey));
    const auto left = key.readInteger(valueName(Window, "Left"));
    const auto top = key.readInteger(valueName(Window, "Top"));
    // A stored place a screen still shows: on that screen, whole (a screen may have shrunk since).
    const std::optional<QRect> showing
        = left && top ? places::ShowingScreen(QRect(QPoint(*left, *top), frame)) : std::nullopt;
    QPoint place;
    std::optional<FirstPlace> first;
    if (showing) {
        // The first of its sizes that lies whole on that screen there, else its own pulled onto it.
        available = *showing;
        const QPoint stored(*left, *top);
        place = clampInto(available, client, stored);
        for (std::size_t n = 0; n < Smaller.size() && place != stored && Resize; ++n) {
            if (available.contains(QRect(stored, Smaller[n]))) {
                Resize(Smaller[n]);
                place = stored;
            }
        }
    } else {
        first = FirstPlace {mainWindowsFor(screen, Window), int(QRandomGenerator::global()->bounded(100))};
        std::vector<QSize> frames {frame};
        for (const QSize& smaller : Smaller)
            frames.push_back(outer(smaller));
        const PlayerPlace chosen = PlayerFirstPlace(available, frames, first->Keep, first->Step);
        if (chosen.Size > 0 && Resize)
            Resize(Smaller[chosen.Size - 1]);
        place = chosen.At;
    }
    Window->move(place);
    new PlaceKeeper(Window, place, available, first);
}
