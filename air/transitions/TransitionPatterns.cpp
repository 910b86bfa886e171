// The step patterns of blinds, mosaic and the four wipes. The row formulas work in units of L or
// F rows of one field: with an even step size every row of one formula has one parity, so the
// even and the odd field of a frame are revealed half a step apart.
#include "air/transitions/TransitionPatterns.h"

#include "platform/graphics/TBitmap32.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

namespace {

int limitedSize(int size)
{
    return std::clamp(size, Transition::MinSize, Transition::MaxSize);
}
int limitedFrames(int frames)
{
    return std::clamp(frames, 1, Transition::MaxFrames);
}

// Hands the steps to the writer and ends the transition early when its owner asks.
class Stepper {
public:
    Stepper(TransitionCanvas& canvas, const TransitionStepWriter& write, TransitionStop stop)
        : canvas_(canvas)
        , write_(write)
        , stop_(stop)
    {
    }
    // Writes an intermediate step. When the owner wants the layer back, the rest of the picture
    // is copied and written instead, and the pattern must return (false).
    bool Step()
    {
        if (stop_ && stop_->load(std::memory_order_relaxed)) {
            Last();
            return false;
        }
        write_(canvas_.Work());
        return true;
    }
    // The final step always shows the new picture whole.
    void Last()
    {
        canvas_.CopyRemaining();
        write_(canvas_.Work());
    }

private:
    TransitionCanvas& canvas_;
    const TransitionStepWriter& write_;
    TransitionStop stop_;
};

// Rows revealed per field and step by the wipes; always even and at least 2.
int wipeRows(int height, int divisor)
{
    return std::max((height / divisor) & ~1, 2);
}

} // namespace

TransitionCanvas::TransitionCanvas(TBitmap32& Work, const TBitmap32& NewPicture)
    : work_(Work)
    , source_(&NewPicture)
    , width_(Work.Width())
    , height_(Work.Height())
{
    if (width_ <= 0 || height_ <= 0) {
        width_ = height_ = 0;
        return;
    }
    rowCopied_.assign(std::size_t(height_), 0);
    if (NewPicture.Width() != width_ || NewPicture.Height() != height_) {
        // Callers pass pictures of the output size; anything else is laid on transparent black so
        // the rows stay whole and nothing is read outside the picture.
        padded_.assign(std::size_t(width_) * std::size_t(height_), 0);
        const int columns = std::min(width_, std::max(NewPicture.Width(), 0));
        const int rows = std::min(height_, std::max(NewPicture.Height(), 0));
        for (int y = 0; y < rows; ++y)
            std::memcpy(padded_.data() + std::size_t(y) * std::size_t(width_), NewPicture.ScanLine(y),
                std::size_t(columns) * 4);
    }
}

const std::uint32_t* TransitionCanvas::sourceRow(int y) const
{
    if (!padded_.empty())
        return padded_.data() + std::size_t(y) * std::size_t(width_);
    return source_->ScanLine(y);
}

void TransitionCanvas::CopyRow(int y)
{
    if (y < 0 || y >= height_)
        return;
    std::memcpy(work_.ScanLine(y), sourceRow(y), std::size_t(width_) * 4);
    rowCopied_[std::size_t(y)] = 1;
}

void TransitionCanvas::CopyRows(int First, int Count)
{
    for (int j = 0; j < Count; ++j)
        CopyRow(First + 2 * j);
}

void TransitionCanvas::CopyRect(int Left, int Top, int Right, int Bottom)
{
    Left = std::max(Left, 0);
    Top = std::max(Top, 0);
    Right = std::min(Right, width_);
    Bottom = std::min(Bottom, height_);
    if (Left >= Right)
        return;
    for (int y = Top; y < Bottom; ++y)
        std::memcpy(work_.ScanLine(y) + Left, sourceRow(y) + Left, std::size_t(Right - Left) * 4);
}

void TransitionCanvas::MarkComplete()
{
    std::fill(rowCopied_.begin(), rowCopied_.end(), 1);
}

void TransitionCanvas::CopyRemaining()
{
    for (int y = 0; y < height_; ++y)
        if (!rowCopied_[std::size_t(y)])
            CopyRow(y);
}

// Blinds: the frame is cut into bands of D rows that all open from their top at once. With a
// short duration (2 x Frames < D) a step reveals F rows of each field per band; with a long one
// the bands open two rows per field per step and write two frames per step, so the duration is
// bounded by the band height: D div 2F + 1 steps.
void PlayBlinds(TransitionCanvas& Canvas, int Size, int Frames, const TransitionStepWriter& Write, TransitionStop Stop)
{
    Stepper stepper(Canvas, Write, Stop);
    const int D = limitedSize(Size) & ~1;
    const int frames = limitedFrames(Frames);
    const bool extra = 2 * frames >= D;
    const int F = extra ? 2 : std::max((D / (2 * frames)) & ~1, 2);
    const int steps = D / (2 * F) + 1;
    const int bands = Canvas.Height() > 0 ? (Canvas.Height() - 1) / D + 1 : 1;
    // Rows of one band from First on, skipping those above the band's top (they belong to the
    // band before, which reveals them itself).
    auto copyInBands = [&](int offset) {
        for (int k = 0; k < bands; ++k) {
            const int top = k * D;
            for (int j = 0; j < F; ++j)
                if (offset + 2 * j >= 0)
                    Canvas.CopyRow(top + offset + 2 * j);
        }
    };
    for (int s = 0; s < steps; ++s) {
        copyInBands(F * (2 * s - 1));
        copyInBands(2 * F * s + 1);
        if (extra) {
            if (!stepper.Step())
                return;
            copyInBands(2 * F * s);
        }
        if (s == steps - 1)
            stepper.Last();
        else if (!stepper.Step())
            return;
    }
}

