/*
 * Plays one clip on a layer through a TDecklinkVideo and drives the window around it. Begin builds
 * the graph once through StartPlay and openGraph. PlayButtonClick then runs it, or leaves it on
 * its first frame until the next Play. Queued graph events and a PollMs timer both lead to tick,
 * which updates the position, fails a graph that has not started in time and ends the play at the
 * clip's end. fail and end close the window. StopPlay drops the graph and then clears or keeps the
 * layer on the closer_ thread, which AfterPlay and the destructor join.
 */
#include "players/video/TRunVideo.h"

#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/system/WindowsPath.h"
#include "players/animation/AnimationHooks.h"
#include "players/core/OpenLayerPlayer.h"
#include "players/core/TPlayerButtons.h"
#include "players/video/TProgressStrip.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcVideo)

namespace {

// Seconds to frames at 25 per second, as the window counts them.
int framesOf(double Seconds)
{
    // A duration that is unknown, NaN or infinite counts as 0 frames.
    if (!std::isfinite(Seconds) || Seconds <= 0)
        return 0;
    // Rounds to hundredths and takes 4 hundredths a frame: 2.0 s is 200, so 50 frames; 1.03 s is
    // 103, so 25. The cap keeps the int conversion in range.
    return int(std::min<double>(std::lround(Seconds * 100.0), 1e9)) / 4;
}

} // namespace

QString TRunVideo::FailureMessage(const QString& FileName, const QString& Reason)
{
    return ClipFailureMessage(FileName, Reason);
}

