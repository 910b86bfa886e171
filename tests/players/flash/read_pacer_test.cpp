// When the Flash page's picture is read: a page that renders each frame of a movie at the
// output's rate, with the jitter a busy web engine shows, is read frame by frame; a page that
// renders faster, or shows the same picture again and again, is read no more than once an
// output frame.
#include "players/flash/ReadPacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// One picture of the page: a read from ShownMs on finds it; the page's own render of it, which
// asks for a read, comes at RenderedMs.
struct PagePicture {
    std::int64_t shownMs;
    std::int64_t renderedMs;
};

struct Reads {
    int picturesSeen = 0;   // distinct pictures read
    int reads = 0;
};

// The player's loop: a render asks for a read when none is waiting; the read comes LagMs after
// the pacer lets it (the timer's and the event loop's lag) and takes the newest picture shown by
// then. Renders up to the read are covered by it; a render after it asks again.
Reads replay(const std::vector<PagePicture>& pictures, std::int64_t frameMs, std::int64_t lagMs)
{
    ReadPacer pacer(frameMs);
    pacer.Restart();
    Reads result;
    int lastSeen = -1;
    std::size_t next = 0;   // the first render not covered by a read
    while (next < pictures.size()) {
        const std::int64_t askedAt = pictures[next].renderedMs;
        const std::int64_t readAt = askedAt + pacer.DelayMs(askedAt) + lagMs;
        int newest = -1;
        for (std::size_t i = 0; i < pictures.size() && pictures[i].shownMs <= readAt; ++i)
            newest = int(i);
        while (next < pictures.size() && pictures[next].renderedMs <= readAt)
            ++next;
        pacer.Read(readAt, newest != lastSeen);
        ++result.reads;
        if (newest != lastSeen)
            ++result.picturesSeen;
        lastSeen = newest;
    }
    return result;
}

// A 25 frames a second movie: picture i is due at 40 i and shown Late[i % n] ms after that; the
// page's own render of it comes RenderAfterMs later.
std::vector<PagePicture> movie(int frames, const std::vector<int>& late, int renderAfterMs)
{
    std::vector<PagePicture> pictures;
    for (int i = 0; i < frames; ++i) {
        const std::int64_t shown = 40 * i + late[std::size_t(i) % late.size()];
        pictures.push_back({shown, shown + renderAfterMs});
    }
    return pictures;
}

TEST(ReadPacerTest, AMovieAtTheOutputRateIsReadFrameByFrame)
{
    const struct {
        const char* name;
        std::vector<int> late;
        int renderAfterMs;
        std::int64_t lagMs;
    } cases[] = {
        {"on time", {0}, 0, 0},
        {"on time, reads a little behind", {0}, 0, 2},
        {"steady lag", {7}, 0, 1},
        {"alternating", {0, 15, 2, 18, 5}, 0, 1},
        {"bursts", {0, 30, 3, 28, 12, 0, 35, 1}, 0, 2},
        {"a frame late by most of a frame", {0, 0, 30, 0, 0, 0}, 3, 3},
        {"reads that take a frame before its render", {16, 9, 3, 10, 9, 16, 13, 3, 15, 4}, 4, 0},
    };
    for (const auto& c : cases) {
        const Reads r = replay(movie(250, c.late, c.renderAfterMs), 40, c.lagMs);
        EXPECT_EQ(r.picturesSeen, 250) << c.name;
        // Once an output frame, and the first read at once.
        EXPECT_LE(r.reads, 251) << c.name;
    }
}

TEST(ReadPacerTest, AFasterPageIsReadAtMostOnceAnOutputFrame)
{
    const struct {
        const char* name;
        std::int64_t renderEveryMs;
        bool samePicture;
    } cases[] = {
        {"50 pictures a second", 20, false},
        {"100 pictures a second", 10, false},
        {"a picture every ms", 1, false},
        {"the same picture 60 times a second", 16, true},
        {"the same picture every ms", 1, true},
    };
    for (const auto& c : cases) {
        std::vector<PagePicture> pictures;
        for (std::int64_t t = 0; t < 10000; t += c.renderEveryMs)
            pictures.push_back({c.samePicture ? 0 : t, t});
        const Reads r = replay(pictures, 40, 1);
        // Ten seconds at 25 a second, and the first read at once.
        EXPECT_LE(r.reads, 252) << c.name;
        EXPECT_GE(r.reads, c.samePicture ? 240 : 249) << c.name;
    }
}

// A page that renders every 16 ms and shows each picture twice: the reads find a new picture, the
// same again, a new one... A read that found the same picture gives its place back, but not so
// often that the page is read more than once an output frame.
TEST(ReadPacerTest, APageThatShowsEachPictureTwiceIsReadAtMostOnceAnOutputFrame)
{
    ReadPacer pacer(40);
    pacer.Restart();
    int reads = 0;
    bool newPicture = true;
    std::int64_t waitingUntil = -1;   // a read asked for and not yet made covers the renders before it
    for (std::int64_t render = 0;; render += 16) {
        if (render <= waitingUntil)
            continue;
        const std::int64_t readAt = render + pacer.DelayMs(render);
        if (readAt >= 10000)
            break;
        pacer.Read(readAt, newPicture);
        ++reads;
        newPicture = !newPicture;
        waitingUntil = readAt;
    }
    // Ten seconds at 25 a second, the first read at once and one of credit.
    EXPECT_LE(reads, 252);
    EXPECT_GE(reads, 249);
}

// Reading renders the page, and may take a picture the page has been given and not shown yet;
// the page's own render of it follows and asks for a read that finds nothing new. That read gives
// its place back: the next picture is read as soon as it is rendered, not a frame later, where
// the one after it may already have replaced it.
TEST(ReadPacerTest, AReadThatFoundNothingNewGivesItsPlaceBackOnce)
{
    ReadPacer pacer(40);
    pacer.Restart();
    pacer.Read(0, true);
    pacer.Read(40, true);            // took a picture before the page's render of it
    EXPECT_EQ(pacer.DelayMs(44), 36);
    pacer.Read(80, false);           // the page's own render of that picture
    EXPECT_EQ(pacer.DelayMs(92), 0) << "the next picture waits behind a read that found nothing";
    pacer.Read(92, true);
    EXPECT_EQ(pacer.DelayMs(92), 28);
    // A page that shows the same picture again and again gives back only the first read.
    pacer.Read(120, false);
    EXPECT_EQ(pacer.DelayMs(121), 0);
    pacer.Read(121, false);
    EXPECT_EQ(pacer.DelayMs(121), 39);   // on the grid: the read was due at 120
    pacer.Read(160, false);
    EXPECT_EQ(pacer.DelayMs(160), 40);
}

TEST(ReadPacerTest, APauseLeavesACreditOfOneReadNotABurst)
{
    ReadPacer pacer(40);
    pacer.Restart();
    EXPECT_EQ(pacer.DelayMs(0), 0);
    pacer.Read(0, true);
    EXPECT_EQ(pacer.DelayMs(10), 30);
    // Two seconds without a render: one read at once, then the output's pace again.
    pacer.Read(2000, true);
    EXPECT_EQ(pacer.DelayMs(2000), 0);
    pacer.Read(2000, true);
    EXPECT_EQ(pacer.DelayMs(2000), 40);
    // A new play starts at once whatever the last one left.
    pacer.Restart();
    EXPECT_EQ(pacer.DelayMs(2001), 0);
}

} // namespace
