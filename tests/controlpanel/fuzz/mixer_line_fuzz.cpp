// Feeds arbitrary bytes to the external mixer's serial reader as the port delivers them, in
// pieces whose length the first input byte chooses: no crash, no hang, and the reader keeps a
// bounded line however long the bytes run without a CR.
#include "controlpanel/output/TDecklinkDevice.h"

#include "medialib/settings/RegistryValues.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

namespace {

TDecklinkDevice* device = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    ombrix::test::enterTestWorld();   // private settings and message bus: never the user's
    WriteRegistryValue(QString::fromLatin1(TDecklinkDevice::RegistryKey), QStringLiteral("VideoDeviceName"),
        QString::fromLatin1(TDecklinkDevice::VirtualDeviceName));
    device = new TDecklinkDevice;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    for (qsizetype at = 0; at < stream.size(); at += piece)
        device->MixerDataReceived(stream.mid(at, piece));
    // The next input starts on a line of its own.
    device->MixerDataReceived("\r");
    return 0;
}
