// A test program's world is taken away however the program ends: its shared memory and folders go
// when it exits holding objects, aborts, faults or is asked to stop by a signal. The sweep removes only
// the objects of the prefix it is given.
#include "support/PrivateWorld.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

QStringList sharedMemoryOf(const QByteArray& prefix)
{
    return QDir(QStringLiteral("/dev/shm")).entryList({ QString::fromLatin1(prefix) + "*" }, QDir::Files);
}

// The world's shared memory, its runtime folder (made by the locks that guard its objects) and
// its private folders.
QStringList tracesOf(const QByteArray& prefix)
{
    const auto entries = [](const QString& folder, const QString& name) {
        QStringList paths;
        for (const QString& entry : QDir(folder).entryList({ name + "*" }, QDir::AllEntries | QDir::Hidden))
            paths << folder + "/" + entry;
        return paths;
    };
    const QString world = QString::fromLatin1(prefix);
    return entries(QStringLiteral("/dev/shm"), world)
        + entries(qEnvironmentVariable("XDG_RUNTIME_DIR"), "ombrix" + world)
        + entries(QDir::tempPath(), "ombrix-" + world);
}

TEST(PrivateWorld, AProgramLeavesNothingHoweverItEnds)
{
    struct Case {
        const char* end;
        bool crashes;
    };
    const Case cases[] = {
        { "exit", false }, // holding its objects
        { "abort", true }, // std::abort
        { "fault", true }, // a write through a null pointer
        { "term", true }, // asked to stop, with no handler of its own
        { "hang", true }, // a test that never ends, aborted by the hang watch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        QProcess helper;
        helper.start(ombrix::test::helperPath(QStringLiteral("shm_helper")), { QStringLiteral("world"), c.end });
        ASSERT_TRUE(helper.waitForFinished(60000));
        const QByteArray prefix = helper.readAllStandardOutput().trimmed();
        if (std::string_view(c.end) == "hang") {
            // The run says which test hung and, where gdb is, where each thread was.
            const QByteArray said = helper.readAllStandardError();
            EXPECT_TRUE(said.contains("[  HANG    ] Helper.NeverEnds has run 1 s")) << said.constData();
            if (!QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty()) {
                EXPECT_TRUE(said.contains("pause")) << said.constData();
            }
        }
        ASSERT_TRUE(prefix.startsWith('w') && prefix.endsWith('_'))
            << "the helper made its objects: " << prefix.constData();
        EXPECT_EQ(helper.exitStatus() == QProcess::CrashExit, c.crashes);
        EXPECT_EQ(tracesOf(prefix), QStringList()) << "left behind";
        ombrix::test::removeSharedMemory(prefix.constData());
    }
}

TEST(PrivateWorld, TheSweepRemovesOnlyThePrefixsObjects)
{
    const QByteArray mine = "sweep" + QByteArray::number(::getpid()) + "_";
    // Another world, whose pid begins with this one's digits.
    const QByteArray longer = "sweep" + QByteArray::number(::getpid()) + "0_";
    for (const QByteArray& name :
        { mine + "OmbrixMap0", mine + "OmbrixMap0Data", mine + "OmbrixMap0Mutex", longer + "A" }) {
        const int fd = ::shm_open(("/" + name).constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << name.constData();
        ::close(fd);
    }
    EXPECT_EQ(ombrix::test::removeSharedMemory(""), 0) << "an empty prefix would be everyone's";
    EXPECT_EQ(ombrix::test::removeSharedMemory(mine.constData()), 3);
    EXPECT_EQ(sharedMemoryOf(mine), QStringList());
    EXPECT_EQ(sharedMemoryOf(longer), QStringList { QString::fromLatin1(longer + "A") });
    EXPECT_EQ(ombrix::test::removeSharedMemory(longer.constData()), 1);
}

} // namespace
