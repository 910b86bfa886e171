// The capture elements' bounded wait for a free slot or block, and relaxed access to the single
// bytes beside the handshake (on-air, state, running). The handshake itself, with its acquire and
// release ordering, is medialib's (RingHandshake.h, AudioRingHandshake.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace ombrix::filters {

// How long a capture element waits for the consumer to free its next slot or block before it
// drops the frame or block from the layer.
constexpr std::chrono::milliseconds FreeSlotLimit{160};

inline std::uint8_t loadRelaxed(std::uint8_t* p)
{
    return std::atomic_ref<std::uint8_t>(*p).load(std::memory_order_relaxed);
}

inline void storeRelaxed(std::uint8_t* p, std::uint8_t v)
{
    std::atomic_ref<std::uint8_t>(*p).store(v, std::memory_order_relaxed);
}

// True as soon as Free() holds; false when it still does not after limit, or at once when Stop
// (if given) is set: an element's flush or stop wakes the wait that way. Sleeps 1 ms between
// looks so a stalled consumer costs time, not a core.
bool waitUntil(const std::function<bool()>& Free, std::chrono::milliseconds limit = FreeSlotLimit,
               const std::atomic<bool>* Stop = nullptr);

} // namespace ombrix::filters
