// The main window's on-air actions: the OnAir menu and its Alt keys, the on-air bar with the page
// sound, the buttons under the layer panels, Direct Show and the refresh step that keeps the
// buttons in step with the layers. The choice of player and the refresh loop live in
// editor/files/; this file runs the on-air sequences (cut, crawl, roll, clock, the layer panels)
// with their questions, every write on the layer's ordered queue.
#include "editor/forms/TForm1.h"

#include "players/core/PlayerPlacement.h"
#include "editor/canvas/TCanvasView.h"
#include "editor/canvas/TKursor32.h"
#include "editor/canvas/TRubberbandLayer.h"
#include "editor/files/OnAirPlan.h"
#include "editor/files/TRefreshThread.h"
#include "editor/forms/ActionTable.h"
#include "editor/layers/TLayerManager.h"
#include "editor/panels/TPlayerButton.h"
#include "editor/panels/TTitlePanel.h"
#include "medialib/forms/TMSG_Window.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/LayerQueue.h"
#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/OutputFrameRate.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/media/MediaGraph.h"
#include "medialib/pictures/BitmapFills.h"
#include "medialib/pictures/PictureLoader.h"
#include "medialib/settings/DialogFolders.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "page/model/TUndo.h"
#include "page/render/PageRender.h"
#include "platform/system/StoredText.h"
#include "platform/system/WindowsPath.h"
#include "players/animation/AnimationHooks.h"
#include "players/animation/TPlayAnimation.h"
#include "players/scroll/TRunScroll.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// The extra height under the four panels for "All Layer OnAir" and "Hide Panel".
constexpr int PanelButtonsHeight = 28;

// Direct Show looks for changes once an output frame: this many refresh steps (four at 25 frames
// a second), never fewer than one.
int directShowSteps(const TFrameRate& Rate)
{
    return std::max(1, int(std::lround(Rate.FrameMs() / editor::TRefreshThread::IntervalMs)));
}

bool sameBitmap(const TBitmap32& A, const TBitmap32& B)
{
    return A.Width() == B.Width() && A.Height() == B.Height() &&
           (A.Empty() || std::memcmp(A.Bits(), B.Bits(), std::size_t(A.Width()) * std::size_t(A.Height()) * 4) == 0);
}

// Hands the audio graphs' events (slot 1 and slot 2) to every layer's audio, the way the window
// message of each slot reaches the main window.
class AudioEventFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() != TGraphNotifyEvent::EventType())
            return QObject::eventFilter(Watched, Event);
        const int message = static_cast<TGraphNotifyEvent*>(Event)->Message();
        // Slot 1's message lets slot 1 handle its events; slot 2's lets both slots handle theirs.
        const int last = message == MediaMessages::AudioSlot1 ? 1 : message == MediaMessages::AudioSlot2 ? 2 : 0;
        for (const auto& layer : OutputLayers)
            for (int slot = 1; layer && slot <= last; ++slot)
                if (layer->IsAudioOpen(slot))
                    layer->HandleAudioEvents(slot);
        return true;
    }
};

// The on-air actions' Alt keys, taken before any shortcut or menu mnemonic of the window sees
// them (Alt+O would otherwise open a menu): a key pressed anywhere in the window runs its action.
class OnAirKeys : public QObject {
public:
    explicit OnAirKeys(QWidget* Window)
        : QObject(Window)
        , window_(Window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    std::map<int, std::function<void()>> Actions;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        const QEvent::Type type = Event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(Event);
        auto* widget = qobject_cast<QWidget*>(Watched);
        const auto action = Actions.find(key->key());
        if (!widget || widget->window() != window_ || action == Actions.end() ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
            return false;
        if (type == QEvent::ShortcutOverride) {
            // Accepted: the key comes back as a key press instead of reaching the shortcut map.
            Event->accept();
            return true;
        }
        if (!key->isAutoRepeat())
            action->second();
        return true;
    }

private:
    QWidget* window_;
};

} // namespace

