// One output frame of the compositor against two references, in one run:
//   Composite/<bands>   five 1920x1080 layers with mixed alpha into a 1920x1080 frame, the view
//                       filled as well (the whole per-frame routine), on 1 or 2 threads
//   MemcpyRows          memcpy of the same bytes: every row of the five slotPixels copied into one
//                       frame row (five frames read, one written)
//   PixmanOver          pixman: layer 0 copied (SRC), layers 1-4 laid over it (OVER), the same
//                       pictures premultiplied
//   OverLines/<kernel>  the compositor's line kernels alone on one band, layer 0 copied and layers
//                       1-4 laid over it row by row: the kernel chosen for this processor and the
//                       baseline x86-64 (SSE2) one
// Target: Composite <= 1.5 x MemcpyRows and no slower than PixmanOver. Compare the Time
// columns (one frame each). The "random" variants give every pixel a random alpha, the worst
// case for the compositor's block sorting; "graphics" is what a broadcast layer looks like:
// a picture at the bottom and titles with soft edges, boxes and half-transparent bands above.
// Worst case: CompositeRandom/1 <= 1.5 x PixmanOverRandom, OverLinesRandom/baseline <= 3 x
// PixmanOverRandom, and with OMBRIX_COMPOSITE_PLAIN=1 in the environment (the baseline kernel for
// the whole composite) CompositeRandom/1 <= 3 x PixmanOverRandom.
#include "controlpanel/output/CompositeKernels.h"
#include "controlpanel/output/TOutputCompositor.h"
#include "medialib/layers/TMemoryLayer.h"
#include "support/PrivateWorld.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <QByteArray>

#include <cstring>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

namespace L = LayerLayout;
constexpr int W = 1920;
constexpr int H = 1080;

enum class Content { Graphics, Random };

// Layer n's picture: n = 0 is an opaque picture; above it, each layer has a few boxes (opaque,
// with 6-pixel alpha ramps on their edges), a half-transparent band and text-like soft noise
// in a strip; the rest is transparent.
std::vector<std::uint32_t> makePicture(int n, Content content)
{
    std::mt19937 random(1000 + n);
    std::vector<std::uint32_t> pixels(std::size_t(W) * H);
    if (content == Content::Random) {
        for (auto& p : pixels)
            p = random();
        return pixels;
    }
    for (auto& p : pixels)
        p = n == 0 ? (random() | 0xFF000000u) : 0u;
    if (n == 0)
        return pixels;
    auto put = [&](int x, int y, std::uint32_t colour, int alpha) {
        std::uint32_t& p = pixels[std::size_t(y) * W + std::size_t(x)];
        p = (colour & 0x00FFFFFFu) | (std::uint32_t(alpha) << 24);
    };
    for (int box = 0; box < 3; ++box) {
        const int w = 200 + int(random() % 500);
        const int h = 40 + int(random() % 120);
        const int x0 = int(random() % std::uint32_t(W - w));
        const int y0 = int(random() % std::uint32_t(H - h));
        const std::uint32_t colour = random();
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                const int edge = std::min({x - x0, x0 + w - 1 - x, y - y0, y0 + h - 1 - y});
                put(x, y, colour, edge >= 6 ? 255 : 255 * (edge + 1) / 7);
            }
        }
    }
    const int bandY = 100 + n * 200;
    for (int y = bandY; y < bandY + 60; ++y)
        for (int x = 0; x < W; ++x)
            put(x, y, 0x202080u, 128);
    const int textY = bandY + 70;
    for (int y = textY; y < textY + 40; ++y)
        for (int x = 100; x < W - 100; ++x)
            if (random() % 4 == 0)
                put(x, y, 0xFFFFFF, int(random() % 256));
    return pixels;
}

struct Layers {
    std::array<std::unique_ptr<TMemoryLayer>, 5> layers;
    std::array<std::vector<std::uint32_t>, 5> pictures;

