/*
 * Builds the roll and crawl player windows and their strips. openScroll loads a private page and
 * opens a TRunScroll. The constructor sets up the widgets and speed, then asks makeStrip for a
 * ScrollStrip sized from the layer and the page, and hands it to a TScrollThread. Play starts in
 * one of two ways: a queued begin, which goes through StartPlay, or, for a held start, a thread
 * already running on hold until StartHeld or F8 releases it. The strip's render callback runs on
 * the player thread and moves the page's roll or crawl offset after every screen, so the page must
 * outlive the thread.
 */
#include "players/scroll/TRunScroll.h"

#include "players/core/PlayerPlacement.h"
#include "players/core/TPlayerButtons.h"
#include "players/scroll/TScrollThread.h"

#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/pictures/BitmapFills.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "page/render/PageRender.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcScroll, "ombrix.players.scroll")

namespace {

// The upper ends of the speed box. A roll position is turned into lines per field by
// RollStepForSpeed, while a crawl position is used directly as pixels per field.
constexpr int RollSpeedMax = 10;
constexpr int CrawlSpeedMax = 20;

// Page coordinates come from the file: they are taken as 64-bit and the results held to
// what an int carries, so a damaged page makes a long strip, never an overflow.
constexpr std::int64_t PlaceMax = std::numeric_limits<int>::max() / 2;

// The last content screen of a roll page: the screen holding its lowest character or object.
int lastRollScreen(const TTitle& page, int height)
{
    // Only a roll page has content below the first screen; any other page type gets screen 0 as
    // its last.
    if (page.PageType != TTitle::RollPage)
        return 0;
    std::int64_t last = 0;
    const std::int64_t offset = page.RollOffset();
    // Characters above the roll offset are skipped. As an example, offset 0, height 576 and a
    // character bottom of 1200 give 1200/576 = 2, so the last content screen is 2.
    for (const TRaide* c = page.FirstChar; c; c = c->Next)
        if (c->Rect.bottom() >= offset)
            last = std::max(last, (c->Rect.bottom() - offset) / height);
    for (const TGrafika* o : page.Objects())
        if (o && o->Bounds().bottom() >= 0)
            last = std::max<std::int64_t>(last, o->Bounds().bottom() / height);
    return int(std::min(last, PlaceMax));
}

// The crawl page's width in pixels: its rightmost character or object, at least the output.
int crawlExtent(const TTitle& page, int width)
{
    // Starting from the output width means that a page narrower than the output still spans one
    // whole screen.
    std::int64_t extent = width;
    if (page.PageType == TTitle::CrawlPage) {
        for (const TRaide* c = page.FirstChar; c; c = c->Next)
            extent = std::max<std::int64_t>(extent, c->Rect.right());
        for (const TGrafika* o : page.Objects())
            if (o)
                extent = std::max<std::int64_t>(extent, o->Bounds().right());
        // The +1 turns the rightmost coordinate into a column count: a rightmost right edge of
        // 1999 gives an extent of 2000. Non-crawl pages keep the bare width.
        extent += 1;
    }
    return int(std::min(extent, PlaceMax));
}

} // namespace

