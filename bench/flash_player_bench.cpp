// Frames a second that the Flash window delivers into a 1920 x 1080 layer, for a 25 frames a
// second 1920 x 1080 movie whose colour changes every frame, with a stand-in compositor
// releasing slots every 10 ms, and the processor time the program, its web engine processes and
// (on a display) the X server spend meanwhile, as a share of one core. The references are the
// movie's own rate (25): a figure below it means pictures are lost between the emulator and the
// layer, and a core at most. The first play in the program starts the web engine: its first
// frame is given beside 8 s (cold_first_frame_ms, in whichever benchmark runs first).
//
// A second benchmark plays a 1920 x 1080 movie that stands still (a box on a stage that is not
// drawn) and gives the processor time spent on it beside the target of a quarter of a core.
//
// A third gives the time from opening the window to the first frame on the layer once the web
// engine has played a movie before (as for every take but the first of a day), beside 2 s, and
// what the program costs while the web engine page is kept between the two plays, beside what it
// costs before any Flash window.
//
// A fourth takes and releases a moving movie as automation does (1.5 s on air, 1 s off), and
// gives what 100 takes add to the program's memory after a warm-up of 10, beside 20 MB; what they
// add to the web engine's processes is given apart.
//
// Runs with QT_QPA_PLATFORM=offscreen unless a platform is chosen; on a display (what an operator
// runs) as well:
//   xvfb-run -a -s '-screen 0 1920x1080x24' env QT_QPA_PLATFORM=xcb build/bench/flash_player_bench
#include "medialib/layers/TMemoryLayer.h"
#include "players/flash/FlashPage.h"
#include "players/flash/TFlashForm.h"
#include "tests/support/ProcessResources.h"
#include "tests/support/SwfWriter.h"
#include "PlayoutBenchWorld.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QList>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double MovieFps = 25.0;
constexpr int MeasureMs = 8000;
constexpr int StartLimitMs = 60000;
constexpr double MovingTargetCores = 1.0;
constexpr double StillTargetCores = 0.25;
constexpr double FirstFrameTargetMs = 2000;
constexpr double ColdFirstFrameTargetMs = 8000;
constexpr int WarmUpTakes = 10;
constexpr int Takes = 100;
constexpr int MemoryReadings = 10;
constexpr int TakeOnAirMs = 1500;
constexpr int TakeOffAirMs = 1000;
constexpr double TakesTargetMb = 20;

// This process and every process below it (the web engine's renderer and helpers).
std::vector<int> processTree()
{
    std::map<int, int> parents;   // pid -> parent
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
        std::istringstream fields(close == std::string::npos ? std::string() : line.substr(close + 2));
        std::string state;
        int parent = 0;
        if (fields >> state >> parent)
            parents[pid] = parent;
    }
    std::vector<int> tree;
    for (const auto& [pid, parent] : parents) {
        for (int p = pid; p > 1;) {
            if (p == ::getpid()) {
                tree.push_back(pid);
                break;
            }
            const auto up = parents.find(p);
            if (up == parents.end())
                break;
            p = up->second;
        }
    }
    return tree;
}

