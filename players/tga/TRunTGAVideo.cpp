/*
 * Plays a TGA sequence or an AVI clip on a layer. The constructor builds the form from the stored
 * clip settings. Begin connects the edit handlers and starts the worker, whose work reads the
 * picture on air as background, makes the frame source and can show the first frame. It then posts
 * prepared to the window thread and waits on wake_ until the Play button's StartPlay callback sets
 * go_, or until a stop. pump then composes each frame with the background and writes it through a
 * ProducerLoop, and the end either keeps the last frame or restores the old picture. The worker
 * reads x_, y_ and the option flags, sourceLock_ guards source_, lock_ guards go_, and the status
 * timer reads frameShown_ and elapsed_.
 */
#include "players/tga/TRunTGAVideo.h"

#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/media/MediaGraph.h"
#include "medialib/media/TAviSource.h"
#include "medialib/media/TTGASource.h"
#include "players/animation/AnimationHooks.h"
#include "players/core/OpenLayerPlayer.h"
#include "players/core/TPlayerButtons.h"
#include "players/video/TProgressStrip.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// With QtWarningMsg as the default level, debug and info messages of this category stay off unless
// logging rules enable them.
Q_LOGGING_CATEGORY(lcSequence, "ombrix.players.sequence", QtWarningMsg)

namespace {

// The status panels and the panel's settings are polled every 10 ms.
constexpr int StatusMs = 10;

QSpinBox* spin(QWidget* parent, int min, int max, int value)
{
    auto* box = new QSpinBox(parent);
    box->setRange(min, max);
    box->setValue(std::clamp(value, min, max));
    return box;
}

QCheckBox* check(QWidget* parent, const char* text, bool on)
{
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setChecked(on);
    return box;
}

} // namespace