void TForm1::CreateOnAirActions()
{
    using editor::AddActions;
    // What a page on air cannot play (a crawl or roll field's missing source) shows in a warning
    // that closes itself, as in the playout program: the player goes on meanwhile.
    AnimationHooks().ShowTimedMessage = [window = QPointer<TForm1>(this)](const QString& Text, int Milliseconds) {
        QMetaObject::invokeMethod(
            qApp,
            [window, Text, Milliseconds] {
                if (window && !window->closingForSession_)
                    ShowTimedNotice(Text, Milliseconds, window);
            },
            Qt::QueuedConnection);
    };

    QMenu* onAir = EditorMenu(QStringLiteral("&OnAir"));
    // The Alt keys start the action at once; the menu items ask first.
    auto* keys = new OnAirKeys(this);
    const struct {
        const char* Name;
        const char* Caption;
        Qt::Key Key;
        void (TForm1::*Run)(bool FromMenu);
        QAction** Keep;
    } onAirRows[] = {{"CutOnAir", "Cut...", Qt::Key_A, &TForm1::CutOnAir, nullptr},
                     {"", "Roll...", Qt::Key_O, &TForm1::RollExecute, nullptr},
                     {"OnAirCrawl", "Crawl...", Qt::Key_R, &TForm1::CrawlExecute, nullptr},
                     {"", "Clock...", Qt::Key_L, &TForm1::ClockExecute, &clockItem_}};
    for (const auto& row : onAirRows) {
        const auto run = row.Run;
        QAction* item = onAir->addAction(QString::fromLatin1(row.Caption) + QStringLiteral("\tAlt+") +
                                             QKeySequence(row.Key).toString(),
                                         this, [this, run] { (this->*run)(true); });
        if (*row.Name)
            item->setObjectName(QString::fromLatin1(row.Name));
        keys->Actions[row.Key] = [this, run] {
            TakeWithoutAsking = true;
            (this->*run)(false);
        };
        if (row.Keep)
            *row.Keep = item;
    }
    clockItem_->setCheckable(true);
    directShow_ = onAir->addAction(QStringLiteral("Direct Show"));
    directShow_->setCheckable(true);
    connect(directShow_, &QAction::triggered, this, [this](bool Checked) { DirectShowClick(Checked); });
    AddActions(this, onAir,
               {{"", "Disable Output", QKeySequence(Qt::Key_F9), [this] { EnableDeviceClick(); }, &disableOutput_}});
    connect(onAir, &QMenu::aboutToShow, this, [this] {
        clockItem_->setChecked(!clockPlayer_.isNull());
        const TMemoryLayer* first = OutputLayers[0].get();
        const bool disabled = first && first->IsValid() && first->GetOutputDisabled() != 0;
        disableOutput_->setText(disabled ? QStringLiteral("Enable Output") : QStringLiteral("Disable Output"));
    });
    AddActions(this, nullptr, {{"AltG", "", QKeySequence(Qt::ALT | Qt::Key_G), [this] { AltGExecute(); }}});

    // The bar of the current layer, the on-air buttons and the page sound.
    auto* bar = addToolBar(QStringLiteral("OnAir"));
    bar->setObjectName(QStringLiteral("OnAirBar"));
    cbLayer_ = new QComboBox(bar);
    cbLayer_->setObjectName(QStringLiteral("cbLayer"));
    for (int n = 0; n < LayerPanelCount; ++n) {
        const TMemoryLayer* layer = OutputLayers[std::size_t(n)].get();
        cbLayer_->addItem(layer && layer->IsValid() ? layer->GetLayerName() : QString::number(n));
    }
    cbLayer_->setCurrentIndex(layer_ ? std::min<int>(layer_->Number(), LayerPanelCount - 1) : 0);
    connect(cbLayer_, &QComboBox::activated, this, [this](int Index) { cbLayerChange(Index); });
    cbAlphaLayer_ = new QCheckBox(QStringLiteral("Alpha"), bar);
    cbAlphaLayer_->setObjectName(QStringLiteral("cbAlphaLayer"));
    connect(cbAlphaLayer_, &QCheckBox::clicked, this, [this](bool Checked) { cbAlphaLayerClick(Checked); });
    onAirButton_ = new QPushButton(QStringLiteral("On Air"), bar);
    onAirButton_->setObjectName(QStringLiteral("OnAir"));
    onAirButton_->setCheckable(true);
    connect(onAirButton_, &QPushButton::clicked, this, [this] { OnAirClick(); });
    clockButton_ = new QPushButton(QStringLiteral("Clock"), bar);
    clockButton_->setObjectName(QStringLiteral("ClockButton"));
    clockButton_->setCheckable(true);
    connect(clockButton_, &QPushButton::clicked, this, [this] { ClockExecute(false); });
    auto* layerWindow = new QPushButton(QStringLiteral("Objects"), bar);
    layerWindow->setObjectName(QStringLiteral("btLayerWindow"));
    layerWindow->setToolTip(QStringLiteral("Show Objects Window"));
    layerWindow->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(layerWindow, &QPushButton::clicked, this, [this] { btLayerWindowClick(); });
    // A right press brings a lost Objects window back beside the canvas.
    connect(layerWindow, &QPushButton::customContextMenuRequested, this, [this] {
        btLayerWindowClick();
        layerForm_->move(x() + 650, y() + 350);
    });
    for (QWidget* widget :
        std::initializer_list<QWidget*> { cbLayer_, cbAlphaLayer_, onAirButton_, clockButton_, layerWindow }) {
        QAction* item = bar->addWidget(widget);
        // The alpha box is offered only where layer 0 composes by alpha into the output frame.
        if (widget == cbAlphaLayer_) {
            const TMemoryLayer* first = OutputLayers[0].get();
            item->setVisible(first && first->IsValid() && first->GetAlphaOutput() != 0);
        }
    }
    bar->addSeparator();
    soundLabel_ = new QLabel(QStringLiteral("Sound:"), bar);
    soundLabel_->setObjectName(QStringLiteral("SoundLabel"));
    soundEnable_ = new QCheckBox(QStringLiteral("Enable"), bar);
    soundEnable_->setObjectName(QStringLiteral("SoundEnable"));
    soundFile_ = new QLineEdit(bar);
    soundFile_->setObjectName(QStringLiteral("SoundFile"));
    // Narrow, so the tools and this bar share the first row of a window of the first size.
    soundFile_->setMaximumWidth(88);
    soundGetFile_ = new QPushButton(QStringLiteral("..."), bar);
    soundGetFile_->setMaximumWidth(28);
    soundGetFile_->setObjectName(QStringLiteral("SoundGetFile"));
    soundLoop_ = new QCheckBox(QStringLiteral("Loop"), bar);
    soundLoop_->setObjectName(QStringLiteral("SoundLoop"));
    soundTest_ = new QPushButton(QStringLiteral("Test"), bar);
    soundTest_->setObjectName(QStringLiteral("SoundTest"));
    soundTest_->setCheckable(true);
    for (QWidget* widget : std::initializer_list<QWidget*> {soundEnable_, soundLabel_, soundFile_, soundGetFile_, soundLoop_, soundTest_})
        bar->addWidget(widget);
    const auto soundEdited = [this] {
        failas_->Title->Modified = true;
        caret_->Visible = false;
        canvas_->viewport()->update();
    };
    connect(soundEnable_, &QCheckBox::clicked, this, [this](bool Checked) { SoundEnableClick(Checked); });
    connect(soundFile_, &QLineEdit::textEdited, this, [this, soundEdited](const QString& Text) {
        // One undo level for a run of typing in the box, not one a key.
        if (!soundTyping_)
            StoreUndoState();
        soundTyping_ = true;
        // The page keeps the name as it keeps every name of a file (in the code page where it can).
        failas_->Title->SoundFile = ombrix::unicodeToStored(Text);
        soundEdited();
    });
    connect(soundFile_, &QLineEdit::editingFinished, this, [this] { soundTyping_ = false; });
    connect(soundLoop_, &QCheckBox::clicked, this, [this, soundEdited](bool Checked) {
        StoreUndoState();
        failas_->Title->SoundLoop = Checked;
        soundEdited();
    });
    connect(soundGetFile_, &QPushButton::clicked, this, [this] {
        caret_->Visible = false;
        const QString present = ombrix::localPathFromStored(soundFile_->text());
        const QString folder = ombrix::storedFileExists(present) ? QFileInfo(present).absolutePath()
                                                                 : ombrix::dialogStartFolder(QString::fromLatin1(SoundDialog));
        const QString name = QFileDialog::getOpenFileName(this, QString(), folder, QStringLiteral("Sound File (*.wav)"));
        if (name.isEmpty())
            return;
        ombrix::rememberDialogFolder(QString::fromLatin1(SoundDialog), name);
        soundFile_->setText(name);
        emit soundFile_->textEdited(name);
    });
    connect(soundTest_, &QPushButton::clicked, this, [this](bool Down) { SoundTestClick(Down); });
    showSoundSettings();

    // The buttons under the layer panels.
    btAllOnAir_ = new QPushButton(QStringLiteral("All Layer OnAir"), layerPanel_);
    btAllOnAir_->setObjectName(QStringLiteral("btAllOnAir"));
    btHidePanel_ = new QPushButton(QStringLiteral("Hide Panel"), layerPanel_);
    btHidePanel_->setObjectName(QStringLiteral("btHidePanel"));
    const QSize column = layerPanel_->size();
    layerPanel_->setFixedSize(column.width(), column.height() + PanelButtonsHeight);
    const int half = (column.width() - 6) / 2;
    btAllOnAir_->setGeometry(2, column.height(), half, PanelButtonsHeight - 4);
    btHidePanel_->setGeometry(4 + half, column.height(), half, PanelButtonsHeight - 4);
    btAllOnAir_->raise();
    btHidePanel_->raise();
    connect(btAllOnAir_, &QPushButton::clicked, this, [this] { btAllOnAirClick(); });
    connect(btHidePanel_, &QPushButton::clicked, this, [this] { SetLayerPanelShown(false); });
    installEventFilter(new AudioEventFilter(this));

    // The thread takes over the panels' timer: one step keeps every button in step.
    panelRefresh_->stop();
    auto refresh = std::make_unique<editor::TRefreshThread>(this, [this] { RefreshStep(); });
    refresh->Resume();
    refreshThread_ = std::move(refresh);
}