// Clock ticks of processor time (user and system) of Pid; 0 when it has gone.
long long processTicks(int Pid)
{
    std::ifstream file("/proc/" + std::to_string(Pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return 0;
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long ticks = 0;
    for (int n = 3; fields >> field && n <= 15; ++n)
        if (n == 14 || n == 15)
            ticks += std::stoll(field);
    return ticks;
}

// The X server this program draws on under the xcb platform (a virtual one under xvfb-run, a
// process of its own outside this program's tree): its pid, 0 offscreen or when none is found.
int xServerPid()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return 0;
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray number = display.mid(display.indexOf(':')).split('.').value(0);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (entry.toInt() <= 0 || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (args.value(0).endsWith("Xvfb") || args.value(0).endsWith("Xorg") || args.value(0).endsWith("X"))
            if (args.contains(number))
                return entry.toInt();
    }
    return 0;
}

// Clock ticks of processor time of this process, every process below it, and the X server it
// draws on: everything the movie costs.
long long treeTicks()
{
    static const int xServer = xServerPid();
    long long total = xServer ? processTicks(xServer) : 0;
    for (int pid : processTree())
        total += processTicks(pid);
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
        static bool engineStarted = false;
        cold = !engineStarted;
        engineStarted = true;
        QElapsedTimer clock;
        clock.start();
        form = new TFlashForm(&panel, layer.get(), false, movie);
        form->show();
        runFor(StartLimitMs, [&] { return form->FramesWritten() > 0; });
        return form->FramesWritten() > 0 ? clock.elapsed() : -1;
    }
    // The first play of the program, which starts the web engine: its first frame beside 8 s.
    void reportCold(benchmark::State& state, qint64 firstMs) const
    {
        if (!cold)
            return;
        state.counters["cold_first_frame_ms"] = double(firstMs);
        state.counters["target_cold_ms_at_most"] = ColdFirstFrameTargetMs;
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
    bool cold = false;   // the last open was the program's first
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

// A 1920 x 1080 movie whose stage changes colour with every frame.
QString writeCycleMovie(const QTemporaryDir& dir, const QString& name)
{
    return writeMovie(dir, name,
                      swf::colourCycleMovie(1920, 1080, int(MovieFps), 3000,
                                            {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF}));
}

void BM_FlashFramesIntoLayer1080(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString movie = writeCycleMovie(dir, QStringLiteral("cycle.swf"));
    Playout playout;
    for (auto _ : state) {
        const qint64 firstMs = playout.open(movie);
        playout.reportCold(state, firstMs);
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
        playout.reportCold(state, firstMs);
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
        playout.reportCold(state, engineStartMs);
        runFor(500, [] { return false; });
        playout.close();
        runFor(1000, [] { return false; });
        const double keptCores = coresOver(3000);
        const qint64 firstMs = engineStartMs >= 0 ? playout.open(movie) : -1;
        playout.close();
        state.counters["engine_start_first_frame_ms"] = double(engineStartMs);
        state.counters["first_frame_ms"] = double(firstMs);
        state.counters["target_first_frame_ms_at_most"] = FirstFrameTargetMs;
        state.counters["kept_page_idle_cores"] = keptCores;
        state.counters["reference_no_flash_cores"] = noFlashCores;
    }
}
BENCHMARK(BM_FlashFirstFrameOnceStarted)->Iterations(1)->Unit(benchmark::kSecond);

// Takes and releases as automation gives them (TakeOnAirMs on air, TakeOffAirMs off): the
// program's resident memory after WarmUpTakes, and what Takes more added to it, beside
// TakesTargetMb; the web engine's processes below the program apart.
void BM_FlashTakesMemory1080(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString movie = writeCycleMovie(dir, QStringLiteral("takes.swf"));
    Playout playout;
    const auto engineMb = [] {
        double mb = 0;
        for (int pid : processTree())
            if (pid != ::getpid())
                mb += ombrix::test::residentMb(QString::number(pid));
        return mb;
    };
    int failed = 0;
    const auto take = [&] {
        const qint64 firstMs = playout.open(movie);
        playout.reportCold(state, firstMs);
        if (firstMs < 0)
            ++failed;
        runFor(TakeOnAirMs, [] { return false; });
        playout.close();
        runFor(TakeOffAirMs, [] { return false; });
    };
    for (auto _ : state) {
        for (int n = 0; n < WarmUpTakes; ++n)
            take();
        // Read after each take; a reading moves by a whole picture (8 MB) as the heap gives one
        // back or takes it again, so the growth is that of the middle of the first ten readings
        // to the middle of the last ten.
        std::vector<double> program;
        const double engineBefore = engineMb();
        for (int n = 0; n < Takes; ++n) {
            take();
            program.push_back(ombrix::test::residentMb());
        }
        const auto middle = [](std::vector<double> readings) {
            std::nth_element(readings.begin(), readings.begin() + readings.size() / 2, readings.end());
            return readings[readings.size() / 2];
        };
        const double before = middle({program.begin(), program.begin() + MemoryReadings});
        const double after = middle({program.end() - MemoryReadings, program.end()});
        state.counters["program_mb_after_warm_up"] = before;
        state.counters["program_mb_growth"] = after - before;
        state.counters["target_mb_growth_at_most"] = TakesTargetMb;
        state.counters["engine_mb_growth"] = engineMb() - engineBefore;
        state.counters["takes"] = Takes;
        state.counters["takes_without_a_frame"] = failed;
    }
}
BENCHMARK(BM_FlashTakesMemory1080)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    const PlayoutBenchWorld world;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
