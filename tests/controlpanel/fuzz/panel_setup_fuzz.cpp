// Feeds arbitrary bytes to the reader of the control panel's ".setup" file: no crash, no
// unbounded nesting, and every entry it accepts has a known name and a value in that name's range.
#include "controlpanel/forms/ControlPanelSetup.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TControlPanelSetup setup;
    if (!ControlPanelSetup::Read(bytes, setup).ok)
        return 0;
    for (const TSetupEntry& entry : setup.Entries) {
        const bool known = entry.Name == QLatin1String("Left") || entry.Name == QLatin1String("Top")
            || entry.Name == QLatin1String("Width") || entry.Name == QLatin1String("Height")
            || entry.Name == QLatin1String("WindowState") || entry.Name == QLatin1String("GPIDevice1")
            || entry.Name == QLatin1String("GPIDevice2");
        if (!known || entry.Value < -32768 || entry.Value > 32767)
            std::abort();
    }
    return 0;
}
