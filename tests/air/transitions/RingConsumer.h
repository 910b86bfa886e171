// The compositor's side of a layer for the transition tests, read through raw mappings as the
// control panel sees the layer: once a millisecond it advances to the next slot when that one is
// ready and releases the one it leaves. It counts the frames it has shown and keeps a few facts of
// each; the last shown frame can be compared with a picture.
//
// A producer waits at most 160 ms for a free slot and then overwrites one: on a machine so loaded
// that this thread sleeps longer than that, frames are lost and a count proves nothing. keptPace()
// tells whether the count can be trusted; tests run again (or check only what a loss cannot
// change) when it cannot.
#pragma once

#include "medialib/layers/TMemoryLayer.h"
#include "platform/graphics/TBitmap32.h"
#include "support/RawMapping.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace ombrix::test {

struct ShownFrame {
    std::uint8_t onAir = 0;
    int newRows = 0; // rows whose first pixel is the tracked colour
};

class RingConsumer {
public:
    // tracked: the colour the frames are scanned for, row by row, at column 0.
    RingConsumer(const QString& layerName, Color32 tracked)
        : control_(layerName + "Data")
        , ring_(layerName)
        , tracked_(tracked)
    {
        if (control_.isOpen() && ring_.isOpen())
            thread_ = std::thread([this] { run(); });
    }
    ~RingConsumer() { stop(); }
    RingConsumer(const RingConsumer&) = delete;
    RingConsumer& operator=(const RingConsumer&) = delete;

    bool isOpen() const { return control_.isOpen() && ring_.isOpen(); }

    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    std::vector<ShownFrame> shown() const
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }

    std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return shown_.size();
    }

    bool keptPace() const { return maxGapMs_ < PaceLimitMs; }

    // Waits until this consumer shows the newest frame written. A producer's own drain wait gives
    // up after 160 ms, which a starved consumer may miss; this one waits as long as it takes.
    bool waitDrained(int timeoutMs = 10000) const
    {
        if (!isOpen())
            return false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        const std::uint8_t* c = control_.data();
        while ((c[LayerLayout::ReadIndex] + 1) % LayerLayout::SlotCount
            != c[LayerLayout::WriteIndex] % LayerLayout::SlotCount) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // True when the shown slot's active area equals the picture.
    bool showsWhole(const TBitmap32& picture) const
    {
        const std::uint8_t* c = control_.data();
        const int read = c[LayerLayout::ReadIndex] % LayerLayout::SlotCount;
        const std::uint8_t* slot = ring_.data() + std::size_t(read) * LayerLayout::SlotBytes;
        for (int y = 0; y < picture.Height(); ++y)
            if (std::memcmp(slot + std::size_t(y) * LayerLayout::RowStride, picture.ScanLine(y),
                    std::size_t(picture.Width()) * 4)
                != 0)
                return false;
        return true;
    }

private:
    void run()
    {
        std::uint8_t* c = control_.data();
        const int count = LayerLayout::SlotCount;
        auto lastPoll = std::chrono::steady_clock::now();
        while (!stop_) {
            const auto now = std::chrono::steady_clock::now();
            const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastPoll).count();
            maxGapMs_ = std::max<long>(maxGapMs_, long(gap));
            lastPoll = now;
            const int read = c[LayerLayout::ReadIndex] % count;
            const int next = (read + 1) % count;
            if (c[LayerLayout::SlotReady + next]) {
                c[LayerLayout::SlotReady + read] = 0;
                c[LayerLayout::ReadIndex] = std::uint8_t(next);
                record(next, c[LayerLayout::OnAir]);
                // Reading the slot takes time too: a thread starved while it reads may see the
                // producer overwrite the slot it reads, so that time counts against the pace.
                const auto spent = std::chrono::steady_clock::now() - now;
                const long spentMs = long(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count());
                maxGapMs_ = std::max<long>(maxGapMs_, spentMs);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void record(int slotIndex, std::uint8_t onAir)
    {
        const std::uint8_t* slot = ring_.data() + std::size_t(slotIndex) * LayerLayout::SlotBytes;
        std::uint16_t height;
        std::memcpy(&height, control_.data() + LayerLayout::Height, 2);
        ShownFrame frame;
        frame.onAir = onAir;
        for (int y = 0; y < std::min<int>(height, LayerLayout::FrameHeight); ++y) {
            Color32 first;
            std::memcpy(&first, slot + std::size_t(y) * LayerLayout::RowStride, 4);
            frame.newRows += first == tracked_;
        }
        std::lock_guard lock(mutex_);
        shown_.push_back(frame);
    }

    // Well under the producer's 160 ms, for the time between its wait and this thread's clock.
    static constexpr long PaceLimitMs = 120;

    RawMapping control_;
    RawMapping ring_;
    Color32 tracked_;
    std::atomic<bool> stop_ { false };
    std::atomic<long> maxGapMs_ { 0 };
    mutable std::mutex mutex_;
    std::vector<ShownFrame> shown_;
    std::thread thread_;
};

} // namespace ombrix::test
