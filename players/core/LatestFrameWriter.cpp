#include "players/core/LatestFrameWriter.h"

#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"

LatestFrameWriter::LatestFrameWriter(TMemoryLayer& Layer, std::function<void()> Ended)
    : layer_(Layer)
    , ended_(std::move(Ended))
    , loop_(&stop_)
    , thread_([this] { run(); })
{
}

LatestFrameWriter::~LatestFrameWriter()
{
    Finish(TPlayEnd::Clear);
    thread_.join();
}

void LatestFrameWriter::Post(QImage Frame)
{
    if (Frame.isNull())
        return; // no picture: what is on the layer stays
    // Any conversion is made before the lock: the writer thread never waits on a whole picture.
    if (Frame.format() != QImage::Format_ARGB32)
        Frame = std::move(Frame).convertToFormat(QImage::Format_ARGB32);
    {
        std::lock_guard guard(lock_);
        if (finishing_)
            return;
        if (pending_)
            ++replaced_;
        pending_ = std::move(Frame);
        giveWay_ = true;
    }
    wake_.notify_all();
}

void LatestFrameWriter::Finish(TPlayEnd End)
{
    {
        std::lock_guard guard(lock_);
        if (finishing_)
            return;
        finishing_ = true;
        end_ = End;
        giveWay_ = true;
        // As every closing player: what still lands gets the stop grace, no more.
        stop_ = true;
    }
    wake_.notify_all();
}

void LatestFrameWriter::run()
{
    for (;;) {
        std::optional<QImage> frame;
        bool finishing = false;
        {
            std::unique_lock lock(lock_);
            wake_.wait(lock, [this] { return pending_ || finishing_; });
            frame.swap(pending_);
            finishing = finishing_;
            giveWay_ = false;
        }
        if (!frame) {
            if (finishing)
                break;
            continue;
        }
        // The last picture gets the stop grace; a moving one gives way to a newer one.
        const LayerWriter::Paint paint = [&](std::uint8_t* slot) {
            layer_.PaintRows(slot, frame->constBits(), std::size_t(frame->bytesPerLine()), frame->width(), frame->height());
        };
        const LayerWriteResult result = finishing ? loop_.Land(layer_, paint, &stop_, LayerWriter::StopGraceMs)
                                                  : loop_.Land(layer_, paint, &giveWay_, 0);
        if (result == LayerWriteResult::Written) {
            layer_.SetOnAir(1);
            continue;
        }
        // Given way: a newer picture goes next, or at the finish this one is still the newest.
        std::unique_lock guard(lock_);
        if (result == LayerWriteResult::NoLayer && !finishing) {
            // The layer (or its mutex) is not open: nothing could be written at once, so the
            // picture is tried again a frame later, or when a newer one or the finish comes.
            ++refused_;
            wake_.wait_for(guard, std::chrono::milliseconds(LayerWriter::ProtocolFrameMs),
                           [this] { return pending_ || finishing_; });
        }
        if (!pending_ && !finishing)
            pending_ = std::move(frame);
        else if (!finishing)
            ++replaced_;
    }
    endOfPlay();
    if (ended_)
        ended_();
}

void LatestFrameWriter::endOfPlay()
{
    // A play that wrote nothing has nothing of its own on the layer: it is not written, only taken
    // off air. The writer keeps no picture to restore: any other end clears.
    if (end_ == TPlayEnd::Keep)
        loop_.End(layer_, ProducerLoop::Ending::Keep);
    else if (loop_.FramesWritten() == 0)
        loop_.End(layer_, ProducerLoop::Ending::OffAir);
    else
        loop_.End(layer_, ProducerLoop::Ending::Clear);
}
