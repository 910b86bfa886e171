/*
 * Plays one animated page on an output layer from a window of controls. The page is loaded from a
 * .pgw file, built as a crawl page from a text file, or copied from an open page, and then handed
 * to a TAnimatedPageRenderer thread. Buttons, keys and actions only set the renderer's atomic
 * flags, which it reads once per frame. The renderer's callbacks come back as queued calls guarded
 * by a QPointer. Each data-socket field gets a TFieldDataLink that posts into the field's value
 * box. The order of steps is: the constructor queues formActivate, startPlay disarms and passes
 * launch to StartPlay, StopPlay asks the thread to stop with clearing, and AfterPlay rearms the
 * window and joins the thread.
 */
#include "players/animation/TPlayAnimation.h"

#include "players/animation/FieldDataLink.h"
#include "players/animation/FieldValueBox.h"
#include "players/animation/TAnimatedPageRenderer.h"
#include "players/animation/TRenderTimeBar.h"
#include "players/core/PlayerPlacement.h"
#include "players/core/TPlayerButtons.h"
#include "players/crawl/CrawlSettingsRecord.h"
#include "players/scroll/TRunScroll.h"

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/GlyphDrawing.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "page/objects/TRoundedRectangle.h"
#include "platform/graphics/TBitmap32.h"
#include "platform/system/StoredText.h"

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPlayAnimation, "ombrix.players.animation.window")

namespace {

// The three states of tag_ that PlayButtonClick switches between; only their being distinct
// matters there.
constexpr int TagIdle = 0;
constexpr int TagPlaying = 255;
constexpr int TagPaused = 128;
// While a page with socket fields plays, every link is asked to check its connection four times a
// second.
constexpr int ReconnectCheckMs = 250;

QPushButton* button(const QString& caption, const QString& hint, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setToolTip(hint);
    return b;
}

} // namespace

