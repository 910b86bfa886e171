// Take-to-air: from the click on a panel holding a still page (transition Cut) to the first output
// frame that shows the page, counted in output frames, with the control panel's compositor feeding
// the software output card at its real rate (1080i50, 25 frames a second) the way the control
// panel's device does: three frames scheduled ahead, each refilled as the card hands it back. The
// run's layers, settings and message bus are private to it.
//   TakeToAir   frames (mean), median_frames, worst_frames: output frames from the click to the
//               first frame that shows the page; Time is the same in milliseconds;
//               median_composited: output frames until the compositor first puts the page into
//               an output frame (the card shows that frame three frames later)
// Target: frames <= 3 (the reference printed beside it).
#include "air/panels/TTitlePanel.h"
#include "air/take/TTake.h"
#include "medialib/layers/LayerQueue.h"
#include "controlpanel/output/TOutputCompositor.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "PlayoutBenchWorld.h"
#include "platform/output/SoftwareOutputCard.h"
#include "support/PrivateWorld.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

constexpr int W = 1920;
constexpr int H = 1080;
constexpr double TargetFrames = 3.0;
// Under load (a build beside it): the worst take within five frames, and the click holds the
// window's thread no longer than this.
constexpr double TargetWorstFrames = 5.0;
constexpr double TargetClickMs = 10.0;

// Output frames shown so far and the colour of the centre pixel of the last one; the same for the
// frames composited (three frames before they are shown).
std::atomic<std::uint64_t> shownFrames {0};
std::atomic<std::uint32_t> shownCentre {0};
std::atomic<std::uint64_t> composedFrames {0};
std::atomic<std::uint32_t> composedCentre {0};

std::uint32_t centreOf(const ombrix::OutputFrame& frame)
{
    const std::uint8_t* bytes = frame.bytes();
    const std::size_t centre =
        std::size_t(frame.height() / 2) * std::size_t(frame.rowBytes()) + std::size_t(frame.width() / 2) * 4;
    return bytes[centre] | bytes[centre + 1] << 8 | bytes[centre + 2] << 16;
}

// The control panel's output in small: the compositor renders every frame the card hands back and
// schedules it three frames ahead; the card's preview reports each frame it puts on the output.
class Output : public ombrix::VideoOutputCallback, public ombrix::ScreenPreviewCallback {
public:
    explicit Output(TOutputCompositor& compositor)
        : compositor_(compositor)
    {
    }
    bool Start()
    {
        for (const auto& mode : card_.displayModes())
            if (mode.code == ombrix::ModeHD1080i50)
                mode_ = mode;
        if (mode_.width != W || !card_.enableVideoOutput(mode_.code))
            return false;
        card_.setScheduledFrameCompletionCallback(this);
        card_.setScreenPreviewCallback(this);
        for (int n = 0; n < 3; ++n)
            scheduledFrameCompleted(card_.createVideoFrame(W, H, W * 4), ombrix::FrameResult::Completed);
        return card_.startScheduledPlayback(0, mode_.timeScale, 1.0);
    }
    void Stop()
    {
        card_.stopScheduledPlayback(0, mode_.timeScale);
        card_.disableVideoOutput();
    }
    bool scheduledFrameCompleted(const ombrix::OutputFramePtr& frame, ombrix::FrameResult) override
    {
        compositor_.Render(frame->bytes(), frame->width(), frame->height());
        composedCentre = centreOf(*frame);
        ++composedFrames;
        const std::int64_t count = scheduled_++;
        return card_.scheduleVideoFrame(frame, count * mode_.frameDuration, mode_.frameDuration, mode_.timeScale);
    }
    void drawFrame(const ombrix::OutputFrame* frame) override
    {
        shownCentre = centreOf(*frame);
        ++shownFrames;
    }

private:
    TOutputCompositor& compositor_;
    ombrix::SoftwareOutputCard card_;
    ombrix::DisplayModeInfo mode_;
    std::int64_t scheduled_ = 0;
};