// ---- On air ----

bool TForm1::DirectShowOn() const
{
    return directShow_ && directShow_->isChecked();
}

void TForm1::ComposeDirectShow()
{
    if (!DirectShowOn() || !layer_ || !layer_->IsValid())
        return;
    queueLayerWrite(layer_, [frame = directShowFrame()](TMemoryLayer& layer, LayerStop stop) {
        CutToLayer(frame, layer, true, stop);
    });
}

TBitmap32 TForm1::directShowFrame()
{
    TTitle& page = *failas_->Title;
    // A picture that cannot be loaded shows its failure picture here, but the composition for
    // air leaves it out; the log names it once while Direct Show stays on.
    for (const TGrafika* object : page.Objects())
        if (object->Visible && object->PictureFailure.Shown && directShowLogged_.insert(object->FileName).second)
            LogPictureNotLoaded(ombrix::storedToUnicode(object->FileName));
    const bool caretShown = caret_->Visible;
    caret_->Visible = false;
    page.VideoLayer->Visible = false;
    page.OutputLayer = layer_;
    TBitmap32 frame;
    page.ComposeToBitmap(frame);
    page.VideoLayer->Visible = true;
    caret_->Visible = caretShown;
    return frame;
}

void TForm1::DirectShowClick(bool Checked)
{
    if (!Checked)
        return;
    directShow_->setChecked(false);
    if (!layer_ || !layer_->IsValid())
        return;
    if (ShowMessageForm(QStringLiteral("Enable direct show on Air ?"), mbYesNo, QStringLiteral("Warning")) != mrYes)
        return;
    // The layer shows the page at once, as the canvas shows it.
    directShow_->setChecked(true);
    directShowLogged_.clear();
    queueOnAirWrite(layer_, QStringLiteral("direct show"), [frame = directShowFrame()](TMemoryLayer& layer, LayerStop stop) {
        return CutToLayer(frame, layer, true, stop);
    });
    // From here on every change of the page goes to the layer, once an output frame.
    directShowEverySteps_ = directShowSteps(OutputFrameRate());
    directShown_ = canvas_->Picture();
}

