// Keyer-type client over local TCP: one greeting read, then writes only.
#include "air/remote/TMainClientSocket.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpSocket>

namespace {

Q_LOGGING_CATEGORY(lcKeyerClient, "ombrix.air.keyer")


} // namespace

TMainClientSocket::TMainClientSocket(QObject* Parent, const ombrix::ClockSource* Clock)
    : QObject(Parent)
    , socket_(new QTcpSocket(this))
    , clock_(Clock ? *Clock : ombrix::SystemClock())
{
    connect(socket_, &QTcpSocket::readyRead, this, &TMainClientSocket::readGreeting);
    // A failed attempt reports an error and no disconnection, a lost connection reports a
    // disconnection and often an error too; both only set the one time of the next attempt.
    connect(socket_, &QTcpSocket::errorOccurred, this, &TMainClientSocket::scheduleRetry);
    connect(socket_, &QTcpSocket::disconnected, this, &TMainClientSocket::scheduleRetry);
    connect(socket_, &QTcpSocket::connected, this, [this] { lastFailure_.clear(); });
}

TMainClientSocket::~TMainClientSocket()
{
    socket_->disconnect(this);
    socket_->abort();
}

QByteArray TMainClientSocket::KeyerLine(std::uint8_t Type)
{
    switch (Type) {
    case KeyerOff:
        return QByteArrayLiteral("KeyerType : Off\r\n");
    case KeyerInternal:
        return QByteArrayLiteral("KeyerType : Internal\r\n");
    case KeyerExternal:
        return QByteArrayLiteral("KeyerType : External\r\n");
    default:
        return {};
    }
}

QString TMainClientSocket::StatusText(std::uint8_t Type)
{
    switch (Type) {
    case KeyerOff:
        return QStringLiteral("DefaultKey - Off");
    case KeyerInternal:
        return QStringLiteral("DefaultKey - Internal");
    case KeyerExternal:
        return QStringLiteral("DefaultKey - External");
    default:
        return QStringLiteral("DefaultKey - Unknown");
    }
}

void TMainClientSocket::Open(quint16 Port)
{
    port_ = Port;
    closed_ = false;
    if (ShowStatus)
        ShowStatus(StatusText(keyerDefault_));
    connectNow();
}

void TMainClientSocket::Close()
{
    if (closed_)
        return;
    SendKeyerType(keyerDefault_);
    closed_ = true;
    retryAt_.reset();
    socket_->disconnect(this);
    // The line is tiny and the peer local: flush hands it to the system without waiting, and the
    // close after it keeps it.
    socket_->flush();
    socket_->disconnectFromHost();
}

bool TMainClientSocket::IsConnected() const
{
    return socket_->state() == QAbstractSocket::ConnectedState;
}

bool TMainClientSocket::SendKeyerType(std::uint8_t Type)
{
    const QByteArray line = KeyerLine(Type == KeyerDefault ? keyerDefault_ : Type);
    if (line.isEmpty() || closed_ || !IsConnected())
        return false;
    return socket_->write(line) == line.size();
}

void TMainClientSocket::connectNow()
{
    if (closed_)
        return;
    socket_->abort();
    retryAt_.reset(); // the abort may have reported a disconnection of its own
    greeting_ = {};
    socket_->connectToHost(QHostAddress::LocalHost, port_);
}

void TMainClientSocket::scheduleRetry()
{
    // Every failure is retried, an aborted connection included: the control panel may be
    // restarted at any time of a 24-hour day and the takes' keyer types must reach it again.
    if (closed_ || !Retry || retryAt_)
        return;
    const QString failure = socket_->errorString();
    if (failure != lastFailure_)
        qCInfo(lcKeyerClient, "keyer link: %s; trying again every %d ms", qPrintable(failure), RetryDelayMs);
    lastFailure_ = failure;
    retryAt_ = clock_.Elapsed() + RetryDelayMs / ombrix::MSecsPerDay;
}

void TMainClientSocket::ReconnectWhenDue()
{
    if (retryAt_ && clock_.Elapsed() >= *retryAt_)
        connectNow();
}

std::uint8_t TMainClientSocket::GreetingReader::Feed(const QByteArray& Received)
{
    // The type is learnt once; whatever the server says later is not read.
    if (learnt_ != KeyerUnknown)
        return learnt_;
    lines_.Feed(Received, [this](const QByteArray& Line) {
        if (!Line.contains("KeyerType"))
            return true;
        if (Line.contains("Off"))
            learnt_ = KeyerOff;
        else if (Line.contains("Internal"))
            learnt_ = KeyerInternal;
        else if (Line.contains("External"))
            learnt_ = KeyerExternal;
        return learnt_ == KeyerUnknown;
    });
    if (learnt_ != KeyerUnknown)
        lines_.Clear();
    return learnt_;
}

void TMainClientSocket::readGreeting()
{
    const QByteArray received = socket_->readAll();
    if (keyerDefault_ != KeyerUnknown)
        return;
    keyerDefault_ = greeting_.Feed(received);
    if (keyerDefault_ == KeyerUnknown)
        return;
    qCInfo(lcKeyerClient, "keyer link: the output keys %s", qPrintable(StatusText(keyerDefault_)));
    if (ShowStatus)
        ShowStatus(StatusText(keyerDefault_));
    emit keyerDefaultLearnt(keyerDefault_);
}
