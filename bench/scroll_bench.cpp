// One output frame of the roll and crawl players at 1080p: the row copies of both fields into a
// 1920 x 1080 slot plus the share of the screen renders (60 styled characters per crawl screen,
// 24 text lines per roll screen) that falls on each frame. Printed as a share of the 40 ms frame
// period beside the target (15 %). The crawl also checks over 1000 frames that every frame moves
// the strip by exactly two steps (no repeat, no jump) when the renderer keeps up.
//
// The timed text crawl draws its band anew every frame: both fields of a full 1080p band of
// bordered, shadowed text at a fractional step, laid into the slot over the picture that was on
// air, against the same target.
#include "BenchTextStyle.h"
#include "medialib/text/GlyphDrawing.h"
#include "medialib/text/TNewFontDialog.h"
#include "players/scroll/ScrollStrip.h"
#include "players/timecrawl/TimedCrawlRenderer.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr double FramePeriodSeconds = 0.040;
constexpr double TargetPercent = 15.0;
constexpr int W = 1920;
constexpr int H = 1080;
constexpr int Stride = W * 4;
const QString Text = QStringLiteral("Breaking news: markets close higher as storm moves north 0123");

void BM_ScrollFrame(benchmark::State& state)
{
    const bool roll = state.range(0) == 0;
    TNewFontDialog style;
    BenchTextStyle(style);
    const int lineHeight = StyledLineHeight(style);
    int screenIndex = 0;
    // Column 0 of row 0 carries the screen's number, so the crawl's motion can be checked.
    auto render = [&](TBitmap32& screen) {
        ++screenIndex;
        if (roll) {
            for (int line = 0; line < 24; ++line)
                DrawStyledText(QRect(0, line * (H / 24), W, lineHeight), Text, &screen, false, 1, 0, style);
        } else {
            DrawStyledText(QRect(0, 900, W, lineHeight), Text, &screen, false, 0, 0, style);
        }
    };
    TBitmap32 blank(W, H);
    blank.Clear(0xFF000000);
    std::vector<std::uint8_t> frame(std::size_t(Stride) * H);
    const int step = roll ? ScrollStrip::RollStepForSpeed(10) : 20;
    double seconds = 0;
    std::int64_t frames = 0;
    int badSteps = 0;
    for (auto _ : state) {
        // A page long enough never to run out during a run.
        ScrollStrip strip(roll ? ScrollStrip::Direction::Up : ScrollStrip::Direction::Left, W, H, 1 << 20, render,
            blank);
        strip.SetBand(880, 980);
        strip.Start(nullptr);
        int lastPlace = 0;
        for (int i = 0; i < 1000; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            strip.PrepareNext();
            strip.WriteFrame(frame.data(), Stride, step, false);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const int place = strip.CurrentBuffer() * (roll ? H : W) + strip.Offset();
            if (i > 0 && place - lastPlace != 2 * step)
                ++badSteps;
            lastPlace = place;
            ++frames;
        }
        benchmark::DoNotOptimize(frame.data());
    }
    const double percent = 100.0 * seconds / double(frames) / FramePeriodSeconds;
    state.counters["frame_period_%"] = percent;
    state.counters["target_%"] = TargetPercent;
    state.counters["uneven_steps_in_1000"] = double(badSteps) / double(state.iterations());
}

BENCHMARK(BM_ScrollFrame)->ArgName("roll0_crawl1")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TimedCrawlFrame(benchmark::State& state)
{
    TNewFontDialog style;
    BenchTextStyle(style);
    QString text;
    for (int i = 0; i < 40; ++i)
        text += Text + QStringLiteral(" +++ ");
    TBitmap32 onAir(W, H);
    onAir.Clear(0xFF203040);
    std::vector<std::uint8_t> frame(std::size_t(Stride) * H);
    double seconds = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        TimedCrawlRenderer renderer(W, H, false);
        renderer.SetBand(900, 0, style);
        renderer.SetBackground(&onAir);
        renderer.SetText(BuildCrawlText(text, style, false));
        // The text's head to the left edge at once: every measured frame has a full band.
        renderer.Render(float(W) / 2);
        renderer.ConsumeLeft();
        for (int i = 0; i < 500; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            renderer.Render(2.5f);
            renderer.ConsumeLeft();
            renderer.WriteFrame(frame.data(), Stride);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            ++frames;
        }
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["frame_period_%"] = 100.0 * seconds / double(frames) / FramePeriodSeconds;
    state.counters["target_%"] = TargetPercent;
}

BENCHMARK(BM_TimedCrawlFrame)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
