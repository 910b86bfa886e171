// A serial port as the control panel's remote controls use it: open by device path at 9600 baud,
// received bytes handed to a handler, the modem status lines read and bytes written from a worker
// thread. The interface lets tests replace the port (a pseudo terminal has no modem lines).
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QSerialPort;

// Input lines of the modem status, as bits: set while the line is asserted.
enum TModemLine : uint8_t {
    ModemCarrierDetect = 0x01,
    ModemClearToSend = 0x02,
    ModemDataSetReady = 0x04,
    ModemRingIndicator = 0x08,
};

class ISerialLine {
public:
    using DataHandler = std::function<void(const QByteArray& Bytes)>;

    virtual ~ISerialLine() = default;
    // Open, close and the data handler belong to the thread that created the line.
    virtual bool Open(const QString& DevicePath) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Any thread: the asserted modem lines (TModemLine bits), nothing when closed or unreadable.
    virtual std::optional<uint8_t> ModemLines() = 0;
    // Any thread: false when closed or the bytes could not be written.
    virtual bool Write(const QByteArray& Bytes) = 0;
    void SetDataHandler(DataHandler Handler) { Handler_ = std::move(Handler); }

protected:
    void Deliver(const QByteArray& Bytes)
    {
        if (Handler_)
            Handler_(Bytes);
    }

private:
    DataHandler Handler_;
};

// The real port: QSerialPort opens, configures and reads on its own thread's event loop; the modem
// lines and writes from a worker use the descriptor under a lock that closing takes too, so a worker
// never touches a descriptor number after it was closed and reused.
class TSerialLine : public ISerialLine {
public:
    TSerialLine();
    ~TSerialLine() override;

    bool Open(const QString& DevicePath) override;
    void Close() override;
    bool IsOpen() const override { return Open_; }
    std::optional<uint8_t> ModemLines() override;
    bool Write(const QByteArray& Bytes) override;
    QString ErrorString() const;

private:
    std::unique_ptr<QSerialPort> Port_;
    std::mutex Mutex_;
    int Fd_ = -1;
    std::atomic<bool> Open_{false};
};

// Port numbers name devices through the settings: value "COM<n>" under SerialPortsKey holds the
// device path; without it COMn is /dev/ttyS(n-1). Empty for numbers below 1.
constexpr const char* SerialPortsKey = "\\Software\\Ombrix\\SerialPorts";
QString SerialPortPath(int Number);
