// Feeds arbitrary bytes to the playout's reader of the control panel's keyer greeting, cut into
// the pieces a socket may deliver (the first input byte chooses the piece length). No crash, no
// hang, a type learnt is Off, Internal or External, and what the reader keeps stays bounded.
#include "air/remote/TMainClientSocket.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] * 37;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    TMainClientSocket::GreetingReader reader;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        const std::uint8_t type = reader.Feed(stream.mid(at, piece));
        if (type != TMainClientSocket::KeyerUnknown && type != TMainClientSocket::KeyerOff
            && type != TMainClientSocket::KeyerInternal && type != TMainClientSocket::KeyerExternal)
            std::abort();
        if (reader.BufferedBytes() > TMainClientSocket::MaxLineBytes + piece)
            std::abort();
    }
    return 0;
}
