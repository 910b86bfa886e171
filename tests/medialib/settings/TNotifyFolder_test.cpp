// Folder and file watcher: which changes call the handlers, on which thread, and clean shutdown.
#include "medialib/settings/TNotifyFolder.h"

#include "medialib/settings/WideStrings.h"
#include "support/BlockedThreads.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Generous: only a broken watcher ever waits this long.
constexpr int PatienceMs = 10000;

using ombrix::test::waitFor;

// Where the watching thread is parked: its poll() tells the state. Watching: the wake descriptor
// and the inotify instance, without a time limit; waiting for a missing folder: the wake
// descriptor with the retry's limit; switched off: the wake descriptor alone, without a limit.
enum class Parked { Watching, WaitingForFolder, SwitchedOff };

std::set<long> threadsAddedSince(const std::set<long>& threadsBefore)
{
    std::set<long> added;
    for (const long tid : ombrix::test::threadIds())
        if (!threadsBefore.count(tid))
            added.insert(tid);
    return added;
}

// The watching thread of a watcher made after threadsBefore was taken is parked in that state. A
// thread that has just been woken runs, and is parked in nothing until it has dealt with what
// woke it: so a watcher seen parked after a change has seen the change through.
bool parkedIn(const std::set<long>& threadsBefore, Parked state)
{
    const std::set<long> added = threadsAddedSince(threadsBefore);
    if (added.empty())
        return false; // blockedCalls() of no thread in particular would look at them all
    for (const ombrix::test::BlockedCall& call : ombrix::test::blockedCalls(added)) {
        const bool parked = state == Parked::Watching
            ? ombrix::test::isPollWait(call, 2, false)
            : ombrix::test::isPollWait(call, 1, state == Parked::WaitingForFolder);
        if (parked)
            return true;
    }
    return false;
}

bool waitParked(const std::set<long>& threadsBefore, Parked state)
{
    return waitFor([&] { return parkedIn(threadsBefore, state); }, PatienceMs);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void setWriteTime(const QString& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Counts handler calls and records the threads they came on.
struct Recorder {
    std::atomic<int> noSync {0};
    int onChange = 0; // main thread only
    std::atomic<bool> noSyncOnMainThread {false};
    bool onChangeOnMainThread = true;
    TNotifyFolder* sender = nullptr;

    void attach(TNotifyFolder& watcher)
    {
        watcher.SetOnChangeNoSync([this](TNotifyFolder*) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                noSyncOnMainThread = true;
            ++noSync;
        });
        watcher.SetOnChange([this](TNotifyFolder* s) {
            onChangeOnMainThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
            sender = s;
            ++onChange;
        });
    }
};

class NotifyFolderTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
};

TEST_F(NotifyFolderTest, StartsSwitchedOffAndSidesClearEachOther)
{
    TNotifyFolder watcher;
    EXPECT_FALSE(watcher.Enabled());
    EXPECT_TRUE(watcher.FileName().isEmpty());
    watcher.SetFileName(dir_.filePath("a.txt"));
    EXPECT_TRUE(watcher.Folder().isEmpty());
    watcher.SetFolder(dir_.path());
    EXPECT_TRUE(watcher.FileName().isEmpty());
    EXPECT_EQ(watcher.Folder(), dir_.path());
}

TEST_F(NotifyFolderTest, ChangeInFolderCallsBothHandlersOnTheirThreads)
{
    const std::set<long> threads = ombrix::test::threadIds();
    TNotifyFolder watcher;
    Recorder rec;
    rec.attach(watcher);
    watcher.SetFolder(dir_.path());
    watcher.SetEnabled(true);

    // The watch starts on the watching thread; keep changing until it is seen.
    int round = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            writeFile(dir_.filePath("data.txt"), QByteArray::number(++round));
            QThread::msleep(20);
            return rec.onChange > 0;
        },
        PatienceMs));
    EXPECT_GT(rec.noSync, 0);
    EXPECT_FALSE(rec.noSyncOnMainThread);
    EXPECT_TRUE(rec.onChangeOnMainThread);
    EXPECT_EQ(rec.sender, &watcher);

    // Switched off: changes go unreported, and the thread stays parked without watching.
    watcher.SetEnabled(false);
    ASSERT_TRUE(waitParked(threads, Parked::SwitchedOff));
    const int seen = rec.noSync;
    writeFile(dir_.filePath("data.txt"), "off");
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.noSync, seen);
    EXPECT_TRUE(parkedIn(threads, Parked::SwitchedOff));
}

