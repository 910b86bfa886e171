// Another program that holds a layer's writer mutex for a while: the medialib test helper
// layer_helper in its "hold" mode. Killed when the holder goes, so a failed test never leaves it.
#pragma once

#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

namespace ombrix::test {

class MutexHolder {
public:
    MutexHolder(const QString& prefix, int number, int holdMs)
    {
        process_.start(helperPath(QStringLiteral("layer_helper")),
                       {QStringLiteral("hold"), prefix, QString::number(number), QString::number(holdMs)});
    }
    ~MutexHolder()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    MutexHolder(const MutexHolder&) = delete;
    MutexHolder& operator=(const MutexHolder&) = delete;

    // True once the other program has the mutex.
    bool waitHeld(int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!output_.contains("held")) {
            if (timer.elapsed() > timeoutMs || process_.state() == QProcess::NotRunning)
                return false;
            process_.waitForReadyRead(50);
            output_ += process_.readAllStandardOutput();
        }
        return true;
    }

    // True while the other program still has the mutex: it keeps it until it ends.
    bool holds() { return process_.state() != QProcess::NotRunning && !process_.waitForFinished(0); }

    // Waits for the other program to let go (its hold time is up).
    bool waitReleased(int timeoutMs = 30000) { return process_.waitForFinished(timeoutMs); }

private:
    QProcess process_;
    QByteArray output_;
};

// Another program that holds the mutexes of layers 0 to Count - 1 for HoldMs; empty when one of
// them could not be had.
inline std::vector<std::unique_ptr<MutexHolder>> holdLayers(const QString& prefix, int count, int holdMs)
{
    std::vector<std::unique_ptr<MutexHolder>> holders;
    for (int n = 0; n < count; ++n)
        holders.push_back(std::make_unique<MutexHolder>(prefix, n, holdMs));
    for (auto& holder : holders) {
        if (!holder->waitHeld())
            return {};
    }
    return holders;
}

} // namespace ombrix::test
