#include "players/scroll/TScrollThread.h"

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/layers/LayerWriter.h"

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
    // Stopped before it ran (a player closed at once): the layer is left as it was.
    if (!thread_.Stopping() && layer_.IsValid() && strip_) {
        TBitmap32 current;
        LayerWriter::ReadShownFrame(layer_, current);
        strip_->Start(current.Empty() ? nullptr : &current);
        layer_.SetOnAir(1);
        bool ended = false;
        while (!thread_.Stopping() && !ended) {
            strip_->PrepareNext();
            // A frame that finds the ring full is not written and the strip does not move: the
            // same position is offered again, so a slow consumer slows the scroll, never skips it.
            LayerWriter::Offer(
                layer_,
                [&](std::uint8_t* slot) {
                    ended = strip_->WriteFrame(slot, LayerLayout::RowStride, Step, Held);
                },
                LayerWriter::SlotWaitMs, thread_.StopFlag());
        }
        endOfPlay();
    }
    finished_ = true;
    if (ended_)
        ended_();
}

void TScrollThread::endOfPlay()
{
    // The layer must not keep the last moving picture once the player is gone.
    EndPlayOnLayer(layer_, TPlayEnd::Clear, thread_.StopFlag());
}
