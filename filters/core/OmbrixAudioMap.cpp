#include "filters/core/OmbrixAudioMap.h"

#include "filters/core/LayerWait.h"
#include "medialib/layers/AudioLayerLayout.h"
#include "platform/ipc/IpcName.h"
#include "platform/ipc/SharedMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace A = AudioLayerLayout;

namespace ombrix::filters {

OmbrixAudioMap::OmbrixAudioMap() = default;
OmbrixAudioMap::~OmbrixAudioMap() = default;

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
    if (mapping_->objectSize() < A::MappingBytes)
        return refuse(name + ": " + ombrix::systemErrorMessage(EINVAL));
    data_ = static_cast<std::uint8_t*>(mapping_->map(A::MappingBytes));
    if (!data_ || mapping_->mappedSize() < A::MappingBytes) {
        const int mapError = mapping_->lastError() ? mapping_->lastError() : ENOMEM;
        return refuse(name + ": " + ombrix::systemErrorMessage(mapError));
    }

    if (!existed) {
        // A fresh mapping is all zeros: only the non-zero fields need writing.
        created_ = true;
        data_[A::BlockReady + A::InitialReadyBlock] = 1;
        data_[A::ReadIndex] = A::InitialReadIndex;
        data_[A::WriteIndex] = A::InitialWriteIndex;
        data_[A::BlockCount] = A::ElementBlockCount;
        const std::uint16_t size = A::ElementBlockSize;
        std::memcpy(data_ + A::BlockSize, &size, 2);
    }
    if (data_[A::BlockCount] == 0)
        data_[A::BlockCount] = A::ElementBlockCount;
    std::uint16_t size;
    std::memcpy(&size, data_ + A::BlockSize, 2);
    if (size == 0) {
        size = A::ElementBlockSize;
        std::memcpy(data_ + A::BlockSize, &size, 2);
    }

    const int count = data_[A::BlockCount];
    if (!A::IsValidBlockCount(count))
        return refuse(name + ": BlockCount " + QString::number(count) + " is not 1, 2, 4 or 8");
    if (!A::IsValidBlockSize(size, count) || size < A::FrameBytes)
        return refuse(name + ": BlockSize " + QString::number(size) + " does not fit " + QString::number(count)
                      + " blocks");
    blockCount_ = count;
    blockSize_ = size;
    return true;
}

int OmbrixAudioMap::writeIndex() const
{
    return loadRelaxed(data_ + A::WriteIndex) % blockCount_;
}

bool OmbrixAudioMap::WaitFreeSlot()
{
    if (!Usable())
        return false;
    return waitFlagClear(data_ + A::BlockReady + writeIndex());
}

void OmbrixAudioMap::WriteBlock(const std::uint8_t* data, int bytes)
{
    if (!Usable())
        return;
    const int w = writeIndex();
    std::uint8_t* block = data_ + A::BlockOffset(w);
    const int used = std::clamp(bytes, 0, blockSize_);
    std::memcpy(block, data, std::size_t(used));
    if (used < blockSize_)
        std::memset(block + used, 0, std::size_t(blockSize_ - used));
    storeRelease(data_ + A::BlockReady + w, 1);
    storeRelaxed(data_ + A::State, 0);
    storeRelaxed(data_ + A::Running, 1);
    storeRelease(data_ + A::WriteIndex, std::uint8_t((w + 1) & (blockCount_ - 1)));
}

} // namespace ombrix::filters
