/*
 * Opens or creates one named audio ring in shared memory with its named mutex, and gives a writer
 * access to its header and blocks. Create maps the object, writes the whole header when this
 * process made it or calls fillMissing when it already existed, and then checks the geometry. Any
 * failure leaves data_ null with the reason in lastError_, and from then on every header accessor
 * returns 0 or does nothing. No geometry is cached: each call reads the header again, and
 * WriteBlock checks it once more just before it copies, so a header another process changes
 * between calls can only stop a write.
 */
#include "medialib/layers/TAudioLayer.h"

#include "medialib/layers/AudioLayerLayout.h"
#include "medialib/layers/AudioRingHandshake.h"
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
    // Built with new because the constructor is private, which std::make_unique cannot reach.
    std::unique_ptr<TAudioLayer> layer(new TAudioLayer);
    layer->name_ = Prefix + QString::number(Number);
    layer->number_ = Number;

    bool existed = false;
    int error = 0;
    // The outcome is not checked here: existed and error are overwritten by the mapping call
    // below, and a mutex that could not be had leaves Mutex() null while the layer itself may
    // still be valid.
    layer->mutex_ = ombrix::NamedMutex::createOrOpen(layer->name_ + A::MutexSuffix, existed, error);

    // The existed flag from this call chooses between create and fillMissing below; error carries
    // the reason when nothing could be made.
    auto mapping = ombrix::SharedMemory::create(layer->name_, A::MappingBytes, existed, error);
    if (!mapping) {
        // The returned object is never null: a caller tells failure by IsValid() or a non-empty
        // LastError().
        layer->lastError_ = layer->name_ + ": " + ombrix::systemErrorMessage(error);
        return layer;
    }
    auto* data = static_cast<std::uint8_t*>(mapping->map(A::MappingBytes));
    if (!data || mapping->mappedSize() < A::MappingBytes) {
        // An object smaller than the layout is not an audio layer: never touch past its end.
        layer->lastError_ = layer->name_ + ": " + ombrix::systemErrorMessage(data ? EINVAL : mapping->lastError());
        return layer;
    }
    // mapping_ owns the mapping for the object's life; data_ is only a view into it and is never
    // freed by itself.
    layer->mapping_ = std::move(mapping);
    layer->data_ = data;

    if (!existed)
        AudioRingHandshake::create(data, BlockCount, BlockSize);
    else
        AudioRingHandshake::fillMissing(data, BlockCount, BlockSize);

    // Also catches an existing header whose count or size does not fit the mapping. The message
    // reads the raw count byte and the size while data_ still points at the mapping; only then are
    // data_ and the mapping dropped.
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
    // Returns 0 with nothing mapped, so a dead layer reads as an all-zero header.
    return data_ ? std::atomic_ref<std::uint8_t>(data_[offset]).load(std::memory_order_acquire) : 0;
}

void TAudioLayer::setByteAt(int offset, std::uint8_t value)
{
    if (data_)
        std::atomic_ref<std::uint8_t>(data_[offset]).store(value, std::memory_order_release);
}

bool TAudioLayer::geometry(int& count, int& size) const
{
    return data_ && AudioRingHandshake::geometry(data_, count, size);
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
    // The modulo keeps any non-negative index inside the ring: with 4 blocks, Index 9 gives block
    // 1. Negative indexes are refused above because % would keep their sign.
    return data_ + A::BlockOffset(Index % count);
}

void TAudioLayer::SetState(std::uint8_t value) { setByteAt(A::State, value); }

std::uint8_t TAudioLayer::GetBlockReady(int Index) const
{
    return data_ && Index >= 0 && AudioRingHandshake::blockReady(data_, Index, GetBlockCount()) ? 1 : 0;
}

void TAudioLayer::SetBlockReady(int Index, std::uint8_t value)
{
    if (data_ && Index >= 0)
        AudioRingHandshake::setBlockReady(data_, Index, GetBlockCount(), value);
}

std::uint8_t TAudioLayer::GetReadIndex() const
{
    return data_ ? std::uint8_t(AudioRingHandshake::readIndex(data_, GetBlockCount())) : 0;
}

void TAudioLayer::SetReadIndex(std::uint8_t value)
{
    if (data_)
        AudioRingHandshake::setReadIndex(data_, value, GetBlockCount());
}

std::uint8_t TAudioLayer::GetWriteIndex() const
{
    return data_ ? std::uint8_t(AudioRingHandshake::writeIndex(data_, GetBlockCount())) : 0;
}

void TAudioLayer::SetWriteIndex(std::uint8_t value)
{
    if (data_)
        AudioRingHandshake::setWriteIndex(data_, value, GetBlockCount());
}

void TAudioLayer::SetRunning(std::uint8_t value) { setByteAt(A::Running, value); }

// The usable block count, 0 when the header's is not one.
std::uint8_t TAudioLayer::GetBlockCount() const
{
    // The raw count byte goes through usableCount, so a count that cannot be used reads as 0, and
    // callers use that 0 to mean that nothing is usable.
    return data_ ? std::uint8_t(AudioRingHandshake::usableCount(AudioRingHandshake::blockCountByte(data_))) : 0;
}

void TAudioLayer::SetBlockCount(std::uint8_t value) { setByteAt(A::BlockCount, value); }

int TAudioLayer::GetBlockSize() const
{
    return data_ ? AudioRingHandshake::blockSizeWord(data_) : 0;
}

void TAudioLayer::SetBlockSize(std::uint16_t value)
{
    if (data_)
        AudioRingHandshake::setBlockSizeWord(data_, value);
}

// ---- writing ------------------------------------------------------------------------------------

bool TAudioLayer::IsWriteBlockFree() const
{
    int count = 0;
    int size = 0;
    return geometry(count, size) && AudioRingHandshake::writeBlockFree(data_, count);
}

bool TAudioLayer::WriteBlock(const QByteArray& Stream)
{
    // The count and size are checked here, at the write: another process may have changed them.
    int count = 0;
    int size = 0;
    if (!geometry(count, size))
        return false;
    // The index is reduced by the count checked just above, not by a fresh read, so the block
    // address always stays inside the ring.
    const int w = AudioRingHandshake::writeIndex(data_, count);
    std::uint8_t* block = data_ + A::BlockOffset(w);
    // With 4096-byte blocks, a 1000-byte stream fills bytes 0..999 and zeroes 1000..4095; a
    // 5000-byte stream has only its first 4096 bytes copied.
    const int length = std::min<int>(int(Stream.size()), size);
    if (length < size)
        std::memset(block + length, 0, std::size_t(size - length));
    std::memcpy(block, Stream.constData(), std::size_t(length));
    // Published only after the bytes are copied: the ready flag's release store makes them visible
    // to a reader that sees it set.
    AudioRingHandshake::publish(data_, count, w);
    return true;
}

void TAudioLayer::WaitDrained()
{
    const int count = GetBlockCount();
    // A count of 0 means nothing is mapped or the header is unusable: there is nothing to wait
    // for.
    if (count == 0)
        return;
    // The limit grows with the ring, for example 8 blocks give 800 ms. When it runs out the method
    // returns all the same, and the caller is not told whether the reader caught up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(count * 100);
    while (!AudioRingHandshake::drained(data_, count) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
