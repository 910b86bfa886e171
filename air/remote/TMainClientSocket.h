// The playout program's side of the keyer-type link to the output control panel (local TCP,
// ANSI lines ended by CR LF). It learns the panel's keyer type once, from the greeting the panel
// sends on connect, shows it in the status bar, sends the type a panel asks for at each take and,
// at exit, sends the learnt type back so the output keys as it did before the program ran.
// Lives on its owner's thread; every socket event runs there. Without a server it tries again
// RetryDelayMs after each failure, so the control panel may start before or after the playout
// program: a failure only sets the time of the next attempt, and the owner's periodic step (the
// clock thread's window step) makes it through ReconnectWhenDue.
#pragma once

#include "platform/system/CrLfLines.h"
#include "platform/system/ClockSource.h"
#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QTcpSocket;

class TMainClientSocket : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 24001;
    static constexpr int RetryDelayMs = 100;
    // A greeting is one short line; more than this without CR LF is not one and is dropped.
    static constexpr qsizetype MaxLineBytes = 4096;

    // Keyer types on the wire and of a panel; Default asks for the learnt type, Unknown is the
    // learnt type before the greeting arrived.
    enum KeyerKind : std::uint8_t {
        KeyerOff = 0,
        KeyerInternal = 1,
        KeyerExternal = 2,
        KeyerDefault = 3,
        KeyerUnknown = 4
    };

    // Retries are timed on Clock's steady count (the system's when null); tests move their own.
    explicit TMainClientSocket(QObject* Parent = nullptr, const ombrix::ClockSource* Clock = nullptr);
    ~TMainClientSocket() override;

    // The first status bar panel's text ("DefaultKey - ..."); called with the Unknown text on Open.
    std::function<void(const QString&)> ShowStatus;

    // Reconnect after a disconnection or a failed attempt.
    bool Retry = true;

    // Starts connecting to 127.0.0.1:Port.
    void Open(quint16 Port = DefaultPort);
    // The exit step: sends the learnt type back, writes what is pending and closes for good.
    void Close();

    // The owner's periodic step: a new attempt when one is due (at most one per failure).
    void ReconnectWhenDue();
    bool RetryPending() const { return retryAt_.has_value(); }

    // Sends the line of Type (Default: the learnt type); Unknown, a type out of range, or no
    // connection sends nothing. True when the line was handed to the connection.
    bool SendKeyerType(std::uint8_t Type);

    std::uint8_t KeyerDefaultType() const { return keyerDefault_; }
    bool IsConnected() const;

    static QByteArray KeyerLine(std::uint8_t Type); // empty for anything but Off, Internal, External
    static QString StatusText(std::uint8_t Type);

    // The greeting's reader, apart from the socket: bytes in as they arrive, the keyer type out
    // once a whole line names one. A line longer than MaxLineBytes is dropped up to its CR LF.
    class GreetingReader {
    public:
        // The type learnt so far (Unknown until a line names one); once a type is learnt, later
        // bytes are not read.
        std::uint8_t Feed(const QByteArray& Received);
        std::uint8_t Learnt() const { return learnt_; }
        qsizetype BufferedBytes() const { return lines_.Pending(); }

    private:
        ombrix::CrLfLines lines_ {MaxLineBytes};
        std::uint8_t learnt_ = KeyerUnknown;
    };

signals:
    void keyerDefaultLearnt(std::uint8_t Type);

private:
    void connectNow();
    void scheduleRetry();
    void readGreeting();

    QTcpSocket* socket_;
    const ombrix::ClockSource& clock_;
    // On the clock's steady count (days): a change of the system's time must not hold the link
    // off for hours.
    std::optional<double> retryAt_;
    quint16 port_ = DefaultPort;
    GreetingReader greeting_;
    bool closed_ = false;
    QString lastFailure_;   // logged once until the link works again, not ten times a second
    std::uint8_t keyerDefault_ = KeyerUnknown;
};
