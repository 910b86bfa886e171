#include "players/timecrawl/TCrawlTimeThread.h"

#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCrawlText)

namespace {

constexpr int HeldPollMs = 10;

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

void TCrawlTimeThread::run()
{
    // A moving frame is only rendered for a free slot; it waits its turn until the stop.
    ProducerLoop::Rules rules;
    rules.SlotWaitMs = LayerWriter::SlotWaitMs;
    rules.UntilTaken = true;
    ProducerLoop loop(thread_.StopFlag(), rules);
    const auto paint = [this](std::uint8_t* slot) { renderer_->WriteFrame(slot, LayerLayout::RowStride); };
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
        while (Held && loop.Pause(HeldPollMs)) {
        }
        waitsForStart_ = false;
        if (!thread_.Stopping()) {
            // The picture on air once the start has released the layer from the others.
            TBitmap32 background;
            LayerWriter::ReadShownFrame(layer_, background);
            hadBackground = !background.Empty();
            renderer_->SetBackground(hadBackground ? &background : nullptr);
        }
        loop.Run(
            layer_,
            [&](LayerWriter::Paint& frame) {
                const double started = loop.ElapsedMs();
                renderer_->Render(Held ? 0.0f : Speed.load());
                renderer_->ConsumeLeft();
                RenderTime = loop.ElapsedMs() - started;
                frame = paint;
                return ProducerLoop::Made::Frame;
            },
            [&](bool written) {
                if (!written)
                    return false;   // stopped while waiting
                frameWritten();
                if (!renderer_->AtEnd())
                    return true;
                if (Loop && !renderer_->Text().Text.isEmpty()) {
                    // The file is read again, so a newsroom's changes come in with the next
                    // round; a read that finds nothing (the file being rewritten) repeats the
                    // text that was there rather than blanking the crawl.
                    TCrawlText previous = renderer_->Text();
                    readText();
                    if (renderer_->Text().Text.isEmpty())
                        renderer_->SetText(std::move(previous));
                    return true;
                }
                // The text is out: the band without it (with the picture restored around it) is
                // what the crawl ends on.
                renderer_->RenderEnd();
                if (loop.Land(layer_, paint, thread_.StopFlag(), LayerWriter::StopGraceMs) == LayerWriteResult::Written)
                    frameWritten();
                return false;
            });
        endOfPlay(loop, hadBackground);
    }
    finished_ = true;
    if (ended_)
        ended_();
}

void TCrawlTimeThread::frameWritten()
{
    layer_.SetOnAir(1);
    ++FramesWritten;
}

void TCrawlTimeThread::endOfPlay(ProducerLoop& loop, bool HadBackground)
{
    if (loop.FramesWritten() == 0 || Replaced) {
        // Never started (nothing of ours is on the layer), or a successor writes the layer.
        return;
    }
    if (!HadBackground) {
        // Nothing was under the crawl: its last frame, the band without text, goes off air.
        loop.End(layer_, ProducerLoop::Ending::OffAir);
        return;
    }
    // The picture that was on the layer comes back.
    renderer_->SetText(TCrawlText {});
    renderer_->RenderEnd();
    loop.End(layer_, ProducerLoop::Ending::Restore,
             [this](std::uint8_t* slot) { renderer_->WriteFrame(slot, LayerLayout::RowStride); });
}