// Mosaic: tiles of E x E pixels in random order; G tiles per written frame when there are more
// tiles than frames, otherwise several frames per tile so the duration still fits. The order is a
// shuffled list of every tile: each is drawn once, however large the grid (small tiles on a
// 1080-line frame make a grid of several hundred thousand).
void PlayMosaic(TransitionCanvas& Canvas, int Size, int Frames, unsigned Seed, const TransitionStepWriter& Write,
    TransitionStop Stop)
{
    Stepper stepper(Canvas, Write, Stop);
    const int E = limitedSize(Size);
    const int frames = limitedFrames(Frames);
    const int columns = Canvas.Width() / E + 1;
    const int rows = Canvas.Height() / E + 1;
    const int tiles = columns * rows;
    const int G = frames < tiles ? tiles / frames : -(frames / tiles);

    std::vector<int> order(static_cast<std::size_t>(tiles));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(Seed));

    int K = G;
    for (const int tile : order) {
        const int x = (tile % columns) * E;
        const int y = (tile / columns) * E;
        Canvas.CopyRect(x, y, x + E, y + E);
        if (K > 0) {
            --K;
            continue;
        }
        for (int i = 0; i < 1 - K; ++i)
            if (!stepper.Step())
                return;
        K = G;
    }
    Canvas.MarkComplete(); // the tiles cover the whole frame
    stepper.Last();
}

// Wipe Down: L rows of each field per step from the top, the even field half a step behind.
void PlayWipeDown(TransitionCanvas& Canvas, int Frames, const TransitionStepWriter& Write, TransitionStop Stop)
{
    Stepper stepper(Canvas, Write, Stop);
    const int L = wipeRows(Canvas.Height(), limitedFrames(Frames));
    const int last = Canvas.Height() / (2 * L);
    for (int s = 0; s <= last; ++s) {
        Canvas.CopyRows(L * (2 * s - 1), L);
        Canvas.CopyRows(2 * L * s + 1, L);
        if (s == last)
            stepper.Last();
        else if (!stepper.Step())
            return;
    }
}

// Wipe Up: the same from the bottom, the odd field half a step behind.
void PlayWipeUp(TransitionCanvas& Canvas, int Frames, const TransitionStepWriter& Write, TransitionStop Stop)
{
    Stepper stepper(Canvas, Write, Stop);
    const int L = wipeRows(Canvas.Height(), limitedFrames(Frames));
    for (int s = Canvas.Height() / (2 * L); s >= 0; --s) {
        Canvas.CopyRows(2 * L * s, L);
        Canvas.CopyRows(L * (2 * s - 1) + 1, L);
        if (s == 0)
            stepper.Last();
        else if (!stepper.Step())
            return;
    }
}

// Wipe In: a top part growing downwards and a bottom part growing upwards meet in the middle after
// A - B + 1 steps, with half the rows per step of a full-height wipe.
void PlayWipeIn(TransitionCanvas& Canvas, int Frames, const TransitionStepWriter& Write, TransitionStop Stop)
{
    Stepper stepper(Canvas, Write, Stop);
    const int L = wipeRows(Canvas.Height(), 2 * limitedFrames(Frames));
    const int A = Canvas.Height() / (2 * L);
    const int B = Canvas.Height() / (4 * L);
    for (int d = A; d >= B; --d) {
        const int f = A - d;
        Canvas.CopyRows(L * (2 * f - 1), L);
        Canvas.CopyRows(2 * L * f + 1, L);
        Canvas.CopyRows(2 * L * d, L);
        Canvas.CopyRows(L * (2 * d - 1) + 1, L);
        if (d == B)
            stepper.Last();
        else if (!stepper.Step())
            return;
    }
}

// Wipe Out: from the middle towards the top and the bottom edge.
void PlayWipeOut(TransitionCanvas& Canvas, int Frames, const TransitionStepWriter& Write, TransitionStop Stop)
{
    Stepper stepper(Canvas, Write, Stop);
    const int L = wipeRows(Canvas.Height(), 2 * limitedFrames(Frames));
    const int A = Canvas.Height() / (2 * L);
    const int B = Canvas.Height() / (4 * L);
    for (int d = B; d <= A; ++d) {
        const int e = A - d;
        Canvas.CopyRows(L * (2 * d - 1), L);
        Canvas.CopyRows(2 * L * d + 1, L);
        Canvas.CopyRows(2 * L * e, L);
        Canvas.CopyRows(L * (2 * e - 1) + 1, L);
        if (d == A)
            stepper.Last();
        else if (!stepper.Step())
            return;
    }
}
