// The output's cost per frame while nothing is on air: 1080i50, all five layers enabled and off
// air, as the control panel sits between shows.
//   CompositeIdle   the compositor alone, into the device's three frames in turn (the view
//                   filled as well)
//   OutputIdle      the whole frame as the control panel runs it: the card's completion, the
//                   compositor, the device's checks and the hand-off to a "fakesink" pipeline,
//                   on a clock that never waits, so frames follow each other at once
// OutputIdle's time (25 frames) / 1000 ms is the share of the card's thread the idle output
// costs at 1080i50; the whole idle control panel should stay at or below 5 % of a core. The
// window's view is painted on the program's main thread, on top of this: measure it by running
// the program (OMBRIX_OUTPUT_PIPELINE=fakesink) and reading the main thread's CPU time.
#include "controlpanel/output/TDecklinkDevice.h"
#include "controlpanel/output/TOutputCompositor.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/output/SoftwareOutputCard.h"
#include "platform/system/Registry.h"
#include "support/PrivateWorld.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int W = 1920;
constexpr int H = 1080;

// Settings and shared memory of this run only.
struct Environment {
    QTemporaryDir config;
    Environment()
    {
        ombrix::test::enterWorld("bench");
        qputenv("OMBRIX_CONFIG_DIR", config.path().toLocal8Bit());
        qputenv(ombrix::SoftwareOutputCard::PipelineVariable, "fakesink");
        ombrix::RegistryKey key(QString::fromLatin1(TDecklinkDevice::RegistryKey));
        key.writeString("VideoDeviceName", QString::fromLatin1(ombrix::SoftwareOutputCard::DriverName));
        key.writeString("VideoFormatName", "1080i50");
    }
};

struct IdleLayers {
    std::array<std::unique_ptr<TMemoryLayer>, 5> layers;
    IdleLayers()
    {
        for (int n = 0; n < 5; ++n) {
            auto& layer = layers[std::size_t(n)];
            layer = TMemoryLayer::CreateOrOpen(W, H, 0, "OmbrixMap", std::uint8_t(n));
            layer->SetLayerEnabled(1);
            layer->SetAlphaOutput(1);
            layer->SetOnAir(0);
        }
    }
    std::array<TMemoryLayer*, 5> pointers() const
    {
        std::array<TMemoryLayer*, 5> p {};
        for (int n = 0; n < 5; ++n)
            p[std::size_t(n)] = layers[std::size_t(n)].get();
        return p;
    }
};

void BM_CompositeIdle(benchmark::State& state)
{
    Environment environment;
    IdleLayers layers;
    TOutputCompositor compositor;
    compositor.SetLayers(layers.pointers());
    std::array<std::vector<std::uint32_t>, 3> frames;
    for (auto& frame : frames)
        frame.assign(std::size_t(W) * H, 0x12345678u);
    std::size_t next = 0;
    for (auto _ : state) {
        // Frames of one set, as the device hands them over.
        compositor.Render(reinterpret_cast<std::uint8_t*>(frames[next].data()), W, H, 1);
        next = (next + 1) % frames.size();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CompositeIdle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OutputIdle(benchmark::State& state)
{
    Environment environment;
    IdleLayers layers;
    auto clock = std::make_shared<ombrix::VirtualOutputClock>();
    ombrix::registerOutputDriver(QString::fromLatin1(ombrix::SoftwareOutputCard::DriverName),
        [clock] { return std::make_unique<ombrix::SoftwareOutputCard>(clock); });
    TOutputCompositor compositor;
    compositor.SetLayers(layers.pointers());
    {
        TDecklinkDevice device;
        device.OnFrame
            = [&compositor](TDecklinkDevice* d, std::uint8_t* buffer) { compositor.RenderOutputFrame(d, buffer); };
        auto* card = dynamic_cast<ombrix::SoftwareOutputCard*>(device.Output());
        if (!card || device.GetWidth() != W) {
            state.SkipWithError("the software output did not open in 1080i50");
        } else {
            constexpr std::uint64_t FramesPerStep = 25;
            std::uint64_t shown = card->completedFrames();
            // The first frames fill the view's buffers and the pipeline's pool.
            shown += FramesPerStep;
            card->waitForShownFrames(shown, std::chrono::seconds(30));
            const auto cpuSeconds = [] {
                timespec t {};
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
                return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
            };
            const double cpuBefore = cpuSeconds();
                    for (auto _ : state) {
                shown += FramesPerStep;
                if (!card->waitForShownFrames(shown, std::chrono::seconds(30))) {
                    state.SkipWithError("the output stopped");
                    break;
                }
            }
            // The output's clock runs ahead of real time here, so the share of a core is the
            // process's CPU time per iteration (one second of output) over that second.
            const double perSecond = state.iterations() ? (cpuSeconds() - cpuBefore) / double(state.iterations()) : 0;
            state.counters["core_percent"] = 100.0 * perSecond;
            state.counters["target_core_percent"] = 5.0;
            state.counters["frames"] = double(FramesPerStep);
            state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(FramesPerStep));
        }
        device.StopOutput();
    }
    ombrix::unregisterOutputDriver(QString::fromLatin1(ombrix::SoftwareOutputCard::DriverName));
}
// One iteration is 25 frames, one second of 1080i50: its time is the time per frame x 25.
BENCHMARK(BM_OutputIdle)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
