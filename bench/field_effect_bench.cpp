// The per-frame effect renderer of a data field on a full-screen HD field (the largest an
// animated page shows), one step of each kind of effect with both fields drawn: a fade (every pixel), a
// crawl (a moved copy) and a wipe (a band copy). The renderer copies the full picture into the
// object and into the saved picture every frame, so the reference is the plain copy of one frame
// of pixels; the budget is one output frame (40 ms at 25 frames per second) for all the fields of
// a page together.
#include "page/fields/FieldPictures.h"
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstring>
#include <vector>

namespace {

constexpr double FrameBudgetMs = 40.0;
constexpr int W = 1920, H = 1080;

struct Stage {
    TTitle page;
    TGrafika* object = nullptr;
    FieldType* field = nullptr;

    explicit Stage(const char* effect, std::int32_t speed, std::int32_t frame)
    {
        object = page.InsertField(QRect(QPoint(0, 0), QPoint(W - 1, H - 1)), nullptr);
        field = object->Field();
        // The full picture a refresh would leave, set directly: the step alone is measured.
        field->SetSize(W, H);
        field->Clear(0x80FF8040u);
        field->InEffect = effect;
        field->InSpeed = speed;
        field->FrameCount = frame;
        field->EffectStartTime = 0;
        field->EffectShowTime = FieldType::Wait;
        field->SetEffectActive(true);
    }
};

void runEffect(benchmark::State& state, const char* effect, std::int32_t speed, std::int32_t frame)
{
    Stage stage(effect, speed, frame);
    for (auto _ : state) {
        // Held: the same step again each time, so the run stays inside the effect.
        benchmark::DoNotOptimize(stage.field->RenderEffectFrame(true));
    }
    state.counters["budget_ms"] = FrameBudgetMs;
    state.SetItemsProcessed(state.iterations());
}

void BM_FieldMixingStep(benchmark::State& state) { runEffect(state, "Mixing", 25, 12); }
void BM_FieldCrawlStep(benchmark::State& state) { runEffect(state, "Crawl Left", 4, 100); }
void BM_FieldWipeStep(benchmark::State& state) { runEffect(state, "Wipe Right", 25, 12); }
void BM_FieldShowTime(benchmark::State& state) { runEffect(state, "Cut", 1, 5); }

// A bar of a tiled picture over a full HD field, as each refresh draws it: a small tile (the
// costly case, one draw per tile) and a 64 x 64 tile.
void BM_FieldTiledBar(benchmark::State& state)
{
    TBitmap32 target(W, H);
    TBitmap32 picture(int(state.range(0)), int(state.range(0)));
    picture.Clear(0xFF2060A0u);
    for (auto _ : state) {
        target.Clear(0);
        DrawFieldPicture(target, picture, pfTile, fdRight, 0.75);
        benchmark::DoNotOptimize(target.Bits());
    }
    state.counters["budget_ms"] = FrameBudgetMs;
}

// Reference: one full frame of pixels copied.
void BM_FrameCopyReference(benchmark::State& state)
{
    const std::size_t pixels = std::size_t(W) * std::size_t(H);
    std::vector<Color32> from(pixels, 0x80FF8040u), to(pixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), pixels * sizeof(Color32));
        benchmark::DoNotOptimize(to.data());
    }
    state.counters["budget_ms"] = FrameBudgetMs;
}

} // namespace

BENCHMARK(BM_FieldMixingStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldCrawlStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldWipeStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldShowTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldTiledBar)->Arg(1)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCopyReference)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
