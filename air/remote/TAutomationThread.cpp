// The automation's command runner.
#include "air/remote/TAutomationThread.h"

#include "air/panels/PageFileLock.h"
#include "air/remote/IAutomationSink.h"
#include "medialib/layers/ProgramLayers.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/system/AnsiText.h"
#include "platform/system/StoredText.h"
#include "platform/system/TrimBlanks.h"
#include "platform/system/WindowsPath.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <utility>

namespace {

// Named like the server's category, so one logging rule covers the queue, the thread and the
// server.
Q_LOGGING_CATEGORY(lcAutomation, "ombrix.air.automation")

// How often a wait for the main thread looks at the stop flag.
constexpr auto StopPoll = std::chrono::milliseconds(20);

} // namespace

// Queues one complete line for its client, or returns false and queues nothing when the line would
// push the client past MaxClientBytes or MaxClientLines, or all clients past MaxTotalBytes; the
// server then drops the client. Lanes hold client ids, not lines: a client's lines run in order,
// one command per turn.
bool AutomationLineQueue::Push(ClientId Client, const QByteArray& Line, qsizetype MaxClientBytes,
    qsizetype MaxClientLines, qsizetype MaxTotalBytes)
{
    // The line is parsed here only to estimate its run time, outside the lock so the mutex is not
    // held while parsing; the thread parses it again when it runs.
    qint64 asked = 0;
    for (const AutomationStep& step : ParseAutomationLine(ombrix::ansiToUnicode(Line)))
        asked += AutomationStepMs(step);
    {
        std::lock_guard guard(mutex_);
        // A refused first line must not leave behind the entry that operator[] creates below.
        const bool known = clients_.count(Client) != 0;
        Waiting& waiting = clients_[Client];
        // The line count uses >=, so a client with MaxClientLines lines already waiting is refused
        // its next one.
        if (waiting.Bytes + Line.size() > MaxClientBytes || qsizetype(waiting.Lines.size()) >= MaxClientLines
            || bytes_ + Line.size() > MaxTotalBytes) {
            if (!known)
                clients_.erase(Client);
            return false;
        }
        const quint64 seq = nextSeq_++;
        // A client with nothing waiting and no command running starts a new burst: Began marks
        // where the burst entered, and AskedMs counts time only from then on.
        const bool idle = !waiting.HasWork() && inHand_ != Client;
        if (idle) {
            waiting.Began = seq;
            waiting.AskedMs = 0;
        }
        waiting.AskedMs += asked;
        seen_.insert(Client);
        waiting.Lines.push_back(Line);
        waiting.Seqs.push_back(seq);
        waiting.Bytes += Line.size();
        bytes_ += Line.size();
        // More work of a client that waits keeps its place, unless it now asks for more than a
        // short turn. One whose command runs is placed when that is done.
        if (idle || (waiting.In == Lane::Short && waiting.AskedMs > ShortWorkMs)) {
            unplaceLocked(Client, waiting);
            placeLocked(Client, waiting);
        }
    }
    arrived_.notify_all();
    return true;
}

// Chooses the lane from the client's state; the caller must have taken it out of any lane first.
void AutomationLineQueue::placeLocked(ClientId Client, Waiting& Waiting)
{
    if (Waiting.Closed) {
        // Nobody waits for a departed client's lines: they wait for every connected client's,
        // and among themselves keep the order they came in.
        Waiting.In = Lane::Departed;
        // Remaining steps of a begun line keep that line's sequence number, so departed clients
        // sort by the oldest line each still owes.
        Waiting.Key = Waiting.Steps.empty() ? Waiting.Seqs.front() : Waiting.LineSeq;
        departed_.emplace(Waiting.Key, Client);
    } else if (Waiting.AskedMs > ShortWorkMs) {
        // The long lane is first in, first out; Done appends a long client again after each
        // command, so long clients take one command each in turn.
        Waiting.In = Lane::Long;
        long_.push_back(Client);
    } else {
        Waiting.In = Lane::Short;
        // Ordered by Began, so among short clients the one whose burst began first runs its next
        // command first.
        Waiting.Key = Waiting.Began;
        short_.emplace(Waiting.Key, Client);
    }
}

