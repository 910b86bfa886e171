#include "players/scroll/TScrollThread.h"

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/layers/LayerWriter.h"
#include "players/core/ProducerLoop.h"

TScrollThread::TScrollThread(TMemoryLayer& Layer, std::unique_ptr<ScrollStrip> Strip, std::function<void()> Ended)
    : layer_(Layer)
    , strip_(std::move(Strip))
    , ended_(std::move(Ended))
{
}

TScrollThread::~TScrollThread()
{
    Stop();
    Join();
}

void TScrollThread::Start()
{
    thread_.Start([this] { run(); });
}

void TScrollThread::Join()
{
    thread_.Join();
}

void TScrollThread::run()
{
    // A frame that finds the ring full is not written and the strip does not move: the same
    // position is offered again, so a slow consumer slows the scroll, never skips it.
    ProducerLoop::Rules rules;
    rules.SlotWaitMs = LayerWriter::SlotWaitMs;
    ProducerLoop loop(thread_.StopFlag(), rules);
    // Stopped before it ran (a player closed at once): the layer is left as it was.
    if (!thread_.Stopping() && layer_.IsValid() && strip_) {
        TBitmap32 current;
        LayerWriter::ReadShownFrame(layer_, current);
        strip_->Start(current.Empty() ? nullptr : &current);
        layer_.SetOnAir(1);
        bool ended = false;
        loop.Run(
            layer_,
            [&](LayerWriter::Paint& paint) {
                strip_->PrepareNext();
                paint = [&](std::uint8_t* slot) { ended = strip_->WriteFrame(slot, LayerLayout::RowStride, Step, Held); };
                return ProducerLoop::Made::Frame;
            },
            [&](bool) { return !ended; });
        // The layer must not keep the last moving picture once the player is gone.
        loop.End(layer_, ProducerLoop::Ending::Clear);
    }
    finished_ = true;
    if (ended_)
        ended_();
}
