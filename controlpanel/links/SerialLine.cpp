// The serial port behind the GPI inputs and the mixer link.
#include "controlpanel/links/SerialLine.h"

#include "medialib/settings/RegistryValues.h"

#include <QLoggingCategory>
#include <QSerialPort>

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcSerial, "ombrix.controlpanel.serial")

// Qt keeps what the handler has not taken; the handler takes everything, so this only bounds a
// port whose handler lags behind a flood.
constexpr qint64 ReadBufferBytes = 64 * 1024;

} // namespace

TSerialLine::TSerialLine() : Port_(std::make_unique<QSerialPort>())
{
    Port_->setReadBufferSize(ReadBufferBytes);
    // The port itself is the connection's context, so the lambda runs on the port's thread and the
    // connection ends when Port_ is destroyed. Each readyRead hands over everything buffered, and
    // Deliver drops it when no handler is set.
    QObject::connect(Port_.get(), &QSerialPort::readyRead, Port_.get(), [this] { Deliver(Port_->readAll()); });
}

TSerialLine::~TSerialLine()
{
    // Close clears the descriptor under the lock before the port closes, so a worker inside Write
    // or ModemLines finishes first. Only then does the unique_ptr destroy the port.
    Close();
}

bool TSerialLine::Open(const QString& DevicePath)
{
    // A line that is already open stays on its first device: a different path passed now is
    // ignored, and true is returned.
    if (Open_)
        return true;
    if (DevicePath.isEmpty())
        return false;
    Port_->setPortName(DevicePath);
    Port_->setBaudRate(QSerialPort::Baud9600);
    Port_->setDataBits(QSerialPort::Data8);
    Port_->setParity(QSerialPort::NoParity);
    Port_->setStopBits(QSerialPort::OneStop);
    Port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!Port_->open(QIODevice::ReadWrite)) {
        qCInfo(lcSerial, "serial %s: cannot open: %s", qPrintable(DevicePath), qPrintable(Port_->errorString()));
        return false;
    }
    // The descriptor is published only after a successful open, under the same lock the worker
    // calls take, so they see either -1 or a live descriptor.
    std::lock_guard lock(Mutex_);
    Fd_ = int(Port_->handle());
    Open_ = true;
    return true;
}

void TSerialLine::Close()
{
    {
        std::lock_guard lock(Mutex_);
        Open_ = false;
        Fd_ = -1;
    }
    // The port closes only after Fd_ is -1, so no worker call can start on the old descriptor
    // number.
    if (Port_->isOpen())
        Port_->close();
}

std::optional<uint8_t> TSerialLine::ModemLines()
{
    std::lock_guard lock(Mutex_);
    int bits = 0;
    // A failing TIOCMGET reads like a closed line, so callers treat both the same.
    if (Fd_ < 0 || ::ioctl(Fd_, TIOCMGET, &bits) != 0)
        return std::nullopt;
    // Platform bits map to TModemLine bits; for example, CTS and RI asserted give 0x02 | 0x08 =
    // 0x0A.
    uint8_t lines = 0;
    if (bits & TIOCM_CAR)
        lines |= ModemCarrierDetect;
    if (bits & TIOCM_CTS)
        lines |= ModemClearToSend;
    if (bits & TIOCM_DSR)
        lines |= ModemDataSetReady;
    if (bits & TIOCM_RNG)
        lines |= ModemRingIndicator;
    return lines;
}

bool TSerialLine::Write(const QByteArray& Bytes)
{
    std::lock_guard lock(Mutex_);
    if (Fd_ < 0)
        return false;
    const char* data = Bytes.constData();
    qsizetype left = Bytes.size();
    while (left > 0) {
        // Writes may be partial. With 3 bytes and a first write of 2, data advances by 2, left
        // becomes 1, and the loop writes the last byte.
        const ssize_t written = ::write(Fd_, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false; // a full output queue drops the rest: the peers repeat every message
        data += written;
        left -= written;
    }
    return true;
}

QString TSerialLine::ErrorString() const
{
    return Port_->errorString();
}

QString SerialPortPath(int Number)
{
    if (Number < 1)
        return {};
    // For example, Number 2 looks up value "COM2" and falls back to /dev/ttyS1.
    const QString fallback = QStringLiteral("/dev/ttyS%1").arg(Number - 1);
    return ReadRegistryValue(QString::fromLatin1(SerialPortsKey), QStringLiteral("COM%1").arg(Number), fallback);
}