void AutomationLineQueue::unplaceLocked(ClientId Client, Waiting& Waiting)
{
    switch (Waiting.In) {
    case Lane::None:
        break;
    case Lane::Short:
        // Erased by the stored Key, so Key must not change while the client sits in a lane.
        short_.erase({ Waiting.Key, Client });
        break;
    case Lane::Long:
        long_.erase(std::remove(long_.begin(), long_.end(), Client), long_.end());
        break;
    case Lane::Departed:
        departed_.erase({ Waiting.Key, Client });
        break;
    }
    Waiting.In = Lane::None;
}

// Records a client for TakeForgotten at most once, and only when Push has seen it, so the thread
// erases its page folder.
void AutomationLineQueue::forgetLocked(ClientId Client)
{
    // Only a client that sent lines can have state in the thread (its folder).
    if (seen_.erase(Client) != 0)
        forgotten_.push_back(Client);
}

// Returns how many whole lines were thrown away; steps left of a begun line go too but are not
// counted. If the client's command is running, Done later finds no entry and does nothing more.
qsizetype AutomationLineQueue::Forget(ClientId Client)
{
    std::lock_guard guard(mutex_);
    forgetLocked(Client);
    const auto found = clients_.find(Client);
    if (found == clients_.end())
        return 0;
    unplaceLocked(Client, found->second);
    const qsizetype lines = qsizetype(found->second.Lines.size());
    bytes_ -= found->second.Bytes;
    clients_.erase(found);
    return lines;
}

// Marks the client departed and keeps its lines; without an entry nothing waits or runs for it, so
// it is forgotten at once.
void AutomationLineQueue::Close(ClientId Client)
{
    std::lock_guard guard(mutex_);
    const auto found = clients_.find(Client);
    if (found == clients_.end()) {
        forgetLocked(Client);
        return;
    }
    Waiting& waiting = found->second;
    waiting.Closed = true;
    // Its lines move behind every connected client's, the line it has begun included; a client
    // whose command runs is placed when that is done.
    if (waiting.In != Lane::None) {
        unplaceLocked(Client, waiting);
        placeLocked(Client, waiting);
    }
}

// Waits up to WaitMs for a client in any lane or a Wake, then hands out one command: the rest of a
// begun line comes before a new line. Returns false when the wait ended with every lane empty, by
// timeout or Wake.
bool AutomationLineQueue::Take(Turn& Next, int WaitMs)
{
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::milliseconds(WaitMs),
        [this] { return !short_.empty() || !long_.empty() || !departed_.empty() || woken_; });
    // Clearing the flag makes one Wake end one wait.
    woken_ = false;
    // The client at the head of the first lane that has one leaves its lane.
    ClientId client = 0;
    if (!short_.empty()) {
        client = short_.begin()->second;
        short_.erase(short_.begin());
    } else if (!long_.empty()) {
        client = long_.front();
        long_.pop_front();
    } else if (!departed_.empty()) {
        client = departed_.begin()->second;
        departed_.erase(departed_.begin());
    } else {
        return false;
    }
    Waiting& waiting = clients_[client];
    waiting.In = Lane::None;
    Next.Client = client;
    Next.Line.clear();
    Next.Step.reset();
    if (!waiting.Steps.empty()) {
        Next.Step = std::move(waiting.Steps.front());
        waiting.Steps.pop_front();
    } else {
        Next.Line = std::move(waiting.Lines.front());
        // LineSeq keeps the line's sequence number for placeLocked, since the line leaves Seqs now
        // but its steps may still wait.
        waiting.LineSeq = waiting.Seqs.front();
        waiting.Lines.pop_front();
        waiting.Seqs.pop_front();
        waiting.Bytes -= Next.Line.size();
        bytes_ -= Next.Line.size();
    }
    // While in hand, Push neither re-places this client nor restarts its burst, and Empty reports
    // work.
    inHand_ = client;
    return true;
}

// Puts the steps left of the line just run back in front of the client's waiting steps, then
// places the client again, or drops its entry when HasWork is false.
void AutomationLineQueue::Done(ClientId Client, std::deque<AutomationStep> Rest)
{
    std::lock_guard guard(mutex_);
    if (inHand_ == Client)
        inHand_.reset();
    const auto found = clients_.find(Client);
    if (found == clients_.end())
        return; // forgotten while its command ran
    Waiting& waiting = found->second;
    // Pushing from the back keeps the order: Rest [b, c] before waiting [d] gives [b, c, d].
    for (auto step = Rest.rbegin(); step != Rest.rend(); ++step)
        waiting.Steps.push_front(std::move(*step));
    if (waiting.HasWork()) {
        // A short client's next command keeps its place; a long one's waits for every other
        // long client's turn.
        placeLocked(Client, waiting);
        return;
    }
    const bool closed = waiting.Closed;
    clients_.erase(found);
    // A departed client's folder is released only now, after its last command.
    if (closed)
        forgetLocked(Client);
}

