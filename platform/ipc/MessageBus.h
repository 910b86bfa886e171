// Registered window messages between the Ombrix programs of one user. A message has a name (its id
// is derived from the name alone, so every process agrees on it without talking) and two numbers.
// A broadcast is one datagram to every program's Unix socket in the "bus" folder of the private
// runtime folder, the sender's own socket included, and arrives on the receiver's main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace ombrix {

// Ids of registered messages lie in 0xC000..0xFFFF. Names compare without regard to case; an empty
// name gives 0, the failure result.
quint32 RegisterWindowMessage(const QString& name);

// The wire form of one message, kept apart from the socket so it can be checked alone.
struct BusDatagram {
    quint64 sender = 0;   // random per process, chosen at start
    quint64 sequence = 0; // counts up per sender; with sender it names one send
    quint32 id = 0;
    quintptr wParam = 0;
    qintptr lParam = 0;
    QString name;
};

constexpr int BusHeaderSize = 48;
constexpr int BusMaxNameBytes = 1024;

// Empty when the name is empty or longer than BusMaxNameBytes in UTF-8.
QByteArray encodeBusDatagram(const BusDatagram& message);
// Empty for anything but a whole, well-formed datagram whose id belongs to its name.
std::optional<BusDatagram> decodeBusDatagram(const char* data, qsizetype size);

// The folder that holds every program's socket (created 0700); empty when it cannot be made safe.
QString busFolder();

class MessageBus : public QObject {
    Q_OBJECT
public:
    // The one bus of this process. Create it on the main thread after the application object
    // exists; a first call from another thread still listens on the main thread.
    static MessageBus& instance();

    // Sends to every program of the user, this one included; never waits for a receiver.
    // False when the bus folder is unusable or a live receiver could not be reached.
    bool broadcast(const QString& name, quintptr wParam = 0, qintptr lParam = 0);
    // The same from any thread, without needing the instance.
    static bool PostBroadcast(const QString& name, quintptr wParam = 0, qintptr lParam = 0);

    // Path of this process's socket; empty when it could not be bound.
    QString socketPath() const;

    ~MessageBus() override;
    MessageBus(const MessageBus&) = delete;
    MessageBus& operator=(const MessageBus&) = delete;

signals:
    void messageReceived(quint32 id, const QString& name, quintptr wParam, qintptr lParam);

private:
    MessageBus();
    void startListening();
    void readPending();
    void shutdown();

    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace ombrix
