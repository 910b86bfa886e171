// Feeds arbitrary bytes to the clock stream reader as a ".shp" file's content, then draws the
// clock it gives (face, marks and hands at a few times) into a small bitmap: no crash, no read
// past the bytes, no drawing outside the bitmap, and a stream it accepts is written and read
// back to the same stream.
#include "page/objects/TClock.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Hands and marks are drawn with a painter, which wants the font system.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TClock clock;
    if (!clock.LoadFromBytes(bytes))
        return 0;
    const QByteArray saved = clock.SaveToBytes();
    TClock again;
    if (!again.LoadFromBytes(saved) || again.SaveToBytes() != saved)
        std::abort();
    TBitmap32 target(48, 36);
    clock.DrawFaceOnBitmap(0, 0, &target);
    for (double time : {0.0, 0.26, 0.71}) {
        double hour = 0;
        double minute = 0;
        double second = 0;
        clock.HandAngles(time, hour, minute, second);
        clock.DrawHandsOnBitmap(4, 3, &target, second, minute, hour);
    }
    return 0;
}
