#include "filters/core/LayerWait.h"

#include <thread>

namespace ombrix::filters {

bool waitUntil(const std::function<bool()>& Free, std::chrono::milliseconds limit, const std::atomic<bool>* Stop)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const bool free = Free();
        // Looked at after the slot: a slot freed during a flush is not written.
        if (Stop && Stop->load())
            return false;
        if (free)
            return true;
        if (std::chrono::steady_clock::now() - start > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace ombrix::filters
