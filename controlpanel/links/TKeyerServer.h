// The keyer-type server: tells the playout program which keyer type the output uses and lets it
// change the type. Local TCP, ANSI lines ended by CR LF, both ways:
//     KeyerType : Off | KeyerType : Internal | KeyerType : External
// A new client is greeted with the current type; a received line switches the device's keyer.
// Clients are not told of later changes. At most MaxClients are kept; a connection over that is
// closed at once.
#pragma once

#include "platform/system/ClientLimit.h"
#include "platform/system/CrLfLines.h"
#include "platform/system/RepeatedWarning.h"
#include "platform/system/SettingsKeys.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>

class QTcpServer;
class QTcpSocket;
class ILinkedOutput;

class TKeyerServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 24001;
    // The port is read from the playout program's own key and value, so one setting moves both
    // ends of the link (a second copy of the show on this machine, a test run).
    static constexpr const char* PortKey = ombrix::SettingsKeys::Playout;
    static constexpr const char* PortValue = ombrix::SettingsKeys::KeyerPort;
    // A line longer than this is not a keyer line: it is dropped up to its CR LF.
    static constexpr qsizetype MaxLineBytes = 4096;
    // Clients kept at once (fewer when the descriptor limit is low, see ClientLimit): its one peer
    // is the playout program, so more are idle connections of something else.
    static constexpr int MaxClients = 16;

    explicit TKeyerServer(ILinkedOutput& Device, QObject* Parent = nullptr);
    ~TKeyerServer() override;

    // Listens on 127.0.0.1 only: its one peer, the playout program, connects there. Port 0 picks a
    // free port.
    bool Listen(quint16 Port = DefaultPort);
    // The stored port, or DefaultPort when none (or no valid port) is stored.
    static quint16 PortSetting();
    bool IsListening() const;
    quint16 Port() const;
    QString ErrorString() const;

    // Applies one received line (without its CR LF).
    void HandleKeyerLine(const QByteArray& Line);
    // The line that announces a keyer type (0 Off, 1 Internal, 2 External).
    static QByteArray KeyerLine(uint8_t Kind);

    int ClientCount() const { return int(Clients_.size()); }
    // Text received and not yet ended by CR LF, over all clients.
    qsizetype BufferedBytes() const;

private:
    struct ClientBuffer {
        ombrix::CrLfLines Lines {MaxLineBytes};
    };

    // Descriptor: a connection just accepted.
    void ServerSocketClientConnect(int Descriptor);
    void ServerSocketClientRead(QTcpSocket* Client);
    void ClientGone(QTcpSocket* Client);

    ILinkedOutput& Device_;
    QTcpServer* Server_;
    std::map<QTcpSocket*, ClientBuffer> Clients_;
    // Lines that are not keyer lines, or too long to be one: a client can send them as fast as it
    // likes, so they are counted rather than logged one by one.
    ombrix::RepeatedWarning IgnoredLines_;
    ombrix::ClientLimit Limit_;
};
