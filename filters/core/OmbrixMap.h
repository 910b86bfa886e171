// The video capture element's view of one video layer: it opens the layer's ring and control
// block by name, or creates them with its own defaults when no program has yet, and plays the
// producer's part of the slot handshake. It never takes the layer mutex and never creates one.
//
// Every control-block value that becomes an index or an address is checked first: a block with a
// frame count the ring cannot hold is refused at attach, and WriteIndex is reduced mod the frame
// count at every use.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace ombrix {
class SharedMemory;
}

namespace ombrix::filters {

class OmbrixMap {
public:
    OmbrixMap();
    virtual ~OmbrixMap();               // unmaps and closes; never deletes the named objects
    OmbrixMap(const OmbrixMap&) = delete;
    OmbrixMap& operator=(const OmbrixMap&) = delete;

    // True when the slot at WriteIndex is free, waiting at most 160 ms for the consumer.
    // False at once when Stop (the element's flushing flag) is set.
    virtual bool WaitFreeSlot(const std::atomic<bool>* Stop = nullptr);

    // Opens or creates layer Layer ("OmbrixMap<n>" and "OmbrixMap<n>Data"). False, with
    // LastError() set, when either cannot be opened, created or mapped, or the block is hostile.
    // The ring's pages are then visited once on a thread of its own, the next slot first.
    bool Attach(int Layer);

    bool Usable() const { return control_ != nullptr && frames_ != nullptr; }
    bool CreatedControlBlock() const { return createdControl_; }
    const QString& LastError() const { return lastError_; }
    int FrameCount() const { return frameCount_; }

    // The slot the next frame goes into (1920 x 1080, stride 7680); null when not usable.
    std::uint8_t* WriteSlot() const;
    // Marks the written slot ready, puts the layer on air and advances WriteIndex.
    void Publish();

private:
    bool attach(int Layer);
    void stopTouching();
    int writeIndex() const;
    void writeCreationDefaults(int layer);
    bool fail(const QString& what, int error);

    std::unique_ptr<ombrix::SharedMemory> ringMapping_;
    std::unique_ptr<ombrix::SharedMemory> controlMapping_;
    std::uint8_t* frames_ = nullptr;
    std::uint8_t* control_ = nullptr;
    int frameCount_ = 4;
    bool createdControl_ = false;
    QString lastError_;
    // Reads every page of a freshly mapped ring once (see Attach); stopped and joined before
    // the ring is unmapped, so declared last and destroyed first.
    std::jthread toucher_;
};

} // namespace ombrix::filters
