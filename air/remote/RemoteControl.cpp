#include "air/remote/RemoteControl.h"

#include "air/panels/TLoadThread.h"
#include "air/panels/TTitlePanel.h"
#include "air/remote/IPlayoutWindow.h"
#include "air/remote/TAutomationServer.h"
#include "air/remote/TMainClientSocket.h"
#include "air/take/TTake.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/LayerQueue.h"
#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/system/Registry.h"
#include "players/core/TPlayerWindow.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcRemote, "ombrix.air.remote")

constexpr int RemoteLogoLayer = ProgramLayers::Top;

// Roll and crawl windows are started and stopped by their own F8 only: a GPI command for their
// panel takes the panel again, and Execute leaves them alone. Nor does a player that is closing
// answer (a release has just taken it off): its on-air button does nothing any more, so a GPI
// take right after the release takes the panel again.
bool answersGpi(const TPlayerWindow& Player)
{
    return Player.Kind() != TPlayerKind::Roll && Player.Kind() != TPlayerKind::Crawl && !Player.IsClosing();
}

// As a posted press of the player's on-air button: it runs after the current command, and not at
// all when the player closed meanwhile.
void postStart(QObject* Context, TPlayerWindow* Player)
{
    QMetaObject::invokeMethod(
        Context,
        [Player] {
            const auto& now = OpenPlayers();
            if (std::find(now.begin(), now.end(), Player) != now.end())
                Player->StartHeld();
        },
        Qt::QueuedConnection);
}

} // namespace

RemoteControl::RemoteControl(IPlayoutWindow& Window, QObject* Parent, const ombrix::ClockSource* RetryClock)
    : QObject(Parent)
    , window_(Window)
    , retryClock_(RetryClock)
{
}

RemoteControl::~RemoteControl()
{
    Close();
}

std::optional<quint16> RemoteControl::PortSetting(const QString& Key, const char* Name)
{
    const auto value = ombrix::RegistryKey(Key).readInteger(QString::fromLatin1(Name));
    if (!value)
        return std::nullopt;
    if (*value < 0 || *value > 65535) {
        qCWarning(lcRemote, "%s %d is not a port; the usual one is used", Name, *value);
        return std::nullopt;
    }
    return quint16(*value);
}

void RemoteControl::Open(std::optional<quint16> KeyerPort, std::optional<quint16> AutomationPort, bool OutputSD16x9)
{
    keyerClient_ = new TMainClientSocket(this, retryClock_);
    keyerClient_->ShowStatus = [this](const QString& text) { window_.ShowKeyerStatus(text); };
    connect(keyerClient_, &TMainClientSocket::keyerDefaultLearnt, this,
        [this](std::uint8_t type) { window_.KeyerDefaultLearnt(type); });
    window_.Take().SendKeyType = [this](std::uint8_t type) { keyerClient_->SendKeyerType(type); };
    keyerClient_->Open(KeyerPort.value_or(TMainClientSocket::DefaultPort));

    automationPort_ = AutomationPort.value_or(TAutomationServer::DefaultPort);
    outputSD16x9_ = OutputSD16x9;

    remoteMessages_ = new TRemoteMessages(*this, this);
}

bool RemoteControl::TakesCanRunAtOnce() const
{
    // The take reads its pages into a page object it makes as the program starts (only with the
    // output layers open), and the start's thumbnails are drawn beside it on the same cores.
    return (window_.Take().PageReaderPrepared() || !OutputLayers[0]) && TLoadThread::Idle();
}

void RemoteControl::OpenAutomationWhenTakesCanRun()
{
    if (closed_ || automation_ || automationStart_)
        return;
    startWaited_.start();
    automationStart_ = new QTimer(this);
    automationStart_->setInterval(AutomationStartCheckMs);
    connect(automationStart_, &QTimer::timeout, this, [this] {
        const bool ready = TakesCanRunAtOnce();
        if (!ready && startWaited_.elapsed() < AutomationStartWaitMs)
            return;
        if (!ready)
            qCWarning(lcRemote, "the automation port opens %d ms after the start while its work still runs: "
                                "the first takes may wait for it", AutomationStartWaitMs);
        automationStart_->deleteLater();
        automationStart_ = nullptr;
        listenForAutomation();
    });
    automationStart_->start();
}

void RemoteControl::listenForAutomation()
{
    if (closed_ || automation_)
        return;
    automation_ = new TAutomationServer(*this, this, retryClock_);
    automation_->OutputSD16x9 = outputSD16x9_;
    automation_->ShowStatus = [this](const QString& Text) { window_.ShowAutomationStatus(Text); };
    // A port in use (a second program, a stale socket) leaves the window working without
    // automation until it is free: the server says so, and the clock pass tries it again. It
    // logs refused peers too, counted when they repeat.
    automation_->Listen(automationPort_);
}

TAutomationServer* RemoteControl::AutomationServer() const
{
    return automation_ && automation_->IsListening() ? automation_ : nullptr;
}

