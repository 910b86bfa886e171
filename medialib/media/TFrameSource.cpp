/*
 * Keeps a ring of decoded frames ahead of the player: loaderMain fetches each frame outside the
 * mutex through the subclass's fetchFrame, and advanceLocked then publishes it and decides what
 * comes after a pass (hold, backward pass, loop or end). The player takes published buffers in
 * ring order with GetNextFrame, or looks for one frame with GetFrameAt. Rewinds and jumps bump
 * generation_, so a fetch that was running at that moment is dropped. Subclasses set frameCount_
 * and call setupRing before Resume, and call stopLoader before their own members go away.
 */
#include "medialib/media/TFrameSource.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cstring>

Q_LOGGING_CATEGORY(lcFrames, "ombrix.frames", QtWarningMsg)

namespace {

constexpr auto LoaderPause = std::chrono::milliseconds(10);
// An end hold of 65535 or of any negative length is stored as 0, meaning no hold.
constexpr int NoHoldStored = 65535;

// Pixels only: the player's bitmap keeps its own draw mode and master alpha.
void copyPixels(const TBitmap32& src, TBitmap32& dst)
{
    dst.SetSize(src.Width(), src.Height());
    if (!src.Empty())
        std::memcpy(dst.Bits(), src.Bits(), src.ByteSize());
}

// Rows 1, 3, 5, ... (the second field) of src into the same rows of dst.
void copySecondField(const TBitmap32& src, TBitmap32& dst)
{
    // Only the area both bitmaps cover is copied, so bitmaps of different sizes never overrun each
    // other.
    const int width = std::min(src.Width(), dst.Width());
    const int height = std::min(src.Height(), dst.Height());
    if (width <= 0)
        return;
    for (int y = 1; y < height; y += 2)
        std::memcpy(dst.ScanLine(y), src.ScanLine(y), std::size_t(width) * sizeof(Color32));
}

} // namespace

bool IsBitmapEmpty(const TBitmap32& Bitmap)
{
    if (Bitmap.Empty())
        return true;
    const std::size_t count = std::size_t(Bitmap.Width()) * std::size_t(Bitmap.Height());
    const Color32* p = Bitmap.Bits();
    // A fully transparent black frame counts as empty, so the player can tell a blank frame from a
    // real one when the last frame stays on air.
    return std::all_of(p, p + count, [](Color32 c) { return c == 0; });
}

TFrameSource::TFrameSource(const Settings& settings)
    : narrow_(settings.Narrow), loop_(settings.Loop), revers_(settings.Revers),
      lastFrameOnAir_(settings.LastFrameOnAir), lastFrameTime_(normalisedLastFrameTime(settings.LastFrameTime)),
      requestedBufferCount_(settings.BufferCount)
{
    width_ = settings.Width;
    height_ = settings.Height;
    holdRemaining_ = lastFrameTime_;
    holdFrames_ = lastFrameTime_.load();
    restarted_ = true;
}

void TFrameSource::SetLoop(bool Value)
{
    std::lock_guard lock(mutex_);
    loop_ = Value;
}

void TFrameSource::SetRevers(bool Value)
{
    std::lock_guard lock(mutex_);
    revers_ = Value;
}

void TFrameSource::SetLastFrameOnAir(bool Value)
{
    std::lock_guard lock(mutex_);
    lastFrameOnAir_ = Value;
}

void TFrameSource::SetLastFrameTime(int Value)
{
    std::lock_guard lock(mutex_);
    const int old = lastFrameTime_;
    lastFrameTime_ = normalisedLastFrameTime(Value);
    // The new length applies only while the hold has not started, that is, while holdRemaining_
    // still equals the old length. With an old length of 5 and 3 repetitions left, the running
    // hold keeps its count.
    if (holdRemaining_ == old) {
        holdRemaining_ = lastFrameTime_;
        holdFrames_ = int(lastFrameTime_);
    }
}

TFrameSource::~TFrameSource()
{
    stopLoader();
}

int TFrameSource::normalisedLastFrameTime(int LastFrameTime)
{
    if (LastFrameTime == NoHoldStored || LastFrameTime < 0)
        return 0;
    // Values above 65535 are capped at 65535. For example, 100000 becomes 65535 and -4 becomes 0.
    return std::min(LastFrameTime, NoHoldStored);
}

void TFrameSource::setupRing(int BufferCount, int Width, int Height)
{
    ring_.clear();
    // A ring has 2 to 255 buffers: a request for 1 gives 2 and a request for 300 gives 255.
    // Backward play needs two buffers, one held while the next is filled.
    ring_.resize(std::size_t(std::clamp(BufferCount, 2, 255)));
    for (FrameBuffer& buffer : ring_)
        buffer.Bitmap.SetSize(Width, Height);
}

void TFrameSource::Resume()
{
    // There is nothing to start without frames or a ring. A stopped source is never restarted,
    // because stop_ stays set.
    if (thread_.joinable() || frameCount_ <= 0 || ring_.empty() || stop_)
        return;
    thread_ = std::thread([this] { loaderMain(); });
}

