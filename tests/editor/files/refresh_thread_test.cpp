// The refresh thread runs its step on the receiver's thread, never piles steps up, and runs none
// once terminated.
#include "editor/files/TRefreshThread.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using editor::TRefreshThread;

TEST(RefreshThread, StepsRunOnTheReceiversThreadUntilTerminated)
{
    QObject receiver;
    int steps = 0;
    bool offThread = false;
    TRefreshThread thread(&receiver, [&] {
        ++steps;
        offThread |= QThread::currentThread() != receiver.thread();
    });
    thread.Resume();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return steps >= 3; }));
    EXPECT_FALSE(offThread);
    EXPECT_EQ(thread.priority(), QThread::IdlePriority);

    // A busy window: the thread waits for the step it asked for instead of queueing more.
    QThread::msleep(100);
    const int before = steps;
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
