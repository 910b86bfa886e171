// The compositor's side of a video layer, for tests: it takes the next slot when the producer
// has marked it ready and frees the slot it leaves, through the layer's own consumer step
// (TMemoryLayer::TakeNextFrame, the one the control panel takes), so a test sees frames as the
// output would.
// A reader either runs a thread that polls every PaceMs, or (Manual) is stepped by the test.
//
// For each frame taken it keeps the time, the on-air byte, the pixels at a few probe points and,
// when asked, how many rows start with a tracked colour.
//
// A producer waits a bounded time for a free slot and then drops a moving frame: on a machine so
// loaded that the reader sleeps longer than that, frames are lost and a count proves nothing.
// keptPace() says whether a count can be trusted.
#pragma once

#include "medialib/layers/TMemoryLayer.h"
#include "platform/graphics/TBitmap32.h"

#include <QPoint>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ombrix::test {

class LayerReader {
public:
    struct Frame {
        std::chrono::steady_clock::time_point time;
        std::uint8_t onAir = 0;
        std::vector<Color32> probes; // the pixels at Options::Probes
        int newRows = 0;             // rows whose first pixel is Options::Tracked
    };

    struct Options {
        std::vector<QPoint> Probes {QPoint(0, 0)};
        std::optional<Color32> Tracked;
        int PaceMs = 1;
        bool Manual = false; // no thread: the test calls step()
        // Called on the reader's thread with each slot taken, while it is the shown one.
        std::function<void(const std::uint8_t* slot)> OnSlot;
        // Called on the reader's thread at every poll (a compositor also steps level fades).
        std::function<void(TMemoryLayer&)> OnPoll;
    };

    explicit LayerReader(TMemoryLayer& layer)
        : LayerReader(layer, Options {})
    {
    }
    LayerReader(TMemoryLayer& layer, Options options)
        : layer_(&layer)
        , options_(std::move(options))
    {
        start();
    }
    // A reader that notes the pixels at these points of every frame.
    LayerReader(TMemoryLayer& layer, std::vector<QPoint> probes)
        : LayerReader(layer, probeOptions(std::move(probes)))
    {
    }
    // Opens the layer by its name (prefix and number), as another process would.
    LayerReader(const QString& layerName, Color32 tracked)
        : options_(trackedOptions(tracked))
    {
        qsizetype digits = layerName.size();
        while (digits > 0 && layerName.at(digits - 1).isDigit())
            --digits;
        bool ok = false;
        const int number = layerName.mid(digits).toInt(&ok);
        if (ok && number >= 0 && number < 256)
            own_ = TMemoryLayer::OpenExisting(layerName.left(digits), std::uint8_t(number));
        if (own_ && own_->IsValid())
            layer_ = own_.get();
        start();
    }
    ~LayerReader() { stop(); }
    LayerReader(const LayerReader&) = delete;
    LayerReader& operator=(const LayerReader&) = delete;

    bool isOpen() const { return layer_ != nullptr; }

    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    // Takes the next ready slot now (Manual readers); false when none was ready.
    bool step()
    {
        if (!layer_)
            return false;
        std::lock_guard take(takeMutex_);
        const int shown = layer_->TakeNextFrame();
        if (shown < 0)
            return false;
        record(shown);
        return true;
    }