bool AutomationLineQueue::Empty() const
{
    std::lock_guard guard(mutex_);
    // A command in hand counts as work, so the thread does not end while a Done could still place
    // more.
    return short_.empty() && long_.empty() && departed_.empty() && !inHand_;
}

std::vector<AutomationLineQueue::ClientId> AutomationLineQueue::TakeForgotten()
{
    std::lock_guard guard(mutex_);
    return std::exchange(forgotten_, {});
}

void AutomationLineQueue::Wake()
{
    {
        // Set under the mutex so a Take between its predicate check and its wait cannot miss it.
        std::lock_guard guard(mutex_);
        woken_ = true;
    }
    arrived_.notify_all();
}

qsizetype AutomationLineQueue::Bytes() const
{
    std::lock_guard guard(mutex_);
    return bytes_;
}

qsizetype AutomationLineQueue::Lines(ClientId Client) const
{
    std::lock_guard guard(mutex_);
    const auto found = clients_.find(Client);
    return found == clients_.end() ? 0 : qsizetype(found->second.Lines.size());
}

AutomationWarnings::AutomationWarnings()
    : RefusedLines(lcAutomation)
    , RefusedNames(lcAutomation)
    , UnreadablePages(lcAutomation)
    , FailedLines(lcAutomation)
    , IgnoredLines(lcAutomation)
    , MissingPages(lcAutomation)
{
}

// Force is passed through to each warning; the server's timer and run() call it without one.
void AutomationWarnings::Flush(bool Force)
{
    for (ombrix::RepeatedWarning* warning :
         { &RefusedLines, &RefusedNames, &UnreadablePages, &FailedLines, &IgnoredLines, &MissingPages })
        warning->Flush(Force);
}

TAutomationThread::TAutomationThread(std::shared_ptr<AutomationLineQueue> Queue,
    std::shared_ptr<AutomationWarnings> Warnings, IAutomationSink& Sink, QObject& Main, bool OutputSD16x9)
    : queue_(std::move(Queue))
    , warnings_(std::move(Warnings))
    , sink_(Sink)
    , main_(Main)
    , outputSD16x9_(OutputSD16x9)
{
}

// Blocks until run returns; RequestStop makes the queue wait, a main-thread wait and any pause end
// early.
TAutomationThread::~TAutomationThread()
{
    RequestStop();
    wait();
}

void TAutomationThread::RequestStop()
{
    stop_ = true;
    {
        // Taking and releasing the mutex means a pause that checked stop_ before it was set has
        // begun waiting, so the notify below reaches it.
        std::lock_guard guard(pauseMutex_);
    }
    pauseWake_.notify_all();
    queue_->Wake();
}

// Only a running thread moves to Finishing; a thread already Done stays Done. The wake makes an
// idle Take return, so run sees the change without waiting out IdleWaitMs.
void TAutomationThread::FinishWhenIdle()
{
    Run expected = Run::On;
    run_.compare_exchange_strong(expected, Run::Finishing);
    queue_->Wake();
}

// Called by the server when data arrives: a Finishing thread goes back to On and serves it. False
// means the thread has ended or is ending, and the server starts a new one. The exchanges on run_
// make this and run's Finishing-to-Done step exclusive.
bool TAutomationThread::KeepRunning()
{
    Run expected = Run::Finishing;
    run_.compare_exchange_strong(expected, Run::On);
    return expected != Run::Done && !stop_;
}

void TAutomationThread::run()
{
    while (!stop_) {
        AutomationLineQueue::Turn turn;
        // Take blocks at most IdleWaitMs, so stop_ is checked at least that often even without a
        // wake.
        const bool taken = queue_->Take(turn, IdleWaitMs);
        if (taken)
            runTurn(turn);
        // After the command: a client that closed is forgotten once its last command was done,
        // and that command still needed its folder.
        for (const AutomationLineQueue::ClientId gone : queue_->TakeForgotten())
            pageFolders_.erase(gone);
        warnings_->Flush();
        // The thread ends only when it is Finishing and no work waits or runs; while On it keeps
        // waiting.
        if (taken || !queue_->Empty())
            continue;
        // Nothing waits: the server lets the thread end once no client is connected.
        Run finishing = Run::Finishing;
        if (run_.compare_exchange_strong(finishing, Run::Done))
            break;
    }
    // A count still held is logged by the server's next flush: a burst of clients that each
    // come, send and go is counted across the threads that serve them.
    warnings_->Flush();
}

