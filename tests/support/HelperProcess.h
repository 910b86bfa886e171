// A running shm_helper for the cross-process tests: started with a sub-command, read line by
// line with a time limit, released by closing its stdin or killed outright.
#pragma once

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

namespace ombrix::test {

class HelperProcess {
public:
    explicit HelperProcess(const QStringList& arguments)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(helperPath("shm_helper"), arguments);
        started_ = process_.waitForStarted(5000);
    }
    ~HelperProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    bool started() const { return started_; }

    // The next line the helper prints, or "<timeout>" / "<exited>".
    QString nextLine(int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!process_.canReadLine()) {
            if (deadline.hasExpired())
                return QStringLiteral("<timeout>");
            if (!process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))) && !process_.canReadLine()
                && process_.state() == QProcess::NotRunning)
                return QStringLiteral("<exited>");
        }
        return QString::fromLocal8Bit(process_.readLine()).trimmed();
    }

    void send(const QByteArray& line)
    {
        process_.write(line + '\n');
        process_.waitForBytesWritten(5000);
    }

    // Lets the helper leave normally; returns its exit code, -1 when it did not end in time.
    int release()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

    // SIGKILL: the helper gets no chance to release anything.
    void kill()
    {
        process_.kill();
        process_.waitForFinished(10000);
    }

private:
    QProcess process_;
    bool started_ = false;
};

// A fresh object name for each use; the test world's prefix already keeps processes apart.
inline QString uniqueName(const char* tag)
{
    static int counter = 0;
    return QString::fromLatin1(tag) + QString::number(++counter);
}

// Fails a hung test (a lost wake-up, a mutex that never comes back) instead of blocking the run.
class AlarmGuardedTest : public ::testing::Test {
protected:
    void SetUp() override { ::alarm(100); }
    void TearDown() override { ::alarm(0); }
};

} // namespace ombrix::test
