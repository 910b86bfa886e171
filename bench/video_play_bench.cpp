// Frames per second of the video player's graph playing a 1080p25 H.264 clip with a long GOP
// (one key frame in 250) to its end into a layer: decoded, and converted to BGRA straight into the
// layer's ring by the layer element, with a consumer that frees each slot as soon as it is ready
// (the control panel's side). Printed next to the bare decoder of the same clip (decodebin into a
// fakesink), run just before in each iteration so both see the same load on a shared machine.
// "of_bare" is the ratio to the bare decoder; the player needs at least 0.9 of it and 25 fps.
#include "PipelineRun.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/media/MediaGraph.h"
#include "players/video/TDecklinkVideo.h"
#include "support/PrivateWorld.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr int ClipFrames = 250;          // 10 s at 25 fps
constexpr int LayerNumber = 1;

std::string clipPath()
{
    return QDir::tempPath().toStdString() + "/ombrix-video-play-bench-" + std::to_string(::getpid()) + ".mp4";
}

// The panel's side of the layer: frees every slot as soon as it is ready and counts the frames.
class Drain {
public:
    explicit Drain(TMemoryLayer& layer) : layer_(layer), thread_([this] { run(); }) {}
    ~Drain()
    {
        stop_ = true;
        thread_.join();
    }
    int frames() const { return frames_; }

private:
    void run()
    {
        while (!stop_) {
            if (layer_.TakeNextFrame() >= 0) {
                ++frames_;
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
    }
    TMemoryLayer& layer_;
    std::atomic<int> frames_ {0};
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

struct World {
    World()
    {
        ombrix::test::enterWorld("bench");
        g_setenv("GST_PLUGIN_PATH", BENCH_GST_PLUGIN_DIR, FALSE);
        g_setenv("GST_REGISTRY", BENCH_GST_REGISTRY, FALSE);
        InitMedia();
        const std::string encode = "videotestsrc num-buffers=" + std::to_string(ClipFrames)
                                   + " pattern=ball ! video/x-raw,format=I420,width=1920,height=1080,framerate=25/1"
                                     " ! x264enc speed-preset=veryfast bitrate=8000 key-int-max=250 ! mp4mux"
                                     " ! filesink location="
                                   + clipPath();
        if (!bench::runToEnd(encode, nullptr, &error))
            error = "cannot encode the clip: " + error;
        layer = TMemoryLayer::CreateOrOpen(1920, 1080, 0, QStringLiteral("OmbrixMap"), LayerNumber);
        TDecklinkVideo::SetRealTimeForTesting(false);
        TDecklinkVideo::SetAudioToFakeSinkForTesting(true);
    }
    ~World() { std::remove(clipPath().c_str()); }
    std::string error;
    std::unique_ptr<TMemoryLayer> layer;
};

World& world()
{
    static World w;
    return w;
}

bool playIntoLayer(double* seconds, int* frames, std::string* error)
{
    Drain drain(*world().layer);
    TDecklinkVideo video;
    const auto start = std::chrono::steady_clock::now();
    if (!video.CreatePlay({}, 0, false, false, false, LayerNumber, QStringLiteral("Default"),
                          QString::fromStdString(clipPath()))) {
        *error = video.ErrorText().toStdString();
        return false;
    }
    video.Run();
    while (!video.Finished() && !video.Failed()) {
        video.HandleGraphEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    *frames = drain.frames();
    if (video.Failed()) {
        *error = video.ErrorText().toStdString();
        return false;
    }
    return true;
}

void BM_VideoPlay(benchmark::State& state)
{
    std::string error = world().error;
    if (!error.empty() || !world().layer) {
        state.SkipWithError(error.empty() ? "no layer" : error.c_str());
        return;
    }
    double bareTotal = 0;
    double playTotal = 0;
    int layerFrames = 0;
    for (auto _ : state) {
        double bare = 0;
        double seconds = 0;
        int frames = 0;
        if (!bench::runToEnd("filesrc location=" + clipPath() + " ! decodebin ! fakesink sync=false", &bare, &error)
            || !playIntoLayer(&seconds, &frames, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        bareTotal += bare;
        playTotal += seconds;
        layerFrames += frames;
    }
    const double frames = double(ClipFrames) * double(state.iterations());
    state.counters["fps"] = frames / playTotal;
    state.counters["bare_fps"] = frames / bareTotal;
    state.counters["of_bare"] = bareTotal / playTotal;
    // Every frame reached the layer (none left out for want of a free slot).
    state.counters["layer_frames"] = double(layerFrames) / double(state.iterations());
    state.counters["target_of_bare"] = 0.9;
    state.counters["target_fps"] = 25;
}

BENCHMARK(BM_VideoPlay)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
