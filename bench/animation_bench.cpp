// One output frame of the animated page player at 1080p: a page with an analogue clock, a crawling
// field across the width and three live fields whose value provider gives a new value every frame
// (the worst case: all three are laid out and recomposed in every frame) or once a second. The renderer runs as on air,
// against a consumer that frees each slot at once; its mean time per frame (render step, compose
// of the changed rectangles and the frame write) is printed as a share of the 40 ms frame period
// beside the target (20 %).
#include "BenchTextStyle.h"
#include "players/animation/TAnimatedPageRenderer.h"

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/graphics/TBitmap32.h"
#include "support/PrivateWorld.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr double FramePeriodMs = 40.0;
constexpr double TargetPercent = 20.0;
constexpr int FramesMeasured = 250;

void BM_AnimatedPageFrame(benchmark::State& state)
{
    const int framesPerValue = int(state.range(0));
    OutputLayers[0] = TMemoryLayer::CreateOrOpen(1920, 1080, 0, QStringLiteral("AnimBench%1_").arg(getpid()), 0);
    TMemoryLayer& layer = *OutputLayers[0];
    double percent = 0;
    for (auto _ : state) {
        TFailas file(nullptr, nullptr, &layer);
        file.ShowMessages = false;
        TTitle& page = *file.Title;
        page.TopFonas.SetColor32(0x00000000);
        page.BottomFonas.SetColor32(0x00000000);
        TNewFontDialog style;
        BenchTextStyle(style);
        page.InsertClock(QRect(1500, 80, 320, 320), nullptr);
        TGrafika* crawl = page.InsertField(QRect(-2, 960, 1921, 1020), &style);
        crawl->Field()->Mode = 128 | FieldType::ModeLoop;
        crawl->Field()->Speed = 3;
        crawl->Field()->SetText(QStringLiteral("Breaking news: markets close higher as storm moves north - "
                                               "traffic heavy on the ring road - more at nine"));
        int tick = 0;
        for (int i = 0; i < 3; ++i) {
            TGrafika* live = page.InsertField(QRect(100, 120 + i * 120, 900, 200 + i * 120), &style);
            live->Field()->ShowName = 0;
            // Each of the three fields asks once per frame.
            live->Field()->OnGetValue = [&tick, i, framesPerValue](FieldType*, QString& text) {
                text = QStringLiteral("Live value %1: %2").arg(i).arg(tick++ / (3 * framesPerValue));
            };
        }
        TBitmap32 frame;
        TAnimatedPageRenderer thread(page, layer, frame);
        std::atomic<bool> stop {false};
        std::thread consumer([&] {
            while (!stop) {
                layer.TakeNextFrame();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        thread.Start();
        // The first frames warm the glyph cache; they are measured apart.
        while (thread.FramesRendered < 25)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int startFrames = thread.FramesRendered;
        const double startMs = thread.TotalFrameMs;
        while (thread.FramesRendered < startFrames + FramesMeasured)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double ms = (thread.TotalFrameMs - startMs) / double(thread.FramesRendered - startFrames);
        percent = 100.0 * ms / FramePeriodMs;
        thread.Stop(true);
        thread.Join();
        stop = true;
        consumer.join();
    }
    state.counters["frame_period_%"] = percent;
    state.counters["target_%"] = TargetPercent;
    OutputLayers[0].reset();
}

BENCHMARK(BM_AnimatedPageFrame)->ArgName("frames_per_value")->Arg(1)->Arg(25)->Iterations(1)->Unit(benchmark::kMillisecond);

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
