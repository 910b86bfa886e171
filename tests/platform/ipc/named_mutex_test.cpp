/*
 * Tests NamedMutex across threads and processes, with shm_helper as the other process.
 * lockInHelper runs its "trylock" command and hands back the exit code, while HelperProcess keeps
 * a "lockhold" or "count" helper running and reads its stdout lines one at a time. uniqueName
 * gives each test its own mutex and memory names so tests never share objects. The cases cover
 * recursion, timed waits, abandonment by a killed process or an ended thread, existence checks,
 * refusal of objects that are not mutexes, and real exclusion under contention.
 */
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/SharedMemory.h"

#include "support/HelperProcess.h"
#include "support/SharedCounter.h"

#include <cerrno>
#include <thread>

using ombrix::NamedMutex;
using ombrix::SharedMemory;
using namespace ombrix::test;
using LockResult = NamedMutex::LockResult;

namespace {

using NamedMutexTest = AlarmGuardedTest;

// Exit codes of "shm_helper trylock".
enum HelperLock { HelperAcquired = 0, HelperAbandoned = 1, HelperTimeout = 2 };

// The helper unlocks whatever it acquires before exiting, so a call never leaves the mutex held; a
// timeout of 0 makes it a single attempt.
int lockInHelper(const QString& name, int timeoutMs = 0)
{
    return runHelper("shm_helper", {"trylock", name, QString::number(timeoutMs)});
}

// EXPECT rather than ASSERT because an ASSERT cannot return a value from this function; callers
// ASSERT on the result.
std::unique_ptr<NamedMutex> createMutex(const QString& name, bool* existed = nullptr)
{
    bool alreadyExisted = false;
    int error = 0;
    auto mutex = NamedMutex::createOrOpen(name, alreadyExisted, error);
    EXPECT_TRUE(mutex) << "error " << error;
    if (existed)
        *existed = alreadyExisted;
    return mutex;
}

} // namespace

TEST_F(NamedMutexTest, RecursiveLockIsHeldUntilTheLastUnlock)
{
    const QString name = uniqueName("recursive");
    auto mutex = createMutex(name);
    ASSERT_TRUE(mutex);
    ASSERT_EQ(mutex->lock(), LockResult::Acquired);
    ASSERT_EQ(mutex->lock(0), LockResult::Acquired);
    // Both locks belong to this thread, so the helper keeps timing out until the second unlock.
    EXPECT_EQ(lockInHelper(name), HelperTimeout);
    mutex->unlock();
    EXPECT_EQ(lockInHelper(name), HelperTimeout);
    mutex->unlock();
    EXPECT_EQ(lockInHelper(name), HelperAcquired);
}

TEST_F(NamedMutexTest, TimedWaitWhileAnotherProcessHolds)
{
    const QString name = uniqueName("timed");
    auto mutex = createMutex(name);
    ASSERT_TRUE(mutex);
    HelperProcess holder({"lockhold", name});
    // The helper reports "existed" because this process created the mutex first.
    ASSERT_EQ(holder.nextLine(), "existed");
    ASSERT_EQ(holder.nextLine(), "locked");

    EXPECT_EQ(mutex->lock(0), LockResult::Timeout);
    // lock(0) tries once, while lock(150) waits that long before giving up with Timeout.
    EXPECT_EQ(mutex->lock(150), LockResult::Timeout);

    holder.send("unlock");
    ASSERT_EQ(holder.nextLine(), "unlocked");
    EXPECT_EQ(mutex->lock(10000), LockResult::Acquired);
    mutex->unlock();
    EXPECT_EQ(holder.release(), 0);
}

TEST_F(NamedMutexTest, HolderKilledWhileLockedLeavesItAbandoned)
{
    const QString name = uniqueName("abandoned");
    auto mutex = createMutex(name);
    ASSERT_TRUE(mutex);
    HelperProcess holder({"lockhold", name});
    ASSERT_EQ(holder.nextLine(), "existed");
    ASSERT_EQ(holder.nextLine(), "locked");
    holder.kill();

    // Abandoned is returned with the mutex now owned by this process, which is why it must still
    // be unlocked below.
    EXPECT_EQ(mutex->lock(), LockResult::Abandoned);
    // Abandoned means owned: another process must wait...
    EXPECT_EQ(lockInHelper(name), HelperTimeout);
    mutex->unlock();
    // ...and once released the mutex works normally for everyone.
    EXPECT_EQ(lockInHelper(name, 5000), HelperAcquired);
    EXPECT_EQ(mutex->lock(0), LockResult::Acquired);
    mutex->unlock();
}

TEST_F(NamedMutexTest, ThreadThatEndsHoldingItLeavesItAbandoned)
{
    auto mutex = createMutex(uniqueName("thread"));
    ASSERT_TRUE(mutex);
    LockResult inThread = LockResult::Failed;
    std::thread([&] { inThread = mutex->lock(); }).join();
    ASSERT_EQ(inThread, LockResult::Acquired);
    // The thread ended while holding the lock, so the main thread's wait ends with Abandoned
    // rather than timing out.
    EXPECT_EQ(mutex->lock(5000), LockResult::Abandoned);
    mutex->unlock();

    // This thread also ends holding the lock, so the next lock in the main thread sees Abandoned
    // again.
    std::thread([&] { inThread = mutex->lock(0); }).join();
    EXPECT_EQ(inThread, LockResult::Acquired) << "after recovery another thread takes it at once";
    EXPECT_EQ(mutex->lock(), LockResult::Abandoned);
    mutex->unlock();
}

