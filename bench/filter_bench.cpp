// Frames per second of a 1080p25 stream through the video capture element into a layer whose
// consumer drains and reads every frame, printed next to the same pipeline ending in fakesink
// without the element. Two sources: an H.264 clip encoded here and decoded (the player's case),
// and raw test frames (no decoder to hide the copy). The "of_bare" counter is the ratio to the
// bare pipeline of the same source, measured just before in the same run.
#include "filters/core/FrameCopy.h"
#include "PipelineRun.h"
#include "medialib/layers/TMemoryLayer.h"
#include "support/PrivateWorld.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <QByteArray>
#include <QDir>
#include <QString>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace L = LayerLayout;

namespace {

constexpr int ClipFrames = 250; // 10 s at 25 fps
constexpr int LayerNumber = 0;

std::string clipPath()
{
    return QDir::tempPath().toStdString() + "/ombrix-filter-bench-" + std::to_string(::getpid()) + ".mp4";
}

// Everything the pipelines share, made once: GStreamer on this build's plugins, a private IPC
// world, the encoded clip and the layer with its consumer.
class World {
public:
    static World& instance()
    {
        static World world;
        return world;
    }
    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Encodes the clip on first use; empty when it is there, else the reason.
    std::string makeClip()
    {
        if (clipMade_)
            return {};
        std::string error;
        const std::string encode = "videotestsrc num-buffers=" + std::to_string(ClipFrames)
                                   + " pattern=ball ! video/x-raw,width=1920,height=1080,framerate=25/1"
                                     " ! x264enc speed-preset=veryfast bitrate=8000 ! mp4mux ! filesink location="
                                   + clipPath();
        if (!bench::runToEnd(encode, nullptr, &error))
            return "cannot encode the clip: " + error;
        clipMade_ = true;
        return {};
    }

    void startConsumer()
    {
        stop_ = false;
        taken_ = 0;
        consumer_ = std::thread([this] { consume(); });
    }
    int stopConsumer()
    {
        stop_ = true;
        consumer_.join();
        return taken_;
    }

private:
    World()
    {
        g_setenv("GST_PLUGIN_PATH", BENCH_GST_PLUGIN_DIR, FALSE);
        g_setenv("GST_REGISTRY", BENCH_GST_REGISTRY, FALSE);
        ombrix::test::enterWorld("bench");
        gst_init(nullptr, nullptr);
        layer_ = TMemoryLayer::CreateOrOpen(1920, 1080, 0, "OmbrixMap", LayerNumber);
        if (!layer_->IsValid())
            error_ = "cannot create the layer: " + layer_->LastError().toStdString();
        shown_.resize(L::SlotBytes);
    }
    ~World() { std::remove(clipPath().c_str()); }

    // The compositor's rule: advance when the next slot is ready, release the one left, and read
    // the shown frame (as compositing would).
    void consume()
    {
        while (!stop_) {
            const int next = layer_->TakeNextFrame();
            if (next >= 0) {
                std::memcpy(shown_.data(), layer_->FrameAddress(next), L::SlotBytes);
                ++taken_;
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    }

    std::string error_;
    bool clipMade_ = false;
    std::unique_ptr<TMemoryLayer> layer_;
    std::vector<std::uint8_t> shown_;
    std::thread consumer_;
    std::atomic<bool> stop_{false};
    std::atomic<int> taken_{0};
};

enum Source { Clip, TestFrames };
enum Sink { Bare, IntoLayer };

std::string pipelineLine(Source source, Sink sink)
{
    std::string line = source == Clip
                           ? "filesrc location=" + clipPath() + " ! qtdemux ! avdec_h264 ! videoconvert"
                           : "videotestsrc num-buffers=" + std::to_string(ClipFrames)
                                 + " pattern=ball ! video/x-raw,width=1920,height=1080,framerate=25/1"
                                   " ! videoconvert";
    line += " ! video/x-raw,format=BGRA";
    if (sink == IntoLayer)
        line += " ! ombrixvideo layer=" + std::to_string(LayerNumber);
    return line + " ! fakesink sync=false";
}

double bareFps[2] = {0, 0};

void BM_Pipeline(benchmark::State& state)
{
    const auto source = Source(state.range(0));
    const auto sink = Sink(state.range(1));
    World& world = World::instance();
    if (!world.ready()) {
        state.SkipWithError(world.error().c_str());
        return;
    }
    if (source == Clip) {
        const std::string error = world.makeClip();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const std::string line = pipelineLine(source, sink);
    double total = 0;
    int written = 0;
    for (auto _ : state) {
        if (sink == IntoLayer)
            world.startConsumer();
        double seconds = 0;
        std::string error;
        const bool ok = bench::runToEnd(line, &seconds, &error);
        if (sink == IntoLayer)
            written += world.stopConsumer();
        if (!ok) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double fps = double(ClipFrames) * double(state.iterations()) / total;
    state.counters["fps"] = fps;
    if (sink == Bare) {
        bareFps[source] = fps;
    } else {
        if (bareFps[source] > 0)
            state.counters["of_bare"] = fps / bareFps[source];
        // Frames the consumer took: all of them unless the element had to leave some out.
        state.counters["consumed"] = double(written) / double(state.iterations());
    }
}

// The element's per-frame work alone: a full BGRA frame into a layer slot, next to memcpy of the
// same bytes between the same buffers.
void BM_FrameCopy(benchmark::State& state)
{
    const bool plainCopy = state.range(0) == 0;
    auto layer = TMemoryLayer::CreateOrOpen(1920, 1080, 0, "OmbrixMap", 9);
    std::vector<std::uint8_t> frame(L::SlotBytes, 0x80);
    std::uint8_t* slot = layer->FrameAddress(2);
    const ombrix::filters::FramePlacement place{0, 0, 1920, 1080};
    for (auto _ : state) {
        if (plainCopy)
            std::memcpy(slot, frame.data(), L::SlotBytes);
        else
            ombrix::filters::CopyFrameToSlot(slot, frame.data(), L::RowStride, 1920, 1080,
                                             ombrix::filters::SourcePixels::Bgra, place);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(L::SlotBytes));
}

BENCHMARK(BM_FrameCopy)->ArgName("element")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Pipeline)
    ->ArgNames({"test_frames", "into_layer"})
    ->Args({Clip, Bare})
    ->Args({Clip, IntoLayer})
    ->Args({TestFrames, Bare})
    ->Args({TestFrames, IntoLayer})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
