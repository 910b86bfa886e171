// The refresh thread runs its step on the receiver's thread, never piles steps up, and runs none
// once terminated.
#include "editor/files/TRefreshThread.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using editor::TRefreshThread;

// The voluntary context switches of this process's thread of that name: every sleep of the
// refresh loop is one, so a rising count proves the loop went round.
long sleepsOf(const QByteArray& name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                return line.mid(int(sizeof "voluntary_ctxt_switches:") - 1).trimmed().toLong();
    }
    return -1;
}

TEST(RefreshThread, StepsRunOnTheReceiversThreadUntilTerminated)
{
    QObject receiver;
    int steps = 0;
    bool offThread = false;
    TRefreshThread thread(&receiver, [&] {
        ++steps;
        offThread |= QThread::currentThread() != receiver.thread();
    });
    thread.setObjectName(QStringLiteral("refresh-test"));
    thread.Resume();
    ASSERT_TRUE(ombrix::test::waitUntil("three refresh steps", [&] { return steps >= 3; }));
    EXPECT_FALSE(offThread);
    EXPECT_EQ(thread.priority(), QThread::IdlePriority);

    // A busy window: while this thread runs no events, the refresh thread goes round its loop
    // several times; it waits for the step it asked for instead of queueing more.
    const long start = sleepsOf("refresh-test");
    ASSERT_GE(start, 0) << "the refresh thread is not found by its name";
    const int before = steps;
    QElapsedTimer busy;
    busy.start();
    while (sleepsOf("refresh-test") < start + 5) {
        ASSERT_LT(busy.elapsed(), ombrix::test::DefaultWaitMs) << "timed out waiting for the refresh thread to go round its loop";
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    EXPECT_LE(steps - before, 1);

    thread.Terminate();
    EXPECT_TRUE(thread.isFinished());
    // A step queued before the end does not run after it.
    const int atEnd = steps;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(steps, atEnd);
}

} // namespace
