#include "medialib/layers/TAudioLayer.h"

#include "medialib/layers/AudioLayerLayout.h"
#include "platform/ipc/IpcName.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/SharedMemory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace A = AudioLayerLayout;

std::unique_ptr<TAudioLayer> TAudioLayer::Create(const QString& Prefix, int Number, int BlockSize, int BlockCount)
{
    std::unique_ptr<TAudioLayer> layer(new TAudioLayer);
    layer->name_ = Prefix + QString::number(Number);
    layer->number_ = Number;

    bool existed = false;
    int error = 0;
    layer->mutex_ = ombrix::NamedMutex::createOrOpen(layer->name_ + A::MutexSuffix, existed, error);

    auto mapping = ombrix::SharedMemory::create(layer->name_, A::MappingBytes, existed, error);
    if (!mapping) {
        layer->lastError_ = layer->name_ + ": " + ombrix::systemErrorMessage(error);
        return layer;
    }
    auto* data = static_cast<std::uint8_t*>(mapping->map(A::MappingBytes));
    if (!data || mapping->mappedSize() < A::MappingBytes) {
        // An object smaller than the layout is not an audio layer: never touch past its end.
        layer->lastError_ = layer->name_ + ": " + ombrix::systemErrorMessage(data ? EINVAL : mapping->lastError());
        return layer;
    }
    layer->mapping_ = std::move(mapping);
    layer->data_ = data;

    if (!existed) {
        // A new object is zero-filled already.
        layer->SetState(0);
        layer->setByteAt(A::BlockCount, std::uint8_t(BlockCount));
        layer->SetBlockSize(std::uint16_t(BlockSize));
        layer->setByteAt(A::BlockReady + A::InitialReadyBlock, 1);
        layer->setByteAt(A::ReadIndex, A::InitialReadIndex);
        layer->setByteAt(A::WriteIndex, A::InitialWriteIndex);
        layer->SetRunning(0);
    } else {
        if (layer->byteAt(A::BlockCount) == 0)
            layer->setByteAt(A::BlockCount, std::uint8_t(BlockCount));
        if (layer->GetBlockSize() == 0)
            layer->SetBlockSize(std::uint16_t(BlockSize));
    }

    if (!layer->IsHeaderUsable()) {
        layer->lastError_ = QStringLiteral("%1: unusable header (%2 blocks of %3 bytes)")
                                .arg(layer->name_)
                                .arg(layer->byteAt(A::BlockCount))
                                .arg(layer->GetBlockSize());
        layer->data_ = nullptr;
        layer->mapping_.reset();
    }
    return layer;
}

TAudioLayer::~TAudioLayer() = default;

// ---- header access ------------------------------------------------------------------------------

// Flags and indexes are the handshake with the reader in another process: a block's bytes must be
// visible before its ready flag, so the flag is stored with release and loaded with acquire.
std::uint8_t TAudioLayer::byteAt(int offset) const
{
    return data_ ? std::atomic_ref<std::uint8_t>(data_[offset]).load(std::memory_order_acquire) : 0;
}

void TAudioLayer::setByteAt(int offset, std::uint8_t value)
{
    if (data_)
        std::atomic_ref<std::uint8_t>(data_[offset]).store(value, std::memory_order_release);
}

bool TAudioLayer::geometry(int& count, int& size) const
{
    if (!data_)
        return false;
    count = byteAt(A::BlockCount);
    size = GetBlockSize();
    return A::IsValidBlockCount(count) && A::IsValidBlockSize(size, count);
}

bool TAudioLayer::IsHeaderUsable() const
{
    int count = 0;
    int size = 0;
    return geometry(count, size);
}

std::uint8_t* TAudioLayer::BlockAddress(int Index) const
{
    int count = 0;
    int size = 0;
    if (!geometry(count, size) || Index < 0)
        return nullptr;
    return data_ + A::BlockOffset(Index % count);
}

void TAudioLayer::SetState(std::uint8_t value) { setByteAt(A::State, value); }

std::uint8_t TAudioLayer::GetBlockReady(int Index) const
{
    const int count = GetBlockCount();
    return count > 0 && Index >= 0 ? byteAt(A::BlockReady + Index % count) : 0;
}

void TAudioLayer::SetBlockReady(int Index, std::uint8_t value)
{
    const int count = GetBlockCount();
    if (count > 0 && Index >= 0)
        setByteAt(A::BlockReady + Index % count, value);
}

std::uint8_t TAudioLayer::GetReadIndex() const
{
    const int count = GetBlockCount();
    return count > 0 ? byteAt(A::ReadIndex) % count : 0;
}

void TAudioLayer::SetReadIndex(std::uint8_t value)
{
    const int count = GetBlockCount();
    if (count > 0)
        setByteAt(A::ReadIndex, value % count);
}

std::uint8_t TAudioLayer::GetWriteIndex() const
{
    const int count = GetBlockCount();
    return count > 0 ? byteAt(A::WriteIndex) % count : 0;
}

void TAudioLayer::SetWriteIndex(std::uint8_t value)
{
    const int count = GetBlockCount();
    if (count > 0)
        setByteAt(A::WriteIndex, value % count);
}

void TAudioLayer::SetRunning(std::uint8_t value) { setByteAt(A::Running, value); }

// The usable block count, 0 when the header's is not one.
std::uint8_t TAudioLayer::GetBlockCount() const
{
    const int count = byteAt(A::BlockCount);
    return A::IsValidBlockCount(count) ? std::uint8_t(count) : 0;
}

void TAudioLayer::SetBlockCount(std::uint8_t value) { setByteAt(A::BlockCount, value); }

int TAudioLayer::GetBlockSize() const
{
    if (!data_)
        return 0;
    return std::atomic_ref<std::uint16_t>(*reinterpret_cast<std::uint16_t*>(data_ + A::BlockSize))
        .load(std::memory_order_acquire);
}

void TAudioLayer::SetBlockSize(std::uint16_t value)
{
    if (data_)
        std::atomic_ref<std::uint16_t>(*reinterpret_cast<std::uint16_t*>(data_ + A::BlockSize))
            .store(value, std::memory_order_release);
}

// ---- writing ------------------------------------------------------------------------------------

bool TAudioLayer::WriteBlock(const QByteArray& Stream)
{
    int count = 0;
    int size = 0;
    if (!geometry(count, size))
        return false;
    const int w = byteAt(A::WriteIndex) % count;
    std::uint8_t* block = data_ + A::BlockOffset(w);
    const int length = std::min<int>(int(Stream.size()), size);
    if (length < size)
        std::memset(block + length, 0, std::size_t(size - length));
    std::memcpy(block, Stream.constData(), std::size_t(length));
    setByteAt(A::BlockReady + w, 1);
    setByteAt(A::WriteIndex, std::uint8_t((w + 1) % count));
    return true;
}

void TAudioLayer::WaitDrained()
{
    const int count = GetBlockCount();
    if (count == 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(count * 100);
    while ((GetReadIndex() + 1) % count != GetWriteIndex() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
