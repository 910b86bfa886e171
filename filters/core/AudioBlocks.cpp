#include "filters/core/AudioBlocks.h"

#include <algorithm>

namespace ombrix::filters {

void AudioBlockCutter::SetBlockBytes(int bytes)
{
    blockBytes_ = std::max(0, bytes) / FrameBytes * FrameBytes;
    collected_.reserve(std::size_t(blockBytes_));
}

void AudioBlockCutter::emitFullBlocks(const Emit& output)
{
    // Only after a block size shrank can more than one block be waiting here.
    std::size_t start = 0;
    while (collected_.size() - start >= std::size_t(blockBytes_)) {
        output(collected_.data() + start, blockBytes_);
        start += std::size_t(blockBytes_);
    }
    collected_.erase(collected_.begin(), collected_.begin() + std::ptrdiff_t(start));
}

void AudioBlockCutter::Append(const std::uint8_t* data, std::size_t bytes, const Emit& output)
{
    if (blockBytes_ == 0)
        return;
    emitFullBlocks(output);
    std::size_t remaining = bytes / FrameBytes * FrameBytes;
    while (remaining > 0) {
        const std::size_t room = std::size_t(blockBytes_) - collected_.size();
        const std::size_t take = std::min(room, remaining);
        collected_.insert(collected_.end(), data, data + take);
        data += take;
        remaining -= take;
        if (collected_.size() == std::size_t(blockBytes_)) {
            output(collected_.data(), blockBytes_);
            collected_.clear();
        }
    }
}

} // namespace ombrix::filters
