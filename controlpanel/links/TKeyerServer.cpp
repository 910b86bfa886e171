// Keyer-type lines over local TCP, one receive buffer per client.
#include "controlpanel/links/TKeyerServer.h"

#include "controlpanel/links/ILinkedOutput.h"
#include "platform/system/Registry.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcKeyer, "ombrix.controlpanel.keyer")

// Bounds what Qt holds for a client between two reads.
constexpr qint64 ReadChunkBytes = 64 * 1024;

} // namespace

// Server_ is a child of this object. The warning and the limit log under the same category.
TKeyerServer::TKeyerServer(ILinkedOutput& Device, QObject* Parent)
    : QObject(Parent)
    , Device_(Device)
    , Server_(new QTcpServer(this))
    , IgnoredLines_(lcKeyer)
    , Limit_(lcKeyer, QStringLiteral("keyer server"), MaxClients)
{
}

TKeyerServer::~TKeyerServer()
{
    // The sockets are children of the server and go with it; their disconnect signals must not
    // reach a half-destroyed map.
    for (auto& [client, buffer] : Clients_)
        client->disconnect(this);
}

bool TKeyerServer::Listen(quint16 Port)
{
    // Only loopback clients can connect. With Port 0, Port() reports the port that was picked.
    if (!Server_->listen(QHostAddress::LocalHost, Port)) {
        qCWarning(lcKeyer, "keyer server: cannot listen on 127.0.0.1:%u: %s", unsigned(Port),
                  qPrintable(Server_->errorString()));
        return false;
    }
    // The clients are accepted under the server's limit, and not again and again when an accept fails.
    Server_->pauseAccepting();
    // Limit_ gets the listening descriptor, a count of the kept clients and the function that
    // takes over an accepted descriptor.
    Limit_.Watch(
        this, Server_->socketDescriptor(), [this] { return int(Clients_.size()); },
        [this](int Descriptor) { ServerSocketClientConnect(Descriptor); });
    return true;
}

quint16 TKeyerServer::PortSetting()
{
    // An absent value gives the default; a present one is range-checked below, so 70000 or -1 also
    // fall back to 24001.
    const auto value = ombrix::RegistryKey(QString::fromLatin1(PortKey)).readInteger(QString::fromLatin1(PortValue));
    if (!value)
        return DefaultPort;
    // Port 0 would listen somewhere no client looks.
    if (*value <= 0 || *value > 65535) {
        qCWarning(lcKeyer, "%s %d is not a port; %u is used", PortValue, *value, unsigned(DefaultPort));
        return DefaultPort;
    }
    return quint16(*value);
}

bool TKeyerServer::IsListening() const
{
    return Server_->isListening();
}

quint16 TKeyerServer::Port() const
{
    return Server_->serverPort();
}

QString TKeyerServer::ErrorString() const
{
    return Server_->errorString();
}

QByteArray TKeyerServer::KeyerLine(uint8_t Kind)
{
    // Any kind other than 0 or 1 is announced as External; for example, 7 gives "KeyerType :
    // External".
    switch (Kind) {
    case ILinkedOutput::KeyerOff:
        return QByteArrayLiteral("KeyerType : Off\r\n");
    case ILinkedOutput::KeyerInternal:
        return QByteArrayLiteral("KeyerType : Internal\r\n");
    default:
        return QByteArrayLiteral("KeyerType : External\r\n");
    }
}

qsizetype TKeyerServer::BufferedBytes() const
{
    qsizetype total = 0;
    // The partial lines of every client are summed; complete lines were already handled.
    for (const auto& [client, buffer] : Clients_)
        total += buffer.Lines.Pending();
    return total;
}

void TKeyerServer::ServerSocketClientConnect(int Descriptor)
{
    Limit_.Flush();
    auto* client = new QTcpSocket(Server_);
    // No socket owns the descriptor, so it is closed here. The client has no connections yet and
    // can be deleted at once.
    if (!client->setSocketDescriptor(Descriptor)) {
        ::close(Descriptor);
        delete client;
        return;
    }
    // The buffer exists before the signals are connected, so every readyRead finds its entry.
    Clients_[client] = {};
    client->setReadBufferSize(ReadChunkBytes);
    // Socket errors end nothing but the connection; they are not reported.
    connect(client, &QTcpSocket::readyRead, this, [this, client] { ServerSocketClientRead(client); });
    // Only a disconnect ends the client; it is removed from the map when that signal arrives.
    connect(client, &QTcpSocket::disconnected, this, [this, client] { ClientGone(client); });
    client->write(KeyerLine(Device_.KeyerType()));
}

void TKeyerServer::ClientGone(QTcpSocket* Client)
{
    Clients_.erase(Client);
    Client->disconnect(this);
    // The socket is deleted later, not at once, because this runs from inside its own disconnected
    // signal.
    Client->deleteLater();
    IgnoredLines_.Flush();
    Limit_.Flush();
}

void TKeyerServer::ServerSocketClientRead(QTcpSocket* Client)
{
    const auto found = Clients_.find(Client);
    if (found == Clients_.end())
        return;
    // Feed reports whether a line over MaxLineBytes was dropped; one warning covers the whole
    // read.
    const bool tooLong = found->second.Lines.Feed(Client->readAll(), [this](const QByteArray& Line) {
        HandleKeyerLine(Line);
        return true;
    });
    if (tooLong)
        IgnoredLines_.Warn(QStringLiteral("keyer server: a line longer than %1 bytes; dropped").arg(MaxLineBytes));
}

void TKeyerServer::HandleKeyerLine(const QByteArray& Line)
{
    // Matching is by substring, tried in the order Off, Internal, External, so a line holding both
    // "Off" and "External" sets Off. A line with "KeyerType" but no type word falls through to the
    // warning.
    if (Line.contains("KeyerType")) {
        if (Line.contains("Off")) {
            Device_.SetKeyerMode(ILinkedOutput::KeyerOff);
            return;
        }
        if (Line.contains("Internal")) {
            Device_.SetKeyerMode(ILinkedOutput::KeyerInternal);
            return;
        }
        if (Line.contains("External")) {
            Device_.SetKeyerMode(ILinkedOutput::KeyerExternal);
            return;
        }
    }
    // Only the first 80 bytes of the line appear in the warning.
    IgnoredLines_.Warn(QStringLiteral("keyer server: \"%1\" is no keyer line; ignored")
                           .arg(QString::fromLatin1(Line.left(80))));
}