// Builds the controls. The timer panel stays hidden until launch finds a timer field, and every
// control that drives the renderer does nothing while thread_ is still null.
TPlayAnimation::TPlayAnimation(const TPlayerRequest& Request, TMemoryLayer& Layer, std::unique_ptr<TFailas> Page)
    : TPlayerDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , layer_(Layer)
    , layerNumber_(Request.Layer)
    , owner_(Request.Owner)
    , page_(std::move(Page))
{
    // The request's GPI number, start mode and hooks are copied onto the window before any play
    // can begin.
    GpiNumber = Request.GpiNumber;
    HeldAtStart = Request.HeldAtStart;
    OnStartPlay = Request.OnStartPlay;
    OnEndPlay = Request.OnEndPlay;
    OnStartSound = Request.OnStartSound;
    setWindowTitle(QStringLiteral("Show Title  -  ") + QFileInfo(Request.FileName).fileName());

    auto* layout = new QHBoxLayout(this);
    auto* main = new QVBoxLayout;
    layout->addLayout(main);
    auto* buttons = new QHBoxLayout;
    main->addLayout(buttons);
    const TPlayerButtons playCancel = TPlayerButtons::Make(*this, QStringLiteral("On Air"), TPlayerButtons::Default::Own, false);
    PlayButton = playCancel.Own;
    ExitButton = playCancel.Cancel;
    playCancel.AddTo(*buttons);
    btStopWait = new QPushButton(QStringLiteral("Stop Last Frame"), this);
    Button2 = new QPushButton(QStringLiteral("Play Video"), this);
    buttons->addWidget(btStopWait);
    buttons->addWidget(Button2);
    Indikator = new QLabel(this);
    main->addWidget(Indikator);
    MapPanel = new QLabel(Layer.GetLayerName(), this);
    MapPanel->setFrameShape(QFrame::Panel);
    main->addWidget(MapPanel);

    GroupBox1 = new QGroupBox(QStringLiteral("Timer Control Panel"), this);
    auto* timerRow = new QHBoxLayout(GroupBox1);
    TimeButton = button(QStringLiteral("00:00:00"), QStringLiteral("Show/Hide "), GroupBox1);
    TimeButton->setCheckable(true);
    TimerResetButton = button(QStringLiteral("|<"), QStringLiteral("Reset"), GroupBox1);
    TimerBackButton = button(QStringLiteral("<"), QStringLiteral("Back"), GroupBox1);
    TimerRunButton = button(QStringLiteral(">"), QStringLiteral("Run"), GroupBox1);
    TimerStopButton = button(QStringLiteral("||"), QStringLiteral("Stop"), GroupBox1);
    SpeedButton9 = button(QStringLiteral(">>"), QStringLiteral("Forward"), GroupBox1);
    for (QPushButton* b : {TimeButton, TimerResetButton, TimerBackButton, TimerRunButton, TimerStopButton, SpeedButton9})
        timerRow->addWidget(b);
    layout->addWidget(GroupBox1);
    GroupBox1->hide();

    // The play key behaves like the play button. The speed step (+1 or -1) reaches every field
    // only once a renderer exists; a step pressed before launch is dropped.
    Keys = TPlayerKeys::Make(*this, QString(), [this] { PlayButtonClick(); }, [this](int step) {
        if (thread_)
            thread_->ChangeSpeed(step);
    });
    ActionStopWait = new QAction(QStringLiteral("Stop Last Frame"), this);
    ActionStopWait->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Space));
    ActionPlayWait = new QAction(this);
    ActionPlayWait->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F));
    ResetVideo = new QAction(QStringLiteral("Play Video"), this);
    ResetVideo->setShortcut(Qt::Key_F11);
    addActions({ActionStopWait, ActionPlayWait, ResetVideo});

    connect(PlayButton, &QPushButton::clicked, this, &TPlayAnimation::PlayButtonClick);
    // Actions forward to the renderer only when it exists. The buttons trigger the actions, so a
    // button and its shortcut take one path.
    connect(ActionStopWait, &QAction::triggered, this, [this] { if (thread_) thread_->StopWait(); });
    connect(btStopWait, &QPushButton::clicked, ActionStopWait, &QAction::trigger);
    connect(ActionPlayWait, &QAction::triggered, this, [this] { if (thread_) thread_->PlayWait(); });
    connect(ResetVideo, &QAction::triggered, this, [this] { if (thread_) thread_->ResetVideo(); });
    connect(Button2, &QPushButton::clicked, ResetVideo, &QAction::trigger);
    connect(TimeButton, &QPushButton::toggled, this, [this](bool on) { if (thread_) thread_->SetTimerTextVisible(on); });
    connect(TimerResetButton, &QPushButton::clicked, this,
        [this] { if (thread_) thread_->CommandTimers(TAnimatedPageRenderer::TimerReset); });
    connect(TimerBackButton, &QPushButton::clicked, this,
        [this] { if (thread_) thread_->CommandTimers(TAnimatedPageRenderer::TimerCountDown); });
    // The ">>" button sends TimerCountUp while "<" sends TimerCountDown; the run and stop buttons
    // go through SetTimersHalted so its state and tooltip stay in step.
    connect(SpeedButton9, &QPushButton::clicked, this,
        [this] { if (thread_) thread_->CommandTimers(TAnimatedPageRenderer::TimerCountUp); });
    connect(TimerRunButton, &QPushButton::clicked, this, [this] { SetTimersHalted(false); });
    // Pressing stop twice halts the timers and then runs them again, since it inverts the stored
    // state.
    connect(TimerStopButton, &QPushButton::clicked, this, [this] { SetTimersHalted(!TimersHalted); });

    // The bar polls the last frame's render time and shows 0 while no renderer exists.
    indicator_ = new TRenderTimeBar(Indikator, [this] { return thread_ ? thread_->FrameMs.load() : 0.0; }, this);
    reconnect_ = new QTimer(this);
    reconnect_->setInterval(ReconnectCheckMs);
    connect(reconnect_, &QTimer::timeout, this, [this] {
        for (auto& link : links_)
            link->CheckReconnect();
    });

    // The layer is released from the other players (OnStartPlay) from the event loop, after the
    // opener has finished with this window.
    QMetaObject::invokeMethod(this, &TPlayAnimation::formActivate, Qt::QueuedConnection);
}

