// The output's frame rate from the stored mode name: what a text that names no usable rate gives,
// and how frames are numbered within a second at each rate.
#include "medialib/layers/OutputFrameRate.h"

#include <gtest/gtest.h>

TEST(OutputFrameRate, ModeTextsWithoutAUsableRateGiveTwentyFive)
{
    struct Case {
        const char* text;
        TFrameRate rate;
    } const cases[] = {
        {"", {25, 1}},
        {"PAL", {25, 1}},
        {"FPS", {25, 1}},
        {"1080i59.94 1920x1080", {25, 1}},                  // the rate comes only from the end
        {"1080i59.94 1920x1080 29.97 FPS", {30000, 1001}},
        {"  720p59.94 1280x720 59.94 fps  ", {60000, 1001}}, // spacing and case as an old store kept them
        {"Custom 1920x1080 29.970 FPS", {30000, 1001}},
        {"Custom 1920x1080 12.5 FPS", {1250, 100}},
        {"Custom 1920x1080 0 FPS", {25, 1}},
        {"Custom 1920x1080 0.5 FPS", {25, 1}},
        {"Custom 1920x1080 99999999999999999999 FPS", {25, 1}},
        {"Custom 1920x1080 -25 FPS", {25, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FrameRateOfModeText(QString::fromLatin1(c.text)), c.rate);
    }
}

TEST(OutputFrameRate, FramesAreNumberedWithinTheSecond)
{
    struct Case {
        TFrameRate rate;
        int perSecond;
        double frameMs;
    } const cases[] = {
        {{25, 1}, 25, 40.0},
        {{30000, 1001}, 30, 1001.0 / 30},
        {{60000, 1001}, 60, 1001.0 / 60},
        {{24000, 1001}, 24, 1001.0 / 24},
        {{50, 1}, 50, 20.0},
        {{1250, 100}, 13, 80.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perSecond);
        EXPECT_EQ(c.rate.PerSecond(), c.perSecond);
        EXPECT_DOUBLE_EQ(c.rate.FrameMs(), c.frameMs);
        int last = -1;
        for (int ms = 0; ms < 1000; ++ms) {
            const int frame = c.rate.FrameAt(ms);
            ASSERT_TRUE(frame == last || frame == last + 1) << "at " << ms << " ms";
            if (frame != last) {
                ASSERT_EQ(c.rate.MillisecondOf(frame), ms) << "frame " << frame << " starts where it is first seen";
            }
            last = frame;
        }
        EXPECT_EQ(last, c.perSecond - 1);
    }
}