TRunScroll::TRunScroll(ScrollStrip::Direction Dir, const TPlayerRequest& Request, TMemoryLayer& Layer,
                       std::unique_ptr<TFailas> Page)
    : TPlayerDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , dir_(Dir)
    , layer_(Layer)
    , layerNumber_(Request.Layer)
    , owner_(Request.Owner)
    , page_(std::move(Page))
{
    GpiNumber = Request.GpiNumber;
    // A layer with its GPI output disabled also starts held, whatever the request says.
    HeldAtStart = Request.HeldAtStart || Layer.GetGpiOutputDisabled() != 0;
    OnStartPlay = Request.OnStartPlay;
    OnEndPlay = Request.OnEndPlay;
    const bool roll = Dir == ScrollStrip::Direction::Up;
    setWindowTitle((roll ? QStringLiteral("Title Roll") : QStringLiteral("Title Crawl")) + QStringLiteral("  -  ")
        + QFileInfo(Request.FileName).fileName());

    auto* layout = new QVBoxLayout(this);
    auto* speedRow = new QHBoxLayout;
    layout->addLayout(speedRow);
    SpeedLabel = new QLabel(QStringLiteral("Speed"), this);
    Edit = new QLineEdit(this);
    Edit->setReadOnly(true);
    Edit->setMaximumWidth(40);
    SpeedBox = new QSpinBox(this);
    SpeedBox->setRange(1, roll ? RollSpeedMax : CrawlSpeedMax);
    // This value is set before valueChanged is connected below, so it calls no handler.
    SpeedBox->setValue(3);
    speedRow->addWidget(SpeedLabel);
    speedRow->addWidget(Edit);
    speedRow->addWidget(SpeedBox);
    MapPanel = new QLabel(Layer.GetLayerName(), this);
    MapPanel->setFrameShape(QFrame::Panel);
    layout->addWidget(MapPanel);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    const TPlayerButtons stopCancel = TPlayerButtons::Make(*this, QStringLiteral("Stop (F8)"), TPlayerButtons::Default::Own);
    btStop = stopCancel.Own;
    btCancel = stopCancel.Cancel;
    stopCancel.AddTo(*buttons);

    // The step callback moves the spin box, which then reaches applySpeed through valueChanged.
    Keys = TPlayerKeys::Make(*this, QStringLiteral("Stop (F8)"), [this] { StopMoveExecute(); },
        [this](int step) { SpeedBox->stepBy(step); });
    connect(btStop, &QPushButton::clicked, this, &TRunScroll::StopMoveExecute);
    connect(SpeedBox, &QSpinBox::valueChanged, this, &TRunScroll::applySpeed);

    // The request's speed wins, then the page's own speed, then 3. The spin box clamps the result:
    // 25 for a crawl becomes 20.
    const int speed = Request.Speed > 0 ? Request.Speed : (page_ && page_->Title ? page_->Title->Speed() : 3);
    SpeedBox->setValue(speed);
    // The text is set directly because a value equal to the earlier 3 emits no valueChanged.
    Edit->setText(QString::number(SpeedBox->value()));

    QString error;
    std::unique_ptr<ScrollStrip> strip = makeStrip(&error);
    if (!strip) {
        // Nothing can be shown: say why and end as a played page ends, so the panel's on-air
        // mark goes and the opener is not left waiting for an end that never comes.
        qCWarning(lcScroll).noquote() << "layer" << layerNumber_ << ":" << Request.FileName << ":" << error;
        // Not a child: the box must outlive this window, which goes at once.
        auto* box = new TMessageForm(nullptr);
        // The box deletes itself when the operator closes it.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setup(error, mbOk, QStringLiteral("Error"), Qt::AlignHCenter, -1, -1);
        box->show();
        // Ends the play even though no thread was ever made, so the window's normal end path still
        // runs.
        PostPlayEnded();
        return;
    }
    // On the player thread: the end goes to the window without waiting for it.
    thread_ = std::make_unique<TScrollThread>(Layer, std::move(strip), [this] { PostPlayEnded(); });
    // Repeated here because the handler's earlier calls found thread_ still null and set no Step.
    applySpeed(SpeedBox->value());
    if (HeldAtStart) {
        // The toggle takes held_ from false to true and sets the thread's Held before it starts.
        // The first frames therefore repeat the start position until StartHeld or F8 releases
        // them.
        StopMoveExecute();
        thread_->Start();
    } else {
        // The layer is released from the other players before this one writes into it.
        QMetaObject::invokeMethod(this, &TRunScroll::begin, Qt::QueuedConnection);
    }
}

TRunScroll::~TRunScroll()
{
    // The thread uses the page: it goes first.
    thread_.reset();
}

TPlayerKind TRunScroll::Kind() const
{
    return dir_ == ScrollStrip::Direction::Up ? TPlayerKind::Roll : TPlayerKind::Crawl;
}

std::unique_ptr<ScrollStrip> TRunScroll::makeStrip(QString* Error)
{
    const int width = layer_.GetWidth();
    const int height = layer_.GetHeight();
    if (!layer_.IsValid() || width <= 0 || height <= 0) {
        *Error = QStringLiteral("Layer %1 is not available.").arg(layerNumber_);
        return nullptr;
    }
    TTitle* page = page_ && page_->Title ? page_->Title.get() : nullptr;
    if (!page) {
        *Error = QStringLiteral("The page could not be read.");
        return nullptr;
    }
    const bool roll = dir_ == ScrollStrip::Direction::Up;
    // The band check only matters for a crawl; a roll always writes whole frames.
    if (!roll && !ScrollStrip::BandIsValid(page->CrawlTop(), page->CrawlBottom(), height)) {
        *Error = QStringLiteral("The crawl band of this page lies outside the picture: nothing to play.");
        return nullptr;
    }
    TBitmap32 blank(width, height);
    // The background screen is cleared, then filled with a gradient from the page's TopFonas to
    // BottomFonas colours.
    blank.Clear(0);
    FillBitmap32Gradient(&blank, page->TopFonas, page->BottomFonas);
    const int extent = roll ? 0 : crawlExtent(*page, width);
    // A crawl's last screen is its extent in whole widths, at least 1. For example, 4000 / 1920
    // gives 2.
    const int last = roll ? lastRollScreen(*page, height) : std::max(1, extent / width);
    // This runs on the player thread and captures the page by raw pointer. Each call renders and
    // composes the page at its current offset, then moves that offset one output height or width
    // further. The next call therefore draws the following screen, so the move must come after the
    // draw.
    auto render = [page, roll, width, height](TBitmap32& screen) {
        page->Render(false, false, true, false, false);
        TBitmap32 frame;
        ComposePageForAir(*page, frame);
        screen.Draw(0, 0, frame);
        if (roll)
            page->SetRollOffset(height + page->RollOffset());
        else
            page->SetCrawlOffset(width + page->CrawlOffset());
    };
    auto strip = std::make_unique<ScrollStrip>(dir_, width, height, last, render, std::move(blank));
    if (!roll) {
        strip->SetBand(page->CrawlTop(), page->CrawlBottom());
        strip->SetExtent(extent);
    }
    return strip;
}