// Resetting thread_ runs the renderer's destructor, which stops the thread (clearing the layer
// unless Replaced) and joins it.
TPlayAnimation::~TPlayAnimation()
{
    // The sockets feed the thread's value boxes and the thread uses the page: both go first.
    links_.clear();
    thread_.reset();
}

// The queued call can arrive after the window began closing, so closing_ is checked first. A
// window that is not held starts at once.
void TPlayAnimation::formActivate()
{
    if (closing_)
        return;
    PlayButton->setEnabled(true);
    ExitButton->setEnabled(true);
    indicator_->Start();
    if (!HeldAtStart)
        PlayButtonClick();
}

// A held window is started from outside only while it is armed and idle, so a repeated trigger
// during a play does nothing.
void TPlayAnimation::StartHeld()
{
    if (Armed && tag_ == TagIdle && !closing_)
        PlayButtonClick();
}

// Idle starts the play. Playing pauses it and relabels the button "Move", and Paused resumes it
// with "Stop". thread_ is non-null in both of those cases, because only launch sets TagPlaying
// after making it.
void TPlayAnimation::PlayButtonClick()
{
    if (closing_ || ended_)
        return;
    switch (tag_) {
    case TagIdle:
        startPlay();
        break;
    case TagPlaying:
        thread_->Paused = true;
        tag_ = TagPaused;
        PlayButton->setText(QStringLiteral("Move"));
        break;
    case TagPaused:
        thread_->Paused = false;
        tag_ = TagPlaying;
        PlayButton->setText(QStringLiteral("Stop"));
        break;
    }
}

void TPlayAnimation::startPlay()
{
    // One play per window: a second start (GPI, automation, a double click) finds it running.
    if (thread_ || !Armed || !page_ || !page_->Title)
        return;
    // Disarming before StartPlay makes a second start that arrives during the hand-over return at
    // the test above.
    Armed = false;
    StartPlay([this] { launch(); });
}

void TPlayAnimation::launch()
{
    // The renderer keeps a reference to this bitmap and paints its first frame into it in its
    // constructor, so the bitmap is made first and owned by the window.
    frameBitmap_ = std::make_unique<TBitmap32>();
    thread_ =
        std::make_unique<TAnimatedPageRenderer>(*page_->Title, layer_, *frameBitmap_, owner_ ? owner_.data() : this);
    // A window opened to hand its layer on (a news line's first page) leaves the layer as it is
    // even when its page comes to rest by itself.
    thread_->Replaced = bool(Replaced);
    QPointer<TPlayAnimation> self(this);
    // OnEnded calls PostPlayEnded directly on the renderer thread. The other callbacks queue
    // themselves onto the GUI thread and do nothing if the window is already gone.
    thread_->OnEnded = [this] { PostPlayEnded(); };
    thread_->OnTimerText = [self](const QString& text) {
        QMetaObject::invokeMethod(self.data(), [self, text] { if (self) self->TimeButton->setText(text); },
            Qt::QueuedConnection);
    };
    // The start-sound hook is tied to the first frame written, not to the start of the thread, and
    // only when the request supplied one.
    if (OnStartSound) {
        thread_->OnFirstFrame = [self] {
            QMetaObject::invokeMethod(self.data(), [self] { if (self && self->OnStartSound) self->OnStartSound(); },
                Qt::QueuedConnection);
        };
    }
    // Each socket field gets a link whose callback captures the field's value box by shared_ptr,
    // so posting never goes through the renderer itself.
    for (TGrafika* object : thread_->SocketFields()) {
        std::shared_ptr<TFieldValueBox> box = thread_->ValueBox(object);
        links_.push_back(std::make_unique<TFieldDataLink>(*object,
            [box](const QString& value) { box->PostSocketValue(value); }));
    }
    if (!links_.empty())
        reconnect_->start();
    // Setting the check mark with signals blocked keeps toggled from echoing the fields' own
    // setting back as an operator command.
    if (thread_->HasTimer()) {
        GroupBox1->show();
        // Shows the fields' own setting; only the operator's toggle changes it.
        const QSignalBlocker blocker(TimeButton);
        TimeButton->setChecked(thread_->TimerTextVisible());
    }
    tag_ = TagPlaying;
    // A page with nothing moving has nothing to pause, so its play button is disabled instead of
    // becoming "Stop".
    if (thread_->HasMotion())
        PlayButton->setText(QStringLiteral("Stop"));
    else
        PlayButton->setEnabled(false);
    ExitButton->setEnabled(true);
    thread_->Start();
}