TEST_F(NotifyFolderTest, WatchedFileReportsOnlyRealWriteTimeChanges)
{
    const QString file = dir_.filePath("crawl.txt");
    writeFile(file, "one");
    setWriteTime(file, 1600000000);

    const std::set<long> threads = ombrix::test::threadIds();
    TNotifyFolder watcher;
    Recorder rec;
    rec.attach(watcher);
    watcher.SetFileName(file);
    watcher.SetEnabled(true);

    time_t stamp = 1600000000;
    ASSERT_TRUE(waitFor(
        [&] {
            setWriteTime(file, ++stamp);
            QThread::msleep(20);
            return rec.noSync > 0;
        },
        PatienceMs));
    ASSERT_TRUE(waitFor([&] { return rec.onChange == rec.noSync; }, PatienceMs));
    qint64 expected = 0;
    GetWideFileWriteTime(file, expected);
    EXPECT_EQ(watcher.FileTime(), expected);

    // A neighbour changing, or the file's attributes changing at the same write time: silent.
    const int seen = rec.noSync;
    writeFile(dir_.filePath("other.txt"), "x");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
    setWriteTime(file, stamp);
    // Parked again after those changes: it has read them all.
    ASSERT_TRUE(waitParked(threads, Parked::Watching));
    EXPECT_EQ(rec.noSync, seen);

    setWriteTime(file, stamp + 100);
    ASSERT_TRUE(waitFor([&] { return rec.noSync > seen && rec.onChange == rec.noSync; }, PatienceMs));
    GetWideFileWriteTime(file, expected);
    EXPECT_EQ(watcher.FileTime(), expected);
}

TEST_F(NotifyFolderTest, FolderThatAppearsLaterIsWatched)
{
    const QString later = dir_.filePath("later");
    const std::set<long> threads = ombrix::test::threadIds();
    TNotifyFolder watcher;
    Recorder rec;
    rec.attach(watcher);
    watcher.SetFolder(later);
    watcher.SetEnabled(true);
    ASSERT_TRUE(waitParked(threads, Parked::WaitingForFolder));
    ASSERT_TRUE(QDir().mkdir(later));

    int round = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            writeFile(later + "/new.txt", QByteArray::number(++round));
            QThread::msleep(50);
            return rec.onChange > 0;
        },
        PatienceMs));

    // Removed and made again: watched again.
    ASSERT_TRUE(QDir(later).removeRecursively());
    ASSERT_TRUE(waitParked(threads, Parked::WaitingForFolder)) << "the watcher saw its folder go";
    ASSERT_TRUE(QDir().mkdir(later));
    const int seen = rec.noSync;
    ASSERT_TRUE(waitFor(
        [&] {
            writeFile(later + "/again.txt", QByteArray::number(++round));
            QThread::msleep(50);
            return rec.noSync > seen;
        },
        PatienceMs));
}

TEST_F(NotifyFolderTest, DestroyedWatcherDropsItsQueuedCall)
{
    Recorder rec;
    auto watcher = std::make_unique<TNotifyFolder>();
    rec.attach(*watcher);
    watcher->SetFolder(dir_.path());
    watcher->SetEnabled(true);

    // Wait on the watching thread's handler only, so the main-thread call stays queued.
    int round = 0;
    QElapsedTimer timer;
    timer.start();
    while (rec.noSync == 0 && timer.elapsed() < PatienceMs) {
        writeFile(dir_.filePath("data.txt"), QByteArray::number(++round));
        QThread::msleep(20);
    }
    ASSERT_GT(rec.noSync, 0);
    // Joining the thread makes sure its call to the main thread has been queued; the queue then
    // delivers everything it holds in one go.
    watcher.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.onChange, 0);
}

TEST_F(NotifyFolderTest, DestructionStopsAWatcherInEveryState)
{
    // Each state parks the watching thread somewhere else: idle, waiting for a missing folder
    // to appear, or waiting for changes. A stop that cannot reach it fails here by the guard.
    struct Case {
        const char* name;
        QString folder;
        bool enabledBefore;
        bool enabled;
        std::optional<Parked> state; // none: no watching thread at all
    };
    const Case cases[] = {
        {"never enabled", dir_.path(), false, false, std::nullopt},
        {"switched off", dir_.path(), true, false, Parked::SwitchedOff},
        {"missing folder", dir_.filePath("missing"), false, true, Parked::WaitingForFolder},
        {"watching", dir_.path(), false, true, Parked::Watching},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<long> threads = ombrix::test::threadIds();
        auto watcher = std::make_unique<TNotifyFolder>();
        Recorder rec;
        rec.attach(*watcher);
        watcher->SetFolder(c.folder);
        if (c.enabledBefore) {
            watcher->SetEnabled(true);
            ASSERT_TRUE(waitParked(threads, Parked::Watching));
        }
        watcher->SetEnabled(c.enabled);
        if (c.state)
            ASSERT_TRUE(waitParked(threads, *c.state));
        else
            EXPECT_TRUE(threadsAddedSince(threads).empty()) << "a watcher never enabled starts no thread";
        ombrix::test::Watchdog guard(std::string("the destruction of a watcher in state: ") + c.name);
        watcher.reset();
    }
}

} // namespace