void TAutomationThread::runTurn(AutomationLineQueue::Turn& Turn)
{
    // RunLock is held for the whole command, its waits for the main thread included.
    std::lock_guard running(queue_->RunLock);
    std::deque<AutomationStep> rest;
    const auto failed = [&](const QString& Why) {
        const QString what = Turn.Step ? QStringLiteral("a command") : QStringLiteral("\"%1\"").arg(
                                 ombrix::elidedForLog(QString::fromLatin1(Turn.Line), 80));
        warnings_->FailedLines.Warn(QStringLiteral("automation: %1 failed%2").arg(what, Why));
    };
    // Done is reached whatever happens: a throwing command still hands back the rest of its line,
    // which runs in later turns; a line whose parsing threw is lost.
    try {
        // A line begun runs its first command now; the rest waits for the client's next turns.
        std::optional<AutomationStep> step = std::move(Turn.Step);
        if (!step) {
            rest = ParseLine(Turn.Line);
            if (!rest.empty()) {
                step = std::move(rest.front());
                rest.pop_front();
            }
        }
        // After a stop request no further command starts.
        if (step && !stop_)
            runStep(*step, Turn.Client);
    } catch (const std::exception& e) {
        failed(QStringLiteral(": ") + QString::fromUtf8(e.what()));
    } catch (...) {
        failed({});
    }
    queue_->Done(Turn.Client, std::move(rest));
}

// Converts the line from ANSI, warns about refused text, and warns about a line that yielded
// nothing unless it is blank or the keep-alive.
std::deque<AutomationStep> TAutomationThread::ParseLine(const QByteArray& Line)
{
    QString refused;
    const QString text = ombrix::ansiToUnicode(Line);
    std::vector<AutomationStep> steps = ParseAutomationLine(text, &refused);
    if (!refused.isEmpty())
        warnings_->RefusedLines.Warn(refused);
    if (steps.empty() && refused.isEmpty()) {
        // "*" is the senders' keep-alive, not a command. The sender's text is cut to one line.
        const QString trimmed = ombrix::trimBlanks(text);
        if (!trimmed.isEmpty() && trimmed != QLatin1String("*"))
            warnings_->IgnoredLines.Warn(
                QStringLiteral("automation: line ignored (no known command, or one without its closing \\\\): \"%1\"")
                    .arg(ombrix::elidedForLog(trimmed, 200)));
    }
    return { std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()) };
}

// A client that never set a folder reads from DefaultPageFolder.
QString TAutomationThread::PageFolder(AutomationLineQueue::ClientId Client) const
{
    const auto found = pageFolders_.find(Client);
    return found == pageFolders_.end() ? QString::fromLatin1(DefaultPageFolder) : found->second;
}

void TAutomationThread::runStep(const AutomationStep& Step, AutomationLineQueue::ClientId Client)
{
    switch (Step.kind) {
    case AutomationStep::Kind::Panel: {
        // Panel commands are posted without waiting and without a pause, so several may queue on
        // the main thread.
        const PanelCommand command = Step.Command;
        IAutomationSink* sink = &sink_;
        QMetaObject::invokeMethod(
            &main_, [sink, command] { sink->RunPanelCommand(command); }, Qt::QueuedConnection);
        break;
    }
    case AutomationStep::Kind::SetFolder:
        pageFolders_[Client] = Step.Text;
        break;
    case AutomationStep::Kind::WriteFields:
        writeFields(Step, Client);
        break;
    case AutomationStep::Kind::TakePage:
        takePage(Step, Client);
        break;
    case AutomationStep::Kind::ClearLayer: {
        const int layer = Step.Layer;
        IAutomationSink* sink = &sink_;
        // A release waits for the main thread, then the thread pauses ReleasePauseMs before the
        // next command can run.
        onMainThread([sink, layer] { sink->ClearLayer(layer); });
        pause(ReleasePauseMs);
        break;
    }
    }
}

QString TAutomationThread::pageFile(const QString& Name, AutomationLineQueue::ClientId Client)
{
    // An empty result means refused; both callers return on it.
    if (!IsSafePageName(Name)) {
        warnings_->RefusedNames.Warn(QStringLiteral("automation: page name \"%1\" leaves the page folder; refused")
                                         .arg(ombrix::elidedForLog(Name)));
        return {};
    }
    // The folder and the name are joined as they are: a folder always ends in its separator.
    return ombrix::localPathFromStored(PageFolder(Client) + Name + QStringLiteral(".pgw"));
}

