// The "Show Title" window: plays a page with live objects (clocks, timers, time and data fields,
// crawling and rolling fields, clips) on its layer through one TAnimatedPageRenderer over a private
// copy of the page. It offers held start, stop and move (F8), speed (Page Up / Page Down), the timer
// panel of pages with "@TIMER" fields, "Stop Last Frame", "Play Video" and cancel.
//
// The window never waits for its thread: closing asks the thread to stop, hides the window and
// finishes when the thread reports its end, which then calls OnEndPlay once and deletes the window.
// Data sockets live here on the GUI thread and hand their values to the renderer's value boxes.
#pragma once

#include "players/core/TPlayerDialog.h"
#include "players/core/TPlayerKeys.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class TBitmap32;
class TAnimatedPageRenderer;
class TFailas;
class TFieldDataLink;
class TMemoryLayer;
class TRenderTimeBar;

class TPlayAnimation : public TPlayerDialog {
    Q_OBJECT
public:
    // Page: the private page, already loaded on Layer.
    TPlayAnimation(const TPlayerRequest& Request, TMemoryLayer& Layer, std::unique_ptr<TFailas> Page);
    ~TPlayAnimation() override;

    TPlayerKind Kind() const override { return TPlayerKind::Animation; }
    int Layer() const override { return layerNumber_; }
    // The GPI or automation start of a held window: presses "On Air" when armed.
    void StartHeld() override;

    // "On Air" / "Stop" / "Move" (also F8).
    void PlayButtonClick();
    void SetTimersHalted(bool Value);

    TAnimatedPageRenderer* Thread() const { return thread_.get(); }
    int PlayTag() const { return tag_; }

    bool Armed = true;
    bool TimersHalted = true;
    std::function<void()> OnStartSound;

    QPushButton* PlayButton = nullptr;
    QPushButton* ExitButton = nullptr;
    QLabel* Indikator = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* TimeButton = nullptr;
    QPushButton* TimerResetButton = nullptr;
    QPushButton* TimerBackButton = nullptr;
    QPushButton* TimerRunButton = nullptr;
    QPushButton* TimerStopButton = nullptr;
    QPushButton* SpeedButton9 = nullptr;
    QPushButton* btStopWait = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* MapPanel = nullptr;
    TPlayerKeys Keys;
    QAction* ActionStopWait = nullptr;
    QAction* ActionPlayWait = nullptr;
    QAction* ResetVideo = nullptr;

protected:
    bool StopPlay() override;
    void AfterPlay() override;
    QWidget* EndOwner() const override { return owner_.data(); }

private:
    void formActivate();
    void startPlay();
    void launch();

    TMemoryLayer& layer_;
    int layerNumber_ = 0;
    QPointer<QWidget> owner_;
    std::unique_ptr<TFailas> page_;
    std::unique_ptr<TAnimatedPageRenderer> thread_;
    std::vector<std::unique_ptr<TFieldDataLink>> links_;
    TRenderTimeBar* indicator_ = nullptr;
    QTimer* reconnect_ = nullptr;
    std::unique_ptr<TBitmap32> frameBitmap_;
    int tag_ = 0;
};

// Installs the creator of the Animation kind (a program calls it once at start-up). A ".pgw" file is
// played as it is; any other file is a text crawled through a one-field page built from the
// request's crawl settings.
void RegisterAnimationPlayer();

// The editor's player: a private copy of the page being edited (the editor goes on editing its
// own) on Request's layer; null when the layer is not open or the page cannot be copied.
TPlayAnimation* OpenAnimationForPage(TFailas& Source, const TPlayerRequest& Request);

// The one-field crawl page of a text file on Layer: band, style, loop and speed from CrawlData
// (a crawl settings record; defaults when empty or unreadable), Speed in pixels per field.
std::unique_ptr<TFailas> BuildTextCrawlPage(const QString& TextFile, const QByteArray& CrawlData, int Speed,
    TMemoryLayer& Layer);