void TForm1::RedrawExecute()
{
    Redraw1Click();
    // A redraw asked for sends the page again, changed or not.
    if (DirectShowOn()) {
        directShown_ = canvas_->Picture();
        ComposeDirectShow();
    }
}

void TForm1::EnableDeviceClick()
{
    TMemoryLayer* first = OutputLayers[0].get();
    if (first && first->IsValid())
        first->SetOutputDisabled(first->GetOutputDisabled() ? 0 : 1);
}

QWidget* TForm1::ClockPlayer() const
{
    return clockPlayer_;
}

void TForm1::queueLayerWrite(TMemoryLayer* Layer, std::function<void(TMemoryLayer&, LayerStop)> Write)
{
    // The page's frames while direct show is on: the next one follows within a frame, so a frame
    // that does not land is not told.
    queueOnAirWrite(Layer, QString(), [write = std::move(Write)](TMemoryLayer& layer, LayerStop stop) {
        write(layer, stop);
        return LayerWriteResult::Written;
    });
}

void TForm1::queueOnAirWrite(TMemoryLayer* Layer, const QString& What,
                             std::function<LayerWriteResult(TMemoryLayer&, LayerStop)> Write)
{
    if (!Layer)
        return;
    if (!Layer->IsValid()) {
        tellNotOnAir(Layer->Number(), What, LayerWriteResult::NoLayer);
        return;
    }
    const auto told = [self = QPointer<TForm1>(this), number = int(Layer->Number()), What](LayerWriteResult result) {
        if (self)
            self->tellNotOnAir(number, What, result);
    };
    if (layerQueue_->Submit(*Layer, std::move(Write), LayerQueue::BusyPolicy::Queue, told)
        == LayerQueue::SubmitResult::Refused)
        statusBar()->showMessage(QStringLiteral("Layer %1 is still busy with earlier writes.").arg(Layer->Number()), 5000);
}

