// A slow consumer of a layer that checks the producers' side of the ring: it advances to the next
// ready slot only on every Nth tick (a control panel falling behind), keeps a fingerprint of every
// slot from the moment it is published, and counts each time a slot that is ready and not yet
// shown changes under it (a producer writing over a frame the output has not shown). It records
// the first pixel and the fingerprint of every frame it shows, so a test can check the order.
//
// It goes through the product's own accessors, whose flags and indexes are atomic.
#pragma once

#include "medialib/layers/TMemoryLayer.h"
#include "support/LayerReader.h"
#include "platform/graphics/TBitmap32.h"

#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ombrix::test {

class RingAuditor {
public:
    struct Shown {
        std::uint32_t first = 0;        // pixel (0, 0)
        std::uint64_t print = 0;        // fingerprint of the active area
        std::uint8_t onAir = 0;
    };

    // AdvanceEvery: ticks per shown frame (5: one frame in five); TickMs: time between ticks.
    RingAuditor(const QString& prefix, std::uint8_t number, int advanceEvery = 5, int tickMs = 4)
        : layer_(TMemoryLayer::OpenExisting(prefix, number))
        , advanceEvery_(std::max(advanceEvery, 1))
        , tickMs_(std::max(tickMs, 1))
    {
        if (layer_->IsValid())
            thread_ = std::thread([this] { run(); });
    }
    ~RingAuditor() { stop(); }
    RingAuditor(const RingAuditor&) = delete;
    RingAuditor& operator=(const RingAuditor&) = delete;

    bool isOpen() const { return layer_->IsValid(); }

    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    // Slots changed while ready and not yet shown.
    int overwrites() const { return overwrites_; }

    std::vector<Shown> shown() const
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }

    // Waits (the calling thread sleeps) until the auditor shows the newest frame written.
    bool waitDrained(int timeoutMs = 10000) const
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        const int count = std::max<int>(layer_->CachedFrameCount(), 1);
        const auto drained = [&] {
            std::lock_guard take(takeMutex_);
            return (layer_->GetReadIndex() + 1) % count == layer_->GetWriteIndex() % count;
        };
        while (!drained()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // The fingerprint a slot holding this picture (top-left, the rest as it is) would have: for
    // pictures that cover the active area.
    std::uint64_t printOf(const TBitmap32& picture) const
    {
        const int width = std::min(picture.Width(), layer_->GetWidth());
        const int height = std::min(picture.Height(), layer_->GetHeight());
        return fingerprint([&](int y) { return reinterpret_cast<const std::uint8_t*>(picture.ScanLine(y)); }, width,
                           height);
    }

private:
    template <typename Row>
    static std::uint64_t fingerprint(Row row, int width, int height)
    {
        // Every third row: wipes, blinds and a clock's box all change whole rows.
        std::uint64_t h = 1469598103934665603ull;
        for (int y = 0; y < height; y += 3) {
            const std::uint8_t* bytes = row(y);
            for (int x = 0; x < width; ++x) {
                std::uint32_t pixel;
                std::memcpy(&pixel, bytes + std::size_t(x) * 4, 4);
                h = (h ^ pixel) * 1099511628211ull;
            }
        }
        return h;
    }

    std::uint64_t slotPrint(int slot) const
    {
        const std::uint8_t* base = layer_->FrameAddress(slot);
        return fingerprint([&](int y) { return base + std::size_t(y) * LayerLayout::RowStride; }, layer_->GetWidth(),
                           layer_->GetHeight());
    }

    void run()
    {
        const int count = std::max<int>(layer_->CachedFrameCount(), 1);
        std::vector<std::optional<std::uint64_t>> published(static_cast<std::size_t>(count));
        int tick = 0;
        auto last = std::chrono::steady_clock::now();
        while (!stop_) {
            const auto now = std::chrono::steady_clock::now();
            // A tick this late may have let a writer decide nobody reads the layer: what it
            // replaces then is no fault.
            const bool starved = now - last > std::chrono::milliseconds(300);
            last = now;
            const int read = layer_->GetReadIndex();
            for (int s = 0; s < count; ++s) {
                if (s == read)
                    continue;
                if (!layer_->GetSlotReady(s)) {
                    published[std::size_t(s)].reset();
                    continue;
                }
                const std::uint64_t print = slotPrint(s);
                if (!published[std::size_t(s)])
                    published[std::size_t(s)] = print;
                else if (*published[std::size_t(s)] != print) {
                    if (!starved)
                        ++overwrites_;
                    published[std::size_t(s)] = print;
                }
            }
            if (++tick % advanceEvery_ == 0) {
                // Taken and noted in one step: waitDrained never sees the read index on a frame
                // that is not in shown() yet.
                std::lock_guard take(takeMutex_);
                const int next = layer_->TakeNextFrame();
                if (next >= 0) {
                    Shown frame;
                    std::memcpy(&frame.first, layer_->FrameAddress(next), 4);
                    frame.print = slotPrint(next);
                    frame.onAir = layer_->GetOnAir();
                    // The slot left is free for the next generation of frames.
                    published[std::size_t(read)].reset();
                    published[std::size_t(next)].reset();
                    std::lock_guard lock(mutex_);
                    shown_.push_back(frame);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(tickMs_));
        }
    }

    std::unique_ptr<TMemoryLayer> layer_;
    int advanceEvery_;
    int tickMs_;
    std::atomic<bool> stop_ {false};
    std::atomic<int> overwrites_ {0};
    mutable std::mutex mutex_;
    mutable std::mutex takeMutex_; // held while a frame is taken off the ring and noted
    std::vector<Shown> shown_;
    std::thread thread_;
};

} // namespace ombrix::test
