// Composing a page for air: the page's layers laid over a cleared output frame with the
// straight-alpha "over" (ComposePageForAir), beside the line blend the composition used before
// (which squared the alpha) as the reference, on a typical page: an opaque gradient background,
// a half-transparent box, a clock face and two lines of letters, so most of the text layers
// are transparent.
#include "medialib/layers/TMemoryLayer.h"
#include "page/model/TTitle.h"
#include "page/objects/TRoundedRectangle.h"
#include "page/render/PageRender.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace {

TTitle& typicalPage()
{
    static TTitle* page = [] {
        auto* p = new TTitle;
        p->TopFonas.SetRGBA(0, 0, 80, 255);
        p->BottomFonas.SetRGBA(0, 0, 20, 255);
        TGrafika* box = p->InsertShape(QRect(QPoint(40, 380), QPoint(680, 520)), nullptr);
        box->Rectangle()->SetColour1(0x80000000u);
        box->Rectangle()->SetColour2(0x80000000u);
        p->InsertClock(QRect(QPoint(560, 40), QPoint(679, 159)), nullptr);
        int x = 60;
        for (QChar c : QStringLiteral("Ombrix evening news")) {
            p->Insert(QPoint(x, 400), c.unicode());
            x += 26;
        }
        p->Render(true, false, true, false, false);
        return p;
    }();
    return *page;
}

void BM_ComposePageForAir(benchmark::State& state)
{
    TTitle& page = typicalPage();
    TBitmap32 frame;
    for (auto _ : state) {
        ComposePageForAir(page, frame);
        benchmark::DoNotOptimize(frame.Bits());
    }
    state.SetItemsProcessed(state.iterations());
}

// Reference: the same layers with the line blend, as before.
void BM_ComposeLineBlendReference(benchmark::State& state)
{
    TTitle& page = typicalPage();
    TBitmap32 frame(OutputWidth(), OutputHeight());
    const TLayerCollection& layers = page.Image32->Layers;
    for (auto _ : state) {
        frame.Clear(0);
        for (int i = 0; i < layers.Count(); ++i) {
            const TBitmapLayer* layer = layers.Items(i);
            if (!layer->Visible || layer->Bitmap().Empty())
                continue;
            const QRect area(QPoint(int(layer->Location.left()), int(layer->Location.top())),
                QSize(layer->Bitmap().Width(), layer->Bitmap().Height()));
            BlendRect(frame, area, layer->Bitmap(), layer->Bitmap().DrawMode(), 0, 0);
        }
        benchmark::DoNotOptimize(frame.Bits());
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_ComposePageForAir)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposeLineBlendReference)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
