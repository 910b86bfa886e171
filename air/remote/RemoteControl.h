// The playout's remote control: the keyer link to the control panel, the automation port and the
// broadcast messages (GPI contacts, serial codes, "RedrawTHM"), and what their commands do to the
// window's panels, players and layers. It reaches the window only through IPlayoutWindow.
// Everything here runs on the window's thread.
#pragma once

#include "air/remote/IAutomationSink.h"
#include "air/remote/PanelCommand.h"
#include "air/remote/TRemoteMessages.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <optional>

class IPlayoutWindow;
class TAutomationServer;
namespace ombrix {
class ClockSource;
}
class TMainClientSocket;
class QTimer;
class TTitlePanel;

class RemoteControl : public QObject, public IAutomationSink, public IRemoteMessageSink {
    Q_OBJECT
public:
    // RetryClock: what the retries of the keyer link and of a busy automation port are timed on
    // (the system's clock when null).
    RemoteControl(IPlayoutWindow& Window, QObject* Parent = nullptr, const ombrix::ClockSource* RetryClock = nullptr);
    ~RemoteControl() override;

    // The port stored as value Name of registry key Key; empty (and logged) when it is no port.
    static std::optional<quint16> PortSetting(const QString& Key, const char* Name);

    // Connects the keyer link and listens on the broadcast messages; the automation port is kept
    // for OpenAutomationWhenTakesCanRun. Empty ports are the usual ones; automation port 0 picks
    // a free one.
    void Open(std::optional<quint16> KeyerPort, std::optional<quint16> AutomationPort, bool OutputSD16x9);
    // Called once the window's start-up work has begun (its first activation): listens on the
    // automation port as soon as a take can run at once, so an automation that connects as the
    // program starts never has its first takes wait for that work; at the latest after
    // AutomationStartWaitMs (logged), so work that never ends cannot keep the port shut.
    void OpenAutomationWhenTakesCanRun();
    // The take's page reader has made its page object and no thumbnail waits or is being drawn.
    bool TakesCanRunAtOnce() const;
    static constexpr int AutomationStartWaitMs = 5000;
    static constexpr int AutomationStartCheckMs = 50;
    // Stops the automation (its thread is waited for) and the messages, then the keyer link.
    // Commands that arrive afterwards do nothing.
    void Close();

    // The panel command of GPI contacts, serial codes and the automation.
    void RunPanelCommand(const PanelCommand& Command) override;
    void TakePageFile(const QString& PageFile, int Layer) override;
    void ClearLayer(int Layer) override;
    void ReportFailure(const QString& Text) override;
    void RedrawThumbnails() override;
    void LoadGpiPage(int GpiNumber, const QString& FileName) override;
    // Open players scanned from the newest: true when one has GpiNumber; with Post it is started.
    // Open message boxes met on the way are cancelled.
    bool FindPlayerByGpi(int GpiNumber, bool Post);
    // Starts every held player and answers every open message box with Yes; true when anything
    // was found.
    bool StartAllPlayers();
    // The play list's take: a panel is taken; another object's "Tag" property names a GPI number.
    void SequencerTake(QObject* Sender);
    // The first store panel with GpiNumber, else the first logo panel with it.
    TTitlePanel* PanelByGpi(int GpiNumber) const;

    // Called on every clock pass: a dropped keyer link, and an automation port another program
    // held, are tried again when their wait is over.
    void ReconnectWhenDue();

    // Null until the automation port listens, and after Close.
    TAutomationServer* AutomationServer() const;
    TMainClientSocket* KeyerClient() const { return keyerClient_; }

private:
    void clearOne();
    void allOff();
    void listenForAutomation();

    IPlayoutWindow& window_;
    const ombrix::ClockSource* retryClock_;
    bool closed_ = false;
    TMainClientSocket* keyerClient_ = nullptr;
    TAutomationServer* automation_ = nullptr;
    quint16 automationPort_ = 0;
    bool outputSD16x9_ = false;
    QTimer* automationStart_ = nullptr; // checks until the automation port opens
    QElapsedTimer startWaited_;
    TRemoteMessages* remoteMessages_ = nullptr;
};
