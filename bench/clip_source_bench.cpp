// Frames per second of the video-clip source playing a 1080p25 H.264 clip to its end (decoded,
// converted to BGRA into its ring and taken out of it frame by frame), printed next to the bare
// decoder of the same clip (decodebin into a fakesink: no conversion, no ring), which each
// iteration runs just before the source so both see the same load on a shared machine. The player's own copy of each frame is left out: it happens on the player's
// thread once per output frame, not in the source. Two clips: one key frame in 250 frames (long-GOP, as broadcast files come) and one in
// 25. "of_bare" is the ratio to the bare decoder; a player needs at least 0.9 of it and 25 fps.
#include "medialib/media/TAviSource.h"
#include "PipelineRun.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <QDir>
#include <QString>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

namespace {

constexpr int ClipFrames = 250;          // 10 s at 25 fps

std::string clipPath(int keyInterval)
{
    return QDir::tempPath().toStdString() + "/ombrix-clip-bench-" + std::to_string(::getpid()) + "-gop"
           + std::to_string(keyInterval) + ".mp4";
}

// GStreamer on this build's registry, and the clips, encoded once each on first use.
class Clips {
public:
    static Clips& instance()
    {
        static Clips clips;
        return clips;
    }
    ~Clips()
    {
        for (const auto& [gop, made] : made_)
            std::remove(clipPath(gop).c_str());
    }

    // Empty when the clip is there, else the reason.
    std::string make(int keyInterval)
    {
        if (made_[keyInterval])
            return {};
        const std::string encode = "videotestsrc num-buffers=" + std::to_string(ClipFrames)
                                   + " pattern=ball ! video/x-raw,format=I420,width=1920,height=1080,framerate=25/1"
                                     " ! x264enc speed-preset=veryfast bitrate=8000 key-int-max="
                                   + std::to_string(keyInterval) + " ! mp4mux ! filesink location=" + clipPath(keyInterval);
        double seconds = 0;
        std::string error;
        if (!bench::runToEnd(encode, &seconds, &error))
            return "cannot encode the clip: " + error;
        made_[keyInterval] = true;
        return {};
    }

private:
    Clips()
    {
        g_setenv("GST_REGISTRY", BENCH_GST_REGISTRY, FALSE);
        gst_init(nullptr, nullptr);
    }

    std::map<int, bool> made_;
};

// Plays the clip through the source as a player does; false when it did not deliver every frame.
bool playThroughSource(const std::string& path, double* seconds, int* seeks, std::string* error)
{
    const auto start = std::chrono::steady_clock::now();
    auto source = TAviSource::Create(QString::fromStdString(path), false, 0, 0, false, false, false, 0,
                                     TFrameSource::PlayerBufferCount);
    if (source->FrameCount() != ClipFrames) {
        *error = "the source sees " + std::to_string(source->FrameCount()) + " frames";
        return false;
    }
    int delivered = 0;
    while (source->GetNextFrame(nullptr) == 0) {
        if (source->Delivered() == delivered)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        delivered = source->Delivered();
    }
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *seeks += source->SeekCount();
    if (source->Delivered() != ClipFrames) {
        *error = "the source delivered " + std::to_string(source->Delivered()) + " frames";
        return false;
    }
    return true;
}

void BM_Clip(benchmark::State& state)
{
    const int keyInterval = int(state.range(0));
    std::string error = Clips::instance().make(keyInterval);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string path = clipPath(keyInterval);
    double bareTotal = 0;
    double sourceTotal = 0;
    int seeks = 0;
    for (auto _ : state) {
        double bare = 0;
        double seconds = 0;
        if (!bench::runToEnd("filesrc location=" + path + " ! decodebin ! fakesink sync=false", &bare, &error)
            || !playThroughSource(path, &seconds, &seeks, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        bareTotal += bare;
        sourceTotal += seconds;
    }
    const double frames = double(ClipFrames) * double(state.iterations());
    state.counters["fps"] = frames / sourceTotal;
    state.counters["bare_fps"] = frames / bareTotal;
    state.counters["of_bare"] = bareTotal / sourceTotal;
    // Forward play needs none: each one would decode again from a key frame.
    state.counters["seeks"] = double(seeks) / double(state.iterations());
    state.counters["target_of_bare"] = 0.9;
    state.counters["target_fps"] = 25;
}

BENCHMARK(BM_Clip)
    ->ArgName("key_interval")
    ->Arg(250)
    ->Arg(25)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
