// The automation's command runner.
#include "air/remote/TAutomationThread.h"

#include "air/panels/PageFileLock.h"
#include "air/remote/IAutomationSink.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/system/AnsiText.h"
#include "platform/system/WindowsPath.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>

#include <chrono>
#include <exception>
#include <future>

namespace {

Q_LOGGING_CATEGORY(lcAutomation, "ombrix.air.automation")

// How often a wait for the main thread looks at the stop flag.
constexpr auto StopPoll = std::chrono::milliseconds(20);

} // namespace

bool AutomationLineQueue::Push(const QByteArray& Line, qsizetype MaxBytes)
{
    {
        std::lock_guard guard(mutex_);
        if (bytes_ + Line.size() > MaxBytes)
            return false;
        lines_.push_back(Line);
        bytes_ += Line.size();
    }
    arrived_.notify_all();
    return true;
}

bool AutomationLineQueue::Take(QByteArray& Line, int WaitMs)
{
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::milliseconds(WaitMs), [this] { return !lines_.empty() || woken_; });
    woken_ = false;
    if (lines_.empty())
        return false;
    Line = std::move(lines_.front());
    lines_.pop_front();
    bytes_ -= Line.size();
    return true;
}

void AutomationLineQueue::Wake()
{
    {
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

TAutomationThread::TAutomationThread(
    std::shared_ptr<AutomationLineQueue> Queue, IAutomationSink& Sink, QObject& Main, bool OutputSD16x9)
    : queue_(std::move(Queue))
    , sink_(Sink)
    , main_(Main)
    , outputSD16x9_(OutputSD16x9)
{
}

TAutomationThread::~TAutomationThread()
{
    RequestStop();
    wait();
}

void TAutomationThread::RequestStop()
{
    stop_ = true;
    {
        std::lock_guard guard(pauseMutex_);
    }
    pauseWake_.notify_all();
    queue_->Wake();
}

void TAutomationThread::run()
{
    while (!stop_) {
        QByteArray line;
        if (!queue_->Take(line, IdleWaitMs))
            continue;
        std::lock_guard running(queue_->RunLock);
        try {
            RunLine(line);
        } catch (const std::exception& e) {
            qCWarning(lcAutomation, "automation: \"%s\" failed: %s", line.constData(), e.what());
        } catch (...) {
            qCWarning(lcAutomation, "automation: \"%s\" failed", line.constData());
        }
    }
}

void TAutomationThread::RunLine(const QByteArray& Line)
{
    const QString text = ombrix::ansiToUnicode(Line);
    const std::vector<AutomationStep> steps = ParseAutomationLine(text);
    if (steps.empty()) {
        // "*" is the senders' keep-alive, not a command.
        const QString trimmed = TrimAutomationLine(text);
        if (!trimmed.isEmpty() && trimmed != QLatin1String("*"))
            logIgnoredLine(trimmed);
        return;
    }
    for (const AutomationStep& step : steps) {
        if (stop_)
            return;
        runStep(step);
    }
}

void TAutomationThread::logIgnoredLine(const QString& Line)
{
    constexpr auto Window = std::chrono::seconds(10);
    constexpr int LinesPerWindow = 5;
    // The sender's text is cut: one line of the log per ignored line.
    constexpr qsizetype ShownChars = 200;
    const auto now = std::chrono::steady_clock::now();
    if (ignoredInWindow_ == 0 || now - ignoredWindowStart_ >= Window) {
        ignoredWindowStart_ = now;
        ignoredInWindow_ = 0;
    }
    ++ignoredInWindow_;
    if (ignoredInWindow_ > LinesPerWindow)
        return;
    const QString shown = Line.size() > ShownChars ? Line.left(ShownChars) + QStringLiteral("...") : Line;
    qCWarning(lcAutomation, "automation: line ignored (no known command, or one without its closing \\\\): \"%s\"%s",
        qPrintable(shown), ignoredInWindow_ == LinesPerWindow ? "; more ignored lines are not logged for 10 s" : "");
}

void TAutomationThread::runStep(const AutomationStep& Step)
{
    switch (Step.kind) {
    case AutomationStep::Kind::Panel: {
        const PanelCommand command = Step.Command;
        IAutomationSink* sink = &sink_;
        QMetaObject::invokeMethod(
            &main_, [sink, command] { sink->RunPanelCommand(command); }, Qt::QueuedConnection);
        break;
    }
    case AutomationStep::Kind::SetFolder:
        pageFolder_ = Step.Text;
        break;
    case AutomationStep::Kind::WriteFields:
        writeFields(Step);
        break;
    case AutomationStep::Kind::TakePage:
        takePage(Step);
        break;
    case AutomationStep::Kind::ClearLayer: {
        const int layer = Step.Layer;
        IAutomationSink* sink = &sink_;
        onMainThread([sink, layer] { sink->ClearLayer(layer); });
        pause(ReleasePauseMs);
        break;
    }
    }
}

QString TAutomationThread::pageFile(const QString& Name) const
{
    if (!IsSafePageName(Name)) {
        qCWarning(lcAutomation, "automation: page name \"%s\" leaves the page folder; refused", qPrintable(Name));
        return {};
    }
    // The folder and the name are joined as they are: a folder always ends in its separator.
    return ombrix::localPathFromStored(pageFolder_ + Name + QStringLiteral(".pgw"));
}

void TAutomationThread::writeFields(const AutomationStep& Step)
{
    const QString file = pageFile(Step.Text);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    PageFileLock lock(file);
    TFailas page;
    page.ShowMessages = false;
    page.SetWideScreen(outputSD16x9_);
    if (!page.LoadPage(file)) {
        qCWarning(lcAutomation, "automation: cannot read %s: %s", qPrintable(file), qPrintable(page.LastError()));
        return;
    }
    bool changed = false;
    for (const auto& [name, value] : Step.Fields) {
        for (TGrafika* object : page.Title->Objects()) {
            FieldType* field = object->Field();
            if (!field || ombrix::ansiToUnicode(field->Name).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (field->TextVisible && field->GetText().compare(value, Qt::CaseInsensitive) != 0) {
                field->SetText(value);
                changed = true;
            }
            if (field->PictureVisible
                && ombrix::ansiToUnicode(field->PictureSource).compare(value, Qt::CaseInsensitive) != 0) {
                field->PictureSource = ombrix::unicodeToAnsi(value);
                changed = true;
            }
        }
    }
    if (changed && !page.SavePage(file))
        qCWarning(lcAutomation, "automation: cannot save %s: %s", qPrintable(file), qPrintable(page.LastError()));
}

void TAutomationThread::takePage(const AutomationStep& Step)
{
    const QString file = pageFile(Step.Text);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    int layer = Step.Layer;
    if (layer < 0) {
        PageFileLock lock(file);
        TFailas page;
        page.ShowMessages = false;
        if (!page.LoadPage(file)) {
            qCWarning(lcAutomation, "automation: cannot read %s: %s", qPrintable(file), qPrintable(page.LastError()));
            return;
        }
        layer = page.Title->LayerNumber;
    }
    if (layer >= 0 && layer <= 3)
        onMainThread([sink = &sink_, file, layer] { sink->TakePageFile(file, layer); });
    else
        qCInfo(lcAutomation, "automation: %s is stored for layer %d; not taken", qPrintable(file), layer);
    pause(TakePauseMs);
}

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

void TAutomationThread::pause(int Ms)
{
    std::unique_lock lock(pauseMutex_);
    pauseWake_.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return stop_.load(); });
}
