// The step patterns without a layer: how many frames each writes, that each ends with the new
// picture whole (the row formulas alone leave rows out), the order in which the fields are
// revealed, and an owner's stop.
#include "air/transitions/TransitionPatterns.h"

#include "platform/graphics/TBitmap32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>

namespace {

constexpr Color32 Old = 0xFF203040;
constexpr Color32 New = 0xFF00FF00;

enum class Pattern { Blinds, Mosaic, WipeIn, WipeOut, WipeDown, WipeUp };
constexpr Pattern AllPatterns[]
    = { Pattern::Blinds, Pattern::Mosaic, Pattern::WipeIn, Pattern::WipeOut, Pattern::WipeDown, Pattern::WipeUp };

const char* nameOf(Pattern p)
{
    switch (p) {
    case Pattern::Blinds:
        return "blinds";
    case Pattern::Mosaic:
        return "mosaic";
    case Pattern::WipeIn:
        return "wipe in";
    case Pattern::WipeOut:
        return "wipe out";
    case Pattern::WipeDown:
        return "wipe down";
    case Pattern::WipeUp:
        return "wipe up";
    }
    return "?";
}

void play(Pattern p, TransitionCanvas& canvas, int size, int frames, const TransitionStepWriter& write,
    TransitionStop stop)
{
    switch (p) {
    case Pattern::Blinds:
        PlayBlinds(canvas, size, frames, write, stop);
        break;
    case Pattern::Mosaic:
        PlayMosaic(canvas, size, frames, 12345u, write, stop);
        break;
    case Pattern::WipeIn:
        PlayWipeIn(canvas, frames, write, stop);
        break;
    case Pattern::WipeOut:
        PlayWipeOut(canvas, frames, write, stop);
        break;
    case Pattern::WipeDown:
        PlayWipeDown(canvas, frames, write, stop);
        break;
    case Pattern::WipeUp:
        PlayWipeUp(canvas, frames, write, stop);
        break;
    }
}

TBitmap32 solidPattern(int w, int h, Color32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

bool same(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() && std::memcmp(a.Bits(), b.Bits(), a.ByteSize()) == 0;
}

// Which rows of a one-column frame show the new picture.
std::string revealed(const TBitmap32& work)
{
    std::string rows;
    for (int y = 0; y < work.Height(); ++y)
        rows += work.Pixel(0, y) == New ? '#' : '.';
    return rows;
}

// The rows of one parity, in order.
std::string field(const std::string& rows, int parity)
{
    std::string f;
    for (std::size_t y = std::size_t(parity); y < rows.size(); y += 2)
        f += rows[y];
    return f;
}

} // namespace

TEST(TransitionPatterns, FrameCountsAndTheNewPictureWholeAtTheEnd)
{
    struct Case {
        const char* what;
        Pattern pattern;
        int width, height, size, frames;
        int expectedFrames;
    };
    const Case cases[] = {
        { "blinds 60, 75 frames: two frames per step", Pattern::Blinds, 1920, 1080, 60, 75, 32 },
        { "blinds 100, 10 frames: F = 4", Pattern::Blinds, 1920, 1080, 100, 10, 13 },
        { "wipe down 1080, 75 frames: L = 14", Pattern::WipeDown, 1920, 1080, 0, 75, 39 },
        { "wipe up 1080, 75 frames", Pattern::WipeUp, 1920, 1080, 0, 75, 39 },
        { "wipe in 1080, 75 frames: L = 6, 90 down to 45", Pattern::WipeIn, 1920, 1080, 0, 75, 46 },
        { "wipe out 1080, 75 frames", Pattern::WipeOut, 1920, 1080, 0, 75, 46 },
        { "wipe down 576, 75 frames: L = 6", Pattern::WipeDown, 720, 576, 0, 75, 49 },
        { "mosaic 20 on 1080: 5335 tiles, a frame every 72", Pattern::Mosaic, 1920, 1080, 20, 75, 75 },
        // 961 x 541 tiles: far more than a fixed 501 x 301 table holds.
        { "mosaic 2 on 1080: 519901 tiles", Pattern::Mosaic, 1920, 1080, 2, 75, 75 },
        { "mosaic with more frames than tiles: two frames per tile", Pattern::Mosaic, 1920, 1080, 100, 255, 441 },
    };
    const TBitmap32 picture = solidPattern(1920, 1080, New);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap32 work = solidPattern(c.width, c.height, Old);
        const TBitmap32 fresh = c.width == 1920 ? picture : solidPattern(c.width, c.height, New);
        TransitionCanvas canvas(work, fresh);
        int written = 0;
        play(c.pattern, canvas, c.size, c.frames, [&](const TBitmap32&) { ++written; }, LayerWriter::NoStop);
        EXPECT_EQ(written, c.expectedFrames);
        EXPECT_TRUE(same(work, fresh));
    }
}

