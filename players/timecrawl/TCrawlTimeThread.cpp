#include "players/timecrawl/TCrawlTimeThread.h"


#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcCrawlText)

namespace {

constexpr int CrawlPollMs = 1;
constexpr int HeldPollMs = 10;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

TCrawlTimeThread::TCrawlTimeThread(TMemoryLayer& Layer, const TNewFontDialog& Style, Settings Setup,
                                   std::function<void()> Ended)
    : layer_(Layer)
    , style_(std::make_shared<TNewFontDialog>())
    , setup_(std::move(Setup))
    , ended_(std::move(Ended))
{
    style_->AssignStyle(&Style);
}

TCrawlTimeThread::~TCrawlTimeThread()
{
    Stop();
    Join();
}

void TCrawlTimeThread::Start()
{
    thread_.Start([this] { run(); });
}

void TCrawlTimeThread::Join()
{
    thread_.Join();
}

void TCrawlTimeThread::readText()
{
    renderer_->SetText(ReadCrawlText(setup_.FileName, setup_.AllowDocuments, *style_, setup_.Narrow));
}

bool TCrawlTimeThread::writeFrame(bool Landing)
{
    const auto paint = [this](std::uint8_t* slot) { renderer_->WriteFrame(slot, LayerLayout::RowStride); };
    LayerWriteResult result;
    if (Landing) {
        // The band without its text and the restored picture are what the crawl ends on.
        result = LayerWriter::Land(layer_, paint, thread_.StopFlag(), LayerWriter::StopGraceMs);
    } else {
        // A moving frame is only rendered for a free slot; it waits its turn until the stop.
        do
            result = LayerWriter::Offer(layer_, paint, LayerWriter::SlotWaitMs, thread_.StopFlag());
        while (result == LayerWriteResult::SlotBusy || result == LayerWriteResult::MutexBusy);
    }
    if (result != LayerWriteResult::Written)
        return false;
    layer_.SetOnAir(1);
    ++FramesWritten;
    return true;
}

void TCrawlTimeThread::run()
{
    bool hadBackground = false;
    // Stopped before it ran (closed at once) or no layer: the layer is left as it was.
    if (!thread_.Stopping() && layer_.IsValid()) {
        renderer_ = std::make_unique<TimedCrawlRenderer>(layer_.GetWidth(), layer_.GetHeight(), setup_.Narrow);
        renderer_->SetBand(setup_.BandTop, setup_.BandHeight, *style_);
        readText();
        if (setup_.ShowTime > 0) {
            const int tenths = SpeedTenthsForShowTime(renderer_->Text().TravelWidth(layer_.GetWidth()), setup_.ShowTime);
            Speed = float(tenths) / 10.0f;
            ShowTimeSpeed = tenths;
        }
        // Nothing is written before the start: a held crawl leaves the layer as it is.
        waitsForStart_ = Held.load();
        while (Held && !thread_.Stopping())
            sleepMs(HeldPollMs);
        waitsForStart_ = false;
        if (!thread_.Stopping()) {
            // The picture on air once the start has released the layer from the others.
            TBitmap32 background;
            LayerWriter::ReadShownFrame(layer_, background);
            hadBackground = !background.Empty();
            renderer_->SetBackground(hadBackground ? &background : nullptr);
        }
        while (!thread_.Stopping()) {
            if (layer_.GetSlotReady(layer_.GetWriteIndex())) {
                sleepMs(CrawlPollMs);
                continue;
            }
            const auto started = std::chrono::steady_clock::now();
            renderer_->Render(Held ? 0.0f : Speed.load());
            renderer_->ConsumeLeft();
            RenderTime = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            if (!writeFrame(false))
                break;   // stopped while waiting
            if (renderer_->AtEnd()) {
                if (Loop && !renderer_->Text().Text.isEmpty()) {
                    // The file is read again, so a newsroom's changes come in with the next
                    // round; a read that finds nothing (the file being rewritten) repeats the
                    // text that was there rather than blanking the crawl.
                    TCrawlText previous = renderer_->Text();
                    readText();
                    if (renderer_->Text().Text.isEmpty())
                        renderer_->SetText(std::move(previous));
                    continue;
                }
                // The text is out: the band without it, then the end.
                renderer_->RenderEnd();
                writeFrame(true);
                break;
            }
        }
        endOfPlay(hadBackground);
    }
    finished_ = true;
    if (ended_)
        ended_();
}

void TCrawlTimeThread::endOfPlay(bool HadBackground)
{
    if (FramesWritten == 0)
        return;   // never started: nothing of ours is on the layer
    if (Replaced)
        return;   // a successor writes the layer
    if (!HadBackground) {
        // Nothing was under the crawl: its last frame, the band without text, goes off air.
        LayerWriter::WaitDrained(layer_, LayerWriter::DrainWaitMs, LayerWriter::NoStop);
        layer_.SetOnAir(0);
        return;
    }
    // The picture that was on the layer comes back.
    renderer_->SetText(TCrawlText {});
    renderer_->RenderEnd();
    EndPlayOnLayer(layer_, TPlayEnd::Restore, thread_.StopFlag(),
                   [this](std::uint8_t* slot) { renderer_->WriteFrame(slot, LayerLayout::RowStride); });
}
