// The block handshake of an audio layer (AudioLayerLayout.h), on the mapping as it lies in shared
// memory: how a creator starts the header, what a later opener fills in, how a writer hands a
// block to the reader and the reader's step. The playout program's pump (TAudioLayer) and the
// audio capture element (filters/core/OmbrixAudioMap) both go through these functions, and the
// tests play the outside reader with them, so they cannot drift apart.
//
// BlockCount comes from another process. Every function that turns it into an index takes the
// count the caller checked (usableCount) and does nothing with one that is not 1 to 8. Indexes are
// reduced mod the count, so a count that is not a power of two wraps like any other.
//
// Flags and indexes are loaded with acquire and stored with release: a block's bytes are visible
// to whoever sees its ready flag set.
#pragma once

#include "medialib/layers/AudioLayerLayout.h"
#include "medialib/layers/RingHandshake.h"

#include <atomic>
#include <cstdint>

namespace AudioRingHandshake {

// Bytes of the block are read and written as the video ring's are.
using RingHandshake::load;
using RingHandshake::store;

// Count when a ring may use it (1 to MaxBlockCount), else 0.
constexpr int usableCount(int count)
{
    return AudioLayerLayout::IsValidBlockCount(count) ? count : 0;
}

inline int blockCountByte(const std::uint8_t* Data)
{
    return load(Data + AudioLayerLayout::BlockCount);
}

inline int blockSizeWord(const std::uint8_t* Data)
{
    return std::atomic_ref<std::uint16_t>(*reinterpret_cast<std::uint16_t*>(const_cast<std::uint8_t*>(Data)
                                                                            + AudioLayerLayout::BlockSize))
        .load(std::memory_order_acquire);
}

inline void setBlockSizeWord(std::uint8_t* Data, std::uint16_t Size)
{
    std::atomic_ref<std::uint16_t>(*reinterpret_cast<std::uint16_t*>(Data + AudioLayerLayout::BlockSize))
        .store(Size, std::memory_order_release);
}

// The header's block count and size when its blocks lie inside the mapping; false otherwise.
inline bool geometry(const std::uint8_t* Data, int& Count, int& Size)
{
    Count = blockCountByte(Data);
    Size = blockSizeWord(Data);
    return AudioLayerLayout::IsValidBlockCount(Count) && AudioLayerLayout::IsValidBlockSize(Size, Count);
}

// The creator's header on a new (zero-filled) mapping: State 0, the flag of block 1 set, the
// reader at 1, the writer at 2, Running 0, and the creator's block count and size.
inline void create(std::uint8_t* Data, int Count, int Size)
{
    namespace A = AudioLayerLayout;
    store(Data + A::State, 0);
    for (int i = 0; i < A::MaxBlockCount; ++i)
        store(Data + A::BlockReady + i, i == A::InitialReadyBlock ? 1 : 0);
    store(Data + A::ReadIndex, A::InitialReadIndex);
    store(Data + A::WriteIndex, A::InitialWriteIndex);
    store(Data + A::Running, 0);
    store(Data + A::BlockCount, std::uint8_t(Count));
    setBlockSizeWord(Data, std::uint16_t(Size));
}

// A later opener keeps the creator's count and size and fills in its own only where they are 0.
inline void fillMissing(std::uint8_t* Data, int Count, int Size)
{
    if (blockCountByte(Data) == 0)
        store(Data + AudioLayerLayout::BlockCount, std::uint8_t(Count));
    if (blockSizeWord(Data) == 0)
        setBlockSizeWord(Data, std::uint16_t(Size));
}

// Index reduced to a block of a ring of Count blocks (Count already checked, at least 1).
inline int blockOf(int Index, int Count)
{
    return ((Index % Count) + Count) % Count;
}

inline int readIndex(const std::uint8_t* Data, int Count)
{
    return usableCount(Count) ? load(Data + AudioLayerLayout::ReadIndex) % Count : 0;
}

inline int writeIndex(const std::uint8_t* Data, int Count)
{
    return usableCount(Count) ? load(Data + AudioLayerLayout::WriteIndex) % Count : 0;
}

inline bool blockReady(const std::uint8_t* Data, int Index, int Count)
{
    return usableCount(Count) && load(Data + AudioLayerLayout::BlockReady + blockOf(Index, Count)) != 0;
}

inline void setBlockReady(std::uint8_t* Data, int Index, int Count, std::uint8_t Value)
{
    if (usableCount(Count))
        store(Data + AudioLayerLayout::BlockReady + blockOf(Index, Count), Value);
}

// Stores an index reduced mod Count.
inline void setReadIndex(std::uint8_t* Data, int Index, int Count)
{
    if (usableCount(Count))
        store(Data + AudioLayerLayout::ReadIndex, std::uint8_t(blockOf(Index, Count)));
}

inline void setWriteIndex(std::uint8_t* Data, int Index, int Count)
{
    if (usableCount(Count))
        store(Data + AudioLayerLayout::WriteIndex, std::uint8_t(blockOf(Index, Count)));
}

// True when the block at WriteIndex may take a block: its ready flag is clear.
inline bool writeBlockFree(const std::uint8_t* Data, int Count)
{
    return usableCount(Count) && !blockReady(Data, writeIndex(Data, Count), Count);
}

// Hands block Written (the WriteIndex the writer read before it filled the block) to the reader:
// its ready flag, then WriteIndex := Written + 1 mod Count. Nothing for an unusable count.
inline void publish(std::uint8_t* Data, int Count, int Written)
{
    if (!usableCount(Count))
        return;
    const int w = blockOf(Written, Count);
    store(Data + AudioLayerLayout::BlockReady + w, 1);
    store(Data + AudioLayerLayout::WriteIndex, std::uint8_t((w + 1) % Count));
}

// The reader's step: when the block after the one it holds is ready, it takes it and frees the
// one left. Returns the block taken, or -1 when none was ready (or the count is unusable).
inline int takeNext(std::uint8_t* Data, int Count)
{
    if (!usableCount(Count))
        return -1;
    const int read = readIndex(Data, Count);
    const int next = (read + 1) % Count;
    if (!blockReady(Data, next, Count))
        return -1;
    store(Data + AudioLayerLayout::BlockReady + read, 0);
    store(Data + AudioLayerLayout::ReadIndex, std::uint8_t(next));
    return next;
}

// True when the reader holds the newest block: (ReadIndex + 1) mod Count = WriteIndex. An
// unusable count has nothing to wait for.
inline bool drained(const std::uint8_t* Data, int Count)
{
    return !usableCount(Count) || (readIndex(Data, Count) + 1) % Count == writeIndex(Data, Count);
}

} // namespace AudioRingHandshake