void TForm1::tellNotOnAir(int Layer, const QString& What, LayerWriteResult Result)
{
    if (What.isEmpty())
        return;
    const QString text = LayerWriter::NotOnAirText(Layer, What, Result);
    if (text.isEmpty())
        return;
    qWarning("OmbrixEditor: %s", qUtf8Printable(text));
    // The status line, never a box: the write ended on the layer's queue, long after the key.
    statusBar()->showMessage(text, NotOnAirShowMs);
}

void TForm1::fadeLayer(TMemoryLayer* Layer, const TBitmap32* Frame)
{
    queueOnAirWrite(Layer, Frame ? QStringLiteral("the cut") : QStringLiteral("the off-air fade"),
                    [frame = Frame ? *Frame : TBitmap32()](TMemoryLayer& layer, LayerStop stop) {
                        return LayerWriter::Mix(layer, frame.Empty() ? nullptr : &frame, -1, stop);
                    });
}

void TForm1::startPageSound(TMemoryLayer* Layer, const QString& File, bool Loop)
{
    if (Layer && Layer->IsValid())
        Layer->OpenAudio(this, File, 2, Loop, false);
}

void TForm1::TestPageSound()
{
    if (layer_ && layer_->IsValid())
        layer_->OpenAudio(this, soundFile_->text(), 2, soundLoop_->isChecked(), true);
}

void TForm1::StopLayerPlayers(TMemoryLayer* Layer, std::function<void()> Then)
{
    if (!Layer)
        return;
    // Every player on the layer goes, rolls and crawls too: a player left running would write its
    // frames between the take's, and an off-air would come back on with its next frame. The clock
    // player has its own question and its own stop. What follows runs once they have gone.
    TLayerRelease release;
    release.Layer = Layer->Number();
    release.Keep = [this](const TPlayerWindow& player) { return &player == static_cast<const TPlayerWindow*>(clockPlayer_.data()); };
    release.TimeoutMs = PlayerCloseWaitMs;
    const bool closes = PlayersToRelease(release) > 0;
    ReleaseLayerPlayers(release, [self = QPointer<TForm1>(this), Layer, closes, then = std::move(Then)] {
        if (!self)
            return;
        const LayerQueue::Done goOn = [self, then](LayerWriteResult) {
            if (self && then)
                then();
        };
        // The output takes the players' last frames before what follows writes the layer: that
        // wait runs in the layer's queue, never on the window, and what follows goes on once it
        // is over, drained or not.
        if (!closes || !Layer->IsValid()
            || self->layerQueue_->Submit(*Layer, LayerWriter::DrainAfterRelease, LayerQueue::BusyPolicy::Queue, goOn)
                   == LayerQueue::SubmitResult::Refused)
            goOn(LayerWriteResult::Written);
    });
}

bool TForm1::askClockQuestion(TMemoryLayer* Layer)
{
    TPlayAnimation* clock = clockPlayer_;
    if (!clock || !Layer || clock->Layer() != Layer->Number())
        return true;
    if (ShowMessageForm(QStringLiteral("Clock on Air !\rContinue?"), mbYesNo, QStringLiteral("Warning")) != mrYes)
        return false;
    clock->Close();
    return true;
}

