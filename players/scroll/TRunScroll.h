// The roll and crawl player windows ("Title Roll", "Title Crawl"): a small stay-on-top window
// over a private copy of the page and one TScrollThread. It offers held start, stop and move
// (F8), the speed (Page Up / Page Down) and cancel.
//
// The window never waits for its thread: closing asks the thread to stop, hides the window and
// finishes when the thread reports its end (empty frame written, layer off air), which then
// calls OnEndPlay once and deletes the window.
#pragma once

#include "players/core/TPlayerDialog.h"
#include "players/core/TPlayerKeys.h"
#include "players/scroll/ScrollStrip.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TFailas;
class TMemoryLayer;
class TScrollThread;
class TTitle;

class TRunScroll : public TPlayerDialog {
    Q_OBJECT
public:
    // Page: the private page, already loaded (an empty page plays the background and ends).
    TRunScroll(ScrollStrip::Direction Dir, const TPlayerRequest& Request, TMemoryLayer& Layer,
               std::unique_ptr<TFailas> Page);
    ~TRunScroll() override;

    TPlayerKind Kind() const override;
    int Layer() const override { return layerNumber_; }
    void StartHeld() override;

    // F8: held -> moving ("Stop (F8)"), moving -> held ("Move (F8)").
    void StopMoveExecute();
    bool IsHeld() const { return held_; }

    QLabel* SpeedLabel = nullptr;
    QLineEdit* Edit = nullptr;
    QSpinBox* SpeedBox = nullptr;   // roll: 1..10 (VSpeed), crawl: 1..20 (HSpeed)
    QPushButton* btStop = nullptr;
    QPushButton* btCancel = nullptr;
    QLabel* MapPanel = nullptr;
    TPlayerKeys Keys;

protected:
    bool StopPlay() override;
    void AfterPlay() override;
    QWidget* EndOwner() const override { return owner_.data(); }

private:
    void begin();
    void applySpeed(int Position);
    std::unique_ptr<ScrollStrip> makeStrip(QString* Error);

    ScrollStrip::Direction dir_;
    TMemoryLayer& layer_;
    int layerNumber_ = 0;
    QPointer<QWidget> owner_;
    std::unique_ptr<TFailas> page_;
    std::unique_ptr<TScrollThread> thread_;
    bool held_ = false;
};

// Installs the creators of the Roll and Crawl kinds (a program calls it once at start-up).
void RegisterScrollPlayers();

// The editor's players: a private copy of the page being edited (the editor goes on editing its
// own), for a roll at the source's roll offset; null when the page cannot be copied.
std::unique_ptr<TFailas> CopyPageForPlayer(TFailas& Source, TMemoryLayer& Layer, ScrollStrip::Direction Dir);

// The sequencer's crawl: a crawl window on Layer at Speed (pixels per field), without callbacks
// and without an owner; null when the layer is not open.
TRunScroll* OpenCrawlPlayer(const QString& PageFile, int GpiNumber, int Layer, int Speed, bool WaitForStart);
