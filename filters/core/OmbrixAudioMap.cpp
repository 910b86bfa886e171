/*
 * Attaches the audio capture element to one shared audio ring and writes blocks into it. Attach
 * opens or creates the named mapping, writes or completes the header, then reads the block count
 * and size once and checks them. Every later call works only while data_ is set. A caller waits
 * with WaitFreeSlot before WriteBlock, which copies, zero-pads and publishes the block at the
 * current write index.
 */
#include "filters/core/OmbrixAudioMap.h"

#include "filters/core/LayerWait.h"
#include "medialib/layers/AudioLayerLayout.h"
#include "medialib/layers/AudioRingHandshake.h"
#include "platform/ipc/IpcName.h"
#include "platform/ipc/SharedMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace A = AudioLayerLayout;

namespace ombrix::filters {

OmbrixAudioMap::OmbrixAudioMap() = default;
OmbrixAudioMap::~OmbrixAudioMap() = default;

// Leaves the object unusable: with data_ null, Usable is false and WaitFreeSlot and WriteBlock do
// nothing. It returns false so each failure path in Attach can return its result directly.
bool OmbrixAudioMap::refuse(const QString& why)
{
    lastError_ = why;
    data_ = nullptr;
    mapping_.reset();
    blockCount_ = 0;
    blockSize_ = 0;
    return false;
}

bool OmbrixAudioMap::Attach(int Layer)
{
    // Everything is reset first, so a failed second Attach never keeps the previous layer's
    // mapping.
    lastError_.clear();
    data_ = nullptr;
    mapping_.reset();
    created_ = false;
    blockCount_ = 0;
    blockSize_ = 0;

    const QString name = QString::fromStdString(A::LayerName(Layer));
    bool existed = false;
    int error = 0;
    mapping_ = ombrix::SharedMemory::create(name, A::MappingBytes, existed, error);
    if (!mapping_)
        return refuse(name + ": " + ombrix::systemErrorMessage(error));
    // An existing object smaller than MappingBytes is refused, because block offsets assume the
    // full size.
    if (mapping_->objectSize() < A::MappingBytes)
        return refuse(name + ": " + ombrix::systemErrorMessage(EINVAL));
    data_ = static_cast<std::uint8_t*>(mapping_->map(A::MappingBytes));
    if (!data_ || mapping_->mappedSize() < A::MappingBytes) {
        // A failed map that recorded no error code is reported as ENOMEM.
        const int mapError = mapping_->lastError() ? mapping_->lastError() : ENOMEM;
        return refuse(name + ": " + ombrix::systemErrorMessage(mapError));
    }

    // Only the creator writes a full header. An existing header gets only its missing values
    // filled.
    if (!existed) {
        created_ = true;
        AudioRingHandshake::create(data_, A::ElementBlockCount, A::ElementBlockSize);
    } else {
        AudioRingHandshake::fillMissing(data_, A::ElementBlockCount, A::ElementBlockSize);
    }

    // Read once and kept: every index this element uses is reduced by this checked count.
    const int count = AudioRingHandshake::blockCountByte(data_);
    const int size = AudioRingHandshake::blockSizeWord(data_);
    if (!A::IsValidBlockCount(count))
        return refuse(name + ": BlockCount " + QString::number(count) + " is not 1 to "
                      + QString::number(A::MaxBlockCount));
    if (!A::IsValidBlockSize(size, count) || size < A::FrameBytes)
        return refuse(name + ": BlockSize " + QString::number(size) + " does not fit " + QString::number(count)
                      + " blocks");
    blockCount_ = count;
    blockSize_ = size;
    return true;
}

int OmbrixAudioMap::writeIndex() const
{
    return AudioRingHandshake::writeIndex(data_, blockCount_);
}

bool OmbrixAudioMap::WaitFreeSlot(const std::atomic<bool>* Stop)
{
    if (!Usable())
        return false;
    return waitUntil([this] { return AudioRingHandshake::writeBlockFree(data_, blockCount_); }, FreeSlotLimit, Stop);
}

void OmbrixAudioMap::WriteBlock(const std::uint8_t* data, int bytes)
{
    if (!Usable())
        return;
    const int w = writeIndex();
    std::uint8_t* block = data_ + A::BlockOffset(w);
    // For example, with 7680-byte blocks, 9000 bytes copies 7680 and 3000 bytes copies 3000 and
    // zeroes 4680. A negative count copies nothing and zeroes the whole block.
    const int used = std::clamp(bytes, 0, blockSize_);
    std::memcpy(block, data, std::size_t(used));
    if (used < blockSize_)
        std::memset(block + used, 0, std::size_t(blockSize_ - used));
    storeRelaxed(data_ + A::State, 0);
    storeRelaxed(data_ + A::Running, 1);
    AudioRingHandshake::publish(data_, blockCount_, w);
}

} // namespace ombrix::filters
