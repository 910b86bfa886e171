#include "filters/core/LayerWait.h"

#include <thread>

namespace ombrix::filters {

bool waitUntil(const std::function<bool()>& Free, std::chrono::milliseconds limit, const std::atomic<bool>* Stop)
{
    const auto start = std::chrono::steady_clock::now();
    while (!Free()) {
        if ((Stop && Stop->load()) || std::chrono::steady_clock::now() - start > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace ombrix::filters
