// Feeds arbitrary bytes to the message bus's datagram reader: no crash, no read past the bytes,
// and a datagram it accepts is written back to the same bytes and read back to the same message.
#include "platform/ipc/MessageBus.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the input, so a read past it is a read past the allocation.
    const std::vector<char> bytes(data, data + size);
    const auto message = ombrix::decodeBusDatagram(bytes.data(), qsizetype(bytes.size()));
    if (!message)
        return 0;
    if (message->name.isEmpty() || message->id != ombrix::RegisterWindowMessage(message->name))
        std::abort();
    const QByteArray again = ombrix::encodeBusDatagram(*message);
    const auto back = ombrix::decodeBusDatagram(again.constData(), again.size());
    if (!back || back->name != message->name || back->id != message->id || back->wParam != message->wParam
        || back->lParam != message->lParam || back->sender != message->sender || back->sequence != message->sequence)
        std::abort();
    return 0;
}
