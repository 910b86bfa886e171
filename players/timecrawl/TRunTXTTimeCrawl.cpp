/*
 * Runs one timed text crawl from a small window. openTimedCrawl reads the panel's crawl record
 * into a style, show time and band. The constructor builds the controls, checks the band and the
 * layer, and hands the work to a TCrawlTimeThread. The spin box holds the speed in tenths of a
 * pixel per field; the typed edit, the keys, Ctrl+PgUp/PgDn and a show time's computed speed all
 * go through its setValue, and SpeedChanging passes each value on to the thread. A 40 ms timer
 * polls the thread, the first start goes through StartPlay once, and StopPlay and AfterPlay end
 * the thread.
 */
#include "players/timecrawl/TRunTXTTimeCrawl.h"

#include "players/core/PlayerPlacement.h"
#include "players/core/TPlayerButtons.h"
#include "players/crawl/CrawlSettingsRecord.h"
#include "players/timecrawl/TCrawlTimeThread.h"
#include "players/timecrawl/TimedCrawlRenderer.h"

#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcCrawlText)

namespace {

constexpr int TimeCrawlSpeedMin = 1;
constexpr int TimeCrawlSpeedMax = 500;
constexpr int SpeedDefault = 300;
// Fifty pixels equals the spin box's top of 500 tenths, so any typed value that passes the check
// fits the box.
constexpr double TypedSpeedMax = 50.0;   // pixels per field
constexpr int IndicatorMs = 40;
constexpr int BandPositionDefault = 400;

// Tenths shown as pixels with one decimal, padded to the edit's four characters: 300 gives "30.0",
// 5 gives " 0.5".
QString speedText(int tenths)
{
    return QString::asprintf("%4.1f", tenths / 10.0);
}

} // namespace