QWidget* TForm1::openPlayer(int Kind, TMemoryLayer* Layer, bool Held, TFailas& Page, bool Sound)
{
    if (!Layer || !Layer->IsValid())
        return nullptr;
    TPlayerRequest request;
    request.Owner = this;
    request.Layer = Layer->Number();
    request.HeldAtStart = Held;
    request.Speed = Page.Title->Speed();
    if (Sound)
        request.OnStartSound = [this] { TestPageSound(); };
    const auto kind = editor::OnAirPlayer(Kind);
    if (kind == editor::OnAirPlayer::Animation) {
        request.Kind = TPlayerKind::Animation;
        return OpenAnimationForPage(Page, request);
    }
    const bool crawl = kind == editor::OnAirPlayer::Crawl;
    const auto dir = crawl ? ScrollStrip::Direction::Left : ScrollStrip::Direction::Up;
    request.Kind = crawl ? TPlayerKind::Crawl : TPlayerKind::Roll;
    std::unique_ptr<TFailas> copy = CopyPageForPlayer(Page, *Layer, dir);
    if (!copy)
        return nullptr;
    // A crawl without a band would crawl nothing: it gets the caret's line, and so does the page.
    if (crawl && (copy->Title->CrawlTop() < 0 || copy->Title->CrawlBottom() < 0)) {
        const canvas::Band band = canvas::CrawlBandFromCaret(caret_->GetY(), caret_->LineHeight, OutputHeight());
        for (TTitle* page : {copy->Title.get(), Page.Title.get()}) {
            page->SetCrawlTop(band.Top);
            page->SetCrawlBottom(band.Bottom);
        }
    }
    auto* window = new TRunScroll(dir, request, *Layer, std::move(copy));
    PlacePlayerWindow(window);
    window->show();
    return window;
}

void TForm1::cutFinished(bool CrawlPage, bool SafeAreaShown)
{
    Redraw1Click();
    if (CrawlPage)
        crawlFrame_->Visible = true;
    safeArea_->Visible = SafeAreaShown;
    caret_->Visible = true;
    canvas_->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    canvas_->Refresh();
    TakeWithoutAsking = false;
}

void TForm1::CutOnAir(bool FromMenu)
{
    TMemoryLayer* layer = layer_;
    if (!layer || !layer->IsValid()) {
        TakeWithoutAsking = false;
        if (layer)
            tellNotOnAir(layer->Number(), QStringLiteral("the cut"), LayerWriteResult::NoLayer);
        return;
    }
    const bool ask = editor::AsksFirst(FromMenu, TakeWithoutAsking);
    // The clock question comes before anything stops, so a No leaves the layer as it was.
    if (!askClockQuestion(layer)) {
        TakeWithoutAsking = false;
        return;
    }
    StopLayerPlayers(layer, [this, layer, ask] { cutToLayer(layer, ask); });
}

void TForm1::cutToLayer(TMemoryLayer* layer, bool ask)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SelectObject(nullptr);
    DropTextBlock();
    const bool safeShown = safeArea_->Visible;
    canvas_->setUpdatesEnabled(false);
    safeArea_->Visible = false;
    caret_->Visible = false;
    crawlFrame_->Visible = false;
    TTitle& page = *failas_->Title;
    page.OutputLayer = layer;
    const editor::OnAirPlayer player = editor::CutPlayer(page);
    const bool sound = soundEnable_->isChecked();
    if (player == editor::OnAirPlayer::Still) {
        page.Render(true, false, true, false, false);
        TBitmap32 frame;
        page.VideoLayer->Visible = false;
        page.ComposeToBitmap(frame);
        page.VideoLayer->Visible = true;
        // The sound starts with the take, not before its question: a declined take stays silent.
        if (!ask || ShowMessageForm(QStringLiteral(" E X E C U T E  ?"), mbYesNo, QStringLiteral("Warning")) == mrYes) {
            if (sound)
                startPageSound(layer, soundFile_->text(), soundLoop_->isChecked());
            fadeLayer(layer, &frame);
        }
    } else {
        openPlayer(int(player), layer, ask, *failas_, sound && player == editor::OnAirPlayer::Animation);
    }
    cutFinished(page.PageType == TTitle::CrawlPage, safeShown);
}

