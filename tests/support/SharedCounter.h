// The shared block of the mutual-exclusion test: both processes report ready, wait for go, then
// increment counter under the named mutex.
#pragma once

#include <atomic>

namespace ombrix::test {

struct SharedCounter {
    std::atomic<int> ready;
    std::atomic<int> go;
    long counter;
};

} // namespace ombrix::test
