// Take-to-air: from the click on a panel holding a still page (transition Cut) to the first output
// frame that shows the page, counted in output frames, with the control panel's compositor on the
// software output card at its real rate (1080i50, 25 frames a second). The program's own layers,
// settings and message bus are private to this run.
//   TakeToAir   frames = output frames from the click to the first frame with the page
// Target: frames <= 3 (the reference printed beside it).
#include "air/panels/TTitlePanel.h"
#include "air/take/TTake.h"
#include "air/transitions/TransitionWorker.h"
#include "controlpanel/output/TDecklinkDevice.h"
#include "controlpanel/output/TOutputCompositor.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "platform/ipc/IpcName.h"
#include "platform/output/SoftwareOutputCard.h"
#include "platform/system/Registry.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int W = 1920;
constexpr int H = 1080;
constexpr double TargetFrames = 3.0;

// Output frames shown so far and the colour of the centre pixel of the last one.
std::atomic<std::uint64_t> shownFrames {0};
std::atomic<std::uint32_t> shownCentre {0};

QString writePage(const QString& folder, const QString& name, int r, int g, int b)
{
    TFailas file;
    file.ShowMessages = false;
    file.Title->TopFonas.SetRGBA(r, g, b, 255);
    file.Title->BottomFonas.SetRGBA(r, g, b, 255);
    const QString path = folder + "/" + name;
    file.SavePage(path);
    return path;
}

void TakeToAir(benchmark::State& state)
{
    QTemporaryDir folder;
    for (int n = 0; n < 4; ++n)
        OutputLayers[std::size_t(n)] = TMemoryLayer::CreateOrOpen(W, H, 0, "OmbrixMap", std::uint8_t(n));
    auto topLayer = TMemoryLayer::CreateOrOpen(W, H, 0, "OmbrixMap", 4);
    TOutputCompositor compositor;
    compositor.SetLayers({OutputLayers[0].get(), OutputLayers[1].get(), OutputLayers[2].get(), OutputLayers[3].get(),
                          topLayer.get()});
    auto device = std::make_unique<TDecklinkDevice>(
        TDecklinkDevice::DeviceEvent {},
        [](int width, int height, const std::uint8_t* bytes) {
            const std::size_t centre = (std::size_t(height / 2) * std::size_t(width) + std::size_t(width / 2)) * 4;
            shownCentre = bytes[centre] | bytes[centre + 1] << 8 | bytes[centre + 2] << 16;
            ++shownFrames;
        },
        [&compositor](TDecklinkDevice* d, std::uint8_t* buffer) { compositor.RenderOutputFrame(d, buffer); });
    if (device->GetWidth() != W) {
        state.SkipWithError("the software output did not start at 1920x1080");
        return;
    }

    const QString pages[2] = {writePage(folder.path(), "a.pgw", 200, 30, 30),
                              writePage(folder.path(), "b.pgw", 30, 30, 200)};
    const std::uint32_t colours[2] = {0xC81E1Eu, 0x1E1EC8u};
    TTake take;
    TTitlePanel panel(nullptr, 104, 179, false, 0, "Store0", "0", false, false);
    double totalFrames = 0;
    double worstFrames = 0;
    int takes = 0;
    for (auto _ : state) {
        const int which = takes % 2;
        panel.Settings().SetFileName(pages[which]);
        // Let the output settle on the previous picture first.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const std::uint64_t before = shownFrames;
        take.ImageClick(&panel);
        QElapsedTimer timer;
        timer.start();
        while (shownCentre != colours[which] && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double frames = double(shownFrames - before);
        totalFrames += frames;
        worstFrames = std::max(worstFrames, frames);
        ++takes;
        state.SetIterationTime(timer.elapsed() / 1000.0);
    }
    state.counters["frames"] = takes ? totalFrames / takes : 0;
    state.counters["worst_frames"] = worstFrames;
    state.counters["target_frames"] = TargetFrames;
    device.reset();
    CloseOutputLayers();
    topLayer.reset();
    // The layers of this run go with it (33 MB each in shared memory).
    for (int n = 0; n < 5; ++n) {
        const QString name = QStringLiteral("OmbrixMap%1").arg(n);
        for (const QString& object : {name, name + "Data", name + "Mutex"})
            ::shm_unlink(ombrix::shmObjectName(object).c_str());
    }
}
BENCHMARK(TakeToAir)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A private world: no other program's layers, settings or messages are touched.
    QTemporaryDir config;
    qputenv("OMBRIX_CONFIG_DIR", config.path().toUtf8());
    qputenv("OMBRIX_IPC_PREFIX", QByteArray("takebench") + QByteArray::number(::getpid()));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ombrix::RegistryKey key(QString::fromLatin1(TDecklinkDevice::RegistryKey));
    key.writeString("VideoDeviceName", QString::fromLatin1(ombrix::SoftwareOutputCard::DriverName));
    key.writeString("VideoFormatName", "1080i50 1920x1080 25 FPS");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
