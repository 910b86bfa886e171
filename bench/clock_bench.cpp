// One on-air clock frame at 1080p while the seconds change: the clock thread's pass (value,
// changed digits copied from the glyphs, background under the text, the frame written into a
// 1920 x 1080 layer slot under the layer's mutex). Printed as a share of the 40 ms frame period
// beside the target (5 %), with the share of a pass that redraws the whole text for comparison.
#include "air/clock/TTimeThread.h"
#include "medialib/layers/TMemoryLayer.h"
#include "support/PrivateWorld.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>

namespace {

constexpr double FramePeriodSeconds = 0.040;
constexpr double TargetPercent = 5.0;
constexpr double Second = 1.0 / 86400;

void BM_ClockFrame(benchmark::State& state)
{
    const bool whole = state.range(0) == 1;
    std::unique_ptr<TMemoryLayer> layer = TMemoryLayer::CreateOrOpen(1920, 1080, 0, "OmbrixMap", 3);
    ombrix::ManualClock time(45000 + ombrix::TimeOfDay(10, 11, 12));
    TTimeThread thread(&time);
    thread.LayerOf = [&](int) { return layer.get(); };
    {
        TClockTimer& clock = thread.Clock();
        clock.Style.Font().SetSize(72);
        clock.Left = 1300;
        clock.Top = 60;
        clock.Right = 1800;
        clock.Bottom = 200;
        clock.Style.ColorBackgroundT().SetRGBA(0, 0, 80, 200);
        clock.Style.ColorBackgroundB().SetRGBA(0, 0, 20, 200);
        clock.BuildGlyphs();
    }
    thread.SetClockOnAir(true);
    double seconds = 0;
    std::int64_t frames = 0;
    std::int64_t written = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i)
            layer->SetSlotReady(i, 0);
        time.Advance(Second);
        if (whole)
            thread.Clock().LastText.clear();
        const auto t0 = std::chrono::steady_clock::now();
        written += thread.Pass() == TTimeThread::PassResult::Written;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++frames;
    }
    state.counters["frame_period_%"] = 100.0 * seconds / double(frames) / FramePeriodSeconds;
    state.counters["target_%"] = TargetPercent;
    state.counters["written_share"] = double(written) / double(frames);
}

BENCHMARK(BM_ClockFrame)->ArgName("changed0_whole1")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ombrix::test::enterWorld("bench");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
