// The editor's canvas after one typed letter on a 1920 x 1080 page: the letter drawn into the
// page's text layers, only its rectangle composed again and only that part scaled onto the view,
// beside a full redraw of the page and the canvas. Target for the letter: at most 4 ms, so typing
// never lags; the full redraw is the reference the dirty rectangle is there to avoid.
#include "editor/canvas/CanvasCompose.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/model/TRaide.h"
#include "page/model/TTitle.h"
#include "page/objects/TRoundedRectangle.h"
#include "support/PrivateWorld.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include <unistd.h>

namespace {

constexpr double LetterTargetMs = 4.0;
constexpr double ViewScale = 0.5;   // a 1920 x 1080 page fitted into a desktop window

struct Canvas {
    TTitle page;
    TBitmap32 picture;
    QImage viewport {int(1920 * ViewScale), int(1080 * ViewScale), QImage::Format_ARGB32_Premultiplied};
    QRect letterRect;

    Canvas()
    {
        page.TopFonas.SetRGBA(0, 0, 80, 255);
        page.BottomFonas.SetRGBA(0, 0, 20, 255);
        TGrafika* box = page.InsertShape(QRect(QPoint(100, 800), QPoint(1820, 1000)), nullptr);
        box->Rectangle()->SetColour1(0x80000000u);
        box->Rectangle()->SetColour2(0x80000000u);
        int x = 140;
        for (QChar c : QStringLiteral("Ombrix evening news")) {
            page.Insert(QPoint(x, 840), c.unicode());
            x += 40;
        }
        page.Redraw(true, true);
        ComposeCanvas(*page.Image32, picture);
        const TRaide* letter = page.CurrentChar ? page.CurrentChar->Prev : nullptr;
        // The letter and the one before it (its face is drawn again), with room for border and
        // shadow.
        letterRect = letter ? letter->Rect : QRect(140, 840, 40, 60);
        if (letter && letter->Prev)
            letterRect = letterRect.united(letter->Prev->Rect);
        letterRect.adjust(-8, -8, 8, 8);
    }

    void paint(const QRect& source)
    {
        QPainter painter(&viewport);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, ViewScale < 1.0);
        const QRectF target(source.left() * ViewScale, source.top() * ViewScale, source.width() * ViewScale,
                            source.height() * ViewScale);
        painter.drawImage(target, picture.AsQImage(), source);
    }
};

Canvas& canvas()
{
    static Canvas* c = new Canvas;
    return *c;
}

void report(benchmark::State& state)
{
    state.counters["target_ms"] = LetterTargetMs;
}

void BM_TypedLetterDirtyRect(benchmark::State& state)
{
    Canvas& c = canvas();
    for (auto _ : state) {
        c.page.ShowChar();
        ComposeCanvasRect(*c.page.Image32, c.letterRect, c.picture);
        c.paint(c.letterRect);
        benchmark::DoNotOptimize(c.viewport.constBits());
    }
    report(state);
}

void BM_FullRedrawReference(benchmark::State& state)
{
    Canvas& c = canvas();
    for (auto _ : state) {
        c.page.Redraw(true, true);
        ComposeCanvas(*c.page.Image32, c.picture);
        c.paint(c.picture.BoundsRect());
        benchmark::DoNotOptimize(c.viewport.constBits());
    }
    report(state);
}

} // namespace

BENCHMARK(BM_TypedLetterDirtyRect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedrawReference)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private name space: the benchmark's HD layer must not meet a running control panel's.
    ombrix::test::enterWorld("bench");
    QGuiApplication app(argc, argv);
    OutputLayers[0] = TMemoryLayer::CreateOrOpen(1920, 1080, 0, "OmbrixMap", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CloseOutputLayers();
    return 0;
}
