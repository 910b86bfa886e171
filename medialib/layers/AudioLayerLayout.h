// The audio layer's shared-memory layout: a ring of PCM blocks (48 kHz, 16-bit, stereo,
// interleaved) that the playout program's audio pump and the audio capture element write and an
// outside streaming program reads. Both writers and the tests take every name, offset and limit
// from here, so they cannot drift apart.
//
// Header-only and free of Qt and GStreamer: the capture element includes it without linking the
// media library.
//
// Every header byte comes from another process. Before BlockCount or BlockSize becomes an index
// or a length it must pass IsValidBlockCount / IsValidBlockSize; indexes are always reduced mod
// the checked block count. The handshake on these bytes is AudioRingHandshake.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace AudioLayerLayout {

// Object names: "OmbrixAudioLayer<n>" and its mutex "OmbrixAudioLayer<n>Mutex".
constexpr const char* NamePrefix = "OmbrixAudioLayer";
constexpr const char* MutexSuffix = "Mutex";

inline std::string LayerName(int number)
{
    return std::string(NamePrefix) + std::to_string(number);
}

inline std::string MutexName(const std::string& layerName)
{
    return layerName + MutexSuffix;
}

constexpr std::size_t MappingBytes = 262144;
constexpr std::size_t HeaderBytes = 256;
// Blocks start this far apart whatever their size.
constexpr std::size_t BlockStride = 32768;
constexpr int MaxBlockCount = 8;

// Header offsets (little-endian).
constexpr int State = 0;            // uint8: the writer sets 0 before each block
constexpr int BlockReady = 1;       // uint8 each: flag of block i at 1 + (i mod BlockCount)
constexpr int ReadIndex = 9;        // uint8: block the reader takes next
constexpr int WriteIndex = 10;      // uint8: block the writer fills next
constexpr int Running = 11;         // uint8: 1 while a writer pumps
constexpr int BlockCount = 100;     // uint8: blocks in the ring
constexpr int BlockSize = 102;      // uint16: PCM bytes per block

// PCM format of every block.
constexpr int SampleRate = 48000;
constexpr int Channels = 2;
constexpr int BitsPerSample = 16;
constexpr int FrameBytes = Channels * BitsPerSample / 8;   // one left + one right sample

// The sizes the writers create layers with.
constexpr int PumpBlockCount = 4;
constexpr int PumpBlockSizeLong = 30720;    // 160 ms
constexpr int PumpBlockSizeShort = 7680;    // 40 ms, one frame at 25 fps
constexpr int ElementBlockCount = 8;
constexpr int ElementBlockSize = 7680;

// Creation state of the handshake: block 1 ready, the reader at 1, the writer at 2.
constexpr std::uint8_t InitialReadIndex = 1;
constexpr std::uint8_t InitialWriteIndex = 2;
constexpr int InitialReadyBlock = 1;

// Any count from 1 to 8: the flags end at byte 8, and indexes wrap mod the count
// (AudioRingHandshake.h), so a count need not be a power of two.
constexpr bool IsValidBlockCount(int count)
{
    return count >= 1 && count <= MaxBlockCount;
}

constexpr std::size_t BlockOffset(int index)
{
    return HeaderBytes + std::size_t(index) * BlockStride;
}

// The largest block that neither overlaps the next one nor runs past the mapping: 32768, or
// 32512 with 8 blocks (the last block starts 256 bytes later than the stride would allow).
constexpr int MaxBlockSize(int count)
{
    if (!IsValidBlockCount(count))
        return 0;
    const std::size_t lastEnd = MappingBytes - BlockOffset(count - 1);
    return int(lastEnd < BlockStride ? lastEnd : BlockStride);
}

constexpr bool IsValidBlockSize(int size, int count)
{
    return size > 0 && size <= MaxBlockSize(count);
}

static_assert(MaxBlockSize(8) == 32512);
static_assert(MaxBlockSize(4) == 32768);
static_assert(MaxBlockSize(7) == 32768);
static_assert(IsValidBlockSize(PumpBlockSizeLong, PumpBlockCount));
static_assert(IsValidBlockSize(ElementBlockSize, ElementBlockCount));

// The first 256 bytes as a structure, for readers that prefer fields to offsets.
struct AudioLayerHeader {
    std::uint8_t State;
    std::uint8_t BlockReady[MaxBlockCount];
    std::uint8_t ReadIndex;
    std::uint8_t WriteIndex;
    std::uint8_t Running;
    std::uint8_t Reserved12[88];
    std::uint8_t BlockCount;
    std::uint8_t Reserved101;
    std::uint16_t BlockSize;
    std::uint8_t Reserved104[152];
};

static_assert(sizeof(AudioLayerHeader) == HeaderBytes);
static_assert(offsetof(AudioLayerHeader, State) == State);
static_assert(offsetof(AudioLayerHeader, BlockReady) == BlockReady);
static_assert(offsetof(AudioLayerHeader, ReadIndex) == ReadIndex);
static_assert(offsetof(AudioLayerHeader, WriteIndex) == WriteIndex);
static_assert(offsetof(AudioLayerHeader, Running) == Running);
static_assert(offsetof(AudioLayerHeader, BlockCount) == BlockCount);
static_assert(offsetof(AudioLayerHeader, BlockSize) == BlockSize);

} // namespace AudioLayerLayout
