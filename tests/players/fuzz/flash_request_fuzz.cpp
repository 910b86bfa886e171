// Feeds arbitrary bytes to the Flash page server's request reader, as the bytes a browser sent so
// far: no crash, and the only files a request can name are the movie and plain names inside the
// emulator folder.
#include "players/flash/FlashPageServer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    using Kind = FlashPageServer::Request::Kind;
    // Every prefix, as the bytes arrive in pieces.
    for (qsizetype length : {bytes.size() / 3, bytes.size() / 2, bytes.size()}) {
        const FlashPageServer::Request request = FlashPageServer::ReadRequest(bytes.left(length));
        if (request.kind == Kind::Emulator) {
            if (request.Name.isEmpty() || request.Name.contains(u'/') || request.Name.contains(u'\\')
                || request.Name.startsWith(u'.') || request.Name.size() > 128)
                std::abort();
        } else if (!request.Name.isEmpty()) {
            std::abort();
        }
        if (length > FlashPageServer::MaxRequestBytes && request.kind != Kind::TooLarge)
            std::abort();
    }
    return 0;
}
