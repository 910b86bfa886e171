// Lifetime of the play list's hidden panels.
#include "air/sequencer/TemporaryPanels.h"

#include "air/panels/TTitlePanel.h"
#include "players/core/TPlayerWindow.h"

#include <algorithm>

namespace {
// Players end on their own time (a crawl may run for minutes): a slow look is enough.
constexpr int PruneIntervalMs = 500;
} // namespace

TemporaryPanels::TemporaryPanels(QObject* parent)
    : QObject(parent)
{
    timer_.setInterval(PruneIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TemporaryPanels::Prune);
}

TemporaryPanels::~TemporaryPanels()
{
    // The program is closing: its players are closed with the main window.
    for (Kept& k : kept_)
        delete k.panel;
}

void TemporaryPanels::Keep(TTitlePanel* Panel, std::vector<TPlayerWindow*> Opened)
{
    if (!Panel)
        return;
    if (Opened.empty() && !(InUse && InUse(Panel))) {
        Panel->deleteLater();
        return;
    }
    kept_.push_back({Panel, std::move(Opened)});
    if (!timer_.isActive())
        timer_.start();
}

void TemporaryPanels::Prune()
{
    const auto& open = OpenPlayers();
    auto ended = [this, &open](const Kept& k) {
        return std::none_of(k.players.begin(), k.players.end(),
                            [&open](TPlayerWindow* p) { return std::find(open.begin(), open.end(), p) != open.end(); })
            && !(InUse && InUse(k.panel));
    };
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (ended(*it)) {
            it->panel->deleteLater();
            it = kept_.erase(it);
        } else {
            ++it;
        }
    }
    if (kept_.empty())
        timer_.stop();
}
