// The live data connection of a data field whose source is "tcp://@host:port": a TCP client that
// receives lines "name=value" ended by CR LF and hands the values meant for its field to the
// player. A lost or refused connection is tried again 5 s later, never reported: the field keeps
// its last value meanwhile.
//
// The line reading is apart from the socket (TFieldLineSplitter, MatchFieldLine) so it can be
// checked on bytes alone. A value split across TCP segments is kept until its CR LF arrives, and
// a line longer than MaxLineBytes is dropped whole: a peer that never sends CR LF cannot make the
// player's memory grow.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class TGrafika;
class TOmbrixClientSocket;

namespace FieldData {

constexpr int ReconnectDelayMs = 5000;
// Far more than any field shows; a longer line is not a value.
constexpr int MaxLineBytes = 64 * 1024;

// The value of one received line for the field Name / RecordNumber, or false when the line is not
// meant for it: "KEY=value" with KEY the name in any letter case, or "KEY.n=value" with n the
// record number; a line without "=" is the value of a field without a name.
bool MatchFieldLine(const QByteArray& line, const QByteArray& name, std::uint16_t recordNumber, QString& value);

// Cuts received bytes into lines ended by CR LF; what follows the last CR LF waits for the next
// bytes.
class TFieldLineSplitter {
public:
    QList<QByteArray> Feed(const QByteArray& bytes);
    int PendingBytes() const { return int(pending_.size()); }

private:
    QByteArray pending_;
    bool discarding_ = false;   // inside a line that grew past MaxLineBytes
};

} // namespace FieldData

class TFieldDataLink : public QObject {
    Q_OBJECT
public:
    // Milliseconds of a steady clock; tests pass their own.
    using Clock = std::function<qint64()>;
    // Value is called on the GUI thread with each value meant for the field.
    using Value = std::function<void(const QString&)>;

    // Opens the connection of Object's field (kind 5) at once; the socket becomes the object's
    // (TGrafika::SetSocket). Nothing is opened when the source is no feed or names no host
    // (SourceKind::FeedAddress).
    TFieldDataLink(TGrafika& Object, Value OnValue, Clock Now = {}, QObject* Parent = nullptr);
    ~TFieldDataLink() override;

    bool IsOpen() const { return socket_ != nullptr; }
    TOmbrixClientSocket* Socket() const { return socket_; }
    const QString& Host() const { return host_; }
    quint16 Port() const { return port_; }

    // Connects again when a reconnection is due (the player calls it a few times a second).
    void CheckReconnect();

private:
    void readLines();
    void lost();

    TGrafika& object_;
    Value onValue_;
    Clock now_;
    TOmbrixClientSocket* socket_ = nullptr;
    QString host_;
    quint16 port_ = 0;
    FieldData::TFieldLineSplitter splitter_;
};
