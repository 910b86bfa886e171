// The slot handshake of a video layer, on its control block as it lies in shared memory: the one
// rule a producer follows before it writes a slot, the one way it hands the slot over to the
// consumer, and the consumer's step. The layer (written through the layer writer, under the
// layer mutex), the video capture element (in another program's graph, without the mutex) and
// the compositor all play their part through these functions, so they cannot drift apart.
//
// Flags and indexes are bytes other processes write: they are loaded with acquire and stored with
// release, so the pixels of a slot are visible to whoever sees its ready flag set.
#pragma once

#include "medialib/layers/LayerLayout.h"

#include <atomic>
#include <cstdint>

namespace RingHandshake {

inline std::uint8_t load(const std::uint8_t* byte)
{
    return std::atomic_ref<std::uint8_t>(*const_cast<std::uint8_t*>(byte)).load(std::memory_order_acquire);
}

inline void store(std::uint8_t* byte, std::uint8_t value)
{
    std::atomic_ref<std::uint8_t>(*byte).store(value, std::memory_order_release);
}

// Slot of Index in a ring of FrameCount slots (FrameCount at least 1).
inline int slotOf(int Index, int FrameCount)
{
    return ((Index % FrameCount) + FrameCount) % FrameCount;
}

// Where the ready flag of slot Index lies: from byte 1 for rings of up to four slots, from byte
// 101 for larger ones.
inline int readyFlagOffset(int Index, int FrameCount)
{
    return (FrameCount >= 5 ? LayerLayout::SlotReadyHigh : LayerLayout::SlotReady) + slotOf(Index, FrameCount);
}

inline bool slotReady(const std::uint8_t* Block, int Index, int FrameCount)
{
    return load(Block + readyFlagOffset(Index, FrameCount)) != 0;
}

inline void setSlotReady(std::uint8_t* Block, int Index, int FrameCount, std::uint8_t Value)
{
    store(Block + readyFlagOffset(Index, FrameCount), Value);
}

inline int readIndex(const std::uint8_t* Block, int FrameCount)
{
    return load(Block + LayerLayout::ReadIndex) % FrameCount;
}

inline int writeIndex(const std::uint8_t* Block, int FrameCount)
{
    return load(Block + LayerLayout::WriteIndex) % FrameCount;
}

// True when the slot at WriteIndex may take a frame: its ready flag is clear and it is not the
// slot on show. The slot on show may carry no flag (a block another program wrote, or before the
// compositor's first step): coming round to it is a full ring all the same, or the new picture
// would be shown before the ones still queued. A ring of one slot has nothing else to use.
inline bool writeSlotFree(const std::uint8_t* Block, int FrameCount)
{
    const int write = writeIndex(Block, FrameCount);
    if (slotReady(Block, write, FrameCount))
        return false;
    return FrameCount < 2 || write != readIndex(Block, FrameCount);
}

// Hands the slot at WriteIndex, painted, to the consumer: its ready flag, then WriteIndex + 1,
// each a release store, so a consumer that sees the flag sees the whole frame.
inline void publish(std::uint8_t* Block, int FrameCount)
{
    const int write = writeIndex(Block, FrameCount);
    setSlotReady(Block, write, FrameCount, 1);
    store(Block + LayerLayout::WriteIndex, std::uint8_t((write + 1) % FrameCount));
}

// The consumer's step, once per output frame: when the slot after the one on show is ready, it
// goes on show and the slot left is freed. Otherwise the slot on show stays, with its flag, so a
// producer is at most FrameCount - 1 frames ahead. The step is a look and a move; the layer
// writer's replace rule counts on their order (the flag of the next slot seen set, then the slot
// left freed, then ReadIndex moved, each flag or index one atomic load or store).

// The look: the slot after the one on show when it is ready, else -1 (also when FrameCount < 1).
inline int nextReady(const std::uint8_t* Block, int FrameCount)
{
    if (FrameCount < 1)
        return -1;
    const int next = (readIndex(Block, FrameCount) + 1) % FrameCount;
    return slotReady(Block, next, FrameCount) ? next : -1;
}

// The move onto slot Next, which the look found ready: frees the slot before it, then shows it.
inline void moveOnto(std::uint8_t* Block, int FrameCount, int Next)
{
    if (FrameCount < 1)
        return;
    const int next = slotOf(Next, FrameCount);
    setSlotReady(Block, next + FrameCount - 1, FrameCount, 0);
    store(Block + LayerLayout::ReadIndex, std::uint8_t(next));
}

// The whole step: returns the slot now on show when the consumer moved, else -1.
inline int takeNext(std::uint8_t* Block, int FrameCount)
{
    const int next = nextReady(Block, FrameCount);
    if (next >= 0)
        moveOnto(Block, FrameCount, next);
    return next;
}

} // namespace RingHandshake