TRunTXTTimeCrawl::TRunTXTTimeCrawl(const TPlayerRequest& Request, TMemoryLayer& Layer, const TNewFontDialog& Style,
                                   int ShowTime, int BandTop, int BandHeight)
    : TPlayerDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , layer_(Layer)
    , layerNumber_(Request.Layer)
    , showTime_(std::max(0, ShowTime))
    , owner_(Request.Owner)
    , onCrawlSettings_(Request.OnCrawlSettings)
{
    GpiNumber = Request.GpiNumber;
    // The play also starts held when the layer reports a nonzero GetGpiOutputDisabled.
    HeldAtStart = Request.HeldAtStart || Layer.GetGpiOutputDisabled() != 0;
    OnStartPlay = Request.OnStartPlay;
    OnEndPlay = Request.OnEndPlay;
    setWindowTitle(QStringLiteral("Title Crawl"));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    ShowTimeLabel = new QLabel(QStringLiteral("Show Time : ") + QString::number(showTime_) + QStringLiteral(" sec"), this);
    Loop = new QCheckBox(QStringLiteral("Loop"), this);
    Loop->setChecked(Request.Loop);
    // One place, one of the two: a timed crawl cannot loop.
    ShowTimeLabel->setVisible(showTime_ > 0);
    Loop->setVisible(showTime_ == 0);
    top->addWidget(ShowTimeLabel);
    top->addWidget(Loop);
    Label2 = new QLabel(QStringLiteral("Speed"), this);
    Edit = new QLineEdit(this);
    Edit->setMaxLength(4);
    Edit->setMaximumWidth(50);
    HSpeed1 = new QSpinBox(this);
    HSpeed1->setRange(TimeCrawlSpeedMin, TimeCrawlSpeedMax);
    HSpeed1->setValue(SpeedDefault);
    top->addWidget(Label2);
    top->addWidget(Edit);
    top->addWidget(HSpeed1);

    Indikator = new QLabel(this);
    Indikator->setFixedSize(262, 5);
    Indikator->setPixmap(QPixmap::fromImage(RenderTimeBar(0)));
    layout->addWidget(Indikator);
    MapPanel = new QLabel(Layer.GetLayerName(), this);
    MapPanel->setFrameShape(QFrame::Panel);
    layout->addWidget(MapPanel);

    auto* help = new QGridLayout;
    layout->addLayout(help);
    help->addWidget(new QLabel(QStringLiteral("Speed control :"), this), 0, 0);
    help->addWidget(new QLabel(QStringLiteral("PgUp"), this), 1, 0);
    help->addWidget(new QLabel(QStringLiteral("Speed Up"), this), 1, 1);
    help->addWidget(new QLabel(QStringLiteral("PgDn"), this), 2, 0);
    help->addWidget(new QLabel(QStringLiteral("Speed Down"), this), 2, 1);
    help->addWidget(new QLabel(QStringLiteral("F8"), this), 3, 0);
    help->addWidget(new QLabel(QStringLiteral("Stop/Move"), this), 3, 1);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    const TPlayerButtons stopCancel = TPlayerButtons::Make(*this, QStringLiteral("Stop (F8)"), TPlayerButtons::Default::Own);
    btStop1 = stopCancel.Own;
    btCancel = stopCancel.Cancel;
    stopCancel.AddTo(*buttons);

    Keys = TPlayerKeys::Make(*this, QStringLiteral("Stop (F8)"), [this] { StopMove1Execute(); },
        [this](int step) { HSpeed1->setValue(HSpeed1->value() + step); });
    // Ctrl+PgUp and Ctrl+PgDn go to the next ten.
    SpeedUp10 = new QAction(this);
    SpeedUp10->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    SpeedDown10 = new QAction(this);
    SpeedDown10->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    addActions({SpeedUp10, SpeedDown10});
    connect(btStop1, &QPushButton::clicked, this, &TRunTXTTimeCrawl::StopMove1Execute);
    // Rounds down to the ten, then steps up: 237 goes to 240 and 240 to 250; the spin box keeps
    // the result within 1..500.
    connect(SpeedUp10, &QAction::triggered, this, [this] { HSpeed1->setValue(HSpeed1->value() / 10 * 10 + 10); });
    // The same rounding, then a step down: 240 goes to 230, and below 10 the spin box holds the
    // value at 1.
    connect(SpeedDown10, &QAction::triggered, this, [this] { HSpeed1->setValue(HSpeed1->value() / 10 * 10 - 10); });
    connect(HSpeed1, &QSpinBox::valueChanged, this, &TRunTXTTimeCrawl::SpeedChanging);
    connect(Edit, &QLineEdit::editingFinished, this, &TRunTXTTimeCrawl::EditExit);
    connect(Loop, &QCheckBox::toggled, this, &TRunTXTTimeCrawl::LoopClick);

    // A stored speed outside 1..500 is ignored and the default of 300 (30.0 pixels per field)
    // stays; the thread does not exist yet, so this setValue only reaches the edit.
    if (Request.Speed >= TimeCrawlSpeedMin && Request.Speed <= TimeCrawlSpeedMax)
        HSpeed1->setValue(Request.Speed);
    // Needed when the request's speed equals the default or was ignored: setValue then emits no
    // valueChanged, so SpeedChanging never wrote the edit.
    Edit->setText(speedText(HSpeed1->value()));

    // Leaving here leaves thread_ null, which every later handler checks before it touches the
    // thread.
    if (!TimedCrawlRenderer::BandIsValid(BandTop, BandHeight, Layer.GetHeight()) || !Layer.IsValid()) {
        // Nothing can be shown: say why and end as a played crawl ends, so the panel's on-air
        // mark goes and the opener is not left waiting for an end that never comes.
        const QString error = Layer.IsValid()
            ? QStringLiteral("The crawl band (line %1) lies outside the picture: nothing to play.").arg(BandTop)
            : QStringLiteral("Layer %1 is not available.").arg(layerNumber_);
        qCWarning(lcCrawlText).noquote() << "layer" << layerNumber_ << ":" << Request.FileName << ":" << error;
        // Not a child: the box must outlive this window, which goes at once.
        auto* box = new TMessageForm(nullptr);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setup(error, mbOk, QStringLiteral("Error"), Qt::AlignHCenter, -1, -1);
        box->show();
        PostPlayEnded();
        return;
    }

    TCrawlTimeThread::Settings setup;
    setup.FileName = Request.FileName;
    setup.AllowDocuments = Request.AllowDocuments;
    setup.Narrow = IsOutputSD16x9();
    setup.BandTop = BandTop;
    setup.BandHeight = BandHeight;
    setup.ShowTime = showTime_;
    // On the player thread: the end goes to the window without waiting for it.
    thread_ = std::make_unique<TCrawlTimeThread>(Layer, Style, setup, [this] { PostPlayEnded(); });
    thread_->Loop = Loop->isChecked();
    // The thread did not exist when the speed was set above, so it gets the speed now: 300 tenths
    // become 30.0 pixels per field.
    SpeedChanging(HSpeed1->value());

    indicatorTimer_ = new QTimer(this);
    indicatorTimer_->setInterval(IndicatorMs);
    connect(indicatorTimer_, &QTimer::timeout, this, &TRunTXTTimeCrawl::showRenderTime);
    indicatorTimer_->start();

    // A held play starts its thread at once with Held set, so it reads its text and waits; the
    // layer is asked for only by the first F8 or StartHeld.
    if (HeldAtStart) {
        held_ = true;
        thread_->Held = true;
        btStop1->setText(QStringLiteral("Move (F8)"));
        Keys.StopMove->setText(btStop1->text());
        thread_->Start();
    } else {
        // The opener releases the layer from the other players before this one writes into it.
        QMetaObject::invokeMethod(this, &TRunTXTTimeCrawl::begin, Qt::QueuedConnection);
    }
}