void RemoteControl::Close()
{
    closed_ = true;
    delete automationStart_;
    automationStart_ = nullptr;
    // The automation thread is stopped and waited for before anything it could call goes away.
    delete automation_;
    automation_ = nullptr;
    delete remoteMessages_;
    remoteMessages_ = nullptr;
    if (keyerClient_) {
        window_.Take().SendKeyType = {};
        keyerClient_->Close();
        delete keyerClient_;
        keyerClient_ = nullptr;
    }
}

void RemoteControl::ReconnectWhenDue()
{
    if (keyerClient_)
        keyerClient_->ReconnectWhenDue();
    if (automation_)
        automation_->ListenWhenDue();
}

void RemoteControl::RunPanelCommand(const PanelCommand& Command)
{
    if (closed_)
        return;
    switch (Command.kind) {
    case PanelCommand::Kind::TakeGpi: {
        if (FindPlayerByGpi(Command.GpiNumber, !Command.Load))
            return;
        TTitlePanel* panel = PanelByGpi(Command.GpiNumber);
        if (!panel) {
            qCInfo(lcRemote, "GPI %d: no panel and no player", Command.GpiNumber);
            return;
        }
        // Queued, as a posted click: the take runs after the current command, and Load forces the
        // confirmation (the page waits at its question, a player opens held); the panel's click
        // asks whenever its argument is not 0.
        const quintptr askConfirmation = Command.Load ? 2 : 0;
        QMetaObject::invokeMethod(
            panel,
            [take = QPointer<TTake>(&window_.Take()), panel, askConfirmation] {
                if (!take)
                    return;
                const TTake::Unattended unattended(*take);
                panel->WMPanelClick(askConfirmation);
            },
            Qt::QueuedConnection);
        return;
    }
    case PanelCommand::Kind::Clear:
        clearOne();
        return;
    case PanelCommand::Kind::Execute:
        StartAllPlayers();
        return;
    case PanelCommand::Kind::ExecuteOrRetakeLogo:
        if (!StartAllPlayers() && window_.LogoOnAir())
            if (TTitlePanel* logo = window_.Take().CurrentLogoPanel()) {
                const TTake::Unattended unattended(window_.Take());
                window_.ImageClick(logo);
            }
        return;
    case PanelCommand::Kind::AllOff:
        allOff();
        return;
    }
}

void RemoteControl::clearOne()
{
    TTake& take = window_.Take();
    // One thing goes per command, from the top: players of the title layers, the still title,
    // players of the logo's layer, the logo.
    for (int layer = ProgramLayers::TitleCount - 1; layer >= 0; --layer)
        if (take.ReleaseLayer(layer, true, nullptr))
            return;
    if (window_.ClockOnAir()) {
        window_.TakeClockOff();
        return;
    }
    if (window_.TitlesOnAir()) {
        window_.TitlesOff(true);
        return;
    }
    if (take.ReleaseLayer(RemoteLogoLayer, true, nullptr))
        return;
    if (window_.LogoOnAir())
        window_.LogoOff();
}

void RemoteControl::allOff()
{
    TTake& take = window_.Take();
    TMemoryLayer* first = OutputLayers[0].get();
    // The output is forced black while the layers are emptied, and comes back once every clear
    // has landed. The clears run on the layers' queues: a writer stalled in another program
    // delays the black frame, never the operator's window.
    if (first)
        first->SetOutputDisabled(1);
    window_.TakeClockOff();
    // The layers that could not be cleared are told together once the last clear has ended: one
    // notice names them all rather than each replacing the one before.
    struct Pending {
        int Count = 1; // this loop's own, let go at its end
        QStringList NotCleared;
    };
    auto pending = std::make_shared<Pending>();
    const auto oneEnded = [alive = QPointer<RemoteControl>(this), first, pending] {
        if (--pending->Count > 0)
            return;
        if (first)
            first->SetOutputDisabled(0);
        if (pending->NotCleared.isEmpty() || !alive || alive->closed_)
            return;
        TTake& take = alive->window_.Take();
        if (take.ShowNotice)
            take.ShowNotice(pending->NotCleared.join(QLatin1Char('\n')));
    };
    const auto clearEnded = [oneEnded, pending](int n, LayerWriteResult result) {
        const QString text = LayerWriter::NotOnAirText(n, QStringLiteral("the All Off clear"), result);
        if (!text.isEmpty()) {
            qCWarning(lcRemote).noquote() << text;
            pending->NotCleared << text;
        }
        oneEnded();
    };
    for (int n = 0; n < ProgramLayers::Count; ++n) {
        take.ReleaseLayer(n, true, nullptr);
        ++pending->Count;
        TMemoryLayer* layer = OutputLayers[std::size_t(n)].get();
        if (!layer || !layer->IsValid()) {
            clearEnded(n, LayerWriteResult::NoLayer);
            continue;
        }
        layer->SetOnAir(0);
        // A transition still running or queued on the layer would write over the black frame: it
        // is cut to its end and the clear follows it.
        take.Queue().Hurry(*layer);
        const auto result = take.Queue().Submit(
            *layer, [](TMemoryLayer& l, LayerStop stop) { return LayerWriter::ClearAtEnd(l, false, stop); },
            LayerQueue::BusyPolicy::Queue, [clearEnded, n](LayerWriteResult ended) { clearEnded(n, ended); });
        if (result == LayerQueue::SubmitResult::Refused)
            oneEnded(); // not expected: Hurry has just emptied the queue
    }
    oneEnded();
    window_.TitleButtonsUp();
    take.TitleOnAirOff(false);
}

