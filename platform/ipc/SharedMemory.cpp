#include "platform/ipc/SharedMemory.h"

#include "platform/ipc/IpcName.h"
#include "platform/ipc/NameLock.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix {

namespace {

int flockRetrying(int fd, int operation)
{
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

// Every holder keeps a shared lock, so an exclusive one succeeds only on an object nobody holds.
// Called under the guard, where no one can be between opening an object and locking it.
bool nobodyHolds(int fd)
{
    return flockRetrying(fd, LOCK_EX | LOCK_NB) == 0;
}

} // namespace

SharedMemory::SharedMemory(QString name, std::string objectName, QByteArray guardPath, int fd)
    : name_(std::move(name))
    , objectName_(std::move(objectName))
    , guardPath_(std::move(guardPath))
    , fd_(fd)
{
}

SharedMemory::~SharedMemory()
{
    if (data_)
        ::munmap(data_, mappedSize_);
    ::close(fd_); // drops this holder's shared lock
    if (objectName_.empty())
        return; // a creation that failed; its object is gone already

    NameLock guard(guardPath_);
    if (guard.error() != 0)
        return;
    const int fd = ::shm_open(objectName_.c_str(), O_RDWR, 0);
    if (fd < 0)
        return;
    if (nobodyHolds(fd))
        ::shm_unlink(objectName_.c_str());
    ::close(fd);
}

std::unique_ptr<SharedMemory> SharedMemory::create(const QString& name, std::size_t size, bool& alreadyExisted,
                                                   int& error)
{
    return acquire(name, size, true, {}, alreadyExisted, error);
}

std::unique_ptr<SharedMemory> SharedMemory::open(const QString& name, int& error)
{
    bool alreadyExisted = false;
    return acquire(name, 0, false, {}, alreadyExisted, error);
}

std::unique_ptr<SharedMemory> SharedMemory::acquire(const QString& name, std::size_t size, bool allowCreate,
                                                    const Initialiser& initialise, bool& alreadyExisted, int& error)
{
    alreadyExisted = false;
    error = 0;
    const std::string objectName = shmObjectName(name);
    if (objectName.empty() || (allowCreate && size == 0)) {
        error = EINVAL;
        return nullptr;
    }
    // Held while an object is created, opened, or found unheld and removed.
    const QByteArray guardPath = NameLock::pathFor("shm", name);
    NameLock guard(guardPath);
    if (guard.error() != 0) {
        error = guard.error();
        return nullptr;
    }

    // An unheld object is removed and the search starts again; only someone removing objects by
    // hand behind our back could make it go round more than twice.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (allowCreate) {
            const int fd = ::shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            if (fd >= 0) {
                std::unique_ptr<SharedMemory> memory(new SharedMemory(name, objectName, guardPath, fd));
                return memory->initialiseFresh(size, initialise, error) ? std::move(memory) : nullptr;
            }
            if (errno != EEXIST) {
                error = errno;
                return nullptr;
            }
        }
        const int fd = ::shm_open(objectName.c_str(), O_RDWR, 0);
        if (fd < 0) {
            if (errno == ENOENT && allowCreate)
                continue;
            error = errno;
            return nullptr;
        }
        if (nobodyHolds(fd)) {
            ::shm_unlink(objectName.c_str());
            ::close(fd);
            if (!allowCreate) {
                error = ENOENT;
                return nullptr;
            }
            continue;
        }
        if (errno != EWOULDBLOCK || flockRetrying(fd, LOCK_SH | LOCK_NB) != 0) {
            error = errno;
            ::close(fd);
            return nullptr;
        }
        alreadyExisted = true;
        return std::unique_ptr<SharedMemory>(new SharedMemory(name, objectName, guardPath, fd));
    }
    error = EAGAIN;
    return nullptr;
}

bool SharedMemory::initialiseFresh(std::size_t size, const Initialiser& initialise, int& error)
{
    // On failure the object is removed here, still under the guard (which the destructor would
    // wait for in vain), and the destructor is told to leave the name alone.
    const auto fail = [&](int code) {
        error = code;
        ::shm_unlink(objectName_.c_str());
        objectName_.clear();
        return false;
    };
    // The umask may have taken away our own write access; other users get none either way.
    if (::fchmod(fd_, 0600) != 0 || ::ftruncate(fd_, off_t(size)) != 0)
        return fail(errno);
    // Reserve the pages now: on a full /dev/shm a write into a merely truncated object is a SIGBUS.
    int result;
    do {
        result = ::posix_fallocate(fd_, 0, off_t(size));
    } while (result == EINTR);
    if (result != 0)
        return fail(result);
    if (flockRetrying(fd_, LOCK_SH) != 0)
        return fail(errno);
    if (initialise) {
        void* data = map(size);
        if (!data)
            return fail(lastError_);
        if (!initialise(data, mappedSize_))
            return fail(EINVAL);
    }
    return true;
}

std::size_t SharedMemory::objectSize() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return 0;
    return std::size_t(st.st_size);
}

void* SharedMemory::map(std::size_t length)
{
    if (data_)
        return data_;
    const std::size_t size = objectSize();
    const std::size_t mapLength = length == 0 ? size : std::min(length, size);
    if (mapLength == 0) {
        lastError_ = EINVAL;
        return nullptr;
    }
    void* data = ::mmap(nullptr, mapLength, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (data == MAP_FAILED) {
        lastError_ = errno;
        return nullptr;
    }
    data_ = data;
    mappedSize_ = mapLength;
    lastError_ = 0;
    return data_;
}

} // namespace ombrix