// The halt state is stored even without a renderer; the tooltip names what the next press of the
// stop button does.
void TPlayAnimation::SetTimersHalted(bool Value)
{
    TimersHalted = Value;
    TimerStopButton->setToolTip(Value ? QStringLiteral("Move") : QStringLiteral("Stop"));
    if (thread_)
        thread_->CommandTimers(Value ? TAnimatedPageRenderer::TimerHalt : TAnimatedPageRenderer::TimerRun);
}

// Returns true only when a started, unfinished thread was asked to stop; false tells the caller
// there is nothing to wait for. Replaced is copied again because it may have been set since
// launch, and with it set the stop leaves the layer to the successor.
bool TPlayAnimation::StopPlay()
{
    setWindowTitle(QStringLiteral("Wait..."));
    PlayButton->setEnabled(false);
    ExitButton->setEnabled(false);
    indicator_->Stop();
    reconnect_->stop();
    if (!thread_ || !thread_->Started() || thread_->Finished())
        return false;
    thread_->Replaced = Replaced;
    thread_->Stop(true);
    return true;
}

// Returns the window to idle and armed, but keeps thread_, so startPlay still refuses a second
// play in this window. The links are dropped before the join, which waits for the thread to end.
void TPlayAnimation::AfterPlay()
{
    tag_ = TagIdle;
    PlayButton->setText(QStringLiteral("Play"));
    Armed = true;
    indicator_->Stop();
    reconnect_->stop();
    links_.clear();
    if (thread_)
        thread_->Join();
}

// ---- opening --------------------------------------------------------------------------------------

std::unique_ptr<TFailas> BuildTextCrawlPage(const QString& TextFile, const QByteArray& CrawlData, int Speed,
    TMemoryLayer& Layer)
{
    // Position 400 is used only when CrawlData does not parse as a stored record.
    CrawlSettingsRecord record;
    record.Position = 400;
    if (std::optional<CrawlSettingsRecord> stored = CrawlSettingsRecord::Parse(CrawlData))
        record = *stored;
    auto page = std::make_unique<TFailas>(nullptr, nullptr, &Layer);
    page->ShowMessages = false;
    page->SetWideScreen(IsOutputSD16x9());
    page->SetFileName(QStringLiteral("Crawl"));
    TNewFontDialog style;
    record.LoadStyle(style);
    // The record's height wins when it is positive; otherwise the style's line height is used, at
    // least 1.
    const int height = record.Height > 0 ? int(record.Height) : std::max(1, StyledLineHeight(style));
    const int width = std::max(1, Layer.GetWidth());
    // QRect's two-point form is inclusive. With a layer 720 wide, the band runs from x -2 to 721
    // (724 pixels) and from y Position to Position+height.
    const QRect band(QPoint(-2, record.Position), QPoint(width + 1, record.Position + height));
    // The band of the style's background colours sits under the text, as the crawl dialog shows
    // it; a transparent background leaves the layer's picture visible around the letters.
    if (style.ColorBackgroundT().Alpha() != 0) {
        if (TGrafika* shape = page->Title->InsertShape(band, &style); shape && shape->Rectangle())
            shape->Rectangle()->SetCornerRadius(0);
    }
    TGrafika* object = page->Title->InsertField(band, &style);
    if (object && object->Field()) {
        FieldType& field = *object->Field();
        field.Source = ombrix::unicodeToStored(TextFile);
        field.SetText(QString());
        field.SetVerticalAlignment(FieldType::VAlignCentre);
        // A crawl field moves its speed byte + 1 pixels per field, the crawl player its speed
        // position: the byte one below keeps a text as fast as the same speed in that player.
        field.Speed = std::uint8_t(std::clamp(Speed - 1, 0, 9));
        field.Mode = FieldType::ModeCrawl | (record.Loops() ? FieldType::ModeLoop : 0);
        field.ShowName = 0;
    }
    return page;
}