QString writePage(const QString& folder, const QString& name, int r, int g, int b)
{
    TFailas file;
    file.ShowMessages = false;
    file.Title->TopFonas.SetRGBA(r, g, b, 255);
    file.Title->BottomFonas.SetRGBA(r, g, b, 255);
    const QString path = folder + "/" + name;
    file.SavePage(path);
    return path;
}

void TakeToAir(benchmark::State& state)
{
    QTemporaryDir folder;
    for (int n = 0; n < 4; ++n)
        OutputLayers[std::size_t(n)] = TMemoryLayer::CreateOrOpen(W, H, 0, "OmbrixMap", std::uint8_t(n));
    auto topLayer = TMemoryLayer::CreateOrOpen(W, H, 0, "OmbrixMap", 4);
    TOutputCompositor compositor;
    compositor.SetLayers({OutputLayers[0].get(), OutputLayers[1].get(), OutputLayers[2].get(), OutputLayers[3].get(),
                          topLayer.get()});
    Output output(compositor);
    if (!output.Start()) {
        state.SkipWithError("the software output did not start at 1920x1080");
        return;
    }

    const QString pages[2] = {writePage(folder.path(), "a.pgw", 200, 30, 30),
                              writePage(folder.path(), "b.pgw", 30, 30, 200)};
    const std::uint32_t colours[2] = {0xC81E1Eu, 0x1E1EC8u};
    TTake take;
    TTitlePanel panel(nullptr, 104, 179, false, 0, "Store0", "0", false, false);
    std::vector<double> counts;
    std::vector<double> composed;
    int takes = 0;
    double clickMs = 0;
    // One take whose figures are dropped: the first page render loads fonts and warms caches.
    const auto takeOnce = [&](int which) {
        panel.Settings().SetFileName(pages[which]);
        // Let the output settle on the previous picture first.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const std::uint64_t before = shownFrames;
        const std::uint64_t composedBefore = composedFrames;
        std::uint64_t composedAt = 0;
        QElapsedTimer timer;
        timer.start();
        take.ImageClick(&panel);
        clickMs += timer.elapsed();
        while (shownCentre != colours[which] && timer.elapsed() < 5000) {
            if (!composedAt && composedCentre == colours[which])
                composedAt = composedFrames;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        composed.push_back(double((composedAt ? composedAt : composedFrames.load()) - composedBefore));
        return std::pair<double, double>(double(shownFrames - before), timer.elapsed() / 1000.0);
    };
    takeOnce(1);
    clickMs = 0;
    composed.clear();
    for (auto _ : state) {
        const auto [frames, seconds] = takeOnce(takes % 2);
        counts.push_back(frames);
        ++takes;
        state.SetIterationTime(seconds);
    }
    std::sort(counts.begin(), counts.end());
    const double totalFrames = std::accumulate(counts.begin(), counts.end(), 0.0);
    const double worstFrames = counts.empty() ? 0 : counts.back();
    state.counters["median_frames"] = counts.empty() ? 0 : counts[counts.size() / 2];
    state.counters["frames"] = takes ? totalFrames / takes : 0;
    state.counters["worst_frames"] = worstFrames;
    state.counters["target_frames"] = TargetFrames;
    state.counters["target_worst_frames"] = TargetWorstFrames;
    std::sort(composed.begin(), composed.end());
    state.counters["median_composited"] = composed.empty() ? 0 : composed[composed.size() / 2];
    // Of the time above, what the click itself takes on the window's thread (the page is read and
    // rendered on the take's own thread; the click only asks for it).
    state.counters["click_ms"] = takes ? clickMs / takes : 0;
    state.counters["target_click_ms"] = TargetClickMs;
    output.Stop();
    CloseOutputLayers();
    topLayer.reset();
}
BENCHMARK(TakeToAir)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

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