void TFrameSource::stopLoader()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stop_ is set under the mutex so the loader cannot miss it between its check and its
        // wait. The notify then cuts its 10 ms wait short.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TFrameSource::loaderMain()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        // The loader fetches only into the next buffer in ring order, and only once the player has
        // freed it. Otherwise it sleeps until woken or for at most LoaderPause.
        if (!ended_ && ring_[std::size_t(fillSlot_)].Free) {
            const int slot = fillSlot_;
            const int index = nextIndex_;
            // The values are captured before unlocking. Whatever happens to the shared state
            // during the fetch, the result can be matched against the current generation
            // afterwards.
            const std::uint64_t generation = generation_;
            lock.unlock();
            // An exception from fetchFrame leaves the result Fatal, so the loader ends instead of
            // retrying.
            FetchResult result = FetchResult::Fatal;
            bool empty = false;
            try {
                TBitmap32& target = ring_[std::size_t(slot)].Bitmap;
                result = fetchFrame(index, target);
                if (result == FetchResult::Loaded || result == FetchResult::Unchanged)
                    empty = IsBitmapEmpty(target);
            } catch (const std::exception& e) {
                qCWarning(lcFrames, "frames: frame %d: %s", index, e.what());
            } catch (...) {
                qCWarning(lcFrames, "frames: frame %d: unknown error", index);
            }
            lock.lock();
            // A stale result is dropped without advancing fillSlot_. The same buffer stays free
            // and is fetched again for the new nextIndex_.
            if (generation == generation_ && !stop_)
                advanceLocked(slot, index, result, empty);
            continue;
        }
        wake_.wait_for(lock, LoaderPause);
    }
}

void TFrameSource::advanceLocked(int slot, int index, FetchResult result, bool empty)
{
    if (result == FetchResult::Fatal) {
        ended_ = true;
        return;
    }
    if (result == FetchResult::Skipped) {
        // A sequence where no frame decodes would otherwise spin forever and keep the player
        // waiting for a buffered ring.
        if (++failedInRow_ >= frameCount_) {
            qCWarning(lcFrames, "frames: no frame of the sequence decodes; the source ends");
            ended_ = true;
            return;
        }
    } else {
        // The buffer is published (forward), or held for the next backward frame's field.
        failedInRow_ = 0;
        FrameBuffer& buffer = ring_[std::size_t(slot)];
        buffer.Empty = empty;
        buffer.FrameIndex = index;
        if (!reversing_) {
            buffer.Free = false;
        } else {
            // In a backward pass each buffer is published only one frame late. For frames 9 then
            // 8, the buffer holding 9 gets rows 1, 3, 5, ... of frame 8 and is then published, and
            // 8's buffer is held for frame 7.
            if (heldSlot_ >= 0) {
                FrameBuffer& held = ring_[std::size_t(heldSlot_)];
                copySecondField(buffer.Bitmap, held.Bitmap);
                held.Empty = IsBitmapEmpty(held.Bitmap);
                held.Free = false;
            }
            heldSlot_ = slot;
        }
        // A skipped frame leaves its buffer to the next one, so the ring never has a hole the
        // player would stop at while later buffers fill.
        fillSlot_ = nextSlot(fillSlot_);
    }

    nextIndex_ += reversing_ ? -1 : 1;
    if (nextIndex_ >= frameCount_ && !reversing_) {
        // The end hold fetches the last frame again once per repetition. With 10 frames and a hold
        // of 3, frame 9 is fetched three more times before the reverse, loop or end decision.
        if (holdRemaining_ > 0) {
            if (stopHold_) {
                // A cut-short hold reports how many repetitions were done: with a hold of 5 and 2
                // left, that is 3.
                holdFrames_ = lastFrameTime_ - holdRemaining_;
                holdRemaining_ = 0;
                stopHold_ = false;
            } else {
                --holdRemaining_;
            }
            nextIndex_ = frameCount_ - 1;
        } else if (revers_) {
            reversing_ = true;
            heldSlot_ = -1;
            nextIndex_ = frameCount_ - 1;
        } else if (loop_) {
            holdRemaining_ = lastFrameTime_;
            nextIndex_ = 0;
        } else {
            ended_ = true;
        }
    } else if (nextIndex_ < 0) {
        // The buffer of frame 0 is published with its own fields, because there is no further
        // frame to pair it with.
        if (heldSlot_ >= 0)
            ring_[std::size_t(heldSlot_)].Free = false;
        heldSlot_ = -1;
        reversing_ = false;
        holdRemaining_ = lastFrameTime_;
        if (loop_)
            nextIndex_ = 0;
        else
            ended_ = true;
    }
}

