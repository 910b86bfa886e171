// GPI contacts and codes turned into "GPIMessage" broadcasts and the output's black-out.
#include "controlpanel/links/TGPIThread.h"

#include "controlpanel/links/ILinkedOutput.h"
#include "platform/ipc/MessageBus.h"

#include <chrono>

namespace {

constexpr auto PollInterval = std::chrono::milliseconds(10);
const QByteArray KeepAliveBytes("\xC0\xFE\xFE", 3);
// A port without a connected box reads as all contacts closed.
constexpr int ImplausibleClosedCount = 3;

} // namespace

TGpiBroadcast GpiMessageBroadcast()
{
    return [](quintptr WParam, qintptr LParam) {
        ombrix::MessageBus::PostBroadcast(QString::fromLatin1(GpiMessageName), WParam, LParam);
    };
}

// ---- two-byte codes ----

void TGpiCodeDecoder::Feed(const QByteArray& Bytes)
{
    // Index_ and Bytes_ persist between calls, so a start byte in one read and s, k in the next
    // still form one code.
    for (const char c : Bytes) {
        const uint8_t byte = uint8_t(c);
        // After a start byte Index_ is 0, and the next two bytes are stored whatever their value.
        // Once Index_ reaches 2 (or while it is still 255), bytes are ignored until the next start
        // byte.
        if (Index_ < 2) {
            Bytes_[Index_++] = byte;
            if (Index_ == 2) {
                const uint8_t s = Bytes_[0];
                const uint8_t k = Bytes_[1];
                // For example, s=255, k=3 sends (0xff0003, 0), while s=7, k=3 sends (3, 7).
                if (s == 255)
                    Broadcast_(0xff0000 + quintptr(k), 0);
                else
                    Broadcast_(quintptr(k), qintptr(s));
            }
        } else if ((byte & 0x88) == 0x80) {
            Index_ = 0;
        }
    }
}

// ---- polling ----

TGpiPoller::TGpiPoller(std::array<ISerialLine*, PortCount> Lines, TGpiBroadcast Broadcast)
    : Lines_(Lines), Broadcast_(std::move(Broadcast))
{
}

std::optional<std::array<bool, TGpiPoller::LineCount>> TGpiPoller::ClosedContacts(ISerialLine& Line)
{
    const std::optional<uint8_t> lines = Line.ModemLines();
    if (!lines)
        return std::nullopt;
    std::array<bool, LineCount> closed{};
    for (int i = 0; i < LineCount; ++i)
        closed[size_t(i)] = (*lines & (1u << i)) == 0;
    return closed;
}

void TGpiPoller::Start()
{
    // Lock-outs and keep-alive counters restart too. A port that cannot be read starts with all
    // contacts open.
    Ports_ = {};
    Hold_ = HoldPolls;
    for (size_t p = 0; p < PortCount; ++p) {
        if (!Lines_[p] || !Lines_[p]->IsOpen())
            continue;
        if (const auto closed = ClosedContacts(*Lines_[p]))
            for (int i = 0; i < LineCount; ++i)
                Ports_[p].Closed[i] = (*closed)[size_t(i)];
    }
}

void TGpiPoller::Poll()
{
    for (size_t p = 0; p < PortCount; ++p) {
        ISerialLine* line = Lines_[p];
        if (!line || !line->IsOpen())
            continue;
        PortState& port = Ports_[p];
        // The counter passes 200 on the 201st poll, which writes the keep-alive bytes and restarts
        // the count; a failed write is not retried.
        if (++port.KeepAlive > KeepAlivePolls) {
            port.KeepAlive = 0;
            line->Write(KeepAliveBytes);
        }
        const auto closed = ClosedContacts(*line);
        if (!closed)
            continue; // unreadable this cycle: like a pulled cable, nothing changes
        int closedCount = 0;
        for (const bool c : *closed)
            closedCount += c ? 1 : 0;
        // The whole port is skipped for this cycle, so neither lock-outs nor the hold count down.
        if (closedCount >= ImplausibleClosedCount)
            continue;
        // Contacts 1 to 3 are handled before contact 0, so when contacts 1 and 0 close together,
        // contact 1's message goes out before the output blacks out.
        for (const int i : {1, 2, 3, 0})
            GpiLine(port, i, (*closed)[size_t(i)]);
    }
}