TRunTXTTimeCrawl::~TRunTXTTimeCrawl()
{
    // The thread is ended in the body, before the base TPlayerDialog and its child widgets are
    // torn down.
    thread_.reset();
}

bool TRunTXTTimeCrawl::WaitsForStart() const
{
    return thread_ && thread_->WaitsForStart();
}

void TRunTXTTimeCrawl::begin()
{
    // Covers a close that came before the queued call ran, a constructor that gave up, and a start
    // already made by the first F8.
    if (closing_ || !thread_ || started_)
        return;
    started_ = true;
    // The thread is started from the callback handed to StartPlay, not directly here.
    StartPlay([this] { thread_->Start(); });
}

void TRunTXTTimeCrawl::SpeedChanging(int Value)
{
    if (Value < TimeCrawlSpeedMin || Value > TimeCrawlSpeedMax)
        return;
    Edit->setText(speedText(Value));
    if (thread_)
        thread_->Speed = float(Value) / 10.0f;
}

void TRunTXTTimeCrawl::EditExit()
{
    bool ok = false;
    // A comma counts as the decimal mark: " 12,5 " reads as 12.5 and becomes 125 tenths.
    const double pixels = Edit->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // Unparsable text, infinity, NaN, zero, negatives and anything above 50 are ignored; a value
    // under 0.05 rounds to 0 tenths, which the spin box raises to its minimum of 1.
    if (ok && std::isfinite(pixels) && pixels > 0 && pixels <= TypedSpeedMax)
        HSpeed1->setValue(int(std::nearbyint(pixels * 10)));
    // Whatever was typed, the edit shows the speed in force.
    Edit->setText(speedText(HSpeed1->value()));
}

void TRunTXTTimeCrawl::LoopClick()
{
    if (thread_)
        thread_->Loop = Loop->isChecked();
}

