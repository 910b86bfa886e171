// Runs the automation's command lines one at a time, in the order they arrived, away from the
// main thread: it waits for lines in the queue the server fills, parses each, and hands takes,
// releases and panel commands to the main thread through the sink. Field writes into page files
// run here, under the file's lock. A stop request ends the thread at the next step; it never
// waits on the main thread once asked to stop, so the main thread may wait for it.
#pragma once

#include "air/remote/AutomationLine.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class IAutomationSink;

// Complete lines received from every client, in arrival order. It outlives the threads that
// take from it: lines not yet run when the last client leaves run when the next one sends.
class AutomationLineQueue {
public:
    // False when Line does not fit under MaxBytes; nothing is queued then.
    bool Push(const QByteArray& Line, qsizetype MaxBytes);
    // The next line; false when none arrived within WaitMs or Wake was called.
    bool Take(QByteArray& Line, int WaitMs);
    void Wake();
    qsizetype Bytes() const;
    // Held by a thread while it runs a line, so a thread that is ending and its successor never
    // run two lines at once.
    std::mutex RunLock;

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<QByteArray> lines_;
    qsizetype bytes_ = 0;
    bool woken_ = false;
};

class TAutomationThread : public QThread {
    Q_OBJECT
public:
    static constexpr const char* DefaultPageFolder = "C:\\Ombrix\\Page";
    static constexpr int IdleWaitMs = 40;
    static constexpr int TakePauseMs = 200;
    static constexpr int ReleasePauseMs = 40;

    // Main: an object on the main thread that the sink's calls are queued on; it and Sink must
    // outlive the thread's run.
    TAutomationThread(
        std::shared_ptr<AutomationLineQueue> Queue, IAutomationSink& Sink, QObject& Main, bool OutputSD16x9);
    ~TAutomationThread() override; // asks to stop and waits

    void RequestStop();
    bool StopRequested() const { return stop_.load(); }

    // Runs one line's steps; public for callers that run a line without the thread.
    void RunLine(const QByteArray& Line);
    const QString& PageFolder() const { return pageFolder_; }

protected:
    void run() override;

private:
    void runStep(const AutomationStep& Step);
    // The local file of a page name in the current folder; empty for a name that would leave it.
    QString pageFile(const QString& Name) const;
    void writeFields(const AutomationStep& Step);
    void takePage(const AutomationStep& Step);
    // Runs Call on the main thread and waits for it, or until a stop is requested.
    void onMainThread(std::function<void()> Call);
    void pause(int Ms);
    // Logs a line that asked for nothing this program understands; at most a few per window of
    // time, so a misconfigured sender cannot flood the log.
    void logIgnoredLine(const QString& Line);

    std::shared_ptr<AutomationLineQueue> queue_;
    IAutomationSink& sink_;
    QObject& main_;
    const bool outputSD16x9_;
    std::atomic<bool> stop_ { false };
    std::mutex pauseMutex_;
    std::condition_variable pauseWake_;
    QString pageFolder_ = QString::fromLatin1(DefaultPageFolder);
    std::chrono::steady_clock::time_point ignoredWindowStart_ {};
    int ignoredInWindow_ = 0;
};