// "Roll..." and "Crawl...": the clock question, then the page in Player on the current layer,
// held when asked from the menu.
void TForm1::playerAction(int Player, bool FromMenu)
{
    const bool ask = editor::AsksFirst(FromMenu, TakeWithoutAsking);
    TakeWithoutAsking = false;
    if (!askClockQuestion(layer_))
        return;
    const bool sound = soundEnable_->isChecked() && editor::OnAirPlayer(Player) == editor::OnAirPlayer::Animation;
    StopLayerPlayers(layer_, [this, Player, layer = layer_, ask, sound] {
        openPlayer(Player, layer, ask, *failas_, sound);
        // A band the player took from the caret shows on the canvas.
        placeCrawlFrame();
    });
}

void TForm1::RollExecute(bool FromMenu)
{
    playerAction(int(editor::RollPlayer(*failas_->Title)), FromMenu);
}

void TForm1::CrawlExecute(bool FromMenu)
{
    playerAction(int(editor::CrawlPlayer(*failas_->Title)), FromMenu);
}

void TForm1::ClockExecute(bool FromMenu)
{
    const bool held = editor::AsksFirst(FromMenu, TakeWithoutAsking);
    TakeWithoutAsking = false;
    if (TPlayAnimation* clock = clockPlayer_) {
        clock->Close();
        clockPlayer_ = nullptr;
        clockButton_->setChecked(false);
        return;
    }
    if (!failas_->Title->ISClock()) {
        clockButton_->setChecked(false);
        warn(QStringLiteral("Clock not found!"));
        return;
    }
    clockButton_->setChecked(true);
    auto* player = static_cast<TPlayAnimation*>(
        openPlayer(int(editor::OnAirPlayer::Animation), layer_, held, *failas_, soundEnable_->isChecked()));
    if (!player) {
        clockButton_->setChecked(false);
        return;
    }
    clockPlayer_ = player;
    // The pointer clears itself when the window goes; only the button needs telling.
    connect(player, &QObject::destroyed, this, [this] { clockButton_->setChecked(false); });
    if (held) {
        // The menu's clock waits for its start button and needs no more than that.
        for (QWidget* widget : std::initializer_list<QWidget*> {player->Button2, player->btStopWait, player->Indikator})
            if (widget)
                widget->hide();
        player->resize(player->width(), 124);
    } else {
        player->hide();
    }
}

void TForm1::AltGExecute()
{
    TMemoryLayer* layer = layer_;
    if (!layer || !layer->IsValid())
        return;
    StopLayerPlayers(layer, [this, layer] {
        TPlayAnimation* clock = clockPlayer_;
        if (clock && clock->Layer() == layer->Number())
            clock->Close();
        fadeLayer(layer, nullptr);
    });
}

void TForm1::OnAirClick()
{
    const bool onAir = layer_ && layer_->IsValid() && layer_->GetOnAir() != 0;
    if (onAir)
        AltGExecute();
    else
        CutOnAir(false);
    canvas_->setFocus();
}

void TForm1::OnAirPanelPage(editor::TTitlePanel* Panel, bool Down)
{
    TMemoryLayer* layer = Panel->Layer();
    // Without a layer the toggle falls back at the next refresh.
    if (!layer || !layer->IsValid())
        return;
    TPlayAnimation* clock = clockPlayer_;
    if (!Down) {
        if (clock && clock->Layer() == layer->Number())
            clock->Close();
        StopLayerPlayers(layer, [this, layer] { fadeLayer(layer, nullptr); });
        return;
    }
    // A panel without a page has nothing to air: an empty page could black out the output. The
    // toggle, like a declined one, goes back up at the next refresh.
    if (!Panel->FileExists())
        return;
    // Nor has a page that cannot be read (logged when the panel loaded it): the layer keeps what
    // it shows and its players play on.
    if (!Panel->PageError().isEmpty()) {
        warn(QStringLiteral("Cannot load %1: %2").arg(Panel->Settings().FileName(), Panel->PageError()));
        return;
    }
    if (!askClockQuestion(layer))
        return;
    StopLayerPlayers(layer, [this, panel = QPointer<editor::TTitlePanel>(Panel), layer] {
        if (panel)
            panelToLayer(panel, layer);
    });
}

