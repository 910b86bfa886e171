// The roll's and crawl's moving strip on a plain frame: each field from its own position (two
// steps per frame), held frames repeating the position, the end once the strip has run out and
// the blank screen (never a stale buffer) at the very end; the crawl only inside its band.
#include "players/scroll/ScrollStrip.h"

#include "medialib/layers/TMemoryLayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int W = 64;
constexpr int H = 48;
constexpr Color32 Blank = 0xFFABCDEF;
constexpr int Stride = W * 4 + 16;  // the frame's rows lie further apart than the strip's

// Every pixel names its place on the strip: the strip row (roll) or column (crawl).
Color32 code(int place)
{
    return 0xFF000000u | Color32(place + 1);
}

TBitmap32 blankScreen()
{
    TBitmap32 b(W, H);
    b.Clear(Blank);
    return b;
}

struct Strip {
    Strip(ScrollStrip::Direction dir, int lastScreen)
        : dir(dir)
        , strip(dir, W, H, lastScreen, [this](TBitmap32& s) { paint(s, ++rendered); }, blankScreen())
        , frame(std::size_t(Stride) * H, 0xEE)
    {
        TBitmap32 current(W, H);
        paint(current, 0);
        strip.Start(&current);
    }

    void paint(TBitmap32& screen, int index)
    {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                screen.SetPixel(x, y, code(dir == ScrollStrip::Direction::Up ? index * H + y : index * W + x));
    }

    bool write(int step, bool held = false)
    {
        strip.PrepareNext();
        return strip.WriteFrame(frame.data(), Stride, step, held);
    }

    Color32 at(int x, int y) const
    {
        return reinterpret_cast<const Color32*>(frame.data() + std::size_t(y) * Stride)[x];
    }

    ScrollStrip::Direction dir;
    int rendered = 0;
    ScrollStrip strip;
    std::vector<std::uint8_t> frame;
};

// The strip's content at a place: screens 0..lastScreen + 1 coded, then the blank screen.
Color32 expected(int place, int screenSize, int lastScreen)
{
    return place / screenSize <= lastScreen + 1 ? code(place) : Blank;
}

} // namespace

TEST(ScrollStripTest, RollStepTable)
{
    const int steps[] = {0, 1, 2, 4, 6, 8, 10, 12, 14, 16, 24};
    for (int p = 0; p <= 10; ++p)
        EXPECT_EQ(ScrollStrip::RollStepForSpeed(p), steps[p]);
    EXPECT_EQ(ScrollStrip::RollStepForSpeed(-3), 0);
    EXPECT_EQ(ScrollStrip::RollStepForSpeed(99), 24);
}

TEST(ScrollStripTest, RollMovesTwoStepsPerFrameFieldByFieldToTheEnd)
{
    for (int step : {1, 4, 6, 23}) {
        SCOPED_TRACE(step);
        const int lastScreen = 1;
        Strip s(ScrollStrip::Direction::Up, lastScreen);
        int position = 0;
        int frames = 0;
        bool ended = false;
        while (!ended && frames < 1000) {
            ended = s.write(step);
            ++frames;
            // The second field moves on unless that needs a screen after the blank one.
            const bool canMove = position % H + step < H || position / H + 2 <= lastScreen + 2;
            const int second = canMove ? position + step : position;
            for (int y = 0; y < H; ++y) {
                // Odd rows come from one step on, shifted one row up.
                const int place = (y % 2 == 0) ? position + y : second + y - 1;
                ASSERT_EQ(s.at(y, y), expected(place, H, lastScreen)) << "frame " << frames << " row " << y;
            }
            if (!ended)
                position += 2 * step;
        }
        ASSERT_TRUE(ended);
        // It ends with the last page screen scrolled out at the top and the blank screen below,
        // once a further step would need a screen after the blank one.
        EXPECT_EQ(position / H, lastScreen + 1);
        EXPECT_GE(position % H + 2 * step, H);
        EXPECT_EQ(s.at(0, H - 1), Blank) << "the last frame shows no stale screen";
        EXPECT_EQ(s.rendered, lastScreen + 1);
    }
}

TEST(ScrollStripTest, HeldRepeatsThePositionAndSpeedChangesApplyNextFrame)
{
    Strip s(ScrollStrip::Direction::Up, 3);
    s.write(2);
    s.write(2);  // at strip row 8
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(s.write(5, true));
        for (int y = 0; y < H; ++y)
            ASSERT_EQ(s.at(0, y), code(8 + y)) << "held row " << y;
    }
    s.write(5);
    EXPECT_EQ(s.at(0, 0), code(8));
    EXPECT_EQ(s.at(0, 1), code(8 + 5));
    s.write(5);
    EXPECT_EQ(s.at(0, 0), code(18));
}

TEST(ScrollStripTest, CrawlWritesOnlyItsBandAndEndsWhenTheLastColumnHasPassed)
{
    const int extent = W + 20;          // the page reaches 20 columns into its second screen
    const int lastScreen = extent / W;  // 1
    Strip s(ScrollStrip::Direction::Left, lastScreen);
    ASSERT_TRUE(ScrollStrip::BandIsValid(10, 30, H));
    s.strip.SetBand(10, 30);
    s.strip.SetExtent(extent);
    const int step = 3;
    int position = 0;
    bool ended = false;
    int frames = 0;
    while (!ended && frames < 1000) {
        ended = s.write(step);
        ++frames;
        for (int y = 0; y < H; ++y) {
            for (int x : {0, 17, W - 1}) {
                Color32 want = 0;
                if (y >= 10 && y <= 30)
                    want = expected((y % 2 == 0 ? position : position + step) + x, W, lastScreen);
                ASSERT_EQ(s.at(x, y), want) << "frame " << frames << " x " << x << " y " << y;
            }
        }
        if (!ended)
            position += 2 * step;
    }
    ASSERT_TRUE(ended);
    // The page's last column, at strip column W + extent - 1, is left of the frame.
    EXPECT_GT(position + 2 * step, W + extent - 1);
    EXPECT_LE(position, W + extent - 1 + 2 * step);
}

TEST(ScrollStripTest, CrawlBandOutsideTheOutputIsRefusedAndEdgesAreClamped)
{
    const struct {
        int top, bottom;
        bool valid;
    } bands[] = {{-1, 20, true}, {5, -1, true}, {0, H - 1, true}, {-50, 10, true}, {10, 5000, true},
        {H + 1, H + 30, false}, {-30, -2, false}, {30, 10, false}};
    for (const auto& b : bands)
        EXPECT_EQ(ScrollStrip::BandIsValid(b.top, b.bottom, H), b.valid) << b.top << ".." << b.bottom;

    Strip s(ScrollStrip::Direction::Left, 1);
    s.strip.SetBand(-50, 5000);
    s.write(0);
    EXPECT_EQ(s.at(0, 0), code(0));
    EXPECT_EQ(s.at(0, H - 1), code(0));
}
