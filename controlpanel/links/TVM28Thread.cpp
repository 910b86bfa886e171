// The mixer link's request cycle on its worker. The device's side of the port (opening, closing
// and the mixer's replies) is in controlpanel/output/TDecklinkDeviceMixer.cpp.
#include "controlpanel/links/TVM28Thread.h"

#include "controlpanel/links/SerialLine.h"

#include <chrono>

namespace {

constexpr auto RequestInterval = std::chrono::milliseconds(200);
constexpr auto ClosedInterval = std::chrono::milliseconds(1000);

} // namespace

void TVM28Thread::Execute()
{
    while (WaitWhileSuspended()) {
        if (Port_.IsOpen()) {
            Port_.Write(QByteArrayLiteral("K\r\n"));
            // The mixer expects line feed before carriage return after the mode.
            Port_.Write(OutputHeight < 720 ? QByteArrayLiteral("HD:0\n\r") : QByteArrayLiteral("HD:1\n\r"));
            Sleep(RequestInterval);
        } else {
            Sleep(ClosedInterval);
        }
    }
}
