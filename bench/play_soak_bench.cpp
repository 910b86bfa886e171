// A day on air in small: the sample clip (clip.avi) opened in its player on a layer, played until
// the output has shown a few of its frames (its decoding graph and its sound's graph built), then
// closed. After a warm-up of WarmUpPlays the
// process's open descriptors and resident memory are read before and after each 100 plays.
//   PlaySoak   fds_per_100: descriptors still open after 100 plays that were not before
//              mb_per_100:  resident memory added by 100 plays (MB)
//              target_fds_per_100, target_mb_per_100 printed beside them: nothing left open, and
//              at most 1 MB per 100 plays (a station plays well under 1,000 an hour: under 10 MB
//              an hour).
#include "support/ProcessResources.h"
#include "medialib/layers/TMemoryLayer.h"
#include "players/animation/TPlayAnimation.h"
#include "players/core/TPlayerWindow.h"
#include "players/tga/TRunTGAVideo.h"
#include "PlayoutBenchWorld.h"
#include "support/PrivateWorld.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

constexpr int W = 720;
constexpr int H = 576;
constexpr int LayerNumber = 1;
constexpr int PlaysPerRound = 100;
constexpr int WarmUpPlays = 10;
constexpr int FramesPerPlay = 3;
constexpr int PlayWaitMs = 20000;
constexpr double TargetFdsPer100 = 0.0;
constexpr double TargetMbPer100 = 1.0;

using ombrix::test::openDescriptors;
using ombrix::test::residentMb;

// The output's side of the layer: takes each ready frame in turn and counts it.
class Output {
public:
    explicit Output(TMemoryLayer& layer)
        : layer_(layer)
        , thread_([this] { run(); })
    {
    }
    ~Output()
    {
        stop_ = true;
        thread_.join();
    }
    int frames() const { return frames_; }

private:
    void run()
    {
        while (!stop_) {
            if (layer_.TakeNextFrame() >= 0)
                ++frames_;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    TMemoryLayer& layer_;
    std::atomic<bool> stop_ {false};
    std::atomic<int> frames_ {0};
    std::thread thread_;
};

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// The sample files, written once by the sample maker.
class Samples {
public:
    static Samples& instance()
    {
        static Samples samples;
        return samples;
    }
    bool ready() const { return ready_; }
    QString file(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

private:
    Samples()
    {
        QProcess maker;
        maker.start(QStringLiteral(BENCH_MAKE_SAMPLES), {dir_.path()});
        ready_ = maker.waitForFinished(60000) && maker.exitCode() == 0;
    }
    QTemporaryDir dir_;
    bool ready_ = false;
};

// One play: opens the player, waits for its first frames on the output, closes it and waits until
// it has gone. False when it did not play or did not go.
bool play(TPlayerKind kind, const QString& file, Output& output)
{
    TPlayerRequest request;
    request.Kind = kind;
    request.FileName = file;
    request.Layer = LayerNumber;
    QString error;
    const int before = output.frames();
    TPlayerWindow* player = OpenPlayer(request, &error);
    if (!player) {
        std::fprintf(stderr, "play_soak_bench: %s: %s\n", qUtf8Printable(file), qUtf8Printable(error));
        return false;
    }
    const std::uint64_t serial = player->Serial();
    const bool shown = waitFor([&] { return output.frames() >= before + FramesPerPlay; }, PlayWaitMs);
    if (!shown)
        std::fprintf(stderr, "play_soak_bench: %s: no frames on the output\n", qUtf8Printable(file));
    if (TPlayerWindow* open = FindOpenPlayer(serial))
        open->Close();
    const bool gone = waitFor([&] { return !FindOpenPlayer(serial); }, PlayWaitMs);
    if (!gone)
        std::fprintf(stderr, "play_soak_bench: %s: the player did not close\n", qUtf8Printable(file));
    return gone && shown;
}

void PlaySoak(benchmark::State& state, TPlayerKind kind, const char* sample)
{
    Samples& samples = Samples::instance();
    if (!samples.ready()) {
        state.SkipWithError("the sample maker did not write the samples");
        return;
    }
    TMemoryLayer* layer = OutputLayers[LayerNumber].get();
    if (!layer || !layer->IsValid()) {
        state.SkipWithError("no layer");
        return;
    }
    Output output(*layer);
    const QString file = samples.file(sample);
    const auto playOne = [&] { return play(kind, file, output); };
    for (int n = 0; n < WarmUpPlays; ++n)
        if (!playOne()) {
            state.SkipWithError("a warm-up play did not play or close");
            return;
        }
    double fds = 0;
    double mb = 0;
    int rounds = 0;
    for (auto _ : state) {
        const int fdsBefore = openDescriptors();
        const double mbBefore = residentMb();
        for (int n = 0; n < PlaysPerRound; ++n)
            if (!playOne()) {
                state.SkipWithError("a play did not play or close");
                return;
            }
        fds += openDescriptors() - fdsBefore;
        mb += residentMb() - mbBefore;
        ++rounds;
    }
    state.counters["fds_per_100"] = rounds ? fds / rounds : 0;
    state.counters["target_fds_per_100"] = TargetFdsPer100;
    state.counters["mb_per_100"] = rounds ? mb / rounds : 0;
    state.counters["target_mb_per_100"] = TargetMbPer100;
}

BENCHMARK_CAPTURE(PlaySoak, clip, TPlayerKind::TgaSequence, "clip.avi")->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(PlaySoak, field_page, TPlayerKind::Animation, "field.pgw")->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    const PlayoutBenchWorld world;
    QApplication app(argc, argv);
    for (int n = 0; n < 4; ++n)
        OutputLayers[std::size_t(n)] = TMemoryLayer::CreateOrOpen(W, H, 0, "OmbrixMap", std::uint8_t(n));
    RegisterTgaSequencePlayer();
    RegisterAnimationPlayer();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CloseOutputLayers();
    return 0;
}
