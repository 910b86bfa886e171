/*
 * Checks the create/open contract of SharedMemory: sizes and a single mapping per object, refusal
 * of bad names and sizes, the existed flag for a second creator, and an object's lifetime across
 * processes and threads. Other processes are HelperProcess children run in "hold" or "race" mode.
 * The test reads their output lines ("created", "ready", "waiting") in order before it moves on,
 * and release() gives their exit code. Each test takes its object names from uniqueName.
 */
#include "platform/ipc/SharedMemory.h"

#include "support/HelperProcess.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

using ombrix::SharedMemory;
using namespace ombrix::test;

namespace {

// True when every byte in [data, data + size) equals value, and also true for size 0 because
// std::all_of holds on an empty range. Used both for zero-filled fresh objects and for a helper's
// fill byte.
bool allBytesAre(const void* data, std::size_t size, unsigned char value)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::all_of(bytes, bytes + size, [value](unsigned char b) { return b == value; });
}

using SharedMemoryTest = AlarmGuardedTest;

} // namespace

TEST_F(SharedMemoryTest, CreateOpenAndSizes)
{
    const QString name = uniqueName("plain");
    // Both outputs are preset to values create must overwrite, so the expectations below show it
    // reset them to false and 0.
    bool existed = true;
    int error = -1;
    auto created = SharedMemory::create(name, 10000, existed, error);
    ASSERT_TRUE(created) << error;
    EXPECT_FALSE(existed);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(created->objectSize(), 10000u);
    // A request of 0 maps the whole object, as the mapped size of 10000 checked next shows.
    ASSERT_TRUE(created->map(0));
    EXPECT_EQ(created->mappedSize(), 10000u);
    EXPECT_TRUE(allBytesAre(created->data(), 10000, 0));

    // An opener asking for more than exists gets the real size, never a mapping past the end.
    auto opened = SharedMemory::open(name, error);
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(opened->objectSize(), 10000u);
    // 1 << 24 is 16,777,216 bytes, far past the 10000-byte object; the mapping is clamped to the
    // object's real size.
    auto* view = static_cast<unsigned char*>(opened->map(1u << 24));
    ASSERT_TRUE(view);
    EXPECT_EQ(opened->mappedSize(), 10000u);
    view[9999] = 0x42;
    // The opener's write at offset 9999 shows through the creator's mapping, so both handles are
    // on one object.
    EXPECT_EQ(static_cast<unsigned char*>(created->data())[9999], 0x42);
    // A second map call returns the existing pointer and ignores the new size.
    EXPECT_EQ(opened->map(10), view) << "one mapping per object";

    // A later creator asking for another size opens the first creator's object.
    auto second = SharedMemory::create(name, 500, existed, error);
    ASSERT_TRUE(second) << error;
    EXPECT_TRUE(existed);
    // The asked-for 500 is ignored; the size comes from the object that already existed.
    EXPECT_EQ(second->objectSize(), 10000u);
}

TEST_F(SharedMemoryTest, RefusesBadNamesAndSizes)
{
    struct Case {
        const char* name;
        std::size_t size;
    };
    // An empty name, a slash inside, a relative path, a trailing slash and a zero size; each must
    // fail with EINVAL and leave existed false.
    const Case cases[] = {{"", 64}, {"a/b", 64}, {"../escape", 64}, {"trailing/", 64}, {"zero size", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool existed = true;
        int error = 0;
        EXPECT_FALSE(SharedMemory::create(QString::fromLatin1(c.name), c.size, existed, error));
        EXPECT_EQ(error, EINVAL);
        EXPECT_FALSE(existed);
    }
    int error = 0;
    EXPECT_FALSE(SharedMemory::open("a/b", error));
    EXPECT_EQ(error, EINVAL);
    // A valid name that was never created fails with ENOENT, not EINVAL, so callers can tell
    // absence from a malformed name.
    EXPECT_FALSE(SharedMemory::open(uniqueName("never"), error));
    EXPECT_EQ(error, ENOENT);
    bool existed = false;
    EXPECT_FALSE(SharedMemory::create(QString(300, 'x'), 64, existed, error));
    EXPECT_EQ(error, EINVAL);

    // More than memory can hold fails at creation and leaves nothing behind.
    const QString huge = uniqueName("huge");
    // 1 << 50 bytes is 1 PiB. Only a nonzero error is required, and the open that follows shows no
    // half-made object was left.
    EXPECT_FALSE(SharedMemory::create(huge, std::size_t(1) << 50, existed, error));
    EXPECT_NE(error, 0);
    EXPECT_FALSE(SharedMemory::open(huge, error));
    EXPECT_EQ(error, ENOENT);
}

TEST_F(SharedMemoryTest, SecondCreatorSeesFirstCreatorsObject)
{
    const QString name = uniqueName("shared");
    // The arguments give a size of 8192 and a fill byte of 90, as the size and byte checks below
    // expect.
    HelperProcess holder({"hold", name, "8192", "90"});
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.nextLine(), "created");
    ASSERT_EQ(holder.nextLine(), "ready");

    bool existed = false;
    int error = 0;
    // The creator asks for 1 MiB but is handed the holder's 8192-byte object, with existed set.
    auto memory = SharedMemory::create(name, 1u << 20, existed, error);
    ASSERT_TRUE(memory) << error;
    EXPECT_TRUE(existed);
    EXPECT_EQ(memory->objectSize(), 8192u);
    ASSERT_TRUE(memory->map(1u << 20));
    ASSERT_EQ(memory->mappedSize(), 8192u);
    EXPECT_TRUE(allBytesAre(memory->data(), 8192, 90));
    EXPECT_EQ(holder.release(), 0);
}

