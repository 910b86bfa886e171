#include "players/scroll/TScrollThread.h"

#include "medialib/layers/TMemoryLayer.h"
#include "platform/ipc/NamedMutex.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int PollMs = 1;
constexpr int EndStepMs = 10;
// A lock attempt gives up after this so a stop is seen even while another program holds the
// layer for a long transition.
constexpr int LockTimeoutMs = 100;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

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
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void TScrollThread::Join()
{
    if (thread_.joinable())
        thread_.join();
}

void TScrollThread::run()
{
    // Stopped before it ran (a player closed at once): the layer is left as it was.
    if (!stop_ && layer_.IsValid() && strip_) {
        TBitmap32 current;
        if (layer_.GetOnAir()) {
            ombrix::NamedMutexLocker lock(layer_.Mutex(), LockTimeoutMs);
            layer_.ReadFrame(layer_.GetReadIndex(), current);
        }
        strip_->Start(current.Empty() ? nullptr : &current);
        layer_.SetOnAir(1);
        bool ended = false;
        while (!stop_ && !ended) {
            strip_->PrepareNext();
            {
                ombrix::NamedMutexLocker lock(layer_.Mutex(), LockTimeoutMs);
                if (lock.isLocked()) {
                    const std::uint8_t index = layer_.GetWriteIndex();
                    if (!layer_.GetSlotReady(index)) {
                        ended = strip_->WriteFrame(layer_.FrameAddress(index), LayerLayout::RowStride, Step, Held);
                        layer_.SetSlotReady(index, 1);
                        layer_.SetWriteIndex(std::uint8_t(index + 1));
                    }
                }
            }
            sleepMs(PollMs);
        }
        endOfPlay();
    }
    finished_ = true;
    if (ended_)
        ended_();
}

void TScrollThread::endOfPlay()
{
    for (int waited = 0; waited < EndWaitMs && layer_.GetSlotReady(layer_.GetWriteIndex()); waited += EndStepMs)
        sleepMs(EndStepMs);
    {
        ombrix::NamedMutexLocker lock(layer_.Mutex(), EndWaitMs);
        // Written even when the consumer has not freed the slot: the layer must not keep the
        // last moving picture once the player is gone.
        layer_.FillFrame(0);
    }
    const int frameCount = std::max<int>(1, layer_.GetFrameCount());
    for (int waited = 0; waited < EndWaitMs; waited += EndStepMs) {
        if ((layer_.GetReadIndex() + 1) % frameCount == layer_.GetWriteIndex() % frameCount)
            break;
        sleepMs(EndStepMs);
    }
    layer_.SetOnAir(0);
}
