// The hidden panels through which play-list rows are taken. A take may open a player for the
// panel (a roll, a clip, an animated page), and that player reads the panel's settings and calls
// back with it until it ends: the panel is kept until every player opened by its take has gone,
// then deleted. Panels whose take opened nothing and that the window no longer uses (InUse) go
// at once (on the next turn of the event loop, after the take has returned).
//
// Belongs to an object that outlives the play list's window (the main window), since players
// keep running after the list is closed.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

class TPlayerWindow;
class TTitlePanel;

class TemporaryPanels : public QObject {
    Q_OBJECT
public:
    explicit TemporaryPanels(QObject* parent = nullptr);
    ~TemporaryPanels() override;

    // Takes over Panel after a take; Opened: the players that were open after the take and not
    // before it.
    void Keep(TTitlePanel* Panel, std::vector<TPlayerWindow*> Opened);
    int Count() const { return int(kept_.size()); }
    // Deletes the panels whose players have all ended (also run by a timer).
    void Prune();

    // Whether the window still uses a panel: a page take still being read for it (its player,
    // if any, opens only then), or a player opened for it. Set by the owner; unset, only the
    // players seen open after the take count.
    std::function<bool(const TTitlePanel*)> InUse;

private:
    struct Kept {
        TTitlePanel* panel;
        std::vector<TPlayerWindow*> players;
    };
    std::vector<Kept> kept_;
    QTimer timer_;
};
