// The automation port: an outside automation system connects over TCP, is greeted with "0" CR LF
// and sends command lines; nothing else is ever sent back. Complete lines go to the client's own
// bounded queue; a TAutomationThread runs them, a command at a time in the queue's order (short
// work of connected clients first, then their turns, then what departed clients left), started
// by the first data and ended once the last client has left and its lines have run. What a
// client sent before it closed still runs; a client that sends more than its queue holds is
// dropped with its lines (logged with their count): one client's flood never holds up another
// client's line for longer than one command. At most ClientLimit() clients are kept; a connection over it is closed
// at once. Text that never runs is logged: a line ended by LF alone (only CR LF
// ends one), and what a client left unended when it closed. Only peers named in the playout key's "AutomationAllowedHosts"
// (default: the loopback addresses) are served: the port listens on every address, and takes
// and page writes must not be open to the whole station network.
#pragma once

#include "air/remote/TMainClientSocket.h"
#include "platform/system/ClientLimit.h"
#include "platform/system/ClockSource.h"
#include "platform/system/CrLfLines.h"
#include "platform/system/RepeatedWarning.h"
#include "platform/system/SettingsKeys.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class IAutomationSink;
class AutomationLineQueue;
class TAutomationThread;
struct AutomationWarnings;

class TAutomationServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 5905;
    static constexpr const char* RegistryKey = ombrix::SettingsKeys::Playout;
    static constexpr const char* AllowedHostsValue = "AutomationAllowedHosts";
    // A command line is short; a client that sends more than this without CR LF is dropped.
    static constexpr qsizetype MaxLineBytes = 64 * 1024;
    // Lines waiting to run for one client. A take paces the thread by 200 ms, so 256 lines are
    // already about a minute of commands; an automation that sends more before they ran is not
    // driving the playout but flooding it, and is dropped with its lines.
    static constexpr qsizetype MaxClientQueuedLines = 256;
    static constexpr qsizetype MaxClientQueuedBytes = 256 * 1024;
    // Lines waiting over all clients; a client whose line does not fit is dropped.
    static constexpr qsizetype MaxQueuedBytes = 1024 * 1024;
    // Clients kept at once (fewer when the descriptor limit is low, see ClientLimit); a station
    // has a few automation connections, so more are idle connections of a sender gone wrong.
    static constexpr int MaxClients = 256;
    // A port another program holds is tried again as often as the keyer link tries its server.
    static constexpr int RetryDelayMs = TMainClientSocket::RetryDelayMs;

    // Retries are timed on Clock's steady count (the system's when null); tests move their own.
    explicit TAutomationServer(
        IAutomationSink& Sink, QObject* Parent = nullptr, const ombrix::ClockSource* Clock = nullptr);
    ~TAutomationServer() override; // stops and waits for the command thread

    // Listens on every address. Port 0 picks a free port. A port that cannot be had (another
    // program holds it) is tried again RetryDelayMs after each failure, when the owner's periodic
    // step calls ListenWhenDue, until it listens; the failure is logged once, ShowStatus says so
    // meanwhile, and is called with an empty text once the port listens.
    bool Listen(quint16 Port = DefaultPort);
    void ListenWhenDue();
    bool IsListening() const;
    quint16 Port() const;
    QString ErrorString() const;
    // The window's line for the automation port's state.
    std::function<void(const QString&)> ShowStatus;

    // Whether page field writes load pages for a 720-wide 16:9 output.
    bool OutputSD16x9 = false;

    int ClientCount() const { return int(clients_.size()); }
    // The clients kept at once here: MaxClients, or fewer under a low descriptor limit.
    int ClientLimit() const { return limit_.Limit(); }
    bool ThreadRunning() const;

    // The peers served by the current setting (read at each connection, so an operator's change
    // applies to the next one). Empty means the loopback addresses.
    static QList<QHostAddress> AllowedHosts();
    static bool IsAllowed(const QHostAddress& Peer, const QList<QHostAddress>& Allowed);

signals:
    // A peer outside the allowed hosts connected and was closed.
    void peerRefused(const QString& Address);

private:
    void clientAccept(int Descriptor);
    void clientRead(QTcpSocket* Client);
    void clientGone(QTcpSocket* Client);
    void drop(QTcpSocket* Client, const char* Why);

    IAutomationSink& sink_;
    QTcpServer* server_;
    std::shared_ptr<AutomationLineQueue> queue_;
    struct ClientState {
        quint64 Id = 0;      // the client's queue
        ombrix::CrLfLines Lines {MaxLineBytes}; // its text after its last CR LF
        qsizetype Examined = 0; // bytes of that text already looked at for a lone LF
        QString Address; // its peer, for the log: a closed socket no longer knows it
    };
    // Logs every LF that is not part of a CR LF in the client's text: what it ends is no line.
    void reportLoneLineFeeds(const ClientState& Client, const QByteArray& Text, qsizetype From);
    std::map<QTcpSocket*, ClientState> clients_;
    quint64 nextId_ = 1;
    QPointer<TAutomationThread> thread_;
    std::shared_ptr<AutomationWarnings> warnings_;
    // A peer may connect or flood again and again: counted, not logged each time.
    ombrix::RepeatedWarning refusedPeers_;
    ombrix::RepeatedWarning droppedClients_;
    ombrix::RepeatedWarning loneLineFeeds_;
    ombrix::RepeatedWarning unendedLines_;
    ombrix::ClientLimit limit_;
    const ombrix::ClockSource& clock_;
    quint16 port_ = DefaultPort;
    std::optional<double> retryAt_; // on the clock's steady count (days)
    QString lastFailure_; // logged once until the port listens
};
