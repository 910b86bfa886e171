// One transition step on 1920x1080 against memcpy of one frame, in one run:
//   a mix step, a wipe step, a blinds step, a mosaic step     target <= 2 x memcpy
// A step is what the transition does per output frame: reveal its rows or tiles in the work picture
// and write the frame into the ring under the layer mutex. The x_memcpy column is the step's time
// over the time of one frame's memcpy into the same ring, measured in the same process; the
// BM_Memcpy row is that reference. The ring's ready flags are cleared before every write so no
// step waits for a consumer.
#include "air/transitions/TransitionPatterns.h"
#include "medialib/layers/LayerRawAccess.h"
#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/graphics/TBitmap32.h"
#include "platform/ipc/NamedMutex.h"
#include "support/PrivateWorld.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<TMemoryLayer> makeLayer()
{
    ombrix::test::enterWorld("bench");
    auto layer = TMemoryLayer::CreateOrOpen(1920, 1080, 0, "OmbrixMap", 0);
    // Touch every slot once: the first write to a new shared-memory page costs a page fault that
    // neither the reference nor a step pays on air.
    for (int slot = 0; slot < LayerLayout::SlotCount; ++slot)
        std::memset(layer->FrameAddress(slot), 0, LayerLayout::SlotBytes);
    return layer;
}

TBitmap32 randomFrame(unsigned seed)
{
    TBitmap32 frame(1920, 1080);
    std::mt19937 random(seed);
    for (int i = 0; i < 1920 * 1080; ++i)
        frame.Bits()[i] = random();
    return frame;
}

void releaseAll(TMemoryLayer& layer)
{
    for (int i = 0; i < 4; ++i)
        layer.SetSlotReady(i, 0);
}

// Seconds for one frame's memcpy into the ring: the median of a few runs, as the reference (the
// steps are averaged over many, so a best-of would flatter the memcpy on a busy machine).
double memcpySeconds(TMemoryLayer& layer, const TBitmap32& frame)
{
    std::vector<double> runs;
    for (int run = 0; run < 31; ++run) {
        const auto start = Clock::now();
        std::memcpy(layer.FrameAddress(run), frame.Bits(), LayerLayout::SlotBytes);
        benchmark::ClobberMemory();
        runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::nth_element(runs.begin(), runs.begin() + 15, runs.end());
    return runs[15];
}

void BM_Memcpy(benchmark::State& state)
{
    auto layer = makeLayer();
    const TBitmap32 frame = randomFrame(1);
    int slot = 0;
    for (auto _ : state) {
        std::memcpy(layer->FrameAddress(slot++), frame.Bits(), LayerLayout::SlotBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(LayerLayout::SlotBytes));
    state.counters["x_memcpy"] = 1.0;
}
BENCHMARK(BM_Memcpy);

enum class Kind { WipeDown, Blinds, Mosaic };

// Whole transitions, timed per written step. The work picture is reset outside the timing.
void BM_TransitionStep(benchmark::State& state, Kind kind)
{
    auto layer = makeLayer();
    const TBitmap32 old = randomFrame(1);
    const TBitmap32 fresh = randomFrame(2);
    const double reference = memcpySeconds(*layer, fresh);
    TBitmap32 work = old;
    std::int64_t steps = 0;
    double seconds = 0;
    // The step as the layer routines write it: mutex, free slot, frame, on air.
    const TransitionStepWriter write = [&](const TBitmap32& frame) {
        releaseAll(*layer);
        ombrix::NamedMutexLocker lock(layer->Mutex());
        LayerRawAccess::WaitFreeSlot(*layer);
        LayerRawAccess::WriteFrame(*layer, &frame);
        layer->SetOnAir(1);
        ++steps;
    };
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.Bits(), old.Bits(), work.ByteSize());
        state.ResumeTiming();
        const auto start = Clock::now();
        TransitionCanvas canvas(work, fresh);
        switch (kind) {
        case Kind::WipeDown:
            PlayWipeDown(canvas, 75, write, LayerWriter::NoStop);
            break;
        case Kind::Blinds:
            PlayBlinds(canvas, 60, 75, write, LayerWriter::NoStop);
            break;
        case Kind::Mosaic:
            PlayMosaic(canvas, 20, 75, 1234u, write, LayerWriter::NoStop);
            break;
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.SetItemsProcessed(steps);
    state.SetBytesProcessed(steps * std::int64_t(LayerLayout::SlotBytes));
    state.counters["x_memcpy"] = steps ? seconds / double(steps) / reference : 0.0;
}
BENCHMARK_CAPTURE(BM_TransitionStep, wipe_down, Kind::WipeDown)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransitionStep, blinds, Kind::Blinds)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransitionStep, mosaic, Kind::Mosaic)->Unit(benchmark::kMillisecond);

// A one-frame mix from off air: one faded frame and the full frame, so two steps per call.
void BM_MixStep(benchmark::State& state)
{
    auto layer = makeLayer();
    const TBitmap32 fresh = randomFrame(2);
    const double reference = memcpySeconds(*layer, fresh);
    double seconds = 0;
    for (auto _ : state) {
        releaseAll(*layer);
        layer->SetOnAir(0);
        const auto start = Clock::now();
        LayerWriter::Mix(*layer, &fresh, 1, nullptr);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const std::int64_t steps = 2 * std::int64_t(state.iterations());
    state.SetItemsProcessed(steps);
    state.SetBytesProcessed(steps * std::int64_t(LayerLayout::SlotBytes));
    state.counters["x_memcpy"] = steps ? seconds / double(steps) / reference : 0.0;
}
BENCHMARK(BM_MixStep)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
