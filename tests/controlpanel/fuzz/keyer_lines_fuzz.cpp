// Feeds arbitrary bytes to the keyer-type server's line reader, as one client's stream cut into
// lines at CR LF (a line longer than the server keeps is left out as the server leaves it out):
// no crash, and the keyer stays one of the three types whatever the lines say.
#include "controlpanel/links/TKeyerServer.h"
#include "controlpanel/output/TDecklinkDevice.h"

#include "medialib/settings/RegistryValues.h"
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
    qsizetype from = 0;
    while (from < stream.size()) {
        qsizetype end = stream.indexOf("\r\n", from);
        if (end < 0)
            end = stream.size();
        if (end - from <= TKeyerServer::MaxLineBytes)
            server->HandleKeyerLine(stream.mid(from, end - from));
        from = end + 2;
    }
    if (device->KeyerType() > 2)
        std::abort();
    return 0;
}