    explicit Layers(Content content)
    {
        ombrix::test::enterWorld("bench");
        for (int n = 0; n < 5; ++n) {
            pictures[std::size_t(n)] = makePicture(n, content);
            auto& layer = layers[std::size_t(n)];
            layer = TMemoryLayer::CreateOrOpen(W, H, 0, "OmbrixMap", std::uint8_t(n));
            layer->SetLayerEnabled(1);
            layer->SetOnAir(1);
            layer->SetAlphaOutput(1);
            // Every slot holds the picture, so it does not matter which one is on show.
            for (int slot = 0; slot < L::SlotCount; ++slot)
                std::memcpy(layer->FrameAddress(slot), pictures[std::size_t(n)].data(), L::SlotBytes);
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

void composite(benchmark::State& state, Content content)
{
    Layers layers(content);
    TOutputCompositor compositor(int(state.range(0)));
    compositor.SetLayers(layers.pointers());
    std::vector<std::uint32_t> frame(std::size_t(W) * H);
    // The view's two buffers get their memory at their first frames: page faults that every
    // later frame is spared, and that pixman's ready-made pictures do not pay either.
    for (int warm = 0; warm < 2; ++warm)
        compositor.Render(reinterpret_cast<std::uint8_t*>(frame.data()), W, H);
    for (auto _ : state) {
        compositor.Render(reinterpret_cast<std::uint8_t*>(frame.data()), W, H);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 6 * std::int64_t(L::SlotBytes));
}

void BM_CompositeGraphics(benchmark::State& state) { composite(state, Content::Graphics); }
void BM_CompositeRandom(benchmark::State& state) { composite(state, Content::Random); }
BENCHMARK(BM_CompositeGraphics)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeRandom)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 0: the kernel overLine() chose; 1: the baseline kernel.
void BM_OverLinesRandom(benchmark::State& state)
{
    const ombrix::OverLineFunction over = state.range(0) == 0 ? ombrix::overLine() : ombrix::overLineBaseline();
    state.SetLabel(state.range(0) == 0 ? "chosen" : "baseline");
    std::array<std::vector<std::uint32_t>, 5> pictures;
    for (int n = 0; n < 5; ++n)
        pictures[std::size_t(n)] = makePicture(n, Content::Random);
    std::vector<std::uint32_t> frame(std::size_t(W) * H);
    for (auto _ : state) {
        for (int y = 0; y < H; ++y) {
            std::uint32_t* row = frame.data() + std::size_t(y) * W;
            std::memcpy(row, pictures[0].data() + std::size_t(y) * W, std::size_t(W) * 4);
            for (int n = 1; n < 5; ++n)
                over(pictures[std::size_t(n)].data() + std::size_t(y) * W, row, W);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 6 * std::int64_t(L::SlotBytes));
}
BENCHMARK(BM_OverLinesRandom)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyRows(benchmark::State& state)
{
    Layers layers(Content::Graphics);
    std::array<const std::uint8_t*, 5> slotPixels {};
    for (int n = 0; n < 5; ++n)
        slotPixels[std::size_t(n)] = layers.layers[std::size_t(n)]->FrameAddress(0);
    std::vector<std::uint32_t> frame(std::size_t(W) * H);
    for (auto _ : state) {
        for (int y = 0; y < H; ++y) {
            auto* row = reinterpret_cast<std::uint8_t*>(frame.data() + std::size_t(y) * W);
            for (const std::uint8_t* slot : slotPixels)
                std::memcpy(row, slot + std::size_t(y) * L::RowStride, std::size_t(W) * 4);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 6 * std::int64_t(L::SlotBytes));
}
BENCHMARK(BM_MemcpyRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// pixman works on premultiplied pixels: the pictures are converted once, outside the timing.
void pixmanOver(benchmark::State& state, Content content)
{
    std::array<std::vector<std::uint32_t>, 5> premultiplied;
    std::array<pixman_image_t*, 5> sources {};
    for (int n = 0; n < 5; ++n) {
        premultiplied[std::size_t(n)] = makePicture(n, content);
        for (auto& p : premultiplied[std::size_t(n)]) {
            const std::uint32_t a = p >> 24;
            auto ch = [&](int shift) { return (((p >> shift) & 0xFFu) * a + 127) / 255 << shift; };
            p = (a << 24) | ch(16) | ch(8) | ch(0);
        }
        sources[std::size_t(n)] =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, premultiplied[std::size_t(n)].data(), W * 4);
    }
    std::vector<std::uint32_t> frame(std::size_t(W) * H);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, frame.data(), W * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, sources[0], nullptr, dest, 0, 0, 0, 0, 0, 0, W, H);
        for (int n = 1; n < 5; ++n)
            pixman_image_composite32(PIXMAN_OP_OVER, sources[std::size_t(n)], nullptr, dest, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(dest);
    for (pixman_image_t* image : sources)
        pixman_image_unref(image);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 6 * std::int64_t(L::SlotBytes));
}

void BM_PixmanOverGraphics(benchmark::State& state) { pixmanOver(state, Content::Graphics); }
void BM_PixmanOverRandom(benchmark::State& state) { pixmanOver(state, Content::Random); }
BENCHMARK(BM_PixmanOverGraphics)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanOverRandom)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
