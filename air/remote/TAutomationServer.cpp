// Automation clients, their partial lines and the command thread's lifetime.
#include "air/remote/TAutomationServer.h"

#include "air/remote/AutomationLine.h"
#include "air/remote/TAutomationThread.h"
#include "platform/system/AnsiText.h"
#include "platform/system/Registry.h"
#include "platform/system/TrimBlanks.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcAutomationServer, "ombrix.air.automation")

const QByteArray Greeting("0\r\n");
// Bounds what Qt holds for a client between two reads.
constexpr qint64 ReadChunkBytes = 64 * 1024;

// Text a client sent, for a log line: cut, and shown as the line reader would read it.
QString shownText(const QByteArray& bytes)
{
    return ombrix::elidedForLog(ombrix::trimBlanks(ombrix::ansiToUnicode(bytes)), 200);
}

QHostAddress plain(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

} // namespace

TAutomationServer::TAutomationServer(IAutomationSink& Sink, QObject* Parent, const ombrix::ClockSource* Clock)
    : QObject(Parent)
    , sink_(Sink)
    , server_(new QTcpServer(this))
    , queue_(std::make_shared<AutomationLineQueue>())
    , warnings_(std::make_shared<AutomationWarnings>())
    , refusedPeers_(lcAutomationServer)
    , droppedClients_(lcAutomationServer)
    , loneLineFeeds_(lcAutomationServer)
    , unendedLines_(lcAutomationServer)
    , limit_(lcAutomationServer, QStringLiteral("automation"), MaxClients)
    , clock_(Clock ? *Clock : ombrix::SystemClock())
{

    // Counts of a burst that ended are logged within an interval, also when no client comes back.
    auto* flush = new QTimer(this);
    connect(flush, &QTimer::timeout, this, [this] {
        for (ombrix::RepeatedWarning* warning : { &refusedPeers_, &droppedClients_, &loneLineFeeds_, &unendedLines_ })
            warning->Flush();
        limit_.Flush();
        warnings_->Flush();
    });
    flush->start(std::chrono::milliseconds(ombrix::RepeatedWarning::DefaultInterval));
}

TAutomationServer::~TAutomationServer()
{
    for (auto& [client, state] : clients_)
        client->disconnect(this);
    // The threads never wait on this thread once asked to stop, so waiting here cannot hang.
    delete thread_.data();
}

bool TAutomationServer::Listen(quint16 Port)
{
    port_ = Port;
    retryAt_.reset();
    if (!server_->listen(QHostAddress::Any, Port)) {
        // A second program or a stale one holds the port: the station's automation gets it once
        // that goes, without a restart of this one.
        const QString failure = server_->errorString();
        if (failure != lastFailure_) {
            qCWarning(lcAutomationServer, "automation: cannot listen on port %u: %s; trying again every %d ms",
                unsigned(Port), qPrintable(failure), RetryDelayMs);
            if (ShowStatus)
                ShowStatus(server_->serverError() == QAbstractSocket::AddressInUseError
                        ? QStringLiteral("Automation port %1 busy - trying again").arg(Port)
                        : QStringLiteral("Automation port %1: %2 - trying again").arg(Port).arg(failure));
        }
        lastFailure_ = failure;
        retryAt_ = clock_.Elapsed() + RetryDelayMs / ombrix::MSecsPerDay;
        return false;
    }
    if (!lastFailure_.isEmpty()) {
        qCInfo(lcAutomationServer, "automation: listening on port %u", unsigned(server_->serverPort()));
        lastFailure_.clear();
        if (ShowStatus)
            ShowStatus({});
    }
    // The clients are accepted under the server's limit, and not again and again when an accept fails.
    server_->pauseAccepting();
    limit_.Watch(
        this, server_->socketDescriptor(), [this] { return int(clients_.size()); },
        [this](int Descriptor) { clientAccept(Descriptor); });
    return true;
}

void TAutomationServer::ListenWhenDue()
{
    if (retryAt_ && clock_.Elapsed() >= *retryAt_)
        Listen(port_);
}

bool TAutomationServer::IsListening() const
{
    return server_->isListening();
}

quint16 TAutomationServer::Port() const
{
    return server_->serverPort();
}

QString TAutomationServer::ErrorString() const
{
    return server_->errorString();
}

bool TAutomationServer::ThreadRunning() const
{
    return thread_ && thread_->isRunning();
}

QList<QHostAddress> TAutomationServer::AllowedHosts()
{
    const auto text
        = ombrix::RegistryKey(QString::fromLatin1(RegistryKey)).readString(QString::fromLatin1(AllowedHostsValue));
    QList<QHostAddress> hosts;
    if (!text)
        return hosts;
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    for (const QString& entry : text->split(separators, Qt::SkipEmptyParts)) {
        QHostAddress address;
        if (address.setAddress(entry))
            hosts.append(plain(address));
        else
            qCWarning(lcAutomationServer, "automation: \"%s\" in %s is no address; ignored", qPrintable(entry),
                AllowedHostsValue);
    }
    return hosts;
}