void TFrameSource::deliverLocked(int slot)
{
    FrameBuffer& buffer = ring_[std::size_t(slot)];
    // The buffer is free from here on and its old pixels are never shown again, so the frame is
    // taken over instead of copied.
    std::swap(bitmap_, buffer.Bitmap);
    lastWasEmpty_ = buffer.Empty;
    frameIndex_ = buffer.FrameIndex;
    buffer.Free = true;
    takeSlot_ = nextSlot(takeSlot_);
    ++delivered_;
}

int TFrameSource::finishWithoutFrameLocked(TBitmap32* Bitmap)
{
    // While the source has not ended, an empty ring slot just means the loader is behind, so the
    // previous frame is shown again.
    if (!ended_ || ring_.empty()) {
        if (Bitmap)
            copyPixels(bitmap_, *Bitmap);
        return 0;
    }
    if (Bitmap) {
        if (lastFrameOnAir_ && !lastWasEmpty_) {
            copyPixels(bitmap_, *Bitmap);
        } else {
            Bitmap->SetSize(bitmap_.Width(), bitmap_.Height());
            Bitmap->Clear(0);
        }
    }
    return -1;
}

int TFrameSource::GetNextFrame(TBitmap32* Bitmap)
{
    if (frameCount_ <= 0)
        return -1;
    std::unique_lock<std::mutex> lock(mutex_);
    if (ring_.empty() || ring_[std::size_t(takeSlot_)].Free)
        return finishWithoutFrameLocked(Bitmap);
    deliverLocked(takeSlot_);
    lock.unlock();
    wake_.notify_all();
    if (Bitmap)
        copyPixels(bitmap_, *Bitmap);
    return 0;
}

int TFrameSource::GetFrameAt(TBitmap32* Bitmap, int N)
{
    if (frameCount_ <= 0)
        return -1;
    // N wraps into 0..frameCount_-1: with 10 frames, -1 becomes 9 and 23 becomes 3.
    N = ((N % frameCount_) + frameCount_) % frameCount_;
    std::unique_lock<std::mutex> lock(mutex_);
    if (ring_.empty())
        return finishWithoutFrameLocked(Bitmap);

    int found = -1;
    // Only published buffers are searched, in delivery order from takeSlot_, and the search stops
    // at the first free one.
    for (int i = 0, slot = takeSlot_; i < int(ring_.size()) && !ring_[std::size_t(slot)].Free;
         ++i, slot = nextSlot(slot)) {
        if (ring_[std::size_t(slot)].FrameIndex == N) {
            found = slot;
            break;
        }
    }
    if (found >= 0) {
        // Buffers before the one found are freed unseen but still counted as delivered, so
        // Delivered keeps pace with the output.
        while (takeSlot_ != found) {
            ring_[std::size_t(takeSlot_)].Free = true;
            takeSlot_ = nextSlot(takeSlot_);
            ++delivered_;
        }
        deliverLocked(found);
        lock.unlock();
        wake_.notify_all();
        if (Bitmap)
            copyPixels(bitmap_, *Bitmap);
        return 0;
    }

    // When N is not buffered, the loader continues at N + 1, wrapping after the last frame. Every
    // published buffer is delivered at once, so the player gets the newest frame it has.
    nextIndex_ = N + 1 == frameCount_ ? 0 : N + 1;
    ++generation_;
    for (int i = 0; i < int(ring_.size()) && !ring_[std::size_t(takeSlot_)].Free; ++i)
        deliverLocked(takeSlot_);
    const int result = finishWithoutFrameLocked(Bitmap);
    lock.unlock();
    wake_.notify_all();
    return result;
}

void TFrameSource::restartLocked()
{
    nextIndex_ = 0;
    delivered_ = 0;
    fillSlot_ = 0;
    takeSlot_ = 0;
    heldSlot_ = -1;
    restarted_ = true;
    holdFrames_ = lastFrameTime_.load();
    holdRemaining_ = lastFrameTime_;
    reversing_ = false;
    failedInRow_ = 0;
    for (FrameBuffer& buffer : ring_)
        buffer.Free = true;
    ended_ = false;
    // Freeing all buffers and bumping the generation together make sure no buffer filled before
    // the restart is ever shown.
    ++generation_;
}

void TFrameSource::Rewind()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        restartLocked();
    }
    wake_.notify_all();
    WaitBuffered();
}

void TFrameSource::jumpTo(int N)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // nextIndex_ is clamped to a real frame, but Delivered takes N as given. fillSlot_ stays
        // where it is, so the buffers already filled are delivered first.
        nextIndex_ = frameCount_ > 0 ? std::clamp(N, 0, frameCount_ - 1) : 0;
        delivered_ = N;
        restarted_ = true;
        ++generation_;
    }
    wake_.notify_all();
}

bool TFrameSource::stillFilling()
{
    if (frameCount_ <= 0 || !loaderRunning() || stop_)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // The ring counts as full once its last buffer is published. ring_ is not empty here, because
    // a running loader means Resume found a ring.
    return ring_.back().Free && !ended_;
}

void TFrameSource::WaitBuffered()
{
    while (stillFilling())
        std::this_thread::sleep_for(LoaderPause);
}
