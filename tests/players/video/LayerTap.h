// The compositor's side of a test layer for the video player tests: it takes each ready slot as
// the control panel would, notes the pixels at a few probe points and when the frame came, and
// frees the slot it leaves.
#pragma once

#include "medialib/layers/TMemoryLayer.h"
#include "platform/graphics/TBitmap32.h"

#include <QPoint>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace ombrix::test {

class LayerTap {
public:
    struct Frame {
        std::vector<Color32> Probes;
        std::chrono::steady_clock::time_point Time;
    };

    LayerTap(TMemoryLayer& layer, std::vector<QPoint> probes)
        : layer_(layer)
        , probes_(std::move(probes))
        , thread_([this] { run(); })
    {
    }
    ~LayerTap()
    {
        stop_ = true;
        thread_.join();
    }
    std::vector<Frame> frames() const
    {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }

private:
    void run()
    {
        const int stride = LayerLayout::RowStride / 4;
        while (!stop_) {
            const int count = std::max<int>(1, layer_.GetFrameCount());
            const int next = (layer_.GetReadIndex() + 1) % count;
            if (layer_.GetSlotReady(next)) {
                const auto* pixels = reinterpret_cast<const Color32*>(layer_.FrameAddress(next));
                Frame frame;
                frame.Time = std::chrono::steady_clock::now();
                for (const QPoint& p : probes_)
                    frame.Probes.push_back(pixels[p.y() * stride + p.x()]);
                {
                    std::lock_guard lock(mutex_);
                    frames_.push_back(std::move(frame));
                }
                layer_.SetSlotReady(layer_.GetReadIndex(), 0);
                layer_.SetReadIndex(std::uint8_t(next));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    TMemoryLayer& layer_;
    std::vector<QPoint> probes_;
    mutable std::mutex mutex_;
    std::vector<Frame> frames_;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

} // namespace ombrix::test