bool TAutomationServer::IsAllowed(const QHostAddress& Peer, const QList<QHostAddress>& Allowed)
{
    const QHostAddress peer = plain(Peer);
    if (Allowed.isEmpty())
        return peer.isLoopback();
    for (const QHostAddress& host : Allowed) {
        if (peer.isEqual(host, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

void TAutomationServer::clientAccept(int Descriptor)
{
    refusedPeers_.Flush();
    limit_.Flush();
    auto* client = new QTcpSocket(this);
    if (!client->setSocketDescriptor(Descriptor)) {
        ::close(Descriptor);
        delete client;
        return;
    }
    if (!IsAllowed(client->peerAddress(), AllowedHosts())) {
        const QString address = plain(client->peerAddress()).toString();
        refusedPeers_.Warn(QStringLiteral("automation: %1 is not in %2; connection closed")
                               .arg(address, QString::fromLatin1(AllowedHostsValue)));
        client->abort();
        client->deleteLater();
        emit peerRefused(address);
        return;
    }
    ClientState& state = clients_[client];
    state.Id = nextId_++;
    state.Address = plain(client->peerAddress()).toString();
    client->setReadBufferSize(ReadChunkBytes);
    connect(client, &QTcpSocket::readyRead, this, [this, client] { clientRead(client); });
    connect(client, &QTcpSocket::disconnected, this, [this, client] { clientGone(client); });
    client->write(Greeting);
}

void TAutomationServer::clientRead(QTcpSocket* Client)
{
    const auto found = clients_.find(Client);
    if (found == clients_.end())
        return;
    const QByteArray received = Client->readAll();
    if (received.isEmpty())
        return;
    if (!thread_ || !thread_->KeepRunning()) {
        // A thread that ended on its own after the last client is done with every line.
        delete thread_.data();
        thread_ = new TAutomationThread(queue_, warnings_, sink_, *this, OutputSD16x9);
        thread_->start();
    }
    ClientState& state = found->second;
    bool flooding = false;
    state.Lines.Feed(received, [&](const QByteArray& Line) {
        reportLoneLineFeeds(state, Line, state.Examined);
        state.Examined = 0;
        if (Line.isEmpty())
            return true;
        if (queue_->Push(state.Id, Line, MaxClientQueuedBytes, MaxClientQueuedLines, MaxQueuedBytes))
            return true;
        flooding = true;
        return false;
    });
    if (flooding) {
        drop(Client, "sends faster than its commands run");
    } else if (state.Lines.Skipping()) {
        drop(Client, "sent a line without end");
    } else {
        reportLoneLineFeeds(state, state.Lines.PendingText(), state.Examined);
        state.Examined = state.Lines.Pending();
    }
}

void TAutomationServer::reportLoneLineFeeds(const ClientState& Client, const QByteArray& Text, qsizetype From)
{
    // Every CR LF has ended a line before the text gets here, so each LF left in it stands alone.
    for (qsizetype end = Text.indexOf('\n', From); end >= 0; end = Text.indexOf('\n', end + 1)) {
        const qsizetype begin = end == 0 ? 0 : Text.lastIndexOf('\n', end - 1) + 1;
        const QString shown = shownText(Text.mid(begin, end - begin));
        // An empty one is trimmed off the line it begins; a keep-alive never runs anyway.
        if (shown.isEmpty() || shown == QLatin1String("*"))
            continue;
        loneLineFeeds_.Warn(QStringLiteral("automation: client %1 ended a line with LF alone; a line ends with CR LF, "
                                           "so this does not run as a line: \"%2\"")
                                .arg(Client.Address, shown));
    }
}

void TAutomationServer::drop(QTcpSocket* Client, const char* Why)
{
    // A client dropped for flooding loses what it queued: running it would hold the port for
    // minutes of a sender that is out of step.
    const auto found = clients_.find(Client);
    qsizetype lost = 0;
    if (found != clients_.end()) {
        lost = queue_->Forget(found->second.Id);
        // Its unended text goes with its lines, and is no refusal of its own.
        found->second.Lines.Clear();
    }
    droppedClients_.Warn(QStringLiteral("automation: client %1 %2; connection closed, %3 waiting lines dropped")
                             .arg(plain(Client->peerAddress()).toString(), QString::fromLatin1(Why))
                             .arg(lost));
    // abort() reports the disconnection synchronously, which removes the client.
    Client->abort();
    clientGone(Client);
}

void TAutomationServer::clientGone(QTcpSocket* Client)
{
    if (clients_.find(Client) == clients_.end())
        return;
    // Lines that arrived with the close are the client's too.
    if (Client->bytesAvailable() > 0)
        clientRead(Client);
    const auto found = clients_.find(Client);
    if (found == clients_.end())
        return; // dropped while reading them
    // Text after the last line end is no line: it never runs.
    const QByteArray& unended = found->second.Lines.PendingText();
    const QString shown = shownText(unended.mid(unended.lastIndexOf('\n') + 1));
    if (!shown.isEmpty())
        unendedLines_.Warn(QStringLiteral("automation: client %1 closed before ending its last line with CR LF; "
                                          "not run: \"%2\"")
                               .arg(found->second.Address, shown));
    // What the client sent before it closed still runs, in its turn and in its own folder.
    queue_->Close(found->second.Id);
    clients_.erase(found);
    Client->disconnect(this);
    Client->deleteLater();
    for (ombrix::RepeatedWarning* warning : { &refusedPeers_, &droppedClients_, &loneLineFeeds_, &unendedLines_ })
        warning->Flush();
    // The last client left: the thread ends once the lines still waiting have run, without the
    // main thread waiting for it.
    if (clients_.empty() && thread_)
        thread_->FinishWhenIdle();
}