// An AVI caption keeps its full file name. Otherwise up to 8 trailing digits are cut from the base
// name: "intro0001.tga" gives "TGA Sequencer : intro", and "a123456789" keeps "a1".
QString TRunTGAVideo::CaptionFor(const QString& Design, const QString& FileName)
{
    const QFileInfo info(FileName);
    if (info.suffix().compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Video : ") + info.fileName();
    QString name = info.completeBaseName();
    int digits = 0;
    while (digits < 8 && !name.isEmpty() && name.back().isDigit()) {
        name.chop(1);
        ++digits;
    }
    return Design + QStringLiteral(" : ") + name;
}

void TRunTGAVideo::Compose(TBitmap32& F, TBitmap32& P, TBitmap32& Background, int X, int Y,
                           bool StayOnTop, bool Opaque, int Level)
{
    // The background is the base only when it stays behind and matches the frame's size; otherwise
    // the frame starts transparent at 0.
    if (StayOnTop && Background.Width() == F.Width() && Background.Height() == F.Height())
        std::copy(Background.Bits(), Background.Bits() + std::size_t(F.Width()) * F.Height(), F.Bits());
    else
        F.Clear(0);
    // Opaque clears the picture's rectangle to 0 first, so the picture is not blended over the
    // background under it.
    if (Opaque)
        F.FillRectS(X, Y, X + P.Width(), Y + P.Height(), 0);
    TBitmap32& picture = P;
    const DrawMode mode = picture.DrawMode();
    const std::uint8_t alpha = picture.MasterAlpha();
    // The picture is blended at Level, clamped to 0..255. Its own draw mode and master alpha are
    // put back afterwards so the caller's bitmap is left as it was.
    picture.SetDrawMode(DrawMode::Blend);
    picture.SetMasterAlpha(std::uint8_t(std::clamp(Level, 0, 255)));
    F.Draw(X, Y, picture);
    picture.SetDrawMode(mode);
    picture.SetMasterAlpha(alpha);
    if (!StayOnTop) {
        // The old picture stays in front: the sequence shows only where it is transparent.
        TBitmap32& old = Background;
        const DrawMode oldMode = old.DrawMode();
        old.SetDrawMode(DrawMode::Blend);
        F.Draw(0, 0, old);
        old.SetDrawMode(oldMode);
    }
}

TRunTGAVideo::TRunTGAVideo(const TPlayerRequest& Request, TMemoryLayer& Layer)
    : TPlayerDialog(Request.Owner, Qt::Window | Qt::WindowStaysOnTopHint)
    , layer_(Layer)
    , layerNumber_(Layer.Number())
    , panel_(Request.Panel)
    , clip_(Request.Clip)
    , onClipChanged_(Request.OnClipChanged)
    , readClip_(Request.ReadClip)
    , onPanelOffAir_(Request.OnPanelOffAir)
    , fileName_(Request.FileName)
{
    GpiNumber = Request.GpiNumber;
    HeldAtStart = Request.HeldAtStart;
    OnStartPlay = Request.OnStartPlay;
    OnEndPlay = Request.OnEndPlay;
    isClip_ = QFileInfo(fileName_).suffix().compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0;
    setWindowTitle(CaptionFor(QStringLiteral("TGA Sequencer"), fileName_));

    XPos = spin(this, -1920, 1920, clip_.X);
    YPos = spin(this, -1240, 1240, clip_.Y);
    edLastFrame = spin(this, 0, 30000, clip_.LastFrameTime);
    edLastFrame->setToolTip(QStringLiteral("Frame"));
    Loop = check(this, "Loop", clip_.Loop);
    cbLastFrame = check(this, "Last Frame On Air", clip_.LoopToEnd);
    // These two settings are stored inverted: a LayerFlag of false means stay on top, and a Mixing
    // of false means opaque.
    cbStayOnTop = check(this, "Stay On Top", !clip_.LayerFlag);
    cbOpaque = check(this, "Opaque", !clip_.Mixing);
    Revers = check(this, "Revers", clip_.Revers);
    Paused = check(this, "Show First Frame", clip_.Paused);
    // Shown for information only; the stored Paused value is what work acts on.
    Paused->setEnabled(false);
    MapPanel = new QLabel(Layer.GetLayerName(), this);
    const TPlayerButtons playCancel = TPlayerButtons::Make(*this, QStringLiteral("Play"), TPlayerButtons::Default::None, false);
    PlayButton = playCancel.Own;
    ExitButton = playCancel.Cancel;
    Bar = new TProgressStrip(this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Left"), this), 0, 0);
    grid->addWidget(XPos, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Top"), this), 1, 0);
    grid->addWidget(YPos, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Last Frame show time"), this), 2, 0);
    grid->addWidget(edLastFrame, 2, 1);
    grid->addWidget(Loop, 0, 2);
    grid->addWidget(cbLastFrame, 1, 2);
    grid->addWidget(cbStayOnTop, 2, 2);
    grid->addWidget(cbOpaque, 0, 3);
    grid->addWidget(Revers, 1, 3);
    grid->addWidget(Paused, 2, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(MapPanel);
    buttons->addStretch();
    playCancel.AddTo(*buttons);
    auto* status = new QHBoxLayout;
    const char* texts[4] = {"Frame", " 0", "Show Time", " 0.0 sec"};
    for (int i = 0; i < 4; ++i) {
        StatusPanels[i] = new QLabel(QString::fromLatin1(texts[i]), this);
        status->addWidget(StatusPanels[i]);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Bar);
    layout->addLayout(buttons);
    layout->addLayout(status);

    // Taken from the boxes, which hold the position within their ranges whatever was stored.
    x_ = clip_.X = XPos->value();
    y_ = clip_.Y = YPos->value();
    // The worker reads these copies, not the widgets, while it composes and opens the source.
    stayOnTop_ = !clip_.LayerFlag;
    opaque_ = !clip_.Mixing;
    lastFrameOnAir_ = clip_.LoopToEnd;
    loop_ = clip_.Loop;
    revers_ = clip_.Revers;
    lastFrameTime_ = clip_.LastFrameTime;
    level_ = std::clamp(clip_.MasterAlpha, 0, 255);

    connect(PlayButton, &QPushButton::clicked, this, &TRunTGAVideo::PlayButtonClick);
    status_ = new QTimer(this);
    status_->setInterval(StatusMs);
    connect(status_, &QTimer::timeout, this, &TRunTGAVideo::showStatus);
}

TRunTGAVideo::~TRunTGAVideo()
{
    // The notify happens under lock_, so a worker between its predicate test and its wait cannot
    // miss the stop.
    worker_.Stop();
    {
        std::lock_guard lock(lock_);
        wake_.notify_all();
    }
    worker_.Join();
}

void TRunTGAVideo::Begin()
{
    // The handlers and the worker are set up only once.
    if (begun_ || closing_)
        return;
    begun_ = true;
    // Connected now, so the initial values do not count as changes.
    connect(XPos, &QSpinBox::valueChanged, this, [this](int v) {
        x_ = v;
        store([v](TClipSettings& c) { c.X = v; });
    });
    connect(YPos, &QSpinBox::valueChanged, this, [this](int v) {
        y_ = v;
        store([v](TClipSettings& c) { c.Y = v; });
    });
    // The play options reach the playing source (and the loop its sound) at once.
    connect(edLastFrame, &QSpinBox::valueChanged, this, [this](int v) {
        lastFrameTime_ = v;
        store([v](TClipSettings& c) { c.LastFrameTime = v; });
        applyPlayOptions();
    });
    connect(Loop, &QCheckBox::toggled, this, [this](bool on) {
        loop_ = on;
        store([on](TClipSettings& c) { c.Loop = on; });
        applyPlayOptions();
        // Loop also controls the audio of slot 1.
        layer_.SetAudioLoop(1, on);
    });
    connect(cbLastFrame, &QCheckBox::toggled, this, [this](bool on) {
        lastFrameOnAir_ = on;
        store([on](TClipSettings& c) { c.LoopToEnd = on; });
        applyPlayOptions();
    });
    connect(Revers, &QCheckBox::toggled, this, [this](bool on) {
        revers_ = on;
        store([on](TClipSettings& c) { c.Revers = on; });
        applyPlayOptions();
    });
    connect(cbStayOnTop, &QCheckBox::toggled, this, [this](bool on) {
        stayOnTop_ = on;
        // No applyPlayOptions call is needed here: Compose reads stayOnTop_ and opaque_ anew on
        // every frame.
        store([on](TClipSettings& c) { c.LayerFlag = !on; });
    });
    connect(cbOpaque, &QCheckBox::toggled, this, [this](bool on) {
        opaque_ = on;
        store([on](TClipSettings& c) { c.Mixing = !on; });
    });

    status_->start();
    worker_.Start([this] { work(); });
}

bool TRunTGAVideo::prepare()
{
    const bool narrow = IsOutputSD16x9();
    const int bufferCount = TFrameSource::PlayerBufferCount;
    std::unique_ptr<TFrameSource> created;
    // The file's suffix picks the source: AVI files get a clip source, anything else a TGA
    // sequence source.
    if (isClip_)
        created = TAviSource::Create(fileName_, narrow, -1, -1, loop_, lastFrameOnAir_, revers_, lastFrameTime_,
                                     bufferCount);
    else
        created = TTGASource::Create(false, fileName_, narrow, -1, -1, loop_, lastFrameOnAir_, revers_,
                                     lastFrameTime_, bufferCount);
    {
        // The source is made outside the lock and swapped in under it, so applyPlayOptions on the
        // window thread never meets a half-set pointer.
        std::lock_guard lock(sourceLock_);
        source_ = std::move(created);
    }
    // An option changed while the source was being made counts too.
    applyPlayOptions();
    // A null source or one with no frames ends the play as a failure.
    if (!source_ || source_->FrameCount() <= 0) {
        qCWarning(lcSequence).noquote() << "layer" << layerNumber_ << ":" << fileName_ << ": no frames to play";
        return false;
    }
    // Waits for the source to buffer before it reports that it is ready.
    source_->WaitBuffered();
    return true;
}

void TRunTGAVideo::applyPlayOptions()
{
    std::lock_guard lock(sourceLock_);
    if (!source_)
        return;
    source_->SetLoop(loop_);
    source_->SetLastFrameOnAir(lastFrameOnAir_);
    source_->SetRevers(revers_);
    source_->SetLastFrameTime(lastFrameTime_);
}

bool TRunTGAVideo::writeLanding(ProducerLoop& loop, const TBitmap32& Frame)
{
    const LayerWriteResult result = loop.Land(
        layer_, [&](std::uint8_t* slot) { layer_.PaintFrame(slot, &Frame); }, worker_.StopFlag(),
        LayerWriter::StopGraceMs);
    // When the landing write fails, the frame is left out and only a warning is logged.
    if (result != LayerWriteResult::Written)
        qCWarning(lcSequence, "layer %d: the layer could not be written; a frame is left out", layerNumber_);
    return result == LayerWriteResult::Written;
}

void TRunTGAVideo::work()
{
    // The picture on air stays behind the sequence. It is read here, off the window's thread, under
    // the layer mutex; off air (or with the layer held by another writer) it is transparent.
    if (!LayerWriter::ReadShownFrame(layer_, background_)) {
        // Fallback when no frame could be read: a transparent background of the layer's size.
        background_.SetSize(layer_.GetWidth(), layer_.GetHeight());
        background_.Clear(0);
    }
    const bool ok = prepare();
    // Each frame waits its turn for a free slot, at most the ring's wait, and is dropped when the
    // ring stays full.
    ProducerLoop::Rules rules;
    rules.SlotWaitMs = LayerWriter::SlotWaitMs;
    ProducerLoop loop(worker_.StopFlag(), rules);
    // A count of 0 makes prepared report failure.
    const int count = ok ? source_->FrameCount() : 0;
    bool firstFrameShown = false;
    TBitmap32 picture;
    if (ok && clip_.Paused && !worker_.Stopping()) {
        // "Show First Frame": the first frame goes on air now and the play goes on after it.
        if (source_->GetNextFrame(&picture) == 0) {
            TBitmap32 frame(layer_.GetWidth(), layer_.GetHeight());
            Compose(frame, picture, background_, x_, y_, stayOnTop_, opaque_, level_);
            writeLanding(loop, frame);
            loop.Drain(layer_);
            // The frame is written and the ring drained before the layer goes on air, so the first
            // frame is what appears.
            layer_.SetOnAir(1);
            firstFrameShown = true;
        }
    }
    QMetaObject::invokeMethod(this, [this, count] {
        // The tag is the last frame's index: 250 frames give a tag_ of 249, and an empty source
        // gives 0.
        tag_ = std::max(count - 1, 0);
        prepared(count > 0);
    }, Qt::QueuedConnection);

    bool go = false;
    {
        std::unique_lock lock(lock_);
        wake_.wait(lock, [this] { return go_ || worker_.Stopping(); });
        // A stop that comes together with go_ still counts as no go.
        go = go_ && !worker_.Stopping();
    }
    bool wrote = firstFrameShown;
    if (go && ok) {
        pump(loop);
        wrote = true;
    } else if (firstFrameShown) {
        // Cancelled before play: the old picture comes back.
        wrote = true;
    }
    if (wrote) {
        loop.Drain(layer_);
        // Closed, cancelled or without "Last Frame On Air": the picture the sequence started over
        // comes back.
        const bool restore = closingNow_ || !lastFrameOnAir_ || !go;
        // With Keep, the last frame stays. With Restore, the background is written, using the
        // painter given here, so the picture the sequence started over returns.
        loop.End(layer_, restore ? ProducerLoop::Ending::Restore : ProducerLoop::Ending::Keep,
                 [this](std::uint8_t* slot) { layer_.PaintFrame(slot, &background_); });
    }
    // Runs on every path, including failed preparation, so the window always ends.
    PostPlayEnded();
}

void TRunTGAVideo::pump(ProducerLoop& loop)
{
    elapsed_ = 0;
    // Armed so that the first written frame puts the layer on air.
    onAirTrigger_ = true;
    frameShown_ = 0;
    TBitmap32 picture;
    TBitmap32 frame(layer_.GetWidth(), layer_.GetHeight());
    // When no first frame can be had, nothing is written.
    if (source_->GetNextFrame(&picture) < 0)
        return;
    bool written = true;
    loop.Run(
        layer_,
        [&](LayerWriter::Paint& paint) {
            // Composed outside the mutex: it is held only for the write itself. A frame that still
            // cannot go in is dropped; the sequence goes on with the next.
            Compose(frame, picture, background_, x_, y_, stayOnTop_, opaque_, level_);
            paint = [&](std::uint8_t* slot) { layer_.PaintFrame(slot, &frame); };
            return ProducerLoop::Made::Frame;
        },
        [&](bool wrote) {
            written = wrote;
            // exchange(false) puts the layer on air once, after the first frame; while looping,
            // every frame does so again.
            if (onAirTrigger_.exchange(false) || loop_)
                layer_.SetOnAir(1);
            frameShown_ = source_->FrameIndex();
            elapsed_ = int(loop.ElapsedMs());
            // Play ends when the source returns a negative value.
            return source_->GetNextFrame(&picture) >= 0;
        });
    // The picture the sequence ends on is not dropped like a moving one: "Last Frame On Air"
    // must leave the last frame, not the one before it.
    if (!loop.Stopping() && !written) {
        writeLanding(loop, frame);
        layer_.SetOnAir(1);
    }
}

void TRunTGAVideo::prepared(bool Ok)
{
    // Set even while closing, so that PlayButtonClick no longer defers to startWhenPrepared_.
    prepared_ = true;
    if (closing_)
        return;
    const QFileInfo info(fileName_);
    // The side sound file has the same base name in the same folder: "clip.avi" or "clip.tga"
    // gives "clip.wav".
    const QString wav = info.dir().filePath(info.completeBaseName() + QStringLiteral(".wav"));
    if (isClip_)
        layer_.OpenAudio(this, fileName_, 1, clip_.Loop, true);
    // A sequence, or a clip whose own audio did not open, falls back to the side WAV when it
    // exists.
    if ((!isClip_ || !layer_.IsAudioOpen(1)) && QFileInfo(wav).isFile())
        layer_.OpenAudio(this, wav, 1, clip_.Loop, true);
    showStatus();
    // Start is automatic unless it is held, GPI output is disabled, or "Show First Frame" is set.
    const bool autoStart = !HeldAtStart && layer_.GetGpiOutputDisabled() == 0 && !clip_.Paused;
    if (!Ok) {
        // The window plays nothing and closes; the operator learns why from a warning that closes
        // itself, as for every clip a player cannot play (nobody may be there to answer a box).
        const QString reason = isClip_ ? QStringLiteral("no frame of it can be read")
                                       : QStringLiteral("no frame of the sequence can be read");
        qCWarning(lcSequence).noquote() << fileName_ << ":" << reason;
        if (AnimationHooks().ShowTimedMessage)
            AnimationHooks().ShowTimedMessage(ClipFailureMessage(fileName_, reason), SourceMissingMessageMs);
    }
    // startWhenPrepared_ records a Play pressed before preparation ended.
    if (autoStart || startWhenPrepared_) {
        PlayButtonClick();
        return;
    }
    PlayButton->setEnabled(true);
    ExitButton->setEnabled(true);
}

void TRunTGAVideo::PlayButtonClick()
{
    if (closing_)
        return;
    if (playing_) {
        Close();        // "Stop"
        return;
    }
    if (!prepared_) {
        startWhenPrepared_ = true;
        return;
    }
    // Clearing armed_ stops StartHeld from starting this window a second time.
    armed_ = false;
    playing_ = true;
    PlayButton->setText(QStringLiteral("Stop"));
    PlayButton->setEnabled(true);
    ExitButton->setEnabled(true);
    // The pump starts once the layer is released from the other players.
    StartPlay([this] {
        if (layer_.IsAudioOpen(1))
            layer_.RunAudio(1);
        {
            std::lock_guard lock(lock_);
            go_ = true;
        }
        wake_.notify_all();
    });
}

void TRunTGAVideo::StartHeld()
{
    // Set even when the window is not armed, so the next written frame puts the layer on air
    // again.
    onAirTrigger_ = true;
    // Only an armed window starts: a second start while it plays must not stop or restart it.
    if (armed_ && !playing_ && !closing_)
        PlayButtonClick();
}

void TRunTGAVideo::readPanel()
{
    TClipSettings panel;
    if (!readClip_ || !readClip_(panel))
        return;
    // The panel's level is read on every tick and used by the next Compose.
    level_ = std::clamp(panel.MasterAlpha, 0, 255);
    clip_.MasterAlpha = level_;
    // A position set at the panel shows in the boxes too; the boxes' own edits reach the panel
    // through their change handlers.
    for (auto [box, value] : {std::pair {XPos, panel.X}, std::pair {YPos, panel.Y}}) {
        if (box->value() == value)
            continue;
        // Blocking the box's signals keeps its handler from storing the panel's own value back to
        // the panel.
        const QSignalBlocker blocker(box);
        box->setValue(value);
    }
    // Read back from the boxes so that their range clamping applies.
    x_ = clip_.X = XPos->value();
    y_ = clip_.Y = YPos->value();
}

void TRunTGAVideo::showStatus()
{
    readPanel();
    const int frame = frameShown_;
    const int elapsed = elapsed_;
    // The worker writes these values; the widgets are redrawn only when one of them has changed.
    if (frame == shownFrame_ && elapsed == shownElapsed_)
        return;
    shownFrame_ = frame;
    shownElapsed_ = elapsed;
    Bar->SetProgress(frame, tag_);
    // Shows elapsed time in frames: 2000 ms at a rate of 40 ms per frame shows 50.
    StatusPanels[1]->setText(QStringLiteral(" %1").arg(int(elapsed / rate_.FrameMs())));
    // The remaining show time counts from the frame shown to the last frame index.
    StatusPanels[3]->setText(ShowTimeText(tag_ - frame, rate_));
}

void TRunTGAVideo::store(const std::function<void(TClipSettings&)>& set)
{
    StoreClipChange(clip_, set, readClip_, onClipChanged_);
}

bool TRunTGAVideo::StopPlay()
{
    // closingNow_ makes work restore the old picture at its end.
    closingNow_ = true;
    worker_.Stop();
    {
        std::lock_guard lock(lock_);
        wake_.notify_all();
    }
    // True only when a worker was started, so there is an end to wait for.
    return worker_.Started();
}

void TRunTGAVideo::AfterPlay()
{
    // The timer is stopped before the join, so no status tick runs while the worker ends. The
    // source is released only after the worker has stopped using it.
    status_->stop();
    worker_.Join();
    showStatus();
    layer_.CloseAudio(1);
    {
        std::lock_guard lock(sourceLock_);
        source_.reset();
    }
    if (onPanelOffAir_)
        onPanelOffAir_();
}

bool TRunTGAVideo::event(QEvent* event)
{
    if (event->type() == TGraphNotifyEvent::EventType()) {
        // Only slot 1's audio messages are handled; every graph notification is taken here and not
        // passed on.
        if (static_cast<TGraphNotifyEvent*>(event)->Message() == MediaMessages::AudioSlot1)
            layer_.HandleAudioEvents(1);
        return true;
    }
    return QDialog::event(event);
}

void RegisterTgaSequencePlayer()
{
    RegisterPlayerCreator(TPlayerKind::TgaSequence, OpenLayerPlayer<TRunTGAVideo>);
}
