#include "air/clock/TTimeThread.h"

#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/OutputFrameRate.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/ipc/NamedMutex.h"
#include "players/ClockDrawing.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The clock never waits for a slot: a busy ring skips this pass, and the next one draws the time
// anew. A take may hold the layer for a whole transition; the clock then skips frames instead.
ProducerLoop::Rules clockRules()
{
    ProducerLoop::Rules rules;
    rules.SlotWaitMs = 0;
    rules.MutexWaitMs = TTimeThread::LayerLockMs;
    return rules;
}

} // namespace

TTimeThread::TTimeThread(const ombrix::ClockSource* clock, QObject* parent)
    : QObject(parent)
    , source_(clock ? clock : &ombrix::SystemClock())
    , stopwatch_(source_)
    , loop_(&stop_, clockRules())
{
    clock_.FramesPerSecond = OutputFrameRate().PerSecond();
}

TTimeThread::~TTimeThread()
{
    Terminate();
}

void TTimeThread::Resume()
{
    std::lock_guard<std::mutex> guard(waitLock_);
    if (started_)
        return;
    started_ = true;
    worker_ = std::thread([this] { run(); });
}

void TTimeThread::Terminate()
{
    {
        std::lock_guard<std::mutex> guard(waitLock_);
        stop_ = true;
        started_ = true; // a terminated thread is never started afterwards
    }
    if (worker_.joinable())
        worker_.join();
}

void TTimeThread::run()
{
    // The passes are paced by the system's clock, whatever time the clock shows.
    while (!stop_) {
        Pass();
        postMainStep();
        loop_.Pause(onAir_ ? OnAirPassMs : OffAirPassMs);
    }
}

void TTimeThread::postMainStep()
{
    if (!MainStep || stepPending_.exchange(true))
        return;
    // Queued to this object: a step still waiting when the object goes is dropped with it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            stepPending_ = false;
            if (MainStep)
                MainStep(Caption());
        },
        Qt::QueuedConnection);
}

QString TTimeThread::Caption() const
{
    std::lock_guard<std::mutex> guard(captionLock_);
    return caption_;
}

void TTimeThread::SetClockOnAir(bool OnAir)
{
    auto guard = Lock();
    clock_.OnAir = OnAir ? 1 : 0;
    streak_ = 0;
    if (OnAir) {
        clock_.LastText.clear();
        onAir_ = true;
        return;
    }
    onAir_ = false;
    TMemoryLayer* layer = LayerOf ? LayerOf(clock_.LayerNumber) : clock_.Layer();
    if (layer)
        layer->SetOnAir(0);
}

void TTimeThread::Hold(bool Held)
{
    held_ = Held;
    // A pass that began before the hold ends before the window goes on.
    auto guard = Lock();
}

bool TTimeThread::countsDown() const
{
    return !clock_.TimerMode && clock_.TimerRevers;
}

double TTimeThread::computeValue(double now)
{
    stopwatch_.Update();
    const double start = clock_.GetStartTime();
    if (clock_.TimerMode) {
        if (start <= 0)
            return stopwatch_.Value;
        return stopwatch_.Stopped ? ClockValue.load() : now - start;
    }
    if (start > 0) {
        clock_.TimerRevers = 0;
        return now - start;
    }
    return now - std::floor(now);
}

TTimeThread::PassResult TTimeThread::Pass()
{
    std::unique_lock<std::mutex> guard(clockLock_, std::try_to_lock);
    if (!guard.owns_lock() || held_)
        return PassResult::ClockBusy;
    const double value = computeValue(source_->Now());
    ClockValue = value;
    const QString text = ClockText(clock_, countsDown(), value);
    {
        std::lock_guard<std::mutex> captionGuard(captionLock_);
        caption_ = text;
    }
    if (!onAir_)
        return PassResult::OffAir;
    return writeFrame(text);
}

TTimeThread::PassResult TTimeThread::writeFrame(const QString& text)
{
    TMemoryLayer* layer = LayerOf ? LayerOf(clock_.LayerNumber) : clock_.Layer();
    if (!layer || !layer->IsValid())
        return PassResult::NoLayer;
    PassResult result = PassResult::SlotBusy;
    // Drawn only for a free slot: a skipped text stays undrawn, so the next frame redraws what
    // changed since the last one written.
    const LayerWriteResult written = loop_.Turn(*layer, [&](LayerWriter::Paint& paint) {
        DrawClockText(clock_, text);
        ComposeClockFrame(clock_, work_);
        const QRect box(clock_.Left, clock_.Top, work_.Width(), work_.Height());
        paint = [this, layer, box](std::uint8_t* slot) {
            const bool sameRun = streak_ > 0 && streakLayer_ == layer && streakBox_ == box
                && layer->GetWriteIndex() == nextIndex_;
            // A frame count from the shared block beyond the ring never lets the short way start.
            const int frameCount = std::clamp<int>(layer->GetFrameCount(), 1, LayerLayout::SlotCount);
            if (sameRun && streak_ >= frameCount)
                paintBoxOnly(slot);
            else
                layer->PaintFrameAt(slot, clock_.Left, clock_.Top, &work_, 0);
            streak_ = sameRun ? std::min(streak_ + 1, LayerLayout::SlotCount) : 1;
            streakLayer_ = layer;
            streakBox_ = box;
        };
        return ProducerLoop::Made::Frame;
    });
    if (written == LayerWriteResult::Written) {
        nextIndex_ = layer->GetWriteIndex();
        result = PassResult::Written;
    }
    if (result != PassResult::Written)
        streak_ = 0;
    layer->SetOnAir(1);
    return result;
}

void TTimeThread::paintBoxOnly(std::uint8_t* slot)
{
    if (!slot)
        return;
    // Clipped against the whole slot as a full frame write clips.
    const int left = std::max(clock_.Left, 0);
    const int top = std::max(clock_.Top, 0);
    const int right = std::min(clock_.Left + work_.Width(), LayerLayout::FrameWidth);
    const int bottom = std::min(clock_.Top + work_.Height(), LayerLayout::FrameHeight);
    for (int y = top; y < bottom; ++y)
        std::memcpy(slot + std::size_t(y) * LayerLayout::RowStride + std::size_t(left) * 4,
            work_.ScanLine(y - clock_.Top) + (left - clock_.Left), std::size_t(std::max(0, right - left)) * 4);
}
