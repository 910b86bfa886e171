// The window every on-air player is, and the one close they all follow:
//  1. Close (the "Cancel" button, Escape, the close box, a release, the program's close): once;
//     the window hides and asks its play to stop (StopPlay), passing Replaced on.
//  2. The play's threads end it on the layer with the player's end policy (TPlayEnd) and report
//     through a queued call; a play that ends by itself reports the same way.
//  3. On the GUI thread (PlayEnded): AfterPlay joins the threads and hands settings back, the
//     owner is told (OnEndPlay) once, the releases waiting for the player go on, and the window
//     deletes itself from the event loop.
// Nothing in it waits on the GUI thread.
#pragma once

#include "players/core/TPlayerWindow.h"

#include <QDialog>

class TPlayerDialog : public QDialog, public TPlayerWindow {
    Q_OBJECT
public:
    TPlayerDialog(QWidget* Parent, Qt::WindowFlags Flags);

    void Close() final;

signals:
    // The play has ended and the window is about to go.
    void closed();

protected:
    // Asks the play to stop. True when something still runs that reports its end (PostPlayEnded)
    // once it has written the layer's last frames; false when nothing runs.
    virtual bool StopPlay() = 0;
    // On the GUI thread once the play has ended, before the owner is told: joins the player's
    // threads and frees or hands back what they used.
    virtual void AfterPlay() {}
    // The owner OnEndPlay is called with, and whether the end is told at all.
    virtual QWidget* EndOwner() const = 0;
    virtual bool TellsEnd() const { return true; }

    // The play has ended (GUI thread): the last step of the close, once.
    void PlayEnded();
    // From any thread: PlayEnded from the event loop.
    void PostPlayEnded();

    void closeEvent(QCloseEvent* event) override;
    void reject() override { Close(); }
};
