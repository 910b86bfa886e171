// A read/write view of a named shared-memory object straight through POSIX, bypassing the classes
// under test, as a program outside the system sees it. It does not count as a holder, so the
// object must be held by someone else (a layer object, a running element) while it is read.
#pragma once

#include "medialib/layers/LayerLayout.h"
#include "platform/ipc/IpcName.h"
#include "platform/ipc/SharedMemory.h"

#include <QString>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ombrix::test {

class RawMapping {
public:
    explicit RawMapping(const QString& name)
    {
        const std::string path = ombrix::shmObjectName(name);
        fd_ = ::shm_open(path.c_str(), O_RDWR, 0);
        if (fd_ < 0)
            return;
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || st.st_size <= 0)
            return;
        size_ = std::size_t(st.st_size);
        void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
    }
    ~RawMapping()
    {
        if (data_)
            ::munmap(data_, size_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawMapping(const RawMapping&) = delete;
    RawMapping& operator=(const RawMapping&) = delete;

    bool isOpen() const { return data_ != nullptr; }
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    int fd_ = -1;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Video layer Number ("OmbrixMap<n>") as another program might leave it: a control block whose
// frame count its ring cannot hold, which every opener refuses. It lives as long as the object.
class UnusableLayer {
public:
    explicit UnusableLayer(int Number)
    {
        bool existed = false;
        int error = 0;
        const QString name = QStringLiteral("OmbrixMap%1").arg(Number);
        ring_ = ombrix::SharedMemory::create(name, LayerLayout::RingBytes, existed, error);
        control_ = ombrix::SharedMemory::create(name + "Data", LayerLayout::ControlBytes, existed, error);
        if (ring_ && control_ && control_->map(0))
            static_cast<std::uint8_t*>(control_->data())[LayerLayout::FrameCount] = 200;
    }
    bool made() const { return ring_ && control_ && control_->data(); }

private:
    std::unique_ptr<ombrix::SharedMemory> ring_;
    std::unique_ptr<ombrix::SharedMemory> control_;
};

// Removes the ring and control block of video layers 0 .. count - 1 that a test's programs left
// in its IPC world, so the next test creates them afresh.
inline void removeLayerObjects(int count)
{
    for (int n = 0; n < count; ++n) {
        const QString name = QStringLiteral("OmbrixMap%1").arg(n);
        ::shm_unlink(ombrix::shmObjectName(name).c_str());
        ::shm_unlink(ombrix::shmObjectName(name + "Data").c_str());
    }
}

} // namespace ombrix::test
