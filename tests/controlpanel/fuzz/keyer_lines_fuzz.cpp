// Feeds arbitrary bytes to the keyer-type server's line reader, as one client's stream cut into
// lines at CR LF (a line longer than the server keeps is left out as the server leaves it out):
// no crash, and the keyer stays one of the three types whatever the lines say.
#include "controlpanel/links/TKeyerServer.h"
#include "controlpanel/output/TDecklinkDevice.h"

#include "medialib/settings/RegistryValues.h"
#include "platform/system/CrLfLines.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

namespace {

TDecklinkDevice* device = nullptr;
TKeyerServer* server = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    ombrix::test::enterTestWorld();   // private settings and message bus: never the user's
    WriteRegistryValue(QString::fromLatin1(TDecklinkDevice::RegistryKey), QStringLiteral("VideoDeviceName"),
        QString::fromLatin1(TDecklinkDevice::VirtualDeviceName));
    device = new TDecklinkDevice;
    server = new TKeyerServer(*device);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray stream(reinterpret_cast<const char*>(data), qsizetype(size));
    // Through the server's own line reader, fed in pieces as a socket delivers them.
    ombrix::CrLfLines lines(TKeyerServer::MaxLineBytes);
    const qsizetype piece = size ? 1 + data[0] % 64 : 1;
    for (qsizetype at = 0; at < stream.size(); at += piece)
        lines.Feed(stream.mid(at, piece), [](const QByteArray& line) {
            if (line.size() > TKeyerServer::MaxLineBytes)
                std::abort();   // the reader never hands out more than its limit
            server->HandleKeyerLine(line);
            return true;
        });
    if (device->KeyerType() > 2)
        std::abort();
    return 0;
}
