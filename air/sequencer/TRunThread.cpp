// The play list's run thread.
#include "air/sequencer/TRunThread.h"

#include "air/panels/PageRoutines.h"
#include "air/sequencer/SequencerEffect.h"
#include "air/sequencer/SequencerRun.h"
#include "air/transitions/Transitions.h"
#include "medialib/layers/LayerQueue.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/pictures/PictureLoader.h"
#include "page/model/TFailas.h"
#include "platform/system/WindowsPath.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

Q_LOGGING_CATEGORY(lcSequencer, "ombrix.air.sequencer")

namespace {

} // namespace

TRunThread::TRunThread(SequencerList& List, Settings S, Hooks H, QObject* Context)
    : list_(List)
    , settings_(std::move(S))
    , hooks_(std::move(H))
    , context_(Context)
{
    if (!settings_.Now)
        settings_.Now = [] { return QDateTime::currentDateTime(); };
    // The output size comes from layer 0; held to what a layer can carry so a broken control
    // block cannot ask for a giant picture.
    settings_.Width = std::clamp(settings_.Width, 1, 1920);
    settings_.Height = std::clamp(settings_.Height, 1, 1080);
    frame_.SetSize(settings_.Width, settings_.Height);
    frame_.Clear(0);
}

TRunThread::~TRunThread()
{
    Stop();
    if (thread_.joinable())
        thread_.join();
}

void TRunThread::Start()
{
    if (running_ || thread_.joinable())
        return;
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

void TRunThread::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // A transition of ours that is being written is cut short by the waiting loop that notices
    // the stop: hurrying the layer from here could cut a take's transition instead.
}

bool TRunThread::Wait(int TimeoutMs)
{
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(std::max(TimeoutMs, 0)), [this] { return !running_; });
}

void TRunThread::post(std::function<void()> Step)
{
    if (context_)
        QMetaObject::invokeMethod(context_, std::move(Step), Qt::QueuedConnection);
}

bool TRunThread::pause(int Ms)
{
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(std::max(Ms, 0)), [this] { return stop_.load(); });
}