void TForm1::panelToLayer(editor::TTitlePanel* Panel, TMemoryLayer* layer)
{
    TFailas& file = Panel->PageFile();
    TTitle& page = *file.Title;
    page.OutputLayer = layer;
    const editor::OnAirPlayer player = editor::CutPlayer(page);
    if (page.SoundEnabled && (player == editor::OnAirPlayer::Still || player == editor::OnAirPlayer::Animation))
        startPageSound(layer, editor::PageSoundFile(page), page.SoundLoop);
    if (player == editor::OnAirPlayer::Still) {
        // The page as it airs: clocks and fields drawn, no edit marks; the panel's own copy.
        page.Render(true, false, true, false, false);
        TBitmap32 frame;
        page.ComposeToBitmap(frame);
        fadeLayer(layer, &frame);
        return;
    }
    QWidget* window = openPlayer(int(player), layer, false, file, false);
    if (!window)
        return;
    // Just right of the panel column, level with the panel.
    const QPoint client = mapToGlobal(QPoint(0, 0));
    const QPoint column = layerPanel_->mapTo(this, QPoint(0, 0));
    window->move(client.x() + column.x() + layerPanel_->width(), client.y() + column.y() + Panel->y());
    window->show();
}

void TForm1::btAllOnAirClick()
{
    for (editor::TTitlePanel* panel : panels_) {
        const TMemoryLayer* layer = panel->Layer();
        if (!layer || !layer->IsValid() || layer->GetOnAir() || !panel->FileExists())
            continue;
        panel->OnAirButton()->setChecked(true);
        OnAirPanelPage(panel, true);
    }
}

// ---- Page sound ----

void TForm1::SoundEnableClick(bool Checked)
{
    if (layer_ && layer_->IsValid())
        layer_->CloseAudio(2);
    StoreUndoState();
    TTitle& page = *failas_->Title;
    page.SoundEnabled = Checked;
    for (QWidget* widget : std::initializer_list<QWidget*> {soundFile_, soundGetFile_, soundLoop_, soundTest_, soundLabel_})
        widget->setEnabled(Checked);
    page.Modified = true;
    caret_->Visible = false;
    canvas_->viewport()->update();
}

void TForm1::SoundTestClick(bool Down)
{
    if (!layer_ || !layer_->IsValid())
        return;
    layer_->CloseAudio(2);
    const TTitle& page = *failas_->Title;
    TMemoryLayer* target = page.OutputLayer && page.OutputLayer->IsValid() ? page.OutputLayer : layer_;
    if (Down)
        target->OpenAudio(this, editor::PageSoundFile(page), 2, page.SoundLoop, false);
}

// ---- The refresh step ----

void TForm1::RefreshStep()
{
    // The start page is read after the window is made: the sound box shows it at the first step.
    if (++refreshSteps_ == 1)
        showSoundSettings();
    const bool onAir = layer_ && layer_->IsValid() && layer_->GetOnAir() != 0;
    if (onAirButton_->isChecked() != onAir)
        onAirButton_->setChecked(onAir);
    RefreshPanelsOnAir();
    const bool alpha = layer_ && layer_->IsValid() && layer_->GetAlphaOutput() != 0;
    if (cbAlphaLayer_->isChecked() != alpha)
        cbAlphaLayer_->setChecked(alpha);
    const TTitle& page = *failas_->Title;
    TMemoryLayer* sound = page.OutputLayer && page.OutputLayer->IsValid() ? page.OutputLayer : layer_;
    // Playing: open and not yet at its end (a sound that has not started reads position 0).
    const bool playing = sound && sound->IsValid() && sound->IsAudioOpen(2) &&
                         (sound->GetAudioProgress(2) || sound->GetAudioPosition(2) == 0);
    if (soundTest_->isChecked() && !playing)
        soundTest_->setChecked(false);
    SetFileCaption(failas_->FileName);

    // Direct Show follows every change of the page, whoever made it (typing, a redraw, a
    // command): once a frame, the canvas picture is compared with the one sent last.
    if (DirectShowOn() && refreshSteps_ % directShowEverySteps_ == 0) {
        const TBitmap32& shown = canvas_->Picture();
        if (!sameBitmap(shown, directShown_)) {
            directShown_ = shown;
            ComposeDirectShow();
        }
    }
}
