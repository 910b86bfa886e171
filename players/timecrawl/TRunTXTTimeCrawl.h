// The timed text crawl window ("Title Crawl"): a small stay-on-top window over one
// TCrawlTimeThread. It offers held start, stop and move (F8), the speed in tenths of a pixel per
// field (Page Up / Page Down, Ctrl for tens, or typed in pixels), loop (without a show time),
// the render time of the last frame as a bar, and cancel.
//
// The window never waits for its thread: closing asks the thread to stop, hides the window and
// finishes when the thread reports its end (layer restored), which then hands the loop flag and
// speed back, calls OnEndPlay once and deletes the window.
#pragma once

#include "players/core/TPlayerDialog.h"
#include "players/core/TPlayerKeys.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class TCrawlTimeThread;
class TMemoryLayer;
class TNewFontDialog;

class TRunTXTTimeCrawl : public TPlayerDialog {
    Q_OBJECT
public:
    // Style: the crawl's text style (copied); ShowTime in seconds (0 = none).
    TRunTXTTimeCrawl(const TPlayerRequest& Request, TMemoryLayer& Layer, const TNewFontDialog& Style, int ShowTime,
                     int BandTop, int BandHeight);
    ~TRunTXTTimeCrawl() override;

    TPlayerKind Kind() const override { return TPlayerKind::TimedTextCrawl; }
    int Layer() const override { return layerNumber_; }
    void StartHeld() override;

    // F8: held -> moving ("Stop (F8)", the first time also OnStartPlay), moving -> held.
    void StopMove1Execute();
    bool IsHeld() const { return held_; }
    // The crawl waits for the start of a held play, its text read and nothing written.
    bool WaitsForStart() const;
    int ShowTime() const { return showTime_; }

    QLabel* ShowTimeLabel = nullptr;
    QCheckBox* Loop = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit = nullptr;
    QSpinBox* HSpeed1 = nullptr;    // tenths of a pixel per field, 1..500
    QPushButton* btStop1 = nullptr;
    QPushButton* btCancel = nullptr;
    QLabel* Indikator = nullptr;
    QLabel* MapPanel = nullptr;
    TPlayerKeys Keys;
    QAction* SpeedUp10 = nullptr;
    QAction* SpeedDown10 = nullptr;

protected:
    bool StopPlay() override;
    void AfterPlay() override;
    QWidget* EndOwner() const override { return owner_.data(); }

private:
    void begin();
    void SpeedChanging(int Value);
    void EditExit();
    void LoopClick();
    void showRenderTime();

    TMemoryLayer& layer_;
    int layerNumber_ = 0;
    int showTime_ = 0;
    QPointer<QWidget> owner_;
    std::function<void(bool, int)> onCrawlSettings_;
    std::unique_ptr<TCrawlTimeThread> thread_;
    QTimer* indicatorTimer_ = nullptr;
    double shownRenderTime_ = -1;
    bool held_ = false;
    bool started_ = false;   // the layer was asked for (the first start)
};

// Installs the creator of the TimedTextCrawl kind (a program calls it once at start-up).
void RegisterTimedCrawlPlayer();