// Every size, duration and height a caller can pass, hostile ones included: no row is left out,
// nothing is read or written outside the pictures, every pattern writes at least one frame.
TEST(TransitionPatterns, EveryCombinationEndsWithTheNewPictureWhole)
{
    const int heights[] = { 1080, 576, 1079, 7, 2, 1 };
    const int sizes[] = { INT_MIN, 0, 2, 3, 4, 20, 60, 99, 100, 1000 };
    const int frames[] = { INT_MIN, -5, 0, 1, 5, 75, 125, 255, 256, INT_MAX };
    for (Pattern p : AllPatterns) {
        for (int h : heights) {
            for (int size : sizes) {
                for (int f : frames) {
                    SCOPED_TRACE(std::string(nameOf(p)) + " height " + std::to_string(h) + " size "
                        + std::to_string(size) + " frames " + std::to_string(f));
                    TBitmap32 work = solidPattern(3, h, Old);
                    const TBitmap32 fresh = solidPattern(3, h, New);
                    TransitionCanvas canvas(work, fresh);
                    int written = 0;
                    play(p, canvas, size, f, [&](const TBitmap32&) { ++written; }, LayerWriter::NoStop);
                    ASSERT_GE(written, 1);
                    ASSERT_LE(written, 2 * 255 + 1);
                    ASSERT_EQ(revealed(work), std::string(std::size_t(h), '#'));
                }
            }
        }
    }
}

