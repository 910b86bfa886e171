// Frames a second that the Flash window delivers into a 1920 x 1080 layer, for a 25 frames a
// second 1920 x 1080 movie whose colour changes every frame, with a stand-in compositor
// releasing slots every 10 ms, and the processor time the program and its web engine processes
// spend meanwhile, as a share of one core. The references are the movie's own rate (25): a
// figure below it means pictures are lost between the emulator and the layer, and a core at most.
//
// A second benchmark plays a 1920 x 1080 movie that stands still (a box on a stage that is not
// drawn) and gives the processor time spent on it beside the target of a quarter of a core.
//
// A third gives the time from opening the window to the first frame on the layer once the web
// engine has played a movie before (as for every take but the first of a day), beside 2 s, and
// what the program costs while the web engine page is kept between the two plays, beside what it
// costs before any Flash window.
//
// Run with QT_QPA_PLATFORM=offscreen on a machine without a display (the default here).
#include "medialib/layers/TMemoryLayer.h"
#include "players/flash/FlashPage.h"
#include "players/flash/TFlashForm.h"
#include "tests/support/SwfWriter.h"
#include "support/PrivateWorld.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

namespace {

constexpr double MovieFps = 25.0;
constexpr int MeasureMs = 8000;
constexpr int StartLimitMs = 60000;
constexpr double MovingTargetCores = 1.0;
constexpr double StillTargetCores = 0.25;
constexpr double FirstFrameTargetMs = 2000;

// Clock ticks of processor time (user and system) of this process and every process below it
// (the web engine's renderer and helpers).
long long treeTicks()
{
    std::map<int, std::pair<int, long long>> processes;   // pid -> parent, ticks
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        std::ifstream file("/proc/" + entry.toStdString() + "/stat");
        std::string line;
        if (!std::getline(file, line))
            continue;
        // The command name may hold spaces: the fields after it start past the last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        int parent = 0;
        long long user = 0;
        long long system = 0;
        for (int n = 3; fields >> field; ++n) {
            if (n == 4)
                parent = std::stoi(field);
            else if (n == 14)
                user = std::stoll(field);
            else if (n == 15) {
                system = std::stoll(field);
                break;
            }
        }
        processes[pid] = {parent, user + system};
    }
    long long total = 0;
    for (const auto& [pid, process] : processes) {
        for (int p = pid; p > 1;) {
            if (p == ::getpid()) {
                total += process.second;
                break;
            }
            const auto up = processes.find(p);
            if (up == processes.end())
                break;
            p = up->second.first;
        }
    }
    return total;
}

