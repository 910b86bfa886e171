// One frame of a crawl: a 1920-wide line of 60 styled characters (border 3, shadow 4, gradient
// face) drawn in the three sweeps a crawl makes (shadows, borders, faces) at a fractional x that
// moves every frame. Printed as a share of the 40 ms frame period, with the glyph cache cold
// (emptied before every frame), warm, and switched off (every outline stroked and filled, the
// reference the cache replaces).
#include "medialib/text/GlyphCache.h"
#include "medialib/text/GlyphDrawing.h"
#include "medialib/text/TNewFontDialog.h"
#include "platform/graphics/TBitmap32.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr double FramePeriodSeconds = 0.040;
constexpr int LineWidth = 1920;
// Advance per frame: not a multiple of 1/16, so successive frames visit every phase.
constexpr double Speed = 3.37;
const QString Text = QStringLiteral("Breaking news: markets close higher as storm moves north 0123");

void crawlStyle(TNewFontDialog& style)
{
    style.Font().SetName(QStringLiteral("Arial"));
    style.Font().SetSize(40);
    style.Font().SetStyle(fsBold);
    style.SetAttributes(TAtributas::Border | TAtributas::Shadow);
    style.SetBorderSize(3);
    style.SetShadowSize(4);
    style.ColorForegroundT().SetRGBA(255, 255, 255, 255);
    style.ColorForegroundB().SetRGBA(255, 200, 0, 255);
    style.ColorBorder().SetRGBA(0, 0, 60, 255);
    style.ColorBorderB().SetRGBA(0, 0, 0, 255);
    style.ColorShadow().SetRGBA(0, 0, 0, 160);
    style.ColorShadowB().SetRGBA(0, 0, 0, 128);
}

void drawFrame(TBitmap32& line, const TNewFontDialog& style, int frame)
{
    const int h = line.Height();
    line.Clear(Color32Of(20, 40, 120, 200));
    const double start = 4.0 - std::fmod(frame * Speed, 40.0);
    double x = start;
    for (const QChar ch : Text) {
        DrawCharShadowAtX(0, h, ch, false, style, &line, x);
        x += MeasureCharWidth(style.Font(), ch, false);
    }
    x = start;
    for (const QChar ch : Text) {
        DrawCharBorderAtX(0, h, ch, false, style, &line, x);
        x += MeasureCharWidth(style.Font(), ch, false);
    }
    x = start;
    for (const QChar ch : Text) {
        DrawCharForegroundAtX(0, h, ch, false, style, &line, x);
        x += MeasureCharWidth(style.Font(), ch, false);
    }
}

enum class Cache { Cold, Warm, Off };

void BM_CrawlFrame(benchmark::State& state)
{
    const auto mode = Cache(state.range(0));
    TNewFontDialog style;
    crawlStyle(style);
    TBitmap32 line(LineWidth, StyledLineHeight(style));
    GlyphCache& cache = GlyphCache::instance();
    cache.setEnabled(mode != Cache::Off);
    cache.clear();
    if (mode == Cache::Warm) {
        for (int f = 0; f < 64; ++f)
            drawFrame(line, style, f);
    }
    int frame = 0;
    double seconds = 0;
    for (auto _ : state) {
        if (mode == Cache::Cold)
            cache.clear();
        const auto t0 = std::chrono::steady_clock::now();
        drawFrame(line, style, frame++);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(line.Bits());
    }
    state.counters["frame_period_%"] = 100.0 * seconds / double(state.iterations()) / FramePeriodSeconds;
    state.counters["line_height"] = line.Height();
    state.counters["cache_MB"] = double(cache.bytesUsed()) / (1 << 20);
    cache.setEnabled(true);
}

BENCHMARK(BM_CrawlFrame)
    ->ArgName("cache_cold0_warm1_off2")
    ->Arg(int(Cache::Cold))
    ->Arg(int(Cache::Warm))
    ->Arg(int(Cache::Off))
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Fonts need the GUI application; no display is needed to draw into pictures.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
