// Frames a second that the Flash window delivers into a 1920 x 1080 layer, for a 25 frames a
// second 1920 x 1080 movie whose colour changes every frame, with a stand-in compositor
// releasing slots every 10 ms. The reference is the movie's own rate (25): a figure below it
// means pictures are lost between the emulator and the layer. Also gives the time from opening
// the window to the first frame written, and how many pictures found the ring full.
//
// A second benchmark plays a 1920 x 1080 movie that stands still (a box on a stage that is not
// drawn) and gives the processor time the program and its web engine processes spend on it, as a
// share of one core, beside the target of a quarter of a core.
//
// Run with QT_QPA_PLATFORM=offscreen on a machine without a display (the default here).
#include "medialib/layers/TMemoryLayer.h"
#include "players/flash/TFlashForm.h"
#include "tests/support/SwfWriter.h"
#include "support/PrivateWorld.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

constexpr double MovieFps = 25.0;
constexpr int MeasureMs = 8000;
constexpr int StartLimitMs = 60000;

bool advance(TMemoryLayer& layer)
{
    const int r = layer.GetReadIndex();
    if (!layer.GetSlotReady((r + 1) % 4))
        return false;
    layer.SetSlotReady(r, 0);
    layer.SetReadIndex(std::uint8_t((r + 1) % 4));
    return true;
}

void BM_FlashFramesIntoLayer1080(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("cycle.swf"));
    {
        QFile f(movie);
        f.open(QIODevice::WriteOnly);
        f.write(swf::colourCycleMovie(1920, 1080, int(MovieFps), 3000,
                                      {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF}));
    }
    OutputLayers[0] = TMemoryLayer::CreateOrOpen(1920, 1080, 0, QStringLiteral("OmbrixMap"), 0);
    auto layer = TMemoryLayer::CreateOrOpen(1920, 1080, 0, QStringLiteral("OmbrixMap"), 1);

    for (auto _ : state) {
        QWidget panel;
        QElapsedTimer clock;
        clock.start();
        auto* form = new TFlashForm(&panel, layer.get(), false, movie);
        form->show();
        qint64 firstMs = -1;
        qint64 measureStart = 0;
        int startCount = 0;
        int startDropped = 0;
        while (clock.elapsed() < StartLimitMs + MeasureMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            advance(*layer);
            if (firstMs < 0 && form->FramesWritten() > 0) {
                firstMs = clock.elapsed();
                // Measured from one second after the first frame: the start-up is reported apart.
            }
            if (firstMs >= 0 && measureStart == 0 && clock.elapsed() >= firstMs + 1000) {
                measureStart = clock.elapsed();
                startCount = form->FramesWritten();
                startDropped = form->FramesDropped();
            }
            if (measureStart > 0 && clock.elapsed() >= measureStart + MeasureMs)
                break;
        }
        const double seconds = measureStart > 0 ? (clock.elapsed() - measureStart) / 1000.0 : 0.0;
        const int written = form->FramesWritten() - startCount;
        const int dropped = form->FramesDropped() - startDropped;
        delete form;   // drains the ring and sets the layer off air, as closing does
        state.counters["fps_into_layer"] = seconds > 0 ? written / seconds : 0.0;
        state.counters["reference_movie_fps"] = MovieFps;
        state.counters["first_frame_ms"] = double(firstMs);
        state.counters["ring_full_drops"] = double(dropped);
    }
    OutputLayers[0].reset();
}
BENCHMARK(BM_FlashFramesIntoLayer1080)->Iterations(1)->Unit(benchmark::kSecond);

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

constexpr double StillTargetCores = 0.25;

void BM_FlashStillMovieCpu1080(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("still.swf"));
    {
        QFile f(movie);
        f.open(QIODevice::WriteOnly);
        f.write(swf::boxMovie(1920, 1080, int(MovieFps), 3000, QRect(200, 150, 600, 300), 0xFF8000, 0x3060C0));
    }
    OutputLayers[0] = TMemoryLayer::CreateOrOpen(1920, 1080, 0, QStringLiteral("OmbrixMap"), 0);
    auto layer = TMemoryLayer::CreateOrOpen(1920, 1080, 0, QStringLiteral("OmbrixMap"), 1);
    const double tickHz = double(::sysconf(_SC_CLK_TCK));

    for (auto _ : state) {
        QWidget panel;
        QElapsedTimer clock;
        clock.start();
        auto* form = new TFlashForm(&panel, layer.get(), false, movie);
        form->show();
        // The stand-in compositor releases slots every 10 ms; the program otherwise sleeps in its
        // event loop, as the playout program does, so only the movie's own cost is counted.
        QTimer compositor;
        QObject::connect(&compositor, &QTimer::timeout, [&] { advance(*layer); });
        compositor.start(10);
        const auto runFor = [](int ms, const std::function<bool()>& done) {
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (done())
                    loop.quit();
            });
            poll.start(50);
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec();
        };
        runFor(StartLimitMs, [&] { return form->FramesWritten() > 0; });
        const qint64 firstMs = form->FramesWritten() > 0 ? clock.elapsed() : -1;
        // Two seconds after the first picture the movie stands still.
        runFor(2000, [] { return false; });
        const long long startTicks = treeTicks();
        QElapsedTimer measured;
        measured.start();
        runFor(MeasureMs, [] { return false; });
        const double seconds = measured.elapsed() / 1000.0;
        const double cores = firstMs >= 0 ? (treeTicks() - startTicks) / tickHz / seconds : 0.0;
        delete form;
        state.counters["still_movie_cores"] = cores;
        state.counters["target_cores_at_most"] = StillTargetCores;
        state.counters["first_frame_ms"] = double(firstMs);
    }
    OutputLayers[0].reset();
}
BENCHMARK(BM_FlashStillMovieCpu1080)->Iterations(1)->Unit(benchmark::kSecond);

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