namespace {

TPlayAnimation* showWindow(const TPlayerRequest& request, TMemoryLayer& layer, std::unique_ptr<TFailas> page)
{
    // A layer whose GPI output is disabled always opens its window held, whatever the request
    // asked.
    TPlayerRequest held = request;
    held.HeldAtStart = request.HeldAtStart || layer.GetGpiOutputDisabled() != 0;
    auto* window = new TPlayAnimation(held, layer, std::move(page));
    PlacePlayerWindow(window);
    window->show();
    return window;
}

// A layer that cannot be found or is not valid stops the opening early with null.
TMemoryLayer* openLayer(const TPlayerRequest& request)
{
    TMemoryLayer* layer = RequestedOutputLayer(request);
    return layer && layer->IsValid() ? layer : nullptr;
}

TPlayAnimation* openAnimation(const TPlayerRequest& request)
{
    TMemoryLayer* layer = openLayer(request);
    if (!layer)
        return nullptr;
    std::unique_ptr<TFailas> page;
    // Only a .pgw suffix (any case) is loaded as a page. A load failure is logged and the empty
    // page still plays, and any other file becomes a crawl of its text.
    if (QFileInfo(request.FileName).suffix().compare(QLatin1String("pgw"), Qt::CaseInsensitive) == 0) {
        page = std::make_unique<TFailas>(nullptr, nullptr, layer);
        page->ShowMessages = false;
        page->SetWideScreen(IsOutputSD16x9());
        if (!page->LoadPage(request.FileName))
            qCWarning(lcPlayAnimation).noquote() << request.FileName << ":" << page->LastError()
                                                 << "- playing an empty page";
    } else {
        page = BuildTextCrawlPage(request.FileName, request.CrawlData, request.Speed, *layer);
    }
    return showWindow(request, *layer, std::move(page));
}

} // namespace

// Plays a copy of an already open page, so the player never shares the source's objects. An empty
// requested name falls back to the source's file name for the window title.
TPlayAnimation* OpenAnimationForPage(TFailas& Source, const TPlayerRequest& Request)
{
    TMemoryLayer* layer = openLayer(Request);
    if (!layer)
        return nullptr;
    std::unique_ptr<TFailas> page = CopyPageForPlayer(Source, *layer, ScrollStrip::Direction::Left);
    if (!page)
        return nullptr;
    TPlayerRequest request = Request;
    if (request.FileName.isEmpty())
        request.FileName = Source.FileName;
    return showWindow(request, *layer, std::move(page));
}

// Every request for the animation kind goes through openAnimation, which returns null when the
// layer is unusable.
void RegisterAnimationPlayer()
{
    RegisterPlayerCreator(TPlayerKind::Animation, [](const TPlayerRequest& r) { return openAnimation(r); });
}