void TGpiPoller::GpiLine(PortState& Port, int Line, bool Closed)
{
    // The lock-out counts down on every readable poll whatever the reading, so a bounce inside the
    // 50 polls is never seen; a state still changed afterwards is taken then.
    if (Port.LockOut[Line] > 0) {
        --Port.LockOut[Line];
        return;
    }
    // Only a close of contacts 1 to 3 sends a message: contact 2 sends (1, 0). Opening them just
    // records the state.
    if (Closed && !Port.Closed[Line]) {
        Port.Closed[Line] = true;
        Port.LockOut[Line] = LockOutPolls;
        if (Line > 0) {
            Broadcast_(quintptr(Line - 1), 0);
        } else {
            SetOutputBlack(true);
            Hold_ = HoldPolls;
        }
    } else if (!Closed && Port.Closed[Line]) {
        // Hold_ is not reset by a release, so after contact 0 closes, the first five polls that
        // see it open only count down, and the sixth releases it. Because Hold_ is shared, a
        // release on the other port may pass at once.
        if (Line == 0 && Hold_ > 0) {
            --Hold_;
            return;
        }
        Port.Closed[Line] = false;
        Port.LockOut[Line] = LockOutPolls;
        if (Line == 0) {
            SetOutputBlack(false);
            Broadcast_(GpiReleaseCode, 0);
        }
    }
}

void TGpiPoller::SetOutputBlack(bool On)
{
    // With no device set, blacking is skipped, but the release message is still sent.
    if (ILinkedOutput* device = Device.load())
        device->SetOutputBlack(On);
}

// ---- the worker and its ports ----

TGPIThread::TGPIThread(LineFactory Lines, TGpiBroadcast Broadcast)
{
    if (!Lines)
        Lines = [] { return std::make_unique<TSerialLine>(); };
    if (!Broadcast)
        Broadcast = GpiMessageBroadcast();
    for (size_t i = 0; i < PortCount; ++i) {
        Lines_[i] = Lines();
        Decoders_[i] = std::make_unique<TGpiCodeDecoder>(Broadcast);
        TGpiCodeDecoder* decoder = Decoders_[i].get();
        // Each port's received bytes go to that port's own decoder, on the thread that delivers
        // them.
        Lines_[i]->SetDataHandler([decoder](const QByteArray& Bytes) { decoder->Feed(Bytes); });
    }
    // Poller_ is declared after Lines_, so it is destroyed before the lines it points to.
    Poller_ = std::make_unique<TGpiPoller>(std::array<ISerialLine*, PortCount>{Lines_[0].get(), Lines_[1].get()},
                                           std::move(Broadcast));
}

TGPIThread::~TGPIThread()
{
    Stop();
    for (auto& line : Lines_)
        line->Close();
}

bool TGPIThread::OpenPort(int Index)
{
    ISerialLine& line = *Lines_[size_t(Index)];
    // An open port is not reopened even if its number changed since; the worker is resumed either
    // way.
    if (!line.IsOpen() && !line.Open(SerialPortPath(PortNumbers_[size_t(Index)])))
        return false;
    Resume();
    return true;
}

void TGPIThread::ClosePort(int Index)
{
    Lines_[size_t(Index)]->Close();
    // 1 - Index is the other port, for indices 0 and 1.
    if (!Lines_[size_t(1 - Index)]->IsOpen())
        Suspend();
}

void TGPIThread::Execute()
{
    // Start runs once before the first wait, so contacts closed before polling begins send
    // nothing.
    Poller_->Start();
    while (WaitWhileSuspended() && Sleep(PollInterval)) {
        // Suspension is checked again after the sleep, so a suspend that arrives during the sleep
        // skips this poll.
        if (!Suspended())
            Poller_->Poll();
    }
}