TEST_F(NamedMutexTest, MutexOfAKilledLoneHolderIsMadeAfresh)
{
    const QString name = uniqueName("lone");
    {
        HelperProcess holder({"lockhold", name});
        ASSERT_EQ(holder.nextLine(), "created");
        ASSERT_EQ(holder.nextLine(), "locked");
        EXPECT_TRUE(NamedMutex::exists(name));
        holder.kill();
    }
    // The killed helper was the only process that had the mutex open, so its name is gone and
    // createOrOpen below makes a new one.
    EXPECT_FALSE(NamedMutex::exists(name));
    bool existed = true;
    auto mutex = createMutex(name, &existed);
    ASSERT_TRUE(mutex);
    EXPECT_FALSE(existed);
    EXPECT_EQ(mutex->lock(0), LockResult::Acquired);
    mutex->unlock();
}

// A single-instance program holds its mutex while it runs; a second start sees it, and once the
// first has ended the name is free again.
TEST_F(NamedMutexTest, ExistsWhileSomeProcessHoldsIt)
{
    const QString name = uniqueName("instance");
    EXPECT_FALSE(NamedMutex::exists(name));
    // The second check proves exists() only looks: had the first call created the mutex, this
    // would be true.
    EXPECT_FALSE(NamedMutex::exists(name)) << "asking must not create it";

    HelperProcess first({"lockhold", name});
    ASSERT_EQ(first.nextLine(), "created");
    ASSERT_EQ(first.nextLine(), "locked");
    EXPECT_TRUE(NamedMutex::exists(name));
    {
        bool existed = false;
        auto second = createMutex(name, &existed);
        // Closing this second handle at scope end must not remove the mutex while the first
        // process still holds it.
        EXPECT_TRUE(existed);
    }
    EXPECT_TRUE(NamedMutex::exists(name));
    // release ends the helper by closing its stdin; after it exits the name is free.
    EXPECT_EQ(first.release(), 0);
    EXPECT_FALSE(NamedMutex::exists(name));
}

TEST_F(NamedMutexTest, RefusesAnObjectThatIsNoMutex)
{
    const QString name = uniqueName("notamutex");
    bool existed = false;
    int error = 0;
    auto memory = SharedMemory::create(name, 8, existed, error);
    ASSERT_TRUE(memory) << error;
    EXPECT_FALSE(NamedMutex::createOrOpen(name, existed, error));
    // Both a name taken by shared memory and a name with a slash are refused with EINVAL.
    EXPECT_EQ(error, EINVAL);
    EXPECT_FALSE(NamedMutex::createOrOpen("bad/name", existed, error));
    EXPECT_EQ(error, EINVAL);
}

// Both processes start on one flag and yield inside the critical section, so they really
// overlap: without mutual exclusion increments get lost.
TEST_F(NamedMutexTest, ExcludesAnotherProcess)
{
    constexpr int Iterations = 10000;
    const QString mutexName = uniqueName("counter_mutex");
    const QString counterName = uniqueName("counter");
    auto mutex = createMutex(mutexName);
    ASSERT_TRUE(mutex);
    bool existed = false;
    int error = 0;
    auto memory = SharedMemory::create(counterName, sizeof(SharedCounter), existed, error);
    ASSERT_TRUE(memory && memory->map(0)) << error;
    auto* shared = static_cast<SharedCounter*>(memory->data());

    HelperProcess a({"count", mutexName, counterName, QString::number(Iterations)});
    HelperProcess b({"count", mutexName, counterName, QString::number(Iterations)});
    // A helper still running answers "<timeout>"; any other line means it ended before reaching
    // the start flag.
    while (shared->ready.load() < 2) {
        ASSERT_EQ(a.nextLine(1), "<timeout>") << "helper a ended early";
        ASSERT_EQ(b.nextLine(1), "<timeout>") << "helper b ended early";
    }
    // Setting go releases both helpers together, so their critical sections really contend.
    shared->go = 1;
    EXPECT_EQ(a.release(), 0);
    EXPECT_EQ(b.release(), 0);
    // Only 20000 if no increment was lost, with 10000 from each helper.
    EXPECT_EQ(shared->counter, 2L * Iterations);
}

TEST_F(NamedMutexTest, LockerReleasesOnScopeEnd)
{
    const QString name = uniqueName("locker");
    auto mutex = createMutex(name);
    ASSERT_TRUE(mutex);
    {
        // The locker takes the lock on construction and releases it when the scope ends.
        ombrix::NamedMutexLocker locker(mutex.get());
        EXPECT_TRUE(locker.isLocked());
        EXPECT_EQ(lockInHelper(name), HelperTimeout);
    }
    EXPECT_EQ(lockInHelper(name), HelperAcquired);
}
