#include "platform/ipc/NamedMutex.h"

#include "platform/ipc/SharedMemory.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <new>

#include <pthread.h>

namespace ombrix {

// The object's layout. The magic tells a mutex from another object that happens to have the name.
struct NamedMutexBlock {
    static constexpr std::uint32_t Magic = 0x584d4e4f; // "ONMX"
    std::uint32_t magic;
    std::uint32_t reserved;
    pthread_mutex_t mutex;
};

namespace {

bool initialiseBlock(void* data, std::size_t size)
{
    if (size < sizeof(NamedMutexBlock))
        return false;
    auto* block = new (data) NamedMutexBlock {};
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0)
        return false;
    const bool ok = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0
        && pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0
        && pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0
        && pthread_mutex_init(&block->mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    if (ok)
        block->magic = NamedMutexBlock::Magic;
    return ok;
}

} // namespace

NamedMutex::NamedMutex(std::unique_ptr<SharedMemory> memory, NamedMutexBlock* block)
    : memory_(std::move(memory))
    , block_(block)
{
}

NamedMutex::~NamedMutex()
{
    if (lockDepth_ == 0)
        return;
    if (owner_.load() == std::this_thread::get_id()) {
        while (lockDepth_ > 0)
            unlock();
        return;
    }
    // Another thread of ours still owns it and only it may release it. Keep the object mapped, so
    // that when that thread ends the system can still mark the mutex abandoned for the next taker
    // instead of leaving it locked for good.
    (void)memory_.release();
}

std::unique_ptr<NamedMutex> NamedMutex::createOrOpen(const QString& name, bool& alreadyExisted, int& error)
{
    // The creator initialises the mutex before any other process can open the object.
    auto memory = SharedMemory::acquire(name, sizeof(NamedMutexBlock), true, initialiseBlock, alreadyExisted, error);
    if (!memory)
        return nullptr;
    auto* block = static_cast<NamedMutexBlock*>(memory->map(sizeof(NamedMutexBlock)));
    if (!block) {
        error = memory->lastError();
        return nullptr;
    }
    if (memory->mappedSize() < sizeof(NamedMutexBlock) || block->magic != NamedMutexBlock::Magic) {
        error = EINVAL;
        return nullptr;
    }
    return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(memory), block));
}

bool NamedMutex::exists(const QString& name)
{
    int error = 0;
    return SharedMemory::open(name, error) != nullptr;
}

const QString& NamedMutex::name() const
{
    return memory_->name();
}

NamedMutex::LockResult NamedMutex::lock(int timeoutMs)
{
    int result;
    if (timeoutMs < 0) {
        result = pthread_mutex_lock(&block_->mutex);
    } else if (timeoutMs == 0) {
        result = pthread_mutex_trylock(&block_->mutex);
    } else {
        // Measured on the monotonic clock, so a change of the wall clock neither cuts nor stretches the wait.
        timespec deadline {};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        result = pthread_mutex_clocklock(&block_->mutex, CLOCK_MONOTONIC, &deadline);
    }

    LockResult outcome;
    switch (result) {
    case 0:
        outcome = LockResult::Acquired;
        break;
    case EOWNERDEAD:
        // The previous owner died holding it. Mark it usable again; without this every later
        // lock would fail for good once we unlock.
        pthread_mutex_consistent(&block_->mutex);
        outcome = LockResult::Abandoned;
        break;
    case EBUSY:
    case ETIMEDOUT:
        return LockResult::Timeout;
    default:
        return LockResult::Failed;
    }
    // A count left by a thread that died holding the mutex is void.
    if (owner_.load() != std::this_thread::get_id()) {
        owner_ = std::this_thread::get_id();
        lockDepth_ = 0;
    }
    ++lockDepth_;
    return outcome;
}

void NamedMutex::unlock()
{
    // Only the owner may release it; the count changes before the release, while it still owns it.
    if (owner_.load() != std::this_thread::get_id() || lockDepth_ == 0)
        return;
    --lockDepth_;
    pthread_mutex_unlock(&block_->mutex);
}

NamedMutexLocker::NamedMutexLocker(NamedMutex* mutex, int timeoutMs)
    : mutex_(mutex)
{
    if (!mutex_)
        return;
    result_ = mutex_->lock(timeoutMs);
    locked_ = result_ == NamedMutex::LockResult::Acquired || result_ == NamedMutex::LockResult::Abandoned;
}

NamedMutexLocker::~NamedMutexLocker()
{
    if (locked_)
        mutex_->unlock();
}

} // namespace ombrix
