// Feeds arbitrary bytes to the GPI reader of the two ports: the modem status lines each poll reads
// (one input byte per port and poll: its low four bits are the lines, bit 4 an unreadable port,
// bit 5 a closed one) and the same bytes as the ports' received codes. No crash, and every message
// is one the GPI protocol sends.
#include "controlpanel/links/TGPIThread.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A port whose state is whatever the input says next.
class ScriptedLine : public ISerialLine {
public:
    bool Open(const QString&) override { return true; }
    void Close() override { }
    bool IsOpen() const override { return open; }
    std::optional<uint8_t> ModemLines() override
    {
        if (!readable)
            return std::nullopt;
        return lines;
    }
    bool Write(const QByteArray&) override { return open; }

    bool open = true;
    bool readable = true;
    uint8_t lines = 0x0F;
};

void check(quintptr w, qintptr l)
{
    const bool contact = w <= 2 && l == 0;
    const bool release = w == GpiReleaseCode && l == 0;
    const bool code255 = w >= 0xff0000 && w <= 0xff00ff && l == 0;
    const bool code = w <= 0xff && l >= 0 && l <= 0xfe;
    if (!contact && !release && !code255 && !code)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ScriptedLine lines[2];
    TGpiPoller poller({&lines[0], &lines[1]}, check);
    poller.Start();
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        for (int p = 0; p < 2; ++p) {
            const std::uint8_t b = data[i + std::size_t(p)];
            lines[p].lines = b & 0x0F;
            lines[p].readable = (b & 0x10) == 0;
            lines[p].open = (b & 0x20) == 0;
        }
        poller.Poll();
    }
    TGpiCodeDecoder codes(check);
    codes.Feed(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
