#include "filters/core/OmbrixMap.h"

#include "filters/core/LayerWait.h"
#include "medialib/layers/LayerDefaults.h"
#include "medialib/layers/LayerLayout.h"
#include "medialib/layers/RingHandshake.h"
#include "platform/ipc/IpcName.h"
#include "platform/ipc/NameLock.h"
#include "platform/ipc/SharedMemory.h"

#include <unistd.h>

#include <cerrno>

namespace L = LayerLayout;

namespace ombrix::filters {

OmbrixMap::OmbrixMap() = default;
OmbrixMap::~OmbrixMap() = default;

bool OmbrixMap::fail(const QString& what, int error)
{
    lastError_ = what + ": " + ombrix::systemErrorMessage(error);
    frames_ = nullptr;
    control_ = nullptr;
    ringMapping_.reset();
    controlMapping_.reset();
    return false;
}

namespace {

// Reads one byte of every page from First on, wrapping round the ring, until Stop is asked. The
// bytes read are thrown away, and a slot being written meanwhile is only read: the race is on
// purpose and harmless, so the race checker is told to look away.
__attribute__((no_sanitize("thread"))) void touchPages(const std::uint8_t* ring, std::size_t first,
                                                       const std::stop_token& stop)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096);
    std::uint8_t sum = 0;
    for (std::size_t done = 0; done < L::RingBytes && !stop.stop_requested(); done += page)
        sum ^= *static_cast<const volatile std::uint8_t*>(ring + (first + done) % L::RingBytes);
    (void)sum;
}

} // namespace

void OmbrixMap::stopTouching()
{
    if (toucher_.joinable()) {
        toucher_.request_stop();
        toucher_.join();
    }
}

bool OmbrixMap::Attach(int Layer)
{
    stopTouching();
    if (!attach(Layer))
        return false;
    // The first access to each page of a new mapping costs a trap. That is cheap on bare metal but
    // some 25 us a page on virtual machines: 200 ms for the ring, which the first frames paid
    // one slot at a time, each held back several frames' time. Paid here on a thread of its own,
    // it overlaps the decoder's start. Reading is enough to map a page, and it changes nothing.
    toucher_ = std::jthread([ring = frames_, first = std::size_t(writeIndex()) * L::SlotBytes](std::stop_token stop) {
        touchPages(ring, first, stop);
    });
    return true;
}

bool OmbrixMap::attach(int Layer)
{
    lastError_.clear();
    frames_ = nullptr;
    control_ = nullptr;
    ringMapping_.reset();
    controlMapping_.reset();
    createdControl_ = false;
    frameCount_ = L::SlotCount;

    const QString name = QStringLiteral("OmbrixMap") + QString::number(Layer);
    // The programs make and open a layer's ring and block under the layer's lock, so no one
    // finds the one without the other or a block before its values are written.
    const ombrix::NameLock group(ombrix::NameLock::pathFor("layer", name));
    bool existed = false;
    int error = 0;
    ringMapping_ = ombrix::SharedMemory::create(name, L::RingBytes, existed, error);
    if (!ringMapping_)
        return fail(name, error);
    // Someone else's ring keeps its size: a smaller one cannot take a whole slot write.
    if (ringMapping_->objectSize() < L::RingBytes)
        return fail(name, EINVAL);
    frames_ = static_cast<std::uint8_t*>(ringMapping_->map(L::RingBytes));
    if (!frames_ || ringMapping_->mappedSize() < L::RingBytes)
        return fail(name, ringMapping_->lastError() ? ringMapping_->lastError() : ENOMEM);

    const QString dataName = name + "Data";
    controlMapping_ = ombrix::SharedMemory::create(dataName, L::ControlBytes, existed, error);
    if (!controlMapping_)
        return fail(dataName, error);
    if (controlMapping_->objectSize() < L::ControlBytes)
        return fail(dataName, EINVAL);
    control_ = static_cast<std::uint8_t*>(controlMapping_->map(L::ControlBytes));
    if (!control_ || controlMapping_->mappedSize() < L::ControlBytes)
        return fail(dataName, controlMapping_->lastError() ? controlMapping_->lastError() : ENOMEM);

    if (!existed) {
        createdControl_ = true;
        writeCreationDefaults(Layer);
        return true;
    }

    // The other programs read 0 as 4 and never use more slots than the ring holds; a block that
    // asks for more cannot be the layer this ring belongs to.
    const int count = loadRelaxed(control_ + L::FrameCount);
    if (count > L::SlotCount) {
        lastError_ = dataName + ": FrameCount " + QString::number(count) + " does not fit the ring";
        frames_ = nullptr;
        control_ = nullptr;
        ringMapping_.reset();
        controlMapping_.reset();
        return false;
    }
    frameCount_ = count == 0 ? L::SlotCount : count;
    return true;
}

void OmbrixMap::writeCreationDefaults(int layer)
{
    // The element's own creation values: see LayerDefaults.h for how and why they differ from
    // the programs'.
    LayerDefaults::Write(control_, LayerDefaults::For(LayerDefaults::Creator::CaptureElement, layer));
}

int OmbrixMap::writeIndex() const
{
    return RingHandshake::writeIndex(control_, frameCount_);
}

bool OmbrixMap::WaitFreeSlot(const std::atomic<bool>* Stop)
{
    if (!Usable())
        return false;
    // The layer's own rule: a slot is free when its flag is clear and the consumer does not show
    // it, so the element never writes over the picture on air nor ahead of the frames queued.
    return waitUntil([this] { return RingHandshake::writeSlotFree(control_, frameCount_); }, FreeSlotLimit, Stop);
}

std::uint8_t* OmbrixMap::WriteSlot() const
{
    return Usable() ? frames_ + std::size_t(writeIndex()) * L::SlotBytes : nullptr;
}

void OmbrixMap::Publish()
{
    if (!Usable())
        return;
    // On air once the frame is handed over: the consumer shows it at its next step.
    RingHandshake::publish(control_, frameCount_);
    storeRelaxed(control_ + L::OnAir, 1);
}

} // namespace ombrix::filters
