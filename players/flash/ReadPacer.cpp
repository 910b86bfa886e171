#include "players/flash/ReadPacer.h"

#include <algorithm>

ReadPacer::ReadPacer(std::int64_t FrameMs)
{
    SetFrameMs(FrameMs);
}

void ReadPacer::SetFrameMs(std::int64_t FrameMs)
{
    frameMs_ = std::max<std::int64_t>(1, FrameMs);
}

void ReadPacer::Restart()
{
    started_ = false;
    lastWasNew_ = false;
}

std::int64_t ReadPacer::DelayMs(std::int64_t NowMs) const
{
    return started_ ? std::max<std::int64_t>(0, nextMs_ - NowMs) : 0;
}

void ReadPacer::Read(std::int64_t NowMs, bool NewPicture)
{
    // Every read takes its place on a second grid, given back or not; a place is given back only
    // while that grid has not run ahead of the clock, so over time the page is read no more than
    // once an output frame even when it keeps showing each picture twice.
    const bool giveBack = started_ && !NewPicture && lastWasNew_ && everyReadMs_ <= NowMs;
    everyReadMs_ = started_ ? std::max(everyReadMs_ + frameMs_, NowMs) : NowMs;
    if (giveBack) {
        // The page showed again what the read before had taken: its place goes back.
        lastWasNew_ = false;
        return;
    }
    // A read more than a frame behind the grid moves the grid: the credit a pause or a slow
    // page leaves is one frame, not a burst of reads.
    nextMs_ = (started_ ? std::max(nextMs_, NowMs - frameMs_) : NowMs) + frameMs_;
    started_ = true;
    lastWasNew_ = NewPicture;
}
