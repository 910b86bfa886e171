#include "players/scroll/ScrollStrip.h"

#include <algorithm>
#include <cstring>

ScrollStrip::ScrollStrip(Direction Dir, int Width, int Height, int LastScreen, Renderer Render, TBitmap32 Blank)
    : dir_(Dir)
    , width_(std::max(1, Width))
    , height_(std::max(1, Height))
    , lastScreen_(std::max(0, LastScreen))
    , render_(std::move(Render))
    , blank_(std::move(Blank))
    , bandBottom_(height_ - 1)
{
    if (blank_.Width() != width_ || blank_.Height() != height_) {
        blank_.SetSize(width_, height_);
        blank_.Clear(0);
    }
    // Every buffer has its pixels from the start: a frame may read a buffer that is not ready yet
    // (the renderer is behind), which must show stale pixels, never reach outside memory.
    for (Screen& screen : screens_) {
        screen.Bitmap.SetSize(width_, height_);
        screen.Bitmap.Clear(0);
    }
}

void ScrollStrip::Start(const TBitmap32* Current)
{
    Screen& first = buffer(0);
    if (Current && Current->Width() == width_ && Current->Height() == height_)
        first.Bitmap = *Current;
    else
        first.Bitmap = blank_;
    first.Ready = true;
    first.Last = false;
    Screen& second = buffer(1);
    second.Bitmap.SetSize(width_, height_);
    second.Bitmap.Clear(0);
    if (render_)
        render_(second.Bitmap);
    second.Ready = true;
    second.Last = false;
    prepared_ = 1;
    lastPrepared_ = false;
    current_ = 0;
    offset_ = 0;
}

bool ScrollStrip::BandIsValid(int Top, int Bottom, int Height)
{
    if (Top == -1 || Bottom == -1)
        return true;
    return Top <= Height && Bottom >= 0 && Top <= Bottom;
}

void ScrollStrip::SetBand(int Top, int Bottom)
{
    if (Top == -1 || Bottom == -1) {
        bandTop_ = 0;
        bandBottom_ = height_ - 1;
        return;
    }
    bandTop_ = std::clamp(Top, 0, height_ - 1);
    bandBottom_ = std::clamp(Bottom, bandTop_, height_ - 1);
}

bool ScrollStrip::PrepareNext()
{
    const int p = prepared_;
    if (p > lastScreen_ + 1 || buffer(p + 1).Ready)
        return false;
    Screen& next = buffer(p + 1);
    if (p <= lastScreen_) {
        next.Bitmap.SetSize(width_, height_);
        next.Bitmap.Clear(0);
        if (render_)
            render_(next.Bitmap);
    } else {
        next.Bitmap = blank_;
    }
    next.Ready = true;
    next.Last = p >= lastScreen_;
    prepared_ = p + 1;
    lastPrepared_ = prepared_ > lastScreen_ + 1;
    return true;
}

int ScrollStrip::advance(int From, int Step, bool& Moved)
{
    const int size = dir_ == Direction::Up ? height_ : width_;
    Moved = true;
    if (From + Step < size)
        return From + Step;
    // Moving on needs the screen after the next: a frame may take rows from two screens.
    if (buffer(current_ + 2).Ready) {
        buffer(current_).Ready = false;
        ++current_;
        return (From + Step) % size;
    }
    Moved = false;
    return From;
}

int ScrollStrip::RollStepForSpeed(int Position)
{
    // Position 10 jumps to 24 lines: the fastest roll the operators asked for.
    static constexpr int Steps[] = {0, 1, 2, 4, 6, 8, 10, 12, 14, 16, 24};
    return Steps[std::clamp(Position, 0, 10)];
}

const TBitmap32& ScrollStrip::screenBitmap(int Index) const
{
    if (Index > prepared_)
        return blank_;
    return screens_[std::size_t(Index & 3)].Bitmap;
}

const Color32* ScrollStrip::rowAt(int StripRow) const
{
    StripRow = std::clamp(StripRow, 0, 2 * height_ - 1);
    if (StripRow < height_)
        return screenBitmap(current_).ScanLine(StripRow);
    return screenBitmap(current_ + 1).ScanLine(StripRow - height_);
}

bool ScrollStrip::WriteFrame(std::uint8_t* Frame, int StrideBytes, int Step, bool Held)
{
    if (!Frame || StrideBytes < width_ * 4)
        return false;
    const int size = dir_ == Direction::Up ? height_ : width_;
    // Two steps per frame may move on by at most one screen.
    Step = std::clamp(Step, 0, (size - 1) / 2);
    return dir_ == Direction::Up ? writeRoll(Frame, StrideBytes, Step, Held)
                                 : writeCrawl(Frame, StrideBytes, Step, Held);
}

bool ScrollStrip::writeRoll(std::uint8_t* Frame, int StrideBytes, int Step, bool Held)
{
    const std::size_t rowBytes = std::size_t(width_) * 4;
    const auto copyRow = [&](int y, int stripRow) {
        std::memcpy(Frame + std::size_t(y) * std::size_t(StrideBytes), rowAt(stripRow), rowBytes);
    };
    if (Held) {
        for (int y = 0; y < height_; ++y)
            copyRow(y, offset_ + y);
        return false;
    }
    for (int y = 0; y < height_; y += 2)
        copyRow(y, offset_ + y);
    bool moved = true;
    const int second = advance(offset_, Step, moved);
    // The second field is one step further on; its row y is strip row y - 1 of that position,
    // so that with step 1 the frame is the strip at the first position row for row.
    for (int y = 1; y < height_; y += 2)
        copyRow(y, second + y - 1);
    offset_ = advance(second, Step, moved);
    // Stuck with the blank screen prepared: it fills the frame now.
    return !moved && lastPrepared_;
}

bool ScrollStrip::writeCrawl(std::uint8_t* Frame, int StrideBytes, int Step, bool Held)
{
    std::memset(Frame, 0, std::size_t(StrideBytes) * std::size_t(height_));
    // The odd rows' position, one step on, possibly already in the next buffer.
    int later = offset_;
    int laterBuffer = current_;
    if (offset_ + Step < width_) {
        later = offset_ + Step;
    } else if (buffer(current_ + 2).Ready) {
        later = (offset_ + Step) % width_;
        laterBuffer = current_ + 1;
    }
    for (int j = bandTop_; j <= bandBottom_; ++j) {
        const bool odd = (j & 1) != 0 && !Held;
        const int from = odd ? later : offset_;
        const int source = odd ? laterBuffer : current_;
        auto* row = reinterpret_cast<Color32*>(Frame + std::size_t(j) * std::size_t(StrideBytes));
        std::memcpy(row, screenBitmap(source).ScanLine(j) + from, std::size_t(width_ - from) * 4);
        std::memcpy(row + (width_ - from), screenBitmap(source + 1).ScanLine(j), std::size_t(from) * 4);
    }
    if (!Held) {
        if (offset_ + 2 * Step < width_) {
            offset_ += 2 * Step;
        } else if (buffer(current_ + 2).Ready) {
            buffer(current_).Ready = false;
            ++current_;
            offset_ = (offset_ + 2 * Step) % width_;
        } else if (lastPrepared_) {
            return true;
        }
    }
    // The page's last column has passed the left edge.
    return buffer(current_).Last && (extent_ % width_) < offset_;
}
