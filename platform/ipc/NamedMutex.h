// A mutex that processes find by name, as the layer writers and the single-instance checks use
// it: a process-shared, robust, recursive pthread mutex in its own shared-memory object, alive
// while some process holds it. When a holder dies with the mutex locked, the next taker gets
// Abandoned and owns it; callers treat that as acquired.
#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace ombrix {

class SharedMemory;
struct NamedMutexBlock;

class NamedMutex {
public:
    enum class LockResult { Acquired, Abandoned, Timeout, Failed };

    // Creates the mutex (not owned), or opens it when some process holds it already, which
    // alreadyExisted then tells (a second start of a single-instance program sees it). On
    // failure returns null with an errno value in error.
    static std::unique_ptr<NamedMutex> createOrOpen(const QString& name, bool& alreadyExisted, int& error);
    // True while some process holds a mutex of that name.
    static bool exists(const QString& name);

    // Releases what this object still holds on the destroying thread; the named mutex stays for
    // its other holders.
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    const QString& name() const;

    // Waits at most timeoutMs (-1: for ever, 0: only tries). The owning thread may lock again;
    // each lock needs its unlock, through the same object.
    LockResult lock(int timeoutMs = -1);
    void unlock();

private:
    NamedMutex(std::unique_ptr<SharedMemory> memory, NamedMutexBlock* block);

    std::unique_ptr<SharedMemory> memory_;
    NamedMutexBlock* block_;
    // Locks taken through this object and not yet released, and the thread that took them. Written
    // only by the thread that owns the mutex; atomic because other threads may read them.
    std::atomic<int> lockDepth_ = 0;
    std::atomic<std::thread::id> owner_;
};

// Holds a NamedMutex for a scope. An abandoned mutex counts as acquired.
class NamedMutexLocker {
public:
    explicit NamedMutexLocker(NamedMutex* mutex, int timeoutMs = -1);
    ~NamedMutexLocker();
    NamedMutexLocker(const NamedMutexLocker&) = delete;
    NamedMutexLocker& operator=(const NamedMutexLocker&) = delete;

    bool isLocked() const { return locked_; }
    NamedMutex::LockResult result() const { return result_; }

private:
    NamedMutex* mutex_;
    NamedMutex::LockResult result_ = NamedMutex::LockResult::Failed;
    bool locked_ = false;
};

} // namespace ombrix
