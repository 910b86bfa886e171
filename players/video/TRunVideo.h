// The video player window ("Video"): plays one clip or stream of a panel onto the panel's layer
// through TDecklinkVideo, shows the position and the remaining time, offers Play, Cancel and the
// clip options, and at the end leaves the last frame on air ("Last Frame On Air") or clears the
// layer.
//
// Nothing here blocks the GUI thread: the graph starts asynchronously, its events arrive as
// queued calls, the position is polled by a timer, and the layer is cleared on a thread of its
// own after the window is hidden; the window deletes itself when that is done. A clip whose
// graph fails, or that does not start within StartLimitMs, is reported in the log and in a warning
// that closes itself (AnimationHooks().ShowTimedMessage, as a page's missing clip), and its layer is
// released, whatever "Last Frame On Air" says.
#pragma once

#include "players/core/TPlayerDialog.h"
#include "players/video/TDecklinkVideo.h"

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <memory>
#include <thread>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class TMemoryLayer;
class TProgressStrip;

class TRunVideo : public TPlayerDialog {
    Q_OBJECT
public:
    static constexpr int PollMs = 200;
    static constexpr int StartLimitMs = 15000;

    TRunVideo(const TPlayerRequest& Request, TMemoryLayer& Layer);
    ~TRunVideo() override;

    TPlayerKind Kind() const override { return TPlayerKind::Video; }
    int Layer() const override { return layerNumber_; }
    // The GPI or automation start of a held window.
    void StartHeld() override;

    // FormActivate: builds the graph and starts or waits (runs once, from the event loop after
    // the window shows).
    void Begin();
    void PlayButtonClick();
    void ShowProgress();

    int Position() const { return position_; }
    int DurationFrames() const { return durationFrames_; }
    bool Playing() const { return playing_; }
    const QString& ErrorText() const { return error_; }
    // The warning of a clip that cannot play: its file name and the reason.
    static QString FailureMessage(const QString& FileName, const QString& Reason);
    TDecklinkVideo* Graph() const { return video_.get(); }
    const TClipSettings& Settings() const { return clip_; }

    QCheckBox* cbLoop = nullptr;
    QCheckBox* cbLastFrame = nullptr;
    QCheckBox* cbFirstFrame = nullptr;
    QPushButton* PlayButton = nullptr;
    QPushButton* ExitButton = nullptr;
    TProgressStrip* Bar = nullptr;
    QLabel* MapPanel = nullptr;
    QLabel* StatusPanels[4] = {};

protected:
    bool StopPlay() override;
    void AfterPlay() override;
    QWidget* EndOwner() const override { return panel_.data(); }
    // Closed before the clip's end: the end is not told (the operator stopped it).
    bool TellsEnd() const override { return clipEnded_; }

private:
    void openGraph();
    void runGraph();
    void tick();
    void graphEvent();
    void fail(const QString& Text);
    // An element's warning while the clip plays on: logged and shown in a message that closes itself.
    void warn(const QString& Text);
    void end();

    TMemoryLayer& layer_;
    int layerNumber_ = 0;
    QPointer<QWidget> panel_;
    TClipSettings clip_;
    std::function<void(const TClipSettings&)> onClipChanged_;
    std::function<bool(TClipSettings&)> readClip_;
    std::function<void()> onPanelOffAir_;
    QString fileName_;
    std::unique_ptr<TDecklinkVideo> video_;
    QTimer* timer_ = nullptr;
    bool begun_ = false;
    bool playing_ = false;          // the play "thread" runs: never started twice
    bool graphRun_ = false;
    bool waitForRun_ = false;       // "Show First Frame": the next Play runs the graph
    bool failed_ = false;
    bool clipEnded_ = false;
    int position_ = 0;
    int shownPosition_ = -1;
    int durationFrames_ = 0;
    qint64 runAtMs_ = 0;
    QString error_;
    std::atomic<bool> closeStop_ {false};
    std::thread closer_;
};

// Installs the creator of the Video kind (a program calls it once at start-up).
void RegisterVideoPlayer();