// The wipes reveal each field from their edges without holes, a little more at every step, and the
// fields of a frame stay about half a step apart: a formula copied with one wrong sign shows as a
// hole or as a field racing ahead. (Wipe Down reaches the last even row and Wipe Up the last odd
// row only with their final step, which copies whatever is left.)
TEST(TransitionPatterns, WipesRevealEachFieldWithoutHoles)
{
    struct Case {
        const char* what;
        Pattern pattern;
        bool fromBothEdges; // the rows not yet revealed form one run (wipe in); else the revealed ones do
    };
    const Case cases[] = {
        { "down", Pattern::WipeDown, false },
        { "up", Pattern::WipeUp, false },
        { "in", Pattern::WipeIn, true },
        { "out", Pattern::WipeOut, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap32 work = solidPattern(1, 1080, Old);
        const TBitmap32 fresh = solidPattern(1, 1080, New);
        TransitionCanvas canvas(work, fresh);
        std::vector<std::string> steps;
        play(c.pattern, canvas, 0, 75, [&](const TBitmap32& w) { steps.push_back(revealed(w)); }, LayerWriter::NoStop);
        ASSERT_GE(steps.size(), 3u);
        long previous = 0;
        for (std::size_t s = 0; s + 1 < steps.size(); ++s) {
            SCOPED_TRACE("step " + std::to_string(s));
            long counts[2] = { 0, 0 };
            for (int parity = 0; parity < 2; ++parity) {
                const std::string f = field(steps[s], parity);
                counts[parity] = long(std::count(f.begin(), f.end(), '#'));
                const char inner = c.fromBothEdges ? '.' : '#';
                const auto first = f.find(inner);
                const auto last = f.rfind(inner);
                if (first != std::string::npos) {
                    EXPECT_EQ(f.substr(first, last - first + 1), std::string(last - first + 1, inner)) << f;
                }
            }
            // Half a step is L / 2 = 7 rows of one field here (wipe in and out: L = 6, 3 rows).
            EXPECT_LE(std::abs(counts[0] - counts[1]), 7) << steps[s];
            EXPECT_GT(counts[0] + counts[1], previous) << "a step revealed nothing";
            previous = counts[0] + counts[1];
        }
    }
}

// Wipe Down and Up, 1080 lines over 75 frames (L = 14): the odd field leads the even one by a
// half step, L frame rows give or take the row that tells the fields apart.
TEST(TransitionPatterns, TheOddFieldOfAWipeLeadsByHalfAStep)
{
    for (Pattern pattern : { Pattern::WipeDown, Pattern::WipeUp }) {
        SCOPED_TRACE(nameOf(pattern));
        const bool down = pattern == Pattern::WipeDown;
        TBitmap32 work = solidPattern(1, 1080, Old);
        const TBitmap32 fresh = solidPattern(1, 1080, New);
        TransitionCanvas canvas(work, fresh);
        std::vector<std::string> steps;
        play(pattern, canvas, 0, 75, [&](const TBitmap32& w) { steps.push_back(revealed(w)); }, LayerWriter::NoStop);
        ASSERT_EQ(steps.size(), 39u);
        for (std::size_t s = 1; s + 1 < steps.size(); ++s) {
            // The revealed row furthest from the starting edge, per field.
            int front[2] = { -1, -1 };
            for (int y = 0; y < 1080; ++y) {
                if (steps[s][std::size_t(y)] != '#')
                    continue;
                if (down || front[y % 2] < 0)
                    front[y % 2] = y;
            }
            const int lead = down ? front[1] - front[0] : front[0] - front[1];
            EXPECT_GE(lead, 13) << "step " << s << ": " << steps[s];
            EXPECT_LE(lead, 15) << "step " << s << ": " << steps[s];
        }
    }
}

TEST(TransitionPatterns, AStopEndsWithTheNewPictureWholeInOneMoreFrame)
{
    for (Pattern p : AllPatterns) {
        for (int after : { 0, 3 }) {
            SCOPED_TRACE(std::string(nameOf(p)) + " stopped after " + std::to_string(after) + " frames");
            TBitmap32 work = solidPattern(64, 1080, Old);
            const TBitmap32 fresh = solidPattern(64, 1080, New);
            TransitionCanvas canvas(work, fresh);
            std::atomic<bool> stop { after == 0 };
            int written = 0;
            std::string last;
            play(
                p, canvas, 20, 75,
                [&](const TBitmap32& w) {
                    if (++written == after)
                        stop = true;
                    last = revealed(w);
                },
                &stop);
            EXPECT_EQ(written, after + 1);
            EXPECT_EQ(last, std::string(1080, '#'));
        }
    }
}

TEST(TransitionPatterns, ANewPictureOfAnotherSizeIsLaidOnTransparentBlack)
{
    struct Case {
        const char* what;
        int width, height;
    };
    const Case cases[] = { { "smaller", 10, 5 }, { "larger", 40, 30 }, { "empty", 0, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap32 work = solidPattern(20, 12, Old);
        const TBitmap32 fresh = solidPattern(c.width, c.height, New);
        TransitionCanvas canvas(work, fresh);
        PlayWipeDown(canvas, 5, [](const TBitmap32&) {}, LayerWriter::NoStop);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                const Color32 expected = x < c.width && y < c.height ? New : 0u;
                ASSERT_EQ(work.Pixel(x, y), expected) << x << "," << y;
            }
    }
}
