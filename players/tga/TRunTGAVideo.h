// The picture-sequence player ("TGA Sequencer"): a numbered ".tga"/".png" sequence or an ".avi"
// clip played frame by frame into the panel's layer over (or under) the picture that was on it,
// at the panel's position and level, one frame per free slot. At the end the old picture comes
// back, unless "Last Frame On Air" keeps the last frame.
//
// One worker thread does everything that waits: it opens the frame source, shows the first
// frame when asked, waits for the start, pumps the frames and writes the old picture back. It
// holds the layer's mutex only around each frame write and never sleeps with it. The window
// only reads what the worker publishes (the frame shown, the time played), on a timer, and
// deletes itself once the worker is done.
#pragma once

#include "medialib/layers/OutputFrameRate.h"
#include "players/core/ProducerLoop.h"
#include "players/core/ProducerThread.h"
#include "players/core/TPlayerDialog.h"
#include "platform/graphics/TBitmap32.h"

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class TFrameSource;
class TMemoryLayer;
class TProgressStrip;

class TRunTGAVideo : public TPlayerDialog {
    Q_OBJECT
public:
    TRunTGAVideo(const TPlayerRequest& Request, TMemoryLayer& Layer);
    ~TRunTGAVideo() override;

    TPlayerKind Kind() const override { return TPlayerKind::TgaSequence; }
    int Layer() const override { return layerNumber_; }
    // The GPI or automation start: starts an armed window; a window that plays already ignores it.
    void StartHeld() override;

    // FormActivate (once): takes the layer's picture and starts the worker.
    void Begin();
    void PlayButtonClick();

    bool IsClip() const { return isClip_; }
    bool Armed() const { return armed_; }
    bool Prepared() const { return prepared_; }
    bool Playing() const { return playing_; }
    // The last frame number of the source (frame count - 1); 0 before the source is open.
    int Tag() const { return tag_; }
    int FrameShown() const { return frameShown_; }

    QSpinBox* XPos = nullptr;
    QSpinBox* YPos = nullptr;
    QSpinBox* edLastFrame = nullptr;
    QCheckBox* Loop = nullptr;
    QCheckBox* cbLastFrame = nullptr;
    QCheckBox* cbStayOnTop = nullptr;
    QCheckBox* cbOpaque = nullptr;
    QCheckBox* Revers = nullptr;
    QCheckBox* Paused = nullptr;
    QLabel* MapPanel = nullptr;
    QPushButton* PlayButton = nullptr;
    QPushButton* ExitButton = nullptr;
    TProgressStrip* Bar = nullptr;
    QLabel* StatusPanels[4] = {};

    // The caption for FileName: "Video : name.avi" for a clip, else Design + " : " + the name
    // without its extension and up to 8 trailing digits.
    static QString CaptionFor(const QString& Design, const QString& FileName);
    // Composes the output frame F (of the layer's size) from picture P at (X, Y), as the pump
    // does. P and Background keep their draw settings; they are only borrowed for the drawing.
    static void Compose(TBitmap32& F, TBitmap32& P, TBitmap32& Background, int X, int Y, bool StayOnTop, bool Opaque,
                        int Level);

protected:
    bool StopPlay() override;
    void AfterPlay() override;
    QWidget* EndOwner() const override { return panel_.data(); }
    // A sequence cancelled before it played has no end to tell.
    bool TellsEnd() const override { return playing_; }
    // The sound's graph events (audio slot 1): a looping sound starts again, an ended one stops.
    bool event(QEvent* event) override;

private:
    void work();
    bool prepare();
    void pump(ProducerLoop& loop);
    // A frame the play ends or pauses on: kept until it is in the layer (see LayerWriter).
    bool writeLanding(ProducerLoop& loop, const TBitmap32& Frame);
    void prepared(bool Ok);
    void showStatus();
    // Sets one of the panel's values from the window and stores it in the panel.
    void store(const std::function<void(TClipSettings&)>& set);
    // The window's loop, last-frame and reverse options onto the source, when there is one.
    void applyPlayOptions();
    // The panel's level and position, which the operator may change while the sequence plays.
    void readPanel();

    TMemoryLayer& layer_;
    int layerNumber_ = 0;
    QPointer<QWidget> panel_;
    TClipSettings clip_;
    std::function<void(const TClipSettings&)> onClipChanged_;
    std::function<bool(TClipSettings&)> readClip_;
    std::function<void()> onPanelOffAir_;
    QString fileName_;
    bool isClip_ = false;
    TBitmap32 background_;
    std::unique_ptr<TFrameSource> source_;     // the worker's
    QTimer* status_ = nullptr;
    bool begun_ = false;
    bool armed_ = true;
    bool prepared_ = false;
    bool playing_ = false;
    bool startWhenPrepared_ = false;
    int tag_ = 0;
    int shownFrame_ = -1;
    int shownElapsed_ = -1;
    // The sequence shows one picture per output frame: its status counts at the output's rate.
    const TFrameRate rate_ = OutputFrameRate();

    // Shared with the worker.
    std::mutex lock_;
    std::condition_variable wake_;
    bool go_ = false;
    std::atomic<bool> closingNow_ {false};
    std::atomic<bool> onAirTrigger_ {false};
    std::atomic<int> x_ {0};
    std::atomic<int> y_ {0};
    std::atomic<bool> stayOnTop_ {true};
    std::atomic<bool> opaque_ {false};
    std::atomic<bool> lastFrameOnAir_ {false};
    std::atomic<bool> loop_ {false};
    std::atomic<bool> revers_ {false};
    std::atomic<int> lastFrameTime_ {0};
    // Guards source_ itself (made on the worker, dropped at the end) for the window's option
    // changes; the source's own setters are safe against its loader.
    std::mutex sourceLock_;
    std::atomic<int> level_ {255};
    std::atomic<int> frameShown_ {0};
    std::atomic<int> elapsed_ {0};
    ProducerThread worker_;
};

// Installs the creator of the TgaSequence kind (a program calls it once at start-up).
void RegisterTgaSequencePlayer();
