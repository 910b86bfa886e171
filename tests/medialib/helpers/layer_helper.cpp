// A second process for the layer tests: creates a layer and leaves, or produces numbered frames
// with the writers' handshake (mutex, wait for a free slot, write, publish).
#include "medialib/layers/TMemoryLayer.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/graphics/TBitmap32.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == "create-and-exit") {
        auto layer = TMemoryLayer::CreateOrOpen(720, 576, 0, args[2], std::uint8_t(args[3].toInt()));
        TBitmap32 frame(720, 576);
        frame.Clear(0xFFFF0000);
        layer->WriteFrame(&frame);
        return layer->LastError().isEmpty() ? 0 : 1;
    }
    if (args.size() >= 5 && args[1] == "produce") {
        auto layer = TMemoryLayer::OpenExisting(args[2], std::uint8_t(args[3].toInt()));
        if (!layer->LastError().isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(layer->LastError()));
            return 1;
        }
        const int frames = args[4].toInt();
        // After the numbered frames the consumer stops: three more fit into released slots, the
        // next four each wait out the full limit.
        constexpr int Extra = 7;
        int stalled = 0;
        TBitmap32 frame(1920, 1080);
        for (int k = 1; k <= frames + Extra; ++k) {
            frame.Clear(0xFF000000u | std::uint32_t(k));
            ombrix::NamedMutexLocker lock(layer->Mutex());
            const auto start = std::chrono::steady_clock::now();
            layer->WaitFreeSlot();
            if (k > frames && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(150))
                ++stalled;
            layer->WriteFrame(&frame);
        }
        std::printf("stalled waits: %d\n", stalled);
        return 0;
    }
    std::fprintf(stderr, "usage: layer_helper create-and-exit|produce prefix number [frames]\n");
    return 2;
}