TEST_F(SharedMemoryTest, ObjectLivesWhileAnyProcessHoldsIt)
{
    const QString name = uniqueName("lifetime");
    HelperProcess creator({"hold", name, "4096", "7"});
    ASSERT_EQ(creator.nextLine(), "created");
    ASSERT_EQ(creator.nextLine(), "ready");
    int error = 0;
    auto mine = SharedMemory::open(name, error);
    ASSERT_TRUE(mine) << error;
    // The creator exits while this process still holds mine.
    ASSERT_EQ(creator.release(), 0);

    // The creator is gone but this process still holds it: nothing was removed.
    auto again = SharedMemory::open(name, error);
    ASSERT_TRUE(again) << error;
    ASSERT_TRUE(again->map(0));
    EXPECT_TRUE(allBytesAre(again->data(), 4096, 7));

    again.reset();
    mine.reset();
    // Only once both local handles are dropped does the object vanish: the last holder's release
    // removes it.
    EXPECT_FALSE(SharedMemory::open(name, error));
    EXPECT_EQ(error, ENOENT);
}

TEST_F(SharedMemoryTest, ObjectOfKilledProcessIsRecreatedFresh)
{
    struct Case {
        const char* what;
        bool openFirst;
    };
    const Case cases[] = {{"creator comes first", false}, {"opener comes first", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = uniqueName("killed");
        {
            HelperProcess holder({"hold", name, "8192", "171"});
            ASSERT_EQ(holder.nextLine(), "created");
            ASSERT_EQ(holder.nextLine(), "ready");
            // The holder is killed while it holds the object, and the HelperProcess is destroyed
            // at the end of the block.
            holder.kill();
        }
        int error = 0;
        if (c.openFirst) {
            EXPECT_FALSE(SharedMemory::open(name, error));
            EXPECT_EQ(error, ENOENT);
        }
        bool existed = true;
        auto memory = SharedMemory::create(name, 4096, existed, error);
        ASSERT_TRUE(memory) << error;
        // Nothing of the killed holder's object is reused: the new one is not marked existed, has
        // the new size 4096 and is zero-filled, not filled with 171.
        EXPECT_FALSE(existed);
        EXPECT_EQ(memory->objectSize(), 4096u);
        ASSERT_TRUE(memory->map(0));
        EXPECT_TRUE(allBytesAre(memory->data(), 4096, 0));
    }
}

TEST_F(SharedMemoryTest, ProcessesRacingToCreateEndWithOneCreator)
{
    bool existed = false;
    int error = 0;
    // A 64-byte start flag that the helpers receive by name. It is cleared before each round's
    // helpers start and set only after both report "waiting", and volatile keeps each store.
    auto flag = SharedMemory::create(uniqueName("flag"), 64, existed, error);
    ASSERT_TRUE(flag && flag->map(1)) << error;
    auto* go = static_cast<volatile unsigned char*>(flag->data());

    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        *go = 0;
        const QString name = uniqueName("race");
        HelperProcess a({"race", name, flag->name()});
        HelperProcess b({"race", name, flag->name()});
        ASSERT_EQ(a.nextLine(), "waiting");
        ASSERT_EQ(b.nextLine(), "waiting");
        *go = 1;
        QStringList results {a.nextLine(), b.nextLine()};
        // Sorted so the check does not depend on which helper won: exactly one created and the
        // other found it existing.
        results.sort();
        EXPECT_EQ(results, QStringList({"created", "existed"}));
        EXPECT_EQ(a.release(), 0);
        EXPECT_EQ(b.release(), 0);
    }
}

// Threads of one process contend the same way, and every round the object of the round before
// has been let go, so the race also covers removing an unheld object.
TEST_F(SharedMemoryTest, ThreadsRacingOnAnUnheldObjectShareOneFreshObject)
{
    constexpr int Threads = 8;
    constexpr int Rounds = 25;
    const QString name = uniqueName("threads");
    // Each round passes four barrier phases: create, OR a bit, read back, and release. The memory
    // handle goes out of scope after the fourth phase, so every thread has let go before any
    // thread creates in the next round.
    std::barrier sync(Threads);
    std::atomic<int> creators[Rounds] {};
    std::atomic<int> failures = 0;
    std::vector<unsigned> seen(Threads * Rounds);

    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < Rounds; ++round) {
                // All eight threads call create at once.
                sync.arrive_and_wait();
                bool existed = false;
                int error = 0;
                auto memory = SharedMemory::create(name, 64, existed, error);
                // A failed create or map counts as a failure, and that thread skips the later
                // steps.
                auto* word = memory ? static_cast<unsigned*>(memory->map(0)) : nullptr;
                if (!word)
                    ++failures;
                else if (!existed) {
                    // The thread that saw existed false is the round's creator, and its word must
                    // read 0.
                    ++creators[round];
                    // Fresh: the bits of the round before must be gone.
                    if (std::atomic_ref<unsigned>(*word).load() != 0)
                        ++failures;
                }
                // Every thread has finished its create and zero check before any bit is set, so a
                // fresh check cannot see a bit from this round.
                sync.arrive_and_wait();
                if (word)
                    std::atomic_ref<unsigned>(*word).fetch_or(1u << t);
                // All ORs are done, so each thread should read the full mask.
                sync.arrive_and_wait();
                if (word)
                    seen[round * Threads + t] = std::atomic_ref<unsigned>(*word).load();
                sync.arrive_and_wait();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(failures.load(), 0);
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        // Exactly one creator per round. With 8 threads each reading (1u << 8) - 1 = 255 shows all
        // eight threads shared that one object.
        EXPECT_EQ(creators[round].load(), 1);
        for (int t = 0; t < Threads; ++t)
            EXPECT_EQ(seen[round * Threads + t], (1u << Threads) - 1) << "thread " << t;
    }
}
