// Keeps every core of the machine busy for a scope: one spinning thread per core, as a build
// running beside the tests does. Producers and their waits must still keep order and end whole
// then; a test that only passes on an idle machine proves little.
#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace ombrix::test {

class BusyCores {
public:
    BusyCores()
    {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyCores()
    {
        stop_ = true;
        for (std::thread& thread : threads_)
            thread.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> stop_ {false};
    std::vector<std::thread> threads_;
};

} // namespace ombrix::test