// Loads the page, sets the named fields' text or picture source to the value, and saves only when
// something changed. A missing page file is skipped without a warning.
void TAutomationThread::writeFields(const AutomationStep& Step, AutomationLineQueue::ClientId Client)
{
    const QString file = pageFile(Step.Text, Client);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    // The lock covers loading and saving, so the page is read and written as one step.
    PageFileLock lock(file);
    TFailas page;
    page.ShowMessages = false;
    page.SetWideScreen(outputSD16x9_);
    if (!page.LoadPage(file)) {
        warnings_->UnreadablePages.Warn(
            QStringLiteral("automation: cannot read %1: %2").arg(ombrix::elidedForLog(file), page.LastError()));
        return;
    }
    bool changed = false;
    for (const auto& [name, value] : Step.Fields) {
        // Names compare without case, and every object whose field bears the name is set, not only
        // the first.
        for (TGrafika* object : page.Title->Objects()) {
            FieldType* field = object->Field();
            if (!field || ombrix::ansiToUnicode(field->Name).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // A value that differs only in letter case counts as unchanged and is not written.
            if (field->TextVisible && field->GetText().compare(value, Qt::CaseInsensitive) != 0) {
                field->SetText(value);
                changed = true;
            }
            if (field->PictureVisible
                && ombrix::storedToUnicode(field->PictureSource).compare(value, Qt::CaseInsensitive) != 0) {
                field->PictureSource = ombrix::unicodeToStored(value);
                changed = true;
            }
        }
    }
    if (changed && !page.SavePage(file)) {
        // The page on the disk stays as it was; the operator is told, not only the log.
        const QString text = QStringLiteral("Automation: cannot save %1 (%2); its fields were not changed.")
                                 .arg(ombrix::elidedForLog(file), page.LastError());
        qCWarning(lcAutomation).noquote() << text;
        IAutomationSink* sink = &sink_;
        QMetaObject::invokeMethod(
            &main_, [sink, text] { sink->ReportFailure(text); }, Qt::QueuedConnection);
    }
}

void TAutomationThread::takePage(const AutomationStep& Step, AutomationLineQueue::ClientId Client)
{
    const QString file = pageFile(Step.Text, Client);
    if (file.isEmpty())
        return;
    if (!QFileInfo(file).isFile()) {
        warnings_->MissingPages.Warn(QStringLiteral("automation: no page %1; nothing taken").arg(ombrix::elidedForLog(file)));
        return;
    }
    // A negative layer means the page's own stored layer, which needs the page loaded.
    int layer = Step.Layer;
    if (layer < 0) {
        PageFileLock lock(file);
        TFailas page;
        page.ShowMessages = false;
        if (!page.LoadPage(file)) {
            warnings_->UnreadablePages.Warn(
            QStringLiteral("automation: cannot read %1: %2").arg(ombrix::elidedForLog(file), page.LastError()));
            return;
        }
        layer = page.Title->LayerNumber;
    }
    if (ProgramLayers::isValid(layer))
        onMainThread([sink = &sink_, file, layer] { sink->TakePageFile(file, layer); });
    else
        qCInfo(lcAutomation, "automation: %s is stored for layer %d; not taken", qPrintable(ombrix::elidedForLog(file)),
            layer);
    // The pause follows a take and also a page whose layer is not valid.
    pause(TakePauseMs);
}

// Runs Call on the main thread and waits for it, polling stop_ every StopPoll so a thread asked to
// stop returns without it; the main thread can then block in the destructor's wait without a
// deadlock. The shared promise outlives an early return, and the posted call may still run later.
void TAutomationThread::onMainThread(std::function<void()> Call)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    QMetaObject::invokeMethod(
        &main_,
        [call = std::move(Call), done] {
            try {
                call();
            } catch (...) {
                qCWarning(lcAutomation, "automation: a take or release failed");
            }
            done->set_value();
        },
        Qt::QueuedConnection);
    while (!stop_ && finished.wait_for(StopPoll) != std::future_status::ready) { }
}

// Sleeps Ms milliseconds, or less once RequestStop sets stop_.
void TAutomationThread::pause(int Ms)
{
    std::unique_lock lock(pauseMutex_);
    pauseWake_.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return stop_.load(); });
}
