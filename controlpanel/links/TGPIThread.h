// GPI inputs: contacts wired to the modem status lines of up to two serial ports, and two-byte codes
// received on the same ports. Each closed contact and each code becomes a "GPIMessage" broadcast;
// contact 0 instead blacks out the output while it is closed.
//
// Lines of a port (a contact is closed while its status line is not asserted):
//     0 carrier detect, 1 clear to send, 2 data set ready, 3 ring indicator
// Messages (wParam, lParam):
//     contact 1..3 closes           (line - 1, 0)
//     contact 0 opens again         (0xff00fe, 0)
//     code (s, k), s = 255          (0xff0000 + k, 0)
//     code (s, k), s != 255         (k, s)
#pragma once

#include "controlpanel/links/SerialLine.h"
#include "controlpanel/links/TSuspendableThread.h"

#include <QtGlobal>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class ILinkedOutput;

constexpr const char* GpiMessageName = "GPIMessage";
// Sent when a contact that blacked out the output opens again.
constexpr quintptr GpiReleaseCode = 0xff00fe;

using TGpiBroadcast = std::function<void(quintptr WParam, qintptr LParam)>;
// Posts "GPIMessage" on the message bus without waiting; usable from any thread.
TGpiBroadcast GpiMessageBroadcast();

// The two-byte code receiver of one port. A byte with bit 7 set and bit 3 clear starts a code
// (the start byte itself carries nothing); the next two bytes are s and k.
class TGpiCodeDecoder {
public:
    explicit TGpiCodeDecoder(TGpiBroadcast Broadcast) : Broadcast_(std::move(Broadcast)) {}
    void Feed(const QByteArray& Bytes);

private:
    TGpiBroadcast Broadcast_;
    uint8_t Index_ = 255; // 255: waiting for a start byte
    uint8_t Bytes_[2] = {0, 0};
};

// One poll cycle of both ports every 10 ms, with per-line debouncing. Times are counted in polls:
// a change locks its line for 50 polls, the release of contact 0 is taken only after 5 further
// polls, and each open port gets the keep-alive bytes once every 201 polls.
class TGpiPoller {
public:
    static constexpr int PortCount = 2;
    static constexpr int LineCount = 4;
    static constexpr int LockOutPolls = 50;
    static constexpr int HoldPolls = 5;
    static constexpr int KeepAlivePolls = 200;

    TGpiPoller(std::array<ISerialLine*, PortCount> Lines, TGpiBroadcast Broadcast);

    // Clears all state and takes the contacts already closed on open ports as the start state:
    // they send nothing.
    void Start();
    // One cycle over port 1 then port 2.
    void Poll();

    std::atomic<ILinkedOutput*> Device{nullptr};

private:
    struct PortState {
        bool Closed[LineCount] = {false, false, false, false};
        int LockOut[LineCount] = {0, 0, 0, 0};
        int KeepAlive = 0;
    };
    static std::optional<std::array<bool, LineCount>> ClosedContacts(ISerialLine& Line);
    void GpiLine(PortState& Port, int Line, bool Closed);
    void SetOutputBlack(bool On);

    std::array<ISerialLine*, PortCount> Lines_;
    TGpiBroadcast Broadcast_;
    std::array<PortState, PortCount> Ports_;
    int Hold_ = HoldPolls; // shared by contact 0 of both ports
};

// The worker that owns both GPI ports. It is created suspended, runs while a port is open and is
// suspended again when both are closed. Port open, close and the received codes run on the thread
// that created it; the polling runs on the worker.
class TGPIThread : public TSuspendableThread {
public:
    static constexpr int PortCount = TGpiPoller::PortCount;
    using LineFactory = std::function<std::unique_ptr<ISerialLine>()>;

    // Default lines are real serial ports; the default broadcast posts on the message bus.
    explicit TGPIThread(LineFactory Lines = {}, TGpiBroadcast Broadcast = {});
    ~TGPIThread() override;

    // Port index 0 is device 1, index 1 device 2.
    int PortNumber(int Index) const { return PortNumbers_[size_t(Index)]; }
    void SetPortNumber(int Index, int Number) { PortNumbers_[size_t(Index)] = Number; }
    // 1 = the device is used, 0 = unused.
    int Tag(int Index) const { return Tags_[size_t(Index)]; }
    void SetTag(int Index, int Tag) { Tags_[size_t(Index)] = Tag; }
    // Opens the port on its number's device and resumes the worker; false when it cannot be opened.
    bool OpenPort(int Index);
    // Closes the port; the worker is suspended once neither port is open.
    void ClosePort(int Index);
    bool IsPortOpen(int Index) const { return Lines_[size_t(Index)]->IsOpen(); }
    ISerialLine& Line(int Index) { return *Lines_[size_t(Index)]; }

    void SetDevice(ILinkedOutput* Device) { Poller_->Device = Device; }
    ILinkedOutput* Device() const { return Poller_->Device; }

protected:
    void Execute() override;

private:
    std::array<std::unique_ptr<ISerialLine>, PortCount> Lines_;
    std::array<std::unique_ptr<TGpiCodeDecoder>, PortCount> Decoders_;
    std::unique_ptr<TGpiPoller> Poller_;
    std::array<int, PortCount> PortNumbers_ = {1, 1};
    std::array<int, PortCount> Tags_ = {0, 0};
};
