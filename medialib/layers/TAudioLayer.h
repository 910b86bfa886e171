// One audio layer: the ring of PCM blocks ("OmbrixAudioLayer<n>", AudioLayerLayout) through which
// the playout program's audio pump and the audio layer element hand sound to an outside streaming
// program. Whoever comes first creates it with its own block count and size; a later opener keeps
// them and fills in only what is 0.
//
// The header is written by other processes: the block count and size are checked at open and
// again before every block is written, and indexes are reduced by the checked count, so a hostile
// header can stop the writing but never make it write outside a block. A layer that cannot be
// used keeps the reason in LastError and its operations do nothing.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace ombrix {
class SharedMemory;
class NamedMutex;
} // namespace ombrix

class TAudioLayer {
public:
    static std::unique_ptr<TAudioLayer> Create(const QString& Prefix, int Number, int BlockSize, int BlockCount);
    ~TAudioLayer();                     // unmaps and closes; the layer stays for its other holders
    TAudioLayer(const TAudioLayer&) = delete;
    TAudioLayer& operator=(const TAudioLayer&) = delete;

    const QString& Name() const { return name_; }
    int Number() const { return number_; }
    const QString& LastError() const { return lastError_; }
    bool IsValid() const { return data_ != nullptr; }
    ombrix::NamedMutex* Mutex() const { return mutex_.get(); }

    // True when the header's block count and size describe blocks inside the mapping.
    bool IsHeaderUsable() const;
    // Block (Index mod BlockCount); null when the layer or its header is unusable.
    std::uint8_t* BlockAddress(int Index) const;

    // Single reads and writes of the header, no lock. Indexes come back reduced by the block count
    // (0 while the header is unusable).
    void SetState(std::uint8_t value);
    std::uint8_t GetBlockReady(int Index) const;
    void SetBlockReady(int Index, std::uint8_t value);
    std::uint8_t GetReadIndex() const;
    void SetReadIndex(std::uint8_t value);
    std::uint8_t GetWriteIndex() const;
    void SetWriteIndex(std::uint8_t value);
    void SetRunning(std::uint8_t value);
    std::uint8_t GetBlockCount() const;
    void SetBlockCount(std::uint8_t value);
    int GetBlockSize() const;
    void SetBlockSize(std::uint16_t value);

    // True when the block at WriteIndex may take a block (its ready flag is clear); false while
    // the header is unusable.
    bool IsWriteBlockFree() const;
    // Writes Stream into the block at WriteIndex (the tail zeroed when Stream is shorter than a
    // block, at most BlockSize bytes copied), marks it ready and advances WriteIndex. It does not
    // wait: the caller checks the ready flag first. False, with nothing written, when the header
    // is unusable.
    bool WriteBlock(const QByteArray& Stream);
    // Waits (10 ms steps, at most BlockCount x 100 ms) until the reader has caught up.
    void WaitDrained();

private:
    TAudioLayer() = default;
    std::uint8_t byteAt(int offset) const;
    void setByteAt(int offset, std::uint8_t value);
    // The header's block count and size when usable, else false.
    bool geometry(int& count, int& size) const;

    QString name_;
    int number_ = 0;
    QString lastError_;
    std::unique_ptr<ombrix::SharedMemory> mapping_;
    std::unique_ptr<ombrix::NamedMutex> mutex_;
    std::uint8_t* data_ = nullptr;
};
