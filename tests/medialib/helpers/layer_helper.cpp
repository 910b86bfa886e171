// A second process for the layer tests: creates a layer and leaves, produces numbered frames
// with the writers' handshake (mutex, wait for a free slot, write, publish), or races another
// copy of itself to create the same layers.
#include "medialib/layers/LayerRawAccess.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/SharedMemory.h"
#include "platform/graphics/TBitmap32.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == "create-and-exit") {
        auto layer = TMemoryLayer::CreateOrOpen(720, 576, 0, args[2], std::uint8_t(args[3].toInt()));
        TBitmap32 frame(720, 576);
        frame.Clear(0xFFFF0000);
        LayerRawAccess::WriteFrame(*layer, &frame);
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
            LayerRawAccess::WaitFreeSlot(*layer);
            if (k > frames && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(150))
                ++stalled;
            LayerRawAccess::WriteFrame(*layer, &frame);
        }
        std::printf("stalled waits: %d\n", stalled);
        return 0;
    }
    if (args.size() >= 5 && args[1] == "race") {
        // race <prefix> <barrier> <rounds>: every round, once both racers have arrived at the
        // counter in the barrier object, CreateOrOpen layer 0 of "<prefix><round>_" and check
        // that it is whole: both views, no error and the creator's last value written.
        int error = 0;
        auto barrier = ombrix::SharedMemory::open(args[3], error);
        auto* counter = barrier ? static_cast<int*>(barrier->map(sizeof(int))) : nullptr;
        if (!counter) {
            std::fprintf(stderr, "no barrier: %d\n", error);
            return 2;
        }
        const int rounds = args[4].toInt();
        int halfOpen = 0;
        std::unique_ptr<TMemoryLayer> held;   // kept until the next round, so both hold each layer
        // Both racers meet before each round and once more after the last, so neither lets go
        // of a layer (its creator removing it) while the other is still opening it.
        const auto meet = [counter](int round) {
            std::atomic_ref<int> arrived(*counter);
            arrived.fetch_add(1);
            const auto start = std::chrono::steady_clock::now();
            while (arrived.load() < 2 * (round + 1)) {
                if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
                    std::fprintf(stderr, "the other racer did not arrive at round %d\n", round);
                    return false;
                }
                std::this_thread::yield();
            }
            return true;
        };
        for (int round = 0; round < rounds; ++round) {
            if (!meet(round))
                return 2;
            held = TMemoryLayer::CreateOrOpen(720, 576, 0, args[2] + QString::number(round) + "_", 0);
            if (!held->IsValid() || !held->LastError().isEmpty() || held->GetWidth() != 720
                || held->GetAudioDevice() != QStringLiteral("Default DirectSound Device")) {
                ++halfOpen;
                std::printf("round %d: %s\n", round, qPrintable(held->LastError()));
            }
        }
        if (!meet(rounds))
            return 2;
        std::printf("half-open: %d\n", halfOpen);
        return halfOpen == 0 ? 0 : 1;
    }
    if (args.size() >= 5 && args[1] == "hold") {
        // hold <prefix> <number> <ms>: another program's writer that keeps the layer's mutex.
        auto layer = TMemoryLayer::OpenExisting(args[2], std::uint8_t(args[3].toInt()));
        if (!layer->Mutex())
            return 1;
        ombrix::NamedMutexLocker lock(layer->Mutex());
        std::printf("held\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(args[4].toInt()));
        return 0;
    }
    std::fprintf(stderr, "usage: layer_helper create-and-exit|produce|race|hold prefix ...\n");
    return 2;
}
