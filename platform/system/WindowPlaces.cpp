// The places of the programs' windows: kept only on a screen someone sees, a stored place used
// only where a screen shows it, and a main window's stored place not used where it would lie under
// another main window.
#include "platform/system/WindowPlaces.h"

#include "platform/system/Registry.h"
#include "platform/system/RunningWindows.h"

#include <QGuiApplication>
#include <QMutex>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <limits>

namespace ombrix::WindowPlaces {

namespace {

constexpr const char* NotesKey = "\\Software\\Ombrix\\Main Windows";
// Farther than any desktop reaches; a noted value beyond it was not written by a window.
constexpr int Limit = 16384;

// -1: from the platform, else 0 or 1.
std::atomic<int> keptOverride {-1};

QMutex programLock;
QString thisProgram;

QString valueName(const QString& Program, const char* Side)
{
    return Program + QLatin1Char(' ') + QLatin1String(Side);
}

qint64 area(const QRect& Rect)
{
    return Rect.isEmpty() ? 0 : qint64(Rect.width()) * Rect.height();
}

} // namespace

bool Kept()
{
    const int forced = keptOverride.load();
    if (forced >= 0)
        return forced != 0;
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void SetKept(std::optional<bool> Value)
{
    keptOverride.store(Value ? int(*Value) : -1);
}

QRect OuterFrame(const QRect& FrameGeometry, const QRect& Geometry)
{
    if (FrameGeometry.width() > Geometry.width() || FrameGeometry.height() > Geometry.height())
        return FrameGeometry;
    constexpr int Border = 4;
    // Before it is shown the window's corner is the outer corner it will be placed by.
    return QRect(Geometry.topLeft(), Geometry.size() + QSize(2 * Border, TitleStrip + Border));
}

std::optional<QRect> ShowingScreen(const QRect& Frame, const std::vector<QRect>& Screens)
{
    if (Frame.isEmpty())
        return std::nullopt;
    const QRect strip(Frame.topLeft(), QSize(Frame.width(), TitleStrip));
    std::optional<QRect> best;
    qint64 bestShown = 0;
    for (const QRect& screen : Screens) {
        const QRect shown = strip.intersected(screen);
        if (shown.width() < std::min(TitleGrip, Frame.width()) || 2 * shown.height() < TitleStrip)
            continue;
        if (area(shown) > bestShown) {
            best = screen;
            bestShown = area(shown);
        }
    }
    return best;
}

std::optional<QRect> ShowingScreen(const QRect& Frame)
{
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back(screen->availableGeometry());
    return ShowingScreen(Frame, screens);
}

void SetThisProgram(const QString& Program)
{
    const QMutexLocker lock(&programLock);
    thisProgram = Program;
}

void Note(const QString& Program, const QRect& Frame)
{
    if (!Kept() || Frame.isEmpty())
        return;
    // One write of the key's file: another program never reads a frame half noted.
    RegistryChange(QString::fromLatin1(NotesKey))
        .writeInteger(valueName(Program, "Left"), Frame.left())
        .writeInteger(valueName(Program, "Top"), Frame.top())
        .writeInteger(valueName(Program, "Width"), Frame.width())
        .writeInteger(valueName(Program, "Height"), Frame.height())
        .commit();
    RunningWindows::Note(registryRoot(), Program, Frame);
}

namespace {

QRect limited(int Left, int Top, int Width, int Height)
{
    return QRect(std::clamp(Left, -Limit, Limit), std::clamp(Top, -Limit, Limit), std::min(Width, Limit),
        std::min(Height, Limit));
}

// The main windows of the other shows that run now; their control panels only when OnTopOnly.
std::vector<QRect> otherShows(bool OnTopOnly)
{
    std::vector<QRect> found;
    const QString show = registryRoot();
    for (const RunningWindows::Window& window : RunningWindows::Noted()) {
        if (window.Show == show || (OnTopOnly && window.Program.compare(QLatin1String(ControlPanel), Qt::CaseInsensitive) != 0))
            continue;
        found.push_back(limited(window.Frame.left(), window.Frame.top(), window.Frame.width(), window.Frame.height()));
    }
    return found;
}

std::vector<QRect> noted(const QString& Program, bool OnTopOnly)
{
    std::vector<QRect> found = otherShows(OnTopOnly);
    const RegistryKey key(QString::fromLatin1(NotesKey));
    if (!key.exists())
        return found;
    for (const char* name : {ControlPanel, Playout, Editor}) {
        const QString other = QString::fromLatin1(name);
        if (other.compare(Program, Qt::CaseInsensitive) == 0 || (OnTopOnly && name != ControlPanel))
            continue;
        const auto left = key.readInteger(valueName(other, "Left"));
        const auto top = key.readInteger(valueName(other, "Top"));
        const auto width = key.readInteger(valueName(other, "Width"));
        const auto height = key.readInteger(valueName(other, "Height"));
        if (!left || !top || !width || !height || *width <= 0 || *height <= 0)
            continue;
        found.push_back(limited(*left, *top, *width, *height));
    }
    return found;
}

} // namespace

std::vector<QRect> Others(const QString& Program)
{
    return noted(Program, false);
}

std::vector<QRect> OtherShows()
{
    return otherShows(false);
}

std::vector<QRect> OthersOfThisProgram()
{
    QString program;
    {
        const QMutexLocker lock(&programLock);
        program = thisProgram;
    }
    return noted(program, false);
}

std::vector<QRect> OthersOnTop(const QString& Program)
{
    return noted(Program, true);
}

bool MostlyUnder(const QRect& Frame, const std::vector<QRect>& Others)
{
    const qint64 whole = area(Frame);
    if (whole == 0)
        return false;
    return std::any_of(Others.begin(), Others.end(),
        [&](const QRect& other) { return 2 * area(Frame.intersected(other)) >= whole; });
}

bool StoredPlaceUsable(const QString& Program, const QRect& Frame)
{
    return ShowingScreen(Frame) && !MostlyUnder(Frame, Others(Program));
}

std::vector<QRect> FreeParts(const QRect& Available, const std::vector<QRect>& Keep)
{
    // A largest free part's edges are the screen's or those of what is kept.
    std::vector<int> xs {Available.left(), Available.right() + 1};
    std::vector<int> ys {Available.top(), Available.bottom() + 1};
    std::vector<QRect> keep;
    for (const QRect& k : Keep) {
        const QRect inside = k.intersected(Available);
        if (inside.isEmpty())
            continue;
        keep.push_back(inside);
        xs.insert(xs.end(), {inside.left(), inside.right() + 1});
        ys.insert(ys.end(), {inside.top(), inside.bottom() + 1});
    }
    for (std::vector<int>* edges : {&xs, &ys}) {
        std::sort(edges->begin(), edges->end());
        edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
    }
    const auto free = [&](std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1) {
        const QRect part(QPoint(xs[x0], ys[y0]), QPoint(xs[x1] - 1, ys[y1] - 1));
        return std::none_of(keep.begin(), keep.end(), [&](const QRect& k) { return part.intersects(k); });
    };
    std::vector<QRect> parts;
    for (std::size_t x0 = 0; x0 + 1 < xs.size(); ++x0)
        for (std::size_t x1 = x0 + 1; x1 < xs.size(); ++x1)
            for (std::size_t y0 = 0; y0 + 1 < ys.size(); ++y0)
                for (std::size_t y1 = y0 + 1; y1 < ys.size(); ++y1) {
                    if (!free(x0, x1, y0, y1))
                        break; // taller from the same top overlaps too
                    // Only a part that cannot grow by a step on any side.
                    const bool larger = (x0 > 0 && free(x0 - 1, x1, y0, y1)) || (x1 + 1 < xs.size() && free(x0, x1 + 1, y0, y1))
                        || (y0 > 0 && free(x0, x1, y0 - 1, y1)) || (y1 + 1 < ys.size() && free(x0, x1, y0, y1 + 1));
                    if (!larger)
                        parts.emplace_back(QPoint(xs[x0], ys[y0]), QPoint(xs[x1] - 1, ys[y1] - 1));
                }
    std::stable_sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) { return area(a) > area(b); });
    return parts;
}

