// Throughput of the bitmap's hot paths on full 1920 x 1080 frames next to memcpy of the same
// bytes: the line blend (random alphas from a fixed seed, all opaque, all transparent), the
// merge, and Draw blended with a master alpha and opaque (a row copy). Bytes per second count
// the destination frame once. Target: MergeLine (random alphas) <= 3 x Memcpy.
#include "platform/graphics/TBitmap32.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace {

constexpr int FrameWidth = 1920;
constexpr int FrameHeight = 1080;
// Four bytes per pixel, so 1920 x 1080 x 4 = 8,294,400 bytes; every benchmark but the stretch
// reports this one destination frame per iteration.
constexpr std::int64_t FrameBytes = std::int64_t(FrameWidth) * FrameHeight * 4;

enum class Alphas { Random, Opaque, Transparent };

// Fills every pixel with the next value of a Mersenne Twister seeded with seed, so a given seed
// gives the same frame on every run; Opaque then sets the top byte to 0xFF, Transparent clears it,
// and Random leaves it as drawn.
TBitmap32 frame(Alphas alphas, unsigned seed)
{
    TBitmap32 b(FrameWidth, FrameHeight);
    std::mt19937 rng(seed);
    // Walks the bits as one run of width x height pixels rather than by scan line.
    for (std::size_t i = 0; i < std::size_t(FrameWidth) * FrameHeight; ++i) {
        Color32 c = Color32(rng());
        if (alphas == Alphas::Opaque)
            c |= 0xFF000000u;
        else if (alphas == Alphas::Transparent)
            c &= 0x00FFFFFFu;
        b.Bits()[i] = c;
    }
    return b;
}

void BM_Memcpy(benchmark::State& state)
{
    // Seeds 1 and 2 give the source and destination different contents.
    const TBitmap32 src = frame(Alphas::Random, 1);
    TBitmap32 dst = frame(Alphas::Random, 2);
    for (auto _ : state) {
        std::memcpy(dst.Bits(), src.Bits(), src.ByteSize());
        // Without this the compiler may treat the repeated writes to dst as dead and drop the copy
        // from the timed loop.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FrameBytes);
}

void BM_BlendLine(benchmark::State& state)
{
    // range(0) selects the source alphas as registered below (0 random, 1 opaque, 2 transparent);
    // the destination is random in every case, so only the source's alphas change between runs.
    const TBitmap32 src = frame(Alphas(state.range(0)), 1);
    TBitmap32 dst = frame(Alphas::Random, 2);
    for (auto _ : state) {
        // One call per scan line, 1080 calls of 1920 pixels each, so per-call overhead is part of
        // the measurement.
        for (int y = 0; y < FrameHeight; ++y)
            BlendLine(src.ScanLine(y), dst.ScanLine(y), FrameWidth);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FrameBytes);
}

void BM_BlendLineEx(benchmark::State& state)
{
    const TBitmap32 src = frame(Alphas::Random, 1);
    TBitmap32 dst = frame(Alphas::Random, 2);
    for (auto _ : state) {
        for (int y = 0; y < FrameHeight; ++y)
            BlendLineEx(src.ScanLine(y), dst.ScanLine(y), FrameWidth, 128);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FrameBytes);
}

void BM_MergeLine(benchmark::State& state)
{
    const TBitmap32 src = frame(Alphas::Random, 1);
    TBitmap32 dst = frame(Alphas::Random, 2);
    for (auto _ : state) {
        for (int y = 0; y < FrameHeight; ++y)
            MergeLine(src.ScanLine(y), dst.ScanLine(y), FrameWidth);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FrameBytes);
}

void BM_DrawBlendMasterAlpha(benchmark::State& state)
{
    TBitmap32 src = frame(Alphas::Random, 1);
    src.SetDrawMode(DrawMode::Blend);
    // The master alpha of 200 applies on top of each pixel's own alpha.
    src.SetMasterAlpha(200);
    TBitmap32 dst = frame(Alphas::Random, 2);
    for (auto _ : state) {
        dst.Draw(0, 0, src);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FrameBytes);
}

void BM_DrawOpaque(benchmark::State& state)
{
    TBitmap32 src = frame(Alphas::Random, 1);
    // Opaque mode copies rows instead of blending, so this run should be close to BM_Memcpy.
    src.SetDrawMode(DrawMode::Opaque);
    TBitmap32 dst = frame(Alphas::Random, 2);
    for (auto _ : state) {
        dst.Draw(0, 0, src);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FrameBytes);
}

// The narrow squeeze of a video frame (1920 -> 1350 wide) with the linear resampler.
void BM_StretchLinear(benchmark::State& state)
{
    TBitmap32 src = frame(Alphas::Opaque, 1);
    src.SetResampler(ResamplerKind::Linear);
    TBitmap32 dst(1350, FrameHeight);
    for (auto _ : state) {
        // Full bounds on both sides: a 1920 x 1080 source squeezed into 1350 x 1080.
        dst.Draw(dst.BoundsRect(), src.BoundsRect(), src);
        benchmark::ClobberMemory();
    }
    // Counts the smaller destination, 1350 x 1080 x 4 = 5,832,000 bytes per iteration, not
    // FrameBytes.
    state.SetBytesProcessed(state.iterations() * std::int64_t(1350) * FrameHeight * 4);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlendLine)
    ->ArgName("alphas(0=random,1=opaque,2=transparent)")
    ->Arg(int(Alphas::Random))
    ->Arg(int(Alphas::Opaque))
    ->Arg(int(Alphas::Transparent))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlendLineEx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawBlendMasterAlpha)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawOpaque)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchLinear)->Unit(benchmark::kMicrosecond);

} // namespace

// Supplies main, which parses the benchmark flags and runs every benchmark registered above.
BENCHMARK_MAIN();