    std::vector<Frame> shown() const
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return shown_.size();
    }
    // The first probe of every frame taken.
    std::vector<Color32> firstProbes() const
    {
        std::vector<Color32> colours;
        for (const Frame& frame : shown())
            colours.push_back(frame.probes.empty() ? 0u : frame.probes.front());
        return colours;
    }

    bool keptPace() const { return maxGapMs_ < PaceLimitMs; }

    // Waits until the newest frame written is the one shown. A producer's own drain wait gives up
    // after a while, which a starved reader may miss; this one waits until its deadline.
    ::testing::AssertionResult waitDrained(int timeoutMs = 30000) const
    {
        if (!layer_)
            return ::testing::AssertionFailure() << "the layer is not open";
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        const int count = std::max<int>(1, layer_->CachedFrameCount());
        const auto drained = [&] {
            std::lock_guard take(takeMutex_);
            return (layer_->GetReadIndex() + 1) % count == layer_->GetWriteIndex() % count;
        };
        while (!drained()) {
            if (std::chrono::steady_clock::now() > limit)
                return ::testing::AssertionFailure()
                    << "the reader did not reach the newest frame within " << timeoutMs << " ms (read "
                    << int(layer_->GetReadIndex()) << ", write " << int(layer_->GetWriteIndex()) << ")";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ::testing::AssertionSuccess();
    }

    // True when the shown slot's top-left area equals the picture.
    bool showsWhole(const TBitmap32& picture) const
    {
        if (!layer_)
            return false;
        const std::uint8_t* slot = layer_->FrameAddress(layer_->GetReadIndex());
        if (!slot)
            return false;
        const int rows = std::min(picture.Height(), LayerLayout::FrameHeight);
        const std::size_t bytes = std::size_t(std::min(picture.Width(), LayerLayout::FrameWidth)) * 4;
        for (int y = 0; y < rows; ++y)
            if (std::memcmp(slot + std::size_t(y) * LayerLayout::RowStride, picture.ScanLine(y), bytes) != 0)
                return false;
        return true;
    }

private:
    static Options probeOptions(std::vector<QPoint> probes)
    {
        Options options;
        options.Probes = std::move(probes);
        return options;
    }
    static Options trackedOptions(Color32 tracked)
    {
        Options options;
        options.Tracked = tracked;
        return options;
    }

    void start()
    {
        if (layer_ && !options_.Manual) {
            // The thread's start counts against the pace too: a producer may write before it runs.
            const auto created = std::chrono::steady_clock::now();
            thread_ = std::thread([this, created] { run(created); });
        }
    }

    void run(std::chrono::steady_clock::time_point created)
    {
        auto lastPoll = created;
        while (!stop_) {
            const auto now = std::chrono::steady_clock::now();
            noteGap(now - lastPoll);
            lastPoll = now;
            if (options_.OnPoll)
                options_.OnPoll(*layer_);
            int shown;
            {
                // A frame is taken and noted in one step: waitDrained never sees the read index
                // moved onto a frame that is not in shown() yet.
                std::lock_guard take(takeMutex_);
                shown = layer_->TakeNextFrame();
                if (shown >= 0)
                    record(shown);
            }
            if (shown >= 0) {
                // Reading the slot takes time too: a reader starved while it reads may see the
                // producer overwrite the slot it reads, so that time counts against the pace.
                noteGap(std::chrono::steady_clock::now() - now);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(options_.PaceMs));
        }
    }

    void noteGap(std::chrono::steady_clock::duration gap)
    {
        const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count());
        if (ms > maxGapMs_)
            maxGapMs_ = ms;
    }

    void record(int slotIndex)
    {
        const std::uint8_t* slot = layer_->FrameAddress(slotIndex);
        Frame frame;
        frame.time = std::chrono::steady_clock::now();
        frame.onAir = layer_->GetOnAir();
        if (slot) {
            for (const QPoint& p : options_.Probes) {
                Color32 c = 0;
                if (p.x() >= 0 && p.x() < LayerLayout::FrameWidth && p.y() >= 0 && p.y() < LayerLayout::FrameHeight)
                    std::memcpy(&c, slot + std::size_t(p.y()) * LayerLayout::RowStride + std::size_t(p.x()) * 4, 4);
                frame.probes.push_back(c);
            }
            if (options_.Tracked) {
                const int height = std::min(layer_->GetHeight(), LayerLayout::FrameHeight);
                for (int y = 0; y < height; ++y) {
                    Color32 first;
                    std::memcpy(&first, slot + std::size_t(y) * LayerLayout::RowStride, 4);
                    frame.newRows += first == *options_.Tracked;
                }
            }
            if (options_.OnSlot)
                options_.OnSlot(slot);
        }
        std::lock_guard lock(mutex_);
        shown_.push_back(std::move(frame));
    }

    // Well under a producer's wait for a free slot, for the time between its wait and this clock.
    static constexpr long PaceLimitMs = 120;

    std::unique_ptr<TMemoryLayer> own_;
    TMemoryLayer* layer_ = nullptr;
    Options options_;
    std::atomic<bool> stop_ {false};
    std::atomic<long> maxGapMs_ {0};
    mutable std::mutex mutex_;
    // Held while a frame is taken off the ring and noted.
    mutable std::mutex takeMutex_;
    std::vector<Frame> shown_;
    std::thread thread_;
};

// The probe's colours in the order shown, a repeated picture counted once.
inline std::vector<Color32> distinctProbes(const std::vector<LayerReader::Frame>& frames, std::size_t probe = 0)
{
    std::vector<Color32> seen;
    for (const LayerReader::Frame& f : frames)
        if (probe < f.probes.size() && (seen.empty() || seen.back() != f.probes[probe]))
            seen.push_back(f.probes[probe]);
    return seen;
}

} // namespace ombrix::test