TRunVideo::TRunVideo(const TPlayerRequest& Request, TMemoryLayer& Layer)
    : TPlayerDialog(Request.Owner, Qt::Window | Qt::WindowStaysOnTopHint)
    , layer_(Layer)
    , layerNumber_(Layer.Number())
    , panel_(Request.Panel)
    , clip_(Request.Clip)
    , onClipChanged_(Request.OnClipChanged)
    , readClip_(Request.ReadClip)
    , onPanelOffAir_(Request.OnPanelOffAir)
    , fileName_(Request.FileName.contains(QLatin1String("://")) ? Request.FileName
                                                                : ombrix::localPathFromStored(Request.FileName))
{
    GpiNumber = Request.GpiNumber;
    HeldAtStart = Request.HeldAtStart;
    OnStartPlay = Request.OnStartPlay;
    OnEndPlay = Request.OnEndPlay;
    setWindowTitle(QStringLiteral("Video : ") + QFileInfo(fileName_).fileName());

    cbLoop = new QCheckBox(QStringLiteral("Loop"), this);
    cbLastFrame = new QCheckBox(QStringLiteral("Last Frame On Air"), this);
    cbFirstFrame = new QCheckBox(QStringLiteral("Show First Frame"), this);
    // Only shows the clip's "Show First Frame"; PlayButtonClick reads it to decide whether to run
    // or wait.
    cbFirstFrame->setEnabled(false);
    const TPlayerButtons playCancel = TPlayerButtons::Make(*this, QStringLiteral("Play"), TPlayerButtons::Default::None, false);
    PlayButton = playCancel.Own;
    ExitButton = playCancel.Cancel;
    Bar = new TProgressStrip(this);
    MapPanel = new QLabel(Layer.GetLayerName(), this);
    auto* status = new QHBoxLayout;
    const char* texts[4] = {"Frame", " 0", "Show Time", " 0.0 sec"};
    for (int i = 0; i < 4; ++i) {
        StatusPanels[i] = new QLabel(QString::fromLatin1(texts[i]), this);
        status->addWidget(StatusPanels[i]);
    }
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(cbLoop);
    boxes->addWidget(cbLastFrame);
    boxes->addWidget(cbFirstFrame);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(MapPanel);
    buttons->addStretch();
    playCancel.AddTo(*buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addWidget(Bar);
    layout->addLayout(buttons);
    layout->addLayout(status);

    connect(PlayButton, &QPushButton::clicked, this, &TRunVideo::PlayButtonClick);
    // Seeks in proportion to the click: 150 of 300 columns on a 60 s clip goes to 30 s. Nothing
    // happens while the duration is unknown (0), as for a stream.
    connect(Bar, &TProgressStrip::clicked, this, [this](int X, int Width) {
        if (video_ && Width > 0 && video_->GetDuration() > 0)
            video_->SetPosition(double(X) * video_->GetDuration() / double(Width));
    });
    timer_ = new QTimer(this);
    timer_->setInterval(PollMs);
    connect(timer_, &QTimer::timeout, this, &TRunVideo::tick);
}

TRunVideo::~TRunVideo()
{
    // Destroyed before the clear landed (the program closing): the clear gets its grace, no more.
    closeStop_ = true;
    // Waits for the layer clear started in StopPlay, which closeStop_ cuts short.
    if (closer_.joinable())
        closer_.join();
}

void TRunVideo::Begin()
{
    // Runs once, and never for a window that is already closing.
    if (begun_ || closing_)
        return;
    begun_ = true;
    // The graph writes the layer: it is built once the layer is released from the other players.
    StartPlay([this] { openGraph(); });
}

void TRunVideo::openGraph()
{
    TDecklinkVideo::TPlacement placement;
    placement.X = clip_.X;
    placement.Y = clip_.Y;
    if (clip_.Resize) {
        placement.Width = clip_.ResizeWidth;
        placement.Height = clip_.ResizeHeight;
    }
    // On a 720-wide layer Wide16x9 overrides any resize: the picture takes the layer's whole size.
    if (clip_.Wide16x9 && layer_.GetWidth() == 720) {
        placement.Width = layer_.GetWidth();
        placement.Height = layer_.GetHeight();
    }
    video_ = std::make_unique<TDecklinkVideo>();
    // The graph queues this signal to this thread, so graphEvent always runs on the GUI thread.
    connect(video_.get(), &TDecklinkVideo::graphEvent, this, &TRunVideo::graphEvent);
    const bool built = video_->CreatePlay(placement, clip_.AudioDelay, clip_.Loop, clip_.LoopToEnd, clip_.Paused,
                                          layerNumber_, layer_.GetAudioDevice(), fileName_);
    // The boxes follow the clip even when the build failed, and their handlers are connected
    // before the failure returns.
    cbLastFrame->setChecked(clip_.LoopToEnd);
    cbFirstFrame->setChecked(clip_.Paused);
    cbLoop->setChecked(clip_.Loop);
    // CreatePlay stores Loop cleared, so it is set here from the clip.
    video_->SetLoop(clip_.Loop);
    // A toggle goes to the running graph, when there is one, and to the panel's stored settings
    // through StoreClipChange.
    connect(cbLoop, &QCheckBox::toggled, this, [this](bool on) {
        if (video_)
            video_->SetLoop(on);
        StoreClipChange(clip_, [on](TClipSettings& c) { c.Loop = on; }, readClip_, onClipChanged_);
    });
    connect(cbLastFrame, &QCheckBox::toggled, this, [this](bool on) {
        if (video_)
            video_->SetLastFrameOnAir(on);
        StoreClipChange(clip_, [on](TClipSettings& c) { c.LoopToEnd = on; }, readClip_, onClipChanged_);
    });
    // fail closes the window; video_ stays until StopPlay resets it.
    if (!built) {
        fail(video_->ErrorText());
        return;
    }
    // The duration can still be 0 before the graph starts; tick asks again.
    durationFrames_ = framesOf(video_->GetDuration());
    // A held window, a non-zero GpiOutputDisabled or "Show First Frame" waits for the operator.
    // With "Show First Frame" the play starts at once but stops on its first frame, so the next
    // Play runs it.
    if (HeldAtStart || layer_.GetGpiOutputDisabled() != 0 || clip_.Paused) {
        PlayButton->setEnabled(true);
        ExitButton->setEnabled(true);
        if (clip_.Paused)
            PlayButtonClick();
    } else {
        PlayButtonClick();
    }
}

void TRunVideo::StartHeld()
{
    if (!begun_ || closing_ || ended_)
        return;
    if (playing_) {
        // Already playing: a start only runs a clip that waits on its first frame; it never
        // starts a second play.
        if (waitForRun_)
            runGraph();
        return;
    }
    StartPlay([this] { PlayButtonClick(); });
}

void TRunVideo::PlayButtonClick()
{
    if (closing_ || ended_ || !video_)
        return;
    // A second Play while the first frame waits runs the graph; otherwise it is ignored.
    if (playing_) {
        if (waitForRun_)
            runGraph();
        return;
    }
    playing_ = true;
    ExitButton->setEnabled(true);
    position_ = 0;
    layer_.SetOnAir(1);
    // With the box checked the graph stays on the first frame it prerolled, and Play stays enabled
    // to run it.
    if (!cbFirstFrame->isChecked())
        runGraph();
    else
        waitForRun_ = true;
    PlayButton->setEnabled(waitForRun_);
    timer_->start();
    ShowProgress();
}

void TRunVideo::runGraph()
{
    waitForRun_ = false;
    graphRun_ = true;
    // Starts the StartLimitMs clock that tick checks.
    runAtMs_ = QDateTime::currentMSecsSinceEpoch();
    video_->Run();
    PlayButton->setEnabled(false);
}

void TRunVideo::graphEvent()
{
    if (!video_ || closing_)
        return;
    // Takes all pending events; a looping clip restarts there, so Finished is set only at a real
    // end.
    video_->HandleGraphEvents();
    if (const QString warning = video_->TakeWarnings(); !warning.isEmpty())
        warn(warning);
    if (video_->Failed())
        fail(video_->ErrorText());
    else if (video_->Finished() && playing_)
        tick();
}

void TRunVideo::tick()
{
    if (!video_ || closing_ || ended_)
        return;
    if (video_->Failed()) {
        fail(video_->ErrorText());
        return;
    }
    // Counts only after Run, so a clip waiting on its first frame never times out; at 15000 ms the
    // stream message reads "15 s".
    if (graphRun_ && !video_->Started() && QDateTime::currentMSecsSinceEpoch() - runAtMs_ > StartLimitMs) {
        fail(video_->IsStream() ? QStringLiteral("the stream does not open within %1 s").arg(StartLimitMs / 1000)
                                : QStringLiteral("the clip does not start"));
        return;
    }
    // A duration that was unknown at build time is tried again on each poll.
    if (durationFrames_ <= 0)
        durationFrames_ = framesOf(video_->GetDuration());
    position_ = framesOf(video_->GetPosition());
    ShowProgress();
    if (video_->Finished())
        end();
}

void TRunVideo::ShowProgress()
{
    // Also skips the label updates when the position has not moved since the last poll.
    if (position_ == shownPosition_)
        return;
    shownPosition_ = position_;
    Bar->SetProgress(position_, durationFrames_);
    StatusPanels[1]->setText(QStringLiteral(" %1").arg(position_));
    // The remaining time at 25 frames a second; with no known duration the count is negative and
    // shows as 0.0.
    StatusPanels[3]->setText(ShowTimeText(durationFrames_ - position_));
}

void TRunVideo::fail(const QString& Text)
{
    // Only the first failure is reported and closes the window.
    if (failed_ || closing_)
        return;
    failed_ = true;
    error_ = Text.isEmpty() ? QStringLiteral("the clip cannot be played") : Text;
    qCWarning(lcVideo).noquote() << "layer" << layerNumber_ << ":" << fileName_ << ":" << error_;
    // The window closes at once: the operator learns why from a warning that closes itself, as
    // for a page's missing clip (nobody may be there to answer a box).
    if (AnimationHooks().ShowTimedMessage)
        AnimationHooks().ShowTimedMessage(FailureMessage(fileName_, error_), SourceMissingMessageMs);
    StatusPanels[2]->setText(QStringLiteral("Error"));
    StatusPanels[3]->setText(error_);
    end();
}

void TRunVideo::warn(const QString& Text)
{
    qCWarning(lcVideo).noquote() << "layer" << layerNumber_ << ":" << fileName_ << ":" << Text;
    // The play goes on: a warning that closes itself, never a box to answer.
    if (AnimationHooks().ShowTimedMessage)
        AnimationHooks().ShowTimedMessage(QStringLiteral("%1: %2").arg(QFileInfo(fileName_).fileName(), Text),
                                          SourceMissingMessageMs);
}

void TRunVideo::end()
{
    if (closing_)
        return;
    // Stopping the timer first keeps tick from running after the window closes.
    timer_->stop();
    ShowProgress();
    // Set on both the clip's end and a failure, so TellsEnd is false only when the window is
    // closed some other way.
    clipEnded_ = true;
    Close();
}

bool TRunVideo::StopPlay()
{
    timer_->stop();
    // The graph goes first, so nothing writes the layer any more.
    video_.reset();
    // "Last Frame On Air" keeps the clip's last frame, unless the clip failed.
    const TPlayEnd end = !Replaced && (failed_ || !clip_.LoopToEnd) ? TPlayEnd::Clear : TPlayEnd::Keep;
    // The layer waits (a free slot, the drain) are bounded but long for the GUI thread.
    closer_ = std::thread([this, end] {
        EndPlayOnLayer(layer_, end, &closeStop_);
        PostPlayEnded();
    });
    return true;
}

void TRunVideo::AfterPlay()
{
    // Joins first, so the panel hears it is off air only after the layer is cleared or kept.
    if (closer_.joinable())
        closer_.join();
    if (onPanelOffAir_)
        onPanelOffAir_();
}

void RegisterVideoPlayer()
{
    RegisterPlayerCreator(TPlayerKind::Video, OpenLayerPlayer<TRunVideo>);
}
