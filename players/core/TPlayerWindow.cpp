#include "players/core/TPlayerWindow.h"

#include "medialib/layers/TMemoryLayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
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

bool TPlayerWindow::BeginClose(QWidget* Window)
{
    if (closing_)
        return false;
    closing_ = true;
    if (Window)
        Window->hide();
    return true;
}

bool TPlayerWindow::NotifyEnded(QWidget* Owner, bool Tell)
{
    if (ended_)
        return false;
    ended_ = true;
    // A copy: the callback may release layers and close other windows, this one among them.
    if (Tell)
        if (const auto onEnd = OnEndPlay)
            onEnd(Owner);
    return true;
}

void TPlayerWindow::FinishClose(QWidget* Window)
{
    ended_ = true;
    closing_ = true;
    finished_ = true;
    if (Window) {
        Window->hide();
        Window->deleteLater();
    }
}

bool TPlayerWindow::CloseEventMayPass()
{
    if (finished_)
        return true;
    Close();
    return false;
}

namespace {

bool isOpen(const TPlayerWindow* player)
{
    const auto& open = OpenPlayers();
    return std::find(open.begin(), open.end(), player) != open.end();
}

} // namespace

int ReleaseLayerPlayers(const TLayerRelease& Release)
{
    int closed = 0;
    std::vector<const TPlayerWindow*> gaveUp;
    const auto findLast = [&](bool news) -> TPlayerWindow* {
        const auto& open = OpenPlayers();
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            TPlayerWindow* player = *it;
            if (player == Release.Except || (player->Kind() == TPlayerKind::News) != news
                || player->Layer() != Release.Layer || player->IsFinished())
                continue;
            if (Release.Keep && Release.Keep(*player))
                continue;
            if (std::find(gaveUp.begin(), gaveUp.end(), player) != gaveUp.end())
                continue;
            return player;
        }
        return nullptr;
    };
    for (bool news : {true, false}) {
        while (TPlayerWindow* player = findLast(news)) {
            if (!news && Release.LeaveOnAir && Release.LeaveOnAir(*player))
                player->Replaced = true;
            player->Close();
            ++closed;
            QElapsedTimer timer;
            timer.start();
            // The player ends through the event loop (its threads write the layer's last frames
            // first); its window deletes itself later still.
            while (isOpen(player) && !player->IsFinished()) {
                if (timer.elapsed() > Release.TimeoutMs) {
                    qWarning("layer %d: a player did not end within %d ms; left open", Release.Layer,
                             Release.TimeoutMs);
                    gaveUp.push_back(player);
                    break;
                }
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                if (isOpen(player) && !player->IsFinished())
                    QThread::msleep(5);
            }
        }
    }
    return closed;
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

TMemoryLayer* RequestedOutputLayer(const TPlayerRequest& Request)
{
    return OutputLayers[std::size_t(std::clamp(Request.Layer, 0, 3))].get();
}
