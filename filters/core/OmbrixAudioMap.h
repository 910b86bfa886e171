// The audio capture element's view of one audio layer ("OmbrixAudioLayer<n>"): opens the ring or
// creates it with 8 blocks of 7680 bytes, and plays the writer's part of the block handshake
// (medialib/layers/AudioRingHandshake.h, the same code as the playout program's pump). It takes
// no mutex.
//
// BlockCount and BlockSize come from another process: they are read once at attach and refused
// unless the blocks fit the mapping (1 to 8 blocks, at most 32512 bytes with 8), and WriteIndex
// is reduced mod BlockCount at every use, so a count that is not a power of two wraps too.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace ombrix {
class SharedMemory;
}

namespace ombrix::filters {

class OmbrixAudioMap {
public:
    OmbrixAudioMap();
    virtual ~OmbrixAudioMap();          // unmaps and closes; never deletes the named object
    OmbrixAudioMap(const OmbrixAudioMap&) = delete;
    OmbrixAudioMap& operator=(const OmbrixAudioMap&) = delete;

    // True when the block at WriteIndex is free, waiting at most 160 ms for the reader.
    // False at once when Stop (the element's flushing flag) is set.
    virtual bool WaitFreeSlot(const std::atomic<bool>* Stop = nullptr);

    // Opens or creates audio layer Layer. A count or size of 0 in the header is replaced by the
    // element's own (8, 7680). False, with LastError() set, when the mapping fails or the header
    // holds blocks that do not fit.
    bool Attach(int Layer);

    bool Usable() const { return data_ != nullptr; }
    bool CreatedMapping() const { return created_; }
    const QString& LastError() const { return lastError_; }
    int BlockCount() const { return blockCount_; }
    int BlockSize() const { return blockSize_; }

    // Copies bytes (at most BlockSize) into the block at WriteIndex, zeroes the rest of the block,
    // and publishes it: ready flag, State 0, Running 1, WriteIndex advanced.
    void WriteBlock(const std::uint8_t* data, int bytes);

private:
    int writeIndex() const;
    bool refuse(const QString& why);

    std::unique_ptr<ombrix::SharedMemory> mapping_;
    std::uint8_t* data_ = nullptr;
    int blockCount_ = 0;
    int blockSize_ = 0;
    bool created_ = false;
    QString lastError_;
};

} // namespace ombrix::filters
