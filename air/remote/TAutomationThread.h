// Runs the automation's commands one at a time, away from the main thread: it takes turns from
// the queue the server fills, parses each line begun, runs one command per turn and hands takes,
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
#include <optional>
#include <set>
#include <vector>

class IAutomationSink;

// Complete lines received from the clients, one bounded queue per client, run a command at a time.
// Clients wait in three lanes, served in this order:
// - Short: a connected client whose work, since it last had nothing waiting, asks for at most
//   ShortWorkMs of the runner (AutomationStepMs: a take's and a release's pause, a little for any
//   other command). These run in the order their work began, each to its end: what such a client
//   adds (the rest of its line, its next line, a release sent apart from its take) keeps its
//   place. An automation that sends a take and waits for it waits for one command at most of
//   the clients that queued more or have gone, however its own work is split into lines and
//   writes (and for the short work of clients that came before it).
// - Long: a connected client that asked for more. These take turns, a command each, so no flood
//   holds up another client for longer than one command.
// - Departed: what closed clients left. It runs once no connected client waits, line by line in
//   the order the lines came, whenever each close was seen.
// A closed client keeps its lines until they ran (an automation often sends a line and closes at
// once); only a client dropped loses them.
class AutomationLineQueue {
public:
    using ClientId = quint64;
    // About two takes with their releases, folder and field writes: an automation that queues
    // more before it waits loads the port, and takes turns.
    static constexpr qint64 ShortWorkMs = 500;

    // What a turn gives: a line just begun, or the next command of the client's line in progress.
    struct Turn {
        ClientId Client = 0;
        QByteArray Line;
        std::optional<AutomationStep> Step; // set when the turn continues a line
    };

    // False when Line does not fit the client's bound (MaxClientBytes, MaxClientLines) or the
    // bound over all clients (MaxTotalBytes); nothing is queued then.
    bool Push(ClientId Client, const QByteArray& Line, qsizetype MaxClientBytes, qsizetype MaxClientLines,
        qsizetype MaxTotalBytes);
    // Drops the client's waiting lines and the rest of its line in progress; its later turns are
    // gone too. Returns how many lines went.
    qsizetype Forget(ClientId Client);
    // The client has closed: its waiting lines still run, after every connected client's, and
    // once the last of them has been done the client counts as forgotten.
    void Close(ClientId Client);
    // The next turn; false when none came within WaitMs or Wake was called. Every turn taken is
    // ended by Done before the next Take.
    bool Take(Turn& Next, int WaitMs);
    // Ends the turn of Client: Rest holds the commands of its line still to run (empty when the
    // turn continued a line).
    void Done(ClientId Client, std::deque<AutomationStep> Rest = {});
    // Clients forgotten since the last call, closed ones whose last command was done included.
    std::vector<ClientId> TakeForgotten();
    bool Empty() const;
    void Wake();
    qsizetype Bytes() const;
    qsizetype Lines(ClientId Client) const;
    // Held by a thread while it runs a command, so a thread that is ending and its successor
    // never run two at once.
    std::mutex RunLock;

private:
    enum class Lane { None, Short, Long, Departed };
    struct Waiting {
        std::deque<QByteArray> Lines;
        std::deque<quint64> Seqs; // when each of Lines came, counted over all clients
        std::deque<AutomationStep> Steps; // the rest of the line in progress; runs before Lines
        qsizetype Bytes = 0;
        bool Closed = false;
        quint64 LineSeq = 0; // when its line in progress came
        quint64 Began = 0; // when its work began: the line it sent while nothing of it waited
        qint64 AskedMs = 0; // what it asked of the runner since then
        Lane In = Lane::None; // None while its command runs, or with nothing waiting
        quint64 Key = 0; // its place in short_ or departed_
        bool HasWork() const { return !Lines.empty() || !Steps.empty(); }
    };
    void forgetLocked(ClientId Client);
    // Puts a client whose next command waits into its lane, or takes it out.
    void placeLocked(ClientId Client, Waiting& Waiting);
    void unplaceLocked(ClientId Client, Waiting& Waiting);

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<ClientId, Waiting> clients_;
    std::set<std::pair<quint64, ClientId>> short_; // by when their work began
    std::deque<ClientId> long_; // the next to run a command first
    std::set<std::pair<quint64, ClientId>> departed_; // by when their next line came
    std::optional<ClientId> inHand_; // the client whose turn is running
    std::set<ClientId> seen_; // clients that sent lines and have not been forgotten
    std::vector<ClientId> forgotten_;
    qsizetype bytes_ = 0;
    quint64 nextSeq_ = 0;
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
    static constexpr int TakePauseMs = AutomationTakePauseMs;
    static constexpr int ReleasePauseMs = AutomationReleasePauseMs;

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

    // The commands of Line; what is refused or not understood is logged.
    std::deque<AutomationStep> ParseLine(const QByteArray& Line);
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
    // Runs the command of one turn and ends the turn.
    void runTurn(AutomationLineQueue::Turn& Turn);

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