void TRunScroll::begin()
{
    // Covers a window whose strip could not be made (no thread) and one already being closed.
    if (closing_ || !thread_)
        return;
    // The thread starts only once StartPlay has released the layer from other players.
    StartPlay([this] { thread_->Start(); });
}

void TRunScroll::applySpeed(int Position)
{
    Edit->setText(QString::number(Position));
    if (thread_)
        thread_->Step = dir_ == ScrollStrip::Direction::Up ? ScrollStrip::RollStepForSpeed(Position) : Position;
}

void TRunScroll::StopMoveExecute()
{
    held_ = !held_;
    if (thread_)
        thread_->Held = held_;
    btStop->setText(held_ ? QStringLiteral("Move (F8)") : QStringLiteral("Stop (F8)"));
    // Keeps the shortcut's text the same as the button's.
    Keys.StopMove->setText(btStop->text());
}

void TRunScroll::StartHeld()
{
    // StartHeld only acts on a held window that is not closing.
    if (!held_ || closing_)
        return;
    StartPlay([this] {
        // The check is repeated because F8 may already have released the hold before StartPlay
        // calls back.
        if (held_)
            StopMoveExecute();
    });
}

bool TRunScroll::StopPlay()
{
    // False means that there is nothing left to stop.
    if (!thread_ || thread_->Finished())
        return false;
    thread_->Stop();
    // Not started yet (closed before its first event): nothing was written, it ends at once.
    thread_->Start();
    return true;
}

void TRunScroll::AfterPlay()
{
    if (thread_)
        thread_->Join();
}

namespace {

TRunScroll* openScroll(ScrollStrip::Direction dir, const TPlayerRequest& request)
{
    TMemoryLayer* layer = RequestedOutputLayer(request);
    if (!layer)
        return nullptr;
    auto page = std::make_unique<TFailas>(nullptr, nullptr, layer);
    page->ShowMessages = false;
    page->SetWideScreen(IsOutputSD16x9());
    // A page that fails to load does not stop the player: the empty page plays the background and
    // ends.
    if (!page->LoadPage(request.FileName))
        qCWarning(lcScroll).noquote() << request.FileName << ":" << page->LastError() << "- playing an empty page";
    auto* window = new TRunScroll(dir, request, *layer, std::move(page));
    PlacePlayerWindow(window);
    window->show();
    return window;
}

} // namespace

void RegisterScrollPlayers()
{
    RegisterPlayerCreator(TPlayerKind::Roll,
        [](const TPlayerRequest& r) { return openScroll(ScrollStrip::Direction::Up, r); });
    RegisterPlayerCreator(TPlayerKind::Crawl,
        [](const TPlayerRequest& r) { return openScroll(ScrollStrip::Direction::Left, r); });
}

std::unique_ptr<TFailas> CopyPageForPlayer(TFailas& Source, TMemoryLayer& Layer, ScrollStrip::Direction Dir)
{
    if (!Source.Title)
        return nullptr;
    auto copy = std::make_unique<TFailas>(nullptr, nullptr, &Layer);
    copy->ShowMessages = false;
    copy->SetWideScreen(IsOutputSD16x9());
    copy->SetFileName(Source.FileName);
    QByteArray stream;
    Source.Title->SaveToStream(stream);
    // The copy is made by a save and load round trip through a byte stream, so the source page is
    // left untouched.
    if (!copy->Title || !copy->Title->LoadFromStream(stream))
        return nullptr;
    // Only a roll takes over the source's offset; a crawl starts from the offset the stream
    // loaded.
    if (Dir == ScrollStrip::Direction::Up)
        copy->Title->SetRollOffset(Source.Title->RollOffset());
    return copy;
}

TRunScroll* OpenCrawlPlayer(const QString& PageFile, int GpiNumber, int Layer, int Speed, bool WaitForStart)
{
    TPlayerRequest request;
    request.Kind = TPlayerKind::Crawl;
    request.FileName = PageFile;
    request.GpiNumber = GpiNumber;
    request.Layer = Layer;
    request.Speed = Speed;
    // WaitForStart maps to a held start, which waits for StartHeld or F8.
    request.HeldAtStart = WaitForStart;
    return openScroll(ScrollStrip::Direction::Left, request);
}