// Runs the event loop for Ms, or until Done holds (looked at every 10 ms). The program otherwise
// sleeps in its event loop, as the playout program does, so only the movie's own cost is counted.
void runFor(int Ms, const std::function<bool()>& Done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (Done())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString writeMovie(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A 1080-line window on layer 1 with a stand-in compositor releasing slots every 10 ms.
struct Playout {
    Playout()
    {
        OutputLayers[0] = TMemoryLayer::CreateOrOpen(1920, 1080, 0, QStringLiteral("OmbrixMap"), 0);
        layer = TMemoryLayer::CreateOrOpen(1920, 1080, 0, QStringLiteral("OmbrixMap"), 1);
        QObject::connect(&compositor, &QTimer::timeout, [this] { layer->TakeNextFrame(); });
        compositor.start(10);
    }
    ~Playout() { OutputLayers[0].reset(); }

    // Opens the window on Movie; the time to its first frame on the layer in ms, -1 when none came.
    qint64 open(const QString& movie)
    {
        QElapsedTimer clock;
        clock.start();
        form = new TFlashForm(&panel, layer.get(), false, movie);
        form->show();
        runFor(StartLimitMs, [&] { return form->FramesWritten() > 0; });
        return form->FramesWritten() > 0 ? clock.elapsed() : -1;
    }
    void close()
    {
        delete form;   // drains the ring and sets the layer off air, as closing does
        form = nullptr;
    }

    std::unique_ptr<TMemoryLayer> layer;
    QTimer compositor;
    QWidget panel;
    TFlashForm* form = nullptr;
};

// Runs the event loop for Ms; the processor time spent meanwhile as a share of one core. The
// loop may run a little longer than asked: Seconds, when given, is how long it ran.
double coresOver(int Ms, double* Seconds = nullptr)
{
    const long long startTicks = treeTicks();
    QElapsedTimer measured;
    measured.start();
    runFor(Ms, [] { return false; });
    const double seconds = measured.elapsed() / 1000.0;
    if (Seconds)
        *Seconds = seconds;
    return (treeTicks() - startTicks) / double(::sysconf(_SC_CLK_TCK)) / seconds;
}

// A 1920 x 1080 movie that stands still: a box on a stage that is not drawn.
QString writeStillMovie(const QTemporaryDir& dir)
{
    return writeMovie(dir, QStringLiteral("still.swf"),
                      swf::boxMovie(1920, 1080, int(MovieFps), 3000, QRect(200, 150, 600, 300), 0xFF8000, 0x3060C0));
}

void BM_FlashFramesIntoLayer1080(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString movie = writeMovie(dir, QStringLiteral("cycle.swf"),
                                     swf::colourCycleMovie(1920, 1080, int(MovieFps), 3000,
                                                           {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF}));
    Playout playout;
    for (auto _ : state) {
        const qint64 firstMs = playout.open(movie);
        // Measured from one second after the first frame: the start-up is reported apart.
        runFor(1000, [] { return false; });
        const int startCount = playout.form->FramesWritten();
        const int startDropped = playout.form->FramesDropped();
        double seconds = 0;
        const double cores = firstMs >= 0 ? coresOver(MeasureMs, &seconds) : 0.0;
        const int written = playout.form->FramesWritten() - startCount;
        const int dropped = playout.form->FramesDropped() - startDropped;
        playout.close();
        state.counters["fps_into_layer"] = firstMs >= 0 ? written / seconds : 0.0;
        state.counters["reference_movie_fps"] = MovieFps;
        state.counters["moving_movie_cores"] = cores;
        state.counters["target_cores_at_most"] = MovingTargetCores;
        state.counters["first_frame_ms"] = double(firstMs);
        state.counters["ring_full_drops"] = double(dropped);
    }
}
BENCHMARK(BM_FlashFramesIntoLayer1080)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FlashStillMovieCpu1080(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString movie = writeStillMovie(dir);
    Playout playout;
    for (auto _ : state) {
        const qint64 firstMs = playout.open(movie);
        // Two seconds after the first picture the movie stands still.
        runFor(2000, [] { return false; });
        const double cores = firstMs >= 0 ? coresOver(MeasureMs) : 0.0;
        playout.close();
        state.counters["still_movie_cores"] = cores;
        state.counters["target_cores_at_most"] = StillTargetCores;
        state.counters["first_frame_ms"] = double(firstMs);
    }
}
BENCHMARK(BM_FlashStillMovieCpu1080)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FlashFirstFrameOnceStarted(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString warm = writeMovie(dir, QStringLiteral("warm.swf"),
                                    swf::boxMovie(1920, 1080, int(MovieFps), 3000, QRect(0, 0, 300, 200), 0x00FF00, 0));
    const QString movie = writeStillMovie(dir);
    Playout playout;
    for (auto _ : state) {
        // No page is kept from the benchmarks before: the first play starts the engine's page.
        FlashPage::DropKept();
        runFor(1000, [] { return false; });
        const double noFlashCores = coresOver(3000);
        // The engine's first start of the day.
        const qint64 engineStartMs = playout.open(warm);
        runFor(500, [] { return false; });
        playout.close();
        runFor(1000, [] { return false; });
        const double keptCores = coresOver(3000);
        const qint64 firstMs = engineStartMs >= 0 ? playout.open(movie) : -1;
        playout.close();
        state.counters["engine_start_first_frame_ms"] = double(engineStartMs);
        state.counters["first_frame_ms"] = double(firstMs);
        state.counters["target_ms_at_most"] = FirstFrameTargetMs;
        state.counters["kept_page_idle_cores"] = keptCores;
        state.counters["reference_no_flash_cores"] = noFlashCores;
    }
}
BENCHMARK(BM_FlashFirstFrameOnceStarted)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ombrix::test::enterWorld("bench");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
