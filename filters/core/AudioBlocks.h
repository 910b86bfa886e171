// Cuts a PCM stream into the fixed blocks of an audio layer: whole 4-byte sample frames are
// collected until a block is full, then handed out. Plain C++, tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ombrix::filters {

class AudioBlockCutter {
public:
    using Emit = std::function<void(const std::uint8_t* block, int bytes)>;

    // Bytes per block, rounded down to whole sample frames; 0 collects nothing. Frames already
    // collected are kept: when the new block is smaller they come out as several blocks at the
    // next Append, in order.
    void SetBlockBytes(int bytes);
    int BlockBytes() const { return blockBytes_; }

    // Collects the whole sample frames of data (a trailing 1 to 3 bytes are ignored) and calls
    // output once per full block.
    void Append(const std::uint8_t* data, std::size_t bytes, const Emit& output);

    // Sample frames collected towards the next block.
    std::size_t Position() const { return collected_.size() / FrameBytes; }

    static constexpr int FrameBytes = 4;

private:
    void emitFullBlocks(const Emit& output);

    std::vector<std::uint8_t> collected_;
    int blockBytes_ = 0;
};

} // namespace ombrix::filters
