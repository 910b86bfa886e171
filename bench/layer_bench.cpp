// Frame writing into a layer against memcpy of the same bytes, in one run:
//   WriteFrame of a 1920x1080 bitmap   target <= 1.1 x memcpy
//   one Mix step (a faded frame)  target <= 2 x memcpy
// Compare the bytes_per_second columns. The ring's flags are cleared between iterations so the
// writers never wait for a consumer.
#include "medialib/layers/LayerFade.h"
#include "medialib/layers/LayerRawAccess.h"
#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/graphics/TBitmap32.h"
#include "support/PrivateWorld.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cstring>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

std::unique_ptr<TMemoryLayer> makeLayer()
{
    ombrix::test::enterWorld("bench");
    return TMemoryLayer::CreateOrOpen(1920, 1080, 0, "OmbrixMap", 0);
}

TBitmap32 makeFrame()
{
    TBitmap32 frame(1920, 1080);
    std::mt19937 random(1234);
    for (int i = 0; i < 1920 * 1080; ++i)
        frame.Bits()[i] = random();
    return frame;
}

void releaseAll(TMemoryLayer& layer)
{
    for (int i = 0; i < 4; ++i)
        layer.SetSlotReady(i, 0);
}

// The reference: the same bitmap's bytes copied into the same ring slots, one block per frame.
void BM_Memcpy(benchmark::State& state)
{
    auto layer = makeLayer();
    const TBitmap32 frame = makeFrame();
    int slot = 0;
    for (auto _ : state) {
        std::memcpy(layer->FrameAddress(slot++), frame.Bits(), LayerLayout::SlotBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(LayerLayout::SlotBytes));
}
BENCHMARK(BM_Memcpy);

void BM_WriteFrame(benchmark::State& state)
{
    auto layer = makeLayer();
    const TBitmap32 frame = makeFrame();
    for (auto _ : state) {
        LayerRawAccess::WriteFrame(*layer, &frame);
        state.PauseTiming();
        releaseAll(*layer);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(LayerLayout::SlotBytes));
}
BENCHMARK(BM_WriteFrame);

// One step of a mix: a 1920x1080 frame copied into a slot with its alpha faded per field.
void BM_MixStep(benchmark::State& state)
{
    const TBitmap32 frame = makeFrame();
    auto layer = makeLayer();
    int index = 0;
    const ombrix::AlphaLevel even {3, 7};
    const ombrix::AlphaLevel odd {4, 7};
    for (auto _ : state) {
        ombrix::copyWithFadedAlpha(layer->FrameAddress(index++), LayerLayout::RowStride,
                                   reinterpret_cast<const std::uint8_t*>(frame.Bits()), 1920 * 4, 1920, 1080, even, odd);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(LayerLayout::SlotBytes));
}
BENCHMARK(BM_MixStep);

// A whole off-air LayerWriter::Mix at speed 1: one faded frame and one plain frame into the ring.
void BM_MixSpeed1(benchmark::State& state)
{
    auto layer = makeLayer();
    const TBitmap32 frame = makeFrame();
    for (auto _ : state) {
        state.PauseTiming();
        layer->SetOnAir(0);
        releaseAll(*layer);
        state.ResumeTiming();
        LayerWriter::Mix(*layer, &frame, 1, nullptr);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 2 * std::int64_t(LayerLayout::SlotBytes));
}
BENCHMARK(BM_MixSpeed1);

} // namespace

BENCHMARK_MAIN();