void TRunTXTTimeCrawl::showRenderTime()
{
    if (!thread_)
        return;
    // The speed the show time asks for, once the thread has measured the text.
    if (showTime_ > 0) {
        // exchange(0) takes the value and clears it, so each speed the thread computes is applied
        // once and the operator may change it later; 0 means none is waiting.
        const int tenths = thread_->ShowTimeSpeed.exchange(0);
        if (tenths > 0)
            HSpeed1->setValue(tenths);
    }
    const double ms = thread_->RenderTime;
    // shownRenderTime_ starts at -1, so the first reading always draws; after that the bar is
    // redrawn only when the time changes.
    if (ms == shownRenderTime_)
        return;
    shownRenderTime_ = ms;
    Indikator->setToolTip(QString::asprintf("%4.1f ms", ms));
    Indikator->setPixmap(QPixmap::fromImage(RenderTimeBar(ms)));
}

void TRunTXTTimeCrawl::StopMove1Execute()
{
    if (closing_)
        return;
    // First F8 or StartHeld of a held play: the crawl stays held for now, and StartPlay's callback
    // calls this again; started_ is set by then, so that call takes the toggle below and moves the
    // crawl, unless another F8 has already moved it.
    if (held_ && !started_) {
        // Once: the layer is released from the others at the first start only; the crawl moves
        // once they have gone.
        started_ = true;
        StartPlay([this] {
            if (held_)
                StopMove1Execute();
        });
        return;
    }
    held_ = !held_;
    if (thread_)
        thread_->Held = held_;
    btStop1->setText(held_ ? QStringLiteral("Move (F8)") : QStringLiteral("Stop (F8)"));
    Keys.StopMove->setText(btStop1->text());
}

void TRunTXTTimeCrawl::StartHeld()
{
    if (held_)
        StopMove1Execute();
}

bool TRunTXTTimeCrawl::StopPlay()
{
    // Without a thread, or once it has finished, there is nothing to stop and false is returned.
    if (!thread_ || thread_->Finished())
        return false;
    thread_->Replaced = Replaced;
    thread_->Stop();
    // Not started yet (closed before its first event): nothing was written, it ends at once.
    thread_->Start();
    return true;
}

void TRunTXTTimeCrawl::AfterPlay()
{
    // The thread is joined and the polling timer stopped before the controls are reset and the
    // settings read back.
    if (thread_)
        thread_->Join();
    if (indicatorTimer_)
        indicatorTimer_->stop();
    held_ = true;
    btStop1->setText(QStringLiteral("Move (F8)"));
    Keys.StopMove->setText(btStop1->text());
    // What the operator left in the player is kept with the panel for the next take.
    if (onCrawlSettings_)
        onCrawlSettings_(Loop->isChecked(), HSpeed1->value());
}

namespace {

TRunTXTTimeCrawl* openTimedCrawl(const TPlayerRequest& request)
{
    TMemoryLayer* layer = RequestedOutputLayer(request);
    if (!layer)
        return nullptr;
    TNewFontDialog style;
    int showTime = 0;
    int bandTop = BandPositionDefault;
    int bandHeight = 0;
    if (const auto record = CrawlSettingsRecord::Parse(request.CrawlData)) {
        record->LoadStyle(style);
        // Fields missing from the record fall back to 0: no show time, and a band one text line
        // high.
        showTime = record->HasShowTime ? record->ShowTime : 0;
        bandTop = record->Position;
        bandHeight = record->HasHeight ? record->Height : 0;
    } else if (!request.CrawlData.isEmpty()) {
        qCWarning(lcCrawlText) << "layer" << int(layer->Number()) << ": unreadable crawl settings; crawling with the defaults";
    }
    style.ListCharSets();
    auto* window = new TRunTXTTimeCrawl(request, *layer, style, showTime, bandTop, bandHeight);
    PlacePlayerWindow(window);
    window->show();
    return window;
}

} // namespace

void RegisterTimedCrawlPlayer()
{
    RegisterPlayerCreator(TPlayerKind::TimedTextCrawl, openTimedCrawl);
}
