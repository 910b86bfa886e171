// The news window: the small stay-on-top window a take opens for a ".news" panel, with "On Air"
// and "Cancel". "On Air" (or the window's first activation when not held) loads the set-up and
// starts the engine; closing fades the layer out, stops the pages and then hands the panel to
// OnEndPlay. A GPI start does not start a held news line: only "On Air" does.
//
// The window never waits: the engine fades and stops on timers and its player's thread, and the
// window is destroyed when the engine reports its end.
#pragma once

#include "medialib/forms/FirstActivation.h"
#include "players/core/TPlayerDialog.h"

#include <QDialog>
#include <QPointer>

class QPushButton;
class TMainNewsForm;

class TNewsForm : public TPlayerDialog {
    Q_OBJECT
public:
    explicit TNewsForm(const TPlayerRequest& Request, QWidget* Parent = nullptr);
    ~TNewsForm() override;

    TPlayerKind Kind() const override { return TPlayerKind::News; }
    // The layer chosen in the engine's layer list (the set-up's layer replaces the panel's).
    int Layer() const override;

    void btOnAirClick();
    TMainNewsForm& Engine() const { return *engine_; }
    const QString& SetupFileName() const { return setupFileName_; }

    QPushButton* btOnAir = nullptr;
    QPushButton* btClose = nullptr;

protected:
    bool StopPlay() override;
    QWidget* EndOwner() const override { return panel_.data(); }

private:
    // The first show: the caption, and "On Air" pressed unless the window starts held.
    void FormActivate();

    QPointer<QWidget> panel_;
    TMainNewsForm* engine_ = nullptr;   // child object: goes with the window
    QString setupFileName_;
    FirstActivation firstActivation_ {*this, [this] { FormActivate(); }, FirstActivation::OnShow::AtOnce};
};

// Installs the creator of the News kind (the playout program calls it once at start-up).
void RegisterNewsPlayer();
