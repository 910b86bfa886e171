// The compositor's side of a test layer for the player tests: once a millisecond it takes the
// next ready slot, notes the first pixel of the frame and frees the slot it leaves.
#pragma once

#include "medialib/layers/TMemoryLayer.h"
#include "platform/graphics/TBitmap32.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace ombrix::test {

class LayerConsumer {
public:
    explicit LayerConsumer(TMemoryLayer& layer)
        : layer_(layer)
        , thread_([this] { run(); })
    {
    }
    ~LayerConsumer()
    {
        stop_ = true;
        thread_.join();
    }
    std::vector<Color32> shown() const
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    void run()
    {
        while (!stop_) {
            const int count = std::max<int>(1, layer_.GetFrameCount());
            const int next = (layer_.GetReadIndex() + 1) % count;
            if (layer_.GetSlotReady(next)) {
                const Color32 first = *reinterpret_cast<const Color32*>(layer_.FrameAddress(next));
                {
                    std::lock_guard lock(mutex_);
                    shown_.push_back(first);
                }
                layer_.SetSlotReady(layer_.GetReadIndex(), 0);
                layer_.SetReadIndex(std::uint8_t(next));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    TMemoryLayer& layer_;
    mutable std::mutex mutex_;
    std::vector<Color32> shown_;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

} // namespace ombrix::test
