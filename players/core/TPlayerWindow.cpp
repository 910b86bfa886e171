#include "players/core/TPlayerWindow.h"

#include "medialib/layers/TMemoryLayer.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>
#include <exception>

namespace {

constexpr int KindCount = int(TPlayerKind::TimedTextCrawl) + 1;

std::vector<TPlayerWindow*>& openList()
{
    static std::vector<TPlayerWindow*> players;
    return players;
}

std::array<TPlayerCreator, KindCount>& creators()
{
    static std::array<TPlayerCreator, KindCount> table;
    return table;
}

} // namespace

QString PlayerKindName(TPlayerKind kind)
{
    switch (kind) {
    case TPlayerKind::Roll:
        return QStringLiteral("Roll");
    case TPlayerKind::Crawl:
        return QStringLiteral("Crawl");
    case TPlayerKind::Animation:
        return QStringLiteral("Show Title");
    case TPlayerKind::TgaSequence:
        return QStringLiteral("Clip sequence");
    case TPlayerKind::Flash:
        return QStringLiteral("Flash");
    case TPlayerKind::News:
        return QStringLiteral("News");
    case TPlayerKind::Video:
        return QStringLiteral("Video");
    case TPlayerKind::TimedTextCrawl:
        return QStringLiteral("Text crawl");
    }
    return QStringLiteral("Unknown");
}

TPlayerWindow::TPlayerWindow()
{
    openList().push_back(this);
}

TPlayerWindow::~TPlayerWindow()
{
    auto& list = openList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<TPlayerWindow*>& OpenPlayers()
{
    return openList();
}

void RegisterPlayerCreator(TPlayerKind kind, TPlayerCreator creator)
{
    creators()[std::size_t(kind)] = std::move(creator);
}

TPlayerWindow* OpenPlayer(const TPlayerRequest& request, QString* error)
{
    const TPlayerCreator& creator = creators()[std::size_t(request.Kind)];
    QString reason;
    TPlayerWindow* player = nullptr;
    if (!creator) {
        reason = QStringLiteral("%1 player is not available.").arg(PlayerKindName(request.Kind));
    } else {
        // A player that fails to build must not take the take (and the window) down with it.
        try {
            player = creator(request);
        } catch (const std::exception& e) {
            reason = QString::fromLocal8Bit(e.what());
        } catch (...) {
            reason = QStringLiteral("unknown error");
        }
        if (!player && reason.isEmpty())
            reason = QStringLiteral("%1 player could not be opened.").arg(PlayerKindName(request.Kind));
    }
    if (!player && error)
        *error = reason;
    return player;
}

void PlaceNearScreenMiddle(QWidget* Window)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!Window || !screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = Window->sizeHint();
    Window->move(area.left() + (area.width() - size.width()) / 2 + QRandomGenerator::global()->bounded(100),
        area.top() + (area.height() - size.height()) / 2 + QRandomGenerator::global()->bounded(100));
}

TMemoryLayer* RequestedOutputLayer(const TPlayerRequest& Request)
{
    return OutputLayers[std::size_t(std::clamp(Request.Layer, 0, 3))].get();
}