bool TRunThread::callOnMain(std::function<void()> Step)
{
    if (!Step || !context_)
        return true;
    // The step may open a confirmation and wait for the operator, so there is no time limit:
    // only a stop ends the wait, and a step that then runs late finds nothing waiting for it.
    // The hand-over has its own lock: the step may run after this object is gone (a stop gave
    // up on it), so it must not touch anything of ours.
    struct Handoff {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    auto handoff = std::make_shared<Handoff>();
    QMetaObject::invokeMethod(
        context_,
        [Step = std::move(Step), handoff] {
            try {
                Step();
            } catch (const std::exception& e) {
                qCWarning(lcSequencer, "row step failed: %s", e.what());
            }
            {
                std::lock_guard lock(handoff->mutex);
                handoff->finished = true;
            }
            handoff->done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(handoff->mutex);
    while (!handoff->finished) {
        if (stop_)
            return false;
        handoff->done.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

void TRunThread::run()
{
    QString error;
    try {
        error = runRows();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        error = QStringLiteral("unexpected failure");
    }
    if (!error.isEmpty())
        qCWarning(lcSequencer, "run ended: %s", qUtf8Printable(error));
    runRow_ = 0;
    if (hooks_.Ended)
        post([ended = hooks_.Ended, error] { ended(error); });
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    wake_.notify_all();
}

QString TRunThread::runRows()
{
    SequencerRun run(settings_.RunAtTime, settings_.Now());
    SequencerRows rows = list_.Rows();
    int row = run.Begin(rows);
    // The page rows of one run are read into one page object, as takes and thumbnails are.
    std::unique_ptr<TFailas> page;
    while (row > 0 && !stop_) {
        runRow_ = row;
        if (hooks_.RowStarted)
            post([started = hooks_.RowStarted, row] { started(row); });
        rows = list_.Rows();
        if (row > int(rows.size()))
            break; // the rows after the running one were deleted meanwhile
        const SequencerRow current = rows[std::size_t(row - 1)];
        prepare(current, page);
        const auto due = run.Due(rows);
        if (!due)
            return QStringLiteral("row %1: \"%2\" is not a valid time").arg(row).arg(current.RunTime);
        for (;;) {
            const QDateTime now = settings_.Now();
            if (run.Reached(now, *due))
                break;
            const qint64 left = now.msecsTo(*due) + 1;
            if (!pause(int(std::clamp<qint64>(left, 1, 100))))
                return {};
        }

        using SequencerEffect::Kind;
        const Kind effect = SequencerEffect::FromText(current.Effect);
        const SequencerEffect::Parameter parameter = SequencerEffect::ParseParameter(current.Parameter);
        switch (effect) {
        case Kind::Take:
            if (hooks_.Take)
                callOnMain([take = hooks_.Take, file = current.FileName] { take(file); });
            break;
        case Kind::CrawlText:
            if (hooks_.Crawl)
                callOnMain([crawl = hooks_.Crawl, file = current.FileName, speed = parameter.N] { crawl(file, speed); });
            break;
        case Kind::Gpi:
            if (hooks_.Gpi)
                callOnMain([gpi = hooks_.Gpi, n = parameter.N] { gpi(n); });
            break;
        case Kind::GoTo: {
            bool moved = false;
            list_.Update([&](SequencerRows& all) { moved = run.GoTo(all); });
            if (moved && hooks_.RowsChanged)
                post(hooks_.RowsChanged);
            break;
        }
        case Kind::Unknown:
            break;
        default: {
            if (!unreadable_.isEmpty()) {
                tellNotOnAir(unreadable_);
                break;
            }
            const SequencerEffect::TransitionCall call = SequencerEffect::Transition(current.Effect, parameter);
            writeTransition(call.Type, call.Size, call.Steps);
            break;
        }
        }
        if (stop_)
            break;
        row = run.Advance(list_.Rows());
        if (!pause(10))
            break;
    }
    return {};
}

void TRunThread::prepare(const SequencerRow& Row, std::unique_ptr<TFailas>& Page)
{
    unreadable_.clear();
    if (ombrix::storedFileExists(Row.FileName)) {
        TBitmap32 picture;
        QString error;
        if (QFileInfo(Row.FileName).suffix().toUpper() != QLatin1String("PGW")) {
            // Loaded at the output size; the loader's failure picture is dropped, never aired.
            if (!LoadPictureWithMatte(settings_.Height, settings_.Width, Row.FileName, settings_.Wide16x9, picture)) {
                picture = TBitmap32();
                error = PictureNotLoadedReason(Row.FileName);
            }
        } else {
            TBitmap32 page = RenderPageToBitmap(Page, Row.FileName, false, false, settings_.Layer, &error);
            if (!page.Empty()) {
                picture.SetSize(settings_.Width, settings_.Height);
                page.SetDrawMode(DrawMode::Opaque);
                picture.Draw(picture.BoundsRect(), page.BoundsRect(), page);
            }
        }
        if (picture.Empty()) {
            // A row that cannot be read shows nothing new: its cut or transition leaves the layer as
            // it is and says why; the frame keeps the last picture for the rows after it.
            // The kept frame already holds the logo: nothing more is drawn into it.
            unreadable_ = QStringLiteral("cannot load %1: %2")
                              .arg(Row.FileName, error.isEmpty() ? QStringLiteral("it gives no picture") : error);
            return;
        }
        frame_ = std::move(picture);
        // A picture of another size than the output (a loader that kept its own) is cut or padded
        // to it, so the layer always gets a whole frame.
        if (frame_.Width() != settings_.Width || frame_.Height() != settings_.Height) {
            TBitmap32 whole(settings_.Width, settings_.Height);
            whole.Clear(0);
            frame_.SetDrawMode(DrawMode::Opaque);
            whole.Draw(0, 0, frame_);
            frame_ = std::move(whole);
        }
    }
    if (ombrix::storedFileExists(settings_.LogoFile)) {
        TBitmap32 logo;
        LoadPictureForAir(-1, -1, settings_.LogoFile, settings_.Wide16x9, logo);
        const bool meets = qint64(settings_.LogoX) < frame_.Width() && qint64(settings_.LogoY) < frame_.Height()
            && qint64(settings_.LogoX) + logo.Width() > 0 && qint64(settings_.LogoY) + logo.Height() > 0;
        if (meets) {
            logo.SetDrawMode(DrawMode::Blend);
            frame_.Draw(settings_.LogoX, settings_.LogoY, logo);
        }
    }
}

void TRunThread::writeTransition(int Type, int Size, int Steps)
{
    TMemoryLayer* layer = settings_.Layer;
    if (!layer || !layer->IsValid()) {
        tellNotOnAir(LayerWriteResult::NoLayer);
        return;
    }
    auto write = [Type, Size, Steps](TMemoryLayer& target, const TBitmap32& frame, TransitionStop stop) {
        return RunTransition(Type, Size, Steps, target, frame, stop);
    };
    if (!settings_.Queue) {
        tellNotOnAir(write(*layer, frame_, &stop_));
        return;
    }
    // Set by the job when it has run; a job dropped unrun was stopped by the window (a clear of
    // the layer), which is then what the layer shows.
    auto outcome = std::make_shared<std::atomic<LayerWriteResult>>(LayerWriteResult::Stopped);
    const auto result = settings_.Queue->Submit(
        *layer,
        [write, frame = frame_, outcome](TMemoryLayer& target, TransitionStop stop) {
            const LayerWriteResult written = write(target, frame, stop);
            outcome->store(written);
            return written;
        },
        LayerQueue::BusyPolicy::Queue);
    if (result == LayerQueue::SubmitResult::Refused) {
        tellNotOnAir(QStringLiteral("the layer is busy with a queue of transitions"));
        return;
    }
    // The run goes on when the transition is on screen, as when it was written from here.
    while (!settings_.Queue->WaitIdle(*layer, 100)) {
        if (stop_) {
            settings_.Queue->Hurry(*layer);
            return;
        }
    }
    tellNotOnAir(outcome->load());
}

namespace {
const QString RowPicture = QStringLiteral("the play list's picture");
}

void TRunThread::tellNotOnAir(LayerWriteResult Result)
{
    tell(LayerWriter::NotOnAirText(settings_.Layer ? int(settings_.Layer->Number()) : 0, RowPicture, Result));
}

void TRunThread::tellNotOnAir(const QString& Reason)
{
    tell(LayerWriter::NotOnAirText(settings_.Layer ? int(settings_.Layer->Number()) : 0, RowPicture, Reason));
}

void TRunThread::tell(const QString& Text)
{
    if (Text.isEmpty())
        return;
    qCWarning(lcSequencer).noquote() << Text;
    if (hooks_.NotOnAir)
        post([notOnAir = hooks_.NotOnAir, Text] { notOnAir(Text); });
}