bool RemoteControl::FindPlayerByGpi(int GpiNumber, bool Post)
{
    if (GpiNumber <= 0)
        return false;
    const std::vector<TPlayerWindow*> open = OpenPlayers();
    bool found = false;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        TPlayerWindow* player = *it;
        if (player->GpiNumber != GpiNumber || !answersGpi(*player))
            continue;
        // A news window has no on-air button to press.
        if (Post && player->Kind() != TPlayerKind::News)
            postStart(this, player);
        found = true;
        break;
    }
    // A GPI command ends any question still open: a cue left waiting would take later by surprise.
    for (TMessageForm* box : TMessageForm::openForms())
        box->answer(mrCancel);
    return found;
}

bool RemoteControl::StartAllPlayers()
{
    bool found = false;
    for (TPlayerWindow* player : std::vector<TPlayerWindow*>(OpenPlayers())) {
        if (!answersGpi(*player))
            continue;
        found = true;
        if (player->Kind() == TPlayerKind::News)
            continue;
        postStart(this, player);
    }
    for (TMessageForm* box : TMessageForm::openForms()) {
        found = true;
        box->answer(mrYes);
    }
    return found;
}

TTitlePanel* RemoteControl::PanelByGpi(int GpiNumber) const
{
    if (GpiNumber <= 0)
        return nullptr;
    for (TTitlePanel* panel : window_.AllStorePanels())
        if (panel->Settings().GpiNumber() == GpiNumber)
            return panel;
    for (TTitlePanel* logo : window_.AllLogoPanels())
        if (logo->Settings().GpiNumber() == GpiNumber)
            return logo;
    return nullptr;
}

void RemoteControl::SequencerTake(QObject* Sender)
{
    const TTake::Unattended unattended(window_.Take());
    if (auto* panel = qobject_cast<TTitlePanel*>(Sender)) {
        window_.ImageClick(panel);
        return;
    }
    if (!Sender)
        return;
    bool ok = false;
    const int gpi = Sender->property("Tag").toInt(&ok);
    if (!ok)
        return;
    if (TTitlePanel* panel = PanelByGpi(gpi))
        window_.ImageClick(panel);
}

void RemoteControl::TakePageFile(const QString& PageFile, int Layer)
{
    if (closed_)
        return;
    TTake& take = window_.Take();
    const TTake::Unattended unattended(take);
    take.TakePageFile(window_.Window(), PageFile, false, false, 0, Layer);
}

void RemoteControl::ReportFailure(const QString& Text)
{
    // Logged where it failed; the operator gets the self-closing notice, never a box.
    TTake& take = window_.Take();
    if (!closed_ && take.ShowNotice)
        take.ShowNotice(Text);
}

void RemoteControl::ClearLayer(int Layer)
{
    if (closed_)
        return;
    TTake& take = window_.Take();
    // A page the automation took just before is on air (or its player open) before the release.
    take.FinishPendingTakes();
    if (ProgramLayers::isValid(Layer)) {
        take.ReleaseLayer(Layer, true, nullptr);
        if (TMemoryLayer* target = OutputLayers[std::size_t(Layer)].get()) {
            // Off at once; a transition still being written is cut to its end and the off air
            // queued behind it, so its last frame cannot put the layer back on air.
            target->SetOnAir(0);
            take.Queue().Hurry(*target);
            take.Queue().Submit(
                *target,
                [](TMemoryLayer& l, LayerStop) {
                    l.SetOnAir(0);
                    return LayerWriteResult::Written;
                },
                LayerQueue::BusyPolicy::Queue);
        }
        // A still title has no player to end it: its panel's mark goes with the layer.
        take.LayerWentOff(Layer);
        return;
    }
    // Any other letter: the first of the title layers that had a player to close, or else the
    // still titles go off air as "Title Off" takes them, without the question: nobody is at the
    // window to answer it.
    for (int layer = 0; layer < ProgramLayers::TitleCount; ++layer)
        if (take.ReleaseLayer(layer, true, nullptr))
            return;
    window_.TitlesOff(false);
}

void RemoteControl::RedrawThumbnails()
{
    for (TTitlePanel* panel : window_.AllStorePanels())
        if (!panel->Settings().IsThumbnailCurrent())
            panel->LoadImage();
}

void RemoteControl::LoadGpiPage(int GpiNumber, const QString& FileName)
{
    const auto load = [&](TTitlePanel* panel) {
        if (panel && panel->Settings().GpiNumber() == GpiNumber) {
            panel->Settings().SetFileName(FileName);
            panel->LoadImage();
        }
    };
    for (TTitlePanel* panel : window_.AllStorePanels())
        load(panel);
    for (TTitlePanel* logo : window_.AllLogoPanels())
        load(logo);
}
