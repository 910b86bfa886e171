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
    for (const AutomationStep& step : ParseAutomationLine(ombrix::ansiToUnicode(Line))) {
        if (stop_)
            return;
        runStep(step);
    }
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