QPoint FreePlace(const QRect& Available, const QSize& Frame, const std::vector<QRect>& Keep, std::optional<QPoint> Near,
    const std::vector<QRect>& OnTop)
{
    // A free place, if there is one, touches the screen's edges or lines up with the edges of
    // what is kept (beside it or level with it).
    std::vector<int> xs {Available.left(), Available.right() + 1 - Frame.width()};
    std::vector<int> ys {Available.top(), Available.bottom() + 1 - Frame.height()};
    std::vector<QRect> edges = Keep;
    edges.insert(edges.end(), OnTop.begin(), OnTop.end());
    for (const QRect& keep : edges) {
        xs.insert(xs.end(), {keep.right() + 1, keep.left() - Frame.width(), keep.left(), keep.right() + 1 - Frame.width()});
        ys.insert(ys.end(), {keep.bottom() + 1, keep.top() - Frame.height(), keep.top(), keep.bottom() + 1 - Frame.height()});
    }
    if (Near) {
        xs.push_back(Near->x());
        ys.push_back(Near->y());
    }
    const auto inside = [&](int at, int low, int high) { return std::max(low, std::min(at, high)); };
    // Any part of a window on top hidden weighs more than all of the others together.
    const qint64 onTopWeight = 4 * (area(Available) + area(QRect(QPoint(), Frame))) + 1;
    const auto covered = [&](const QPoint& at) {
        qint64 hidden = 0;
        for (const QRect& keep : Keep)
            hidden += area(QRect(at, Frame).intersected(keep));
        for (const QRect& above : OnTop)
            hidden += onTopWeight * area(QRect(at, Frame).intersected(above));
        return hidden;
    };
    const auto before = [&](const QPoint& a, const QPoint& b) {
        if (Near) {
            const qint64 da = qint64((a - *Near).manhattanLength());
            const qint64 db = qint64((b - *Near).manhattanLength());
            if (da != db)
                return da < db;
        }
        return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    };
    QPoint best = Available.topLeft();
    qint64 bestHidden = std::numeric_limits<qint64>::max();
    for (int y : ys) {
        for (int x : xs) {
            // A frame larger than the screen keeps its top left corner on it.
            const QPoint at(inside(x, Available.left(), std::max(Available.left(), Available.right() + 1 - Frame.width())),
                inside(y, Available.top(), std::max(Available.top(), Available.bottom() + 1 - Frame.height())));
            const qint64 hidden = covered(at);
            if (hidden < bestHidden || (hidden == bestHidden && before(at, best))) {
                best = at;
                bestHidden = hidden;
            }
        }
    }
    return best;
}

} // namespace ombrix::WindowPlaces
