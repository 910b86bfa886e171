// Runs the automation's command lines one at a time, in the order they arrived, away from the
// main thread: it waits for lines in the queue the server fills, parses each, and hands takes,
// releases and panel commands to the main thread through the sink. Field writes into page files
// run here, under the file's lock. A stop request ends the thread at the next step; it never
// waits on the main thread once asked to stop, so the main thread may wait for it. Asked to
// finish instead, it first runs every line still waiting, those of clients gone included.
#pragma once

#include "air/remote/AutomationLine.h"
#include "platform/system/RepeatedWarning.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class IAutomationSink;

// Complete lines received from the clients, one bounded queue per client, taken in turns: each
// client with lines waiting gives one line, then the next client has its turn, so one client's
// backlog never holds up another's line. A client that closes keeps its lines until they ran (an
// automation often sends a line and closes at once); only a client dropped loses them.
class AutomationLineQueue {
public:
    using ClientId = quint64;

    // False when Line does not fit the client's bound (MaxClientBytes, MaxClientLines) or the
    // bound over all clients (MaxTotalBytes); nothing is queued then.
    bool Push(ClientId Client, const QByteArray& Line, qsizetype MaxClientBytes, qsizetype MaxClientLines,
        qsizetype MaxTotalBytes);
    // Drops the client's waiting lines; its later turns are gone too. Returns how many went.
    qsizetype Forget(ClientId Client);
    // The client has closed: its waiting lines still run, and once the last of them has been
    // taken the client counts as forgotten.
    void Close(ClientId Client);
    // The next line in turn and whose it is; false when none arrived within WaitMs or Wake was
    // called.
    bool Take(QByteArray& Line, ClientId& Client, int WaitMs);
    // Clients forgotten since the last call, closed ones whose last line was taken included: call
    // it after running the line just taken, whose client may be among them.
    std::vector<ClientId> TakeForgotten();
    bool Empty() const;
    void Wake();
    qsizetype Bytes() const;
    qsizetype Lines(ClientId Client) const;
    // Held by a thread while it runs a line, so a thread that is ending and its successor never
    // run two lines at once.
    std::mutex RunLock;

private:
    struct Waiting {
        std::deque<QByteArray> Lines;
        qsizetype Bytes = 0;
    };
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<ClientId, Waiting> clients_;
    std::deque<ClientId> turns_; // clients with lines, the next to give one first
    std::set<ClientId> seen_; // clients that sent lines and have not been forgotten
    std::set<ClientId> closed_; // clients gone whose lines still wait
    std::vector<ClientId> forgotten_;
    qsizetype bytes_ = 0;
    bool woken_ = false;
};

// What a client can provoke on every line is counted, not logged line by line. The server keeps
// one set for all the threads it runs, so a burst is counted across clients that come and go.
struct AutomationWarnings {
    AutomationWarnings();
    // Logs the counts whose interval has passed (all of them with Force).
    void Flush(bool Force = false);

    ombrix::RepeatedWarning RefusedLines;
    ombrix::RepeatedWarning RefusedNames;
    ombrix::RepeatedWarning UnreadablePages;
    ombrix::RepeatedWarning FailedLines;
    // Lines that asked for nothing this program understands (a sender that leaves out the
    // closing "\\\\", say): logged, but a misconfigured sender cannot flood the log.
    ombrix::RepeatedWarning IgnoredLines;
    // Takes of pages that are not there: a misspelt name in a running order repeats every show.
    ombrix::RepeatedWarning MissingPages;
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
    TAutomationThread(std::shared_ptr<AutomationLineQueue> Queue, std::shared_ptr<AutomationWarnings> Warnings,
        IAutomationSink& Sink, QObject& Main, bool OutputSD16x9);
    ~TAutomationThread() override; // asks to stop and waits

    void RequestStop();
    bool StopRequested() const { return stop_.load(); }
    // Ends the thread once no line waits (main thread). KeepRunning takes that back; false when
    // the thread has already decided to end, and a new thread must run the next lines.
    void FinishWhenIdle();
    bool KeepRunning();

    // Runs one line's steps for Client; public for callers that run a line without the thread.
    void RunLine(const QByteArray& Line, AutomationLineQueue::ClientId Client = 0);
    // The folder page names of Client are looked up in; each client sets its own.
    QString PageFolder(AutomationLineQueue::ClientId Client = 0) const;

protected:
    void run() override;

private:
    void runStep(const AutomationStep& Step, AutomationLineQueue::ClientId Client);
    // The local file of a page name in the client's folder; empty for a name that would leave it.
    QString pageFile(const QString& Name, AutomationLineQueue::ClientId Client);
    void writeFields(const AutomationStep& Step, AutomationLineQueue::ClientId Client);
    void takePage(const AutomationStep& Step, AutomationLineQueue::ClientId Client);
    // Runs Call on the main thread and waits for it, or until a stop is requested.
    void onMainThread(std::function<void()> Call);
    void pause(int Ms);

    std::shared_ptr<AutomationLineQueue> queue_;
    std::shared_ptr<AutomationWarnings> warnings_;
    IAutomationSink& sink_;
    QObject& main_;
    const bool outputSD16x9_;
    std::atomic<bool> stop_ { false };
    enum class Run { On, Finishing, Done };
    std::atomic<Run> run_ { Run::On };
    std::mutex pauseMutex_;
    std::condition_variable pauseWake_;
    // Folders set by "M" lines, by client; a client without one uses DefaultPageFolder. Only the
    // thread touches it.
    std::map<AutomationLineQueue::ClientId, QString> pageFolders_;
};
