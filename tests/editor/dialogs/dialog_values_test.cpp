// The small dialogs' values: the rectangle OK writes, the video options' stored forms, the clock
// offset's text both ways, the crawl band and the set-up ranges.
#include "editor/dialogs/DialogValues.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"

#include <gtest/gtest.h>

namespace {

// Rect() turns X, Y, width and height into inclusive corners, for example 10 + 30 - 1 = 39. A
// width or height of zero or below gives 101 by 101 from X and Y, and out-of-range values are
// clamped to ±32000, so the right edge becomes 32000 + 32000 - 1 = 63999.
TEST(SizePosition, RectangleFromTheFourValues)
{
    struct Case {
        const char* name;
        editor::SizePosition values;
        QRect expected;
    };
    const Case cases[] = {
        {"plain", {10, 20, 30, 40}, QRect(QPoint(10, 20), QPoint(39, 59))},
        {"zero width", {5, 6, 0, 40}, QRect(QPoint(5, 6), QPoint(105, 106))},
        {"negative height", {-5, -6, 30, -1}, QRect(QPoint(-5, -6), QPoint(95, 94))},
        {"out of range", {1 << 30, -(1 << 30), 1 << 30, 10}, QRect(QPoint(32000, -32000), QPoint(63999, -31991))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.values.Rect(), c.expected);
    }
    // FromRect is the inverse of Rect(): 39 - 10 + 1 = 30 wide and 59 - 20 + 1 = 40 high.
    const editor::SizePosition back = editor::SizePosition::FromRect(QRect(QPoint(10, 20), QPoint(39, 59)));
    EXPECT_EQ(back.Width, 30);
    EXPECT_EQ(back.Height, 40);
}

// Applying the options keeps the 100 by 50 size and moves the video to (40, -7). A start of 9999
// is stored as 4095, and waiting for the crawl to end is stored as a last-frame time of -1, which
// reads back as wait on with LastFrame 0.
TEST(VideoOptions, StoredFormsRoundTripAndWaitStoresMinusOne)
{
    TTitle page;
    TGrafika* video = page.InsertVideo(QPoint(10, 10), "clip.avi");
    ASSERT_TRUE(video);
    video->SetBounds(QRect(QPoint(10, 10), QPoint(109, 59)));
    editor::VideoOptions v = editor::VideoOptions::FromObject(*video);
    v.X = 40;
    v.Y = -7;
    v.StartTime = 9999;      // beyond the control: the largest start
    v.Loop = true;
    v.Revers = true;
    v.LastFrame = 123;
    v.WaitCrawlTextEnd = true;
    v.TitleFrom = 300;
    v.MixingTime = 12;
    v.ShowFrame = 77;
    v.ApplyTo(*video);
    EXPECT_EQ(video->Bounds(), QRect(QPoint(40, -7), QPoint(139, 42)));
    EXPECT_EQ(video->GetLastFrameTime(), -1);
    EXPECT_EQ(video->GetStartTime(), 4095);
    const editor::VideoOptions back = editor::VideoOptions::FromObject(*video);
    EXPECT_TRUE(back.WaitCrawlTextEnd);
    EXPECT_EQ(back.LastFrame, 0);
    EXPECT_TRUE(back.Loop);
    EXPECT_TRUE(back.Revers);
    EXPECT_EQ(back.TitleFrom, 300);
    EXPECT_EQ(back.MixingTime, 12);
    EXPECT_EQ(back.ShowFrame, 77);

    // With wait off, the stored last-frame time is LastFrame itself, 123.
    v.WaitCrawlTextEnd = false;
    v.ApplyTo(*video);
    EXPECT_EQ(video->GetLastFrameTime(), 123);
}

// The preview frame is the first path's trailing number minus the second's, so 12 - 2 = 10; paths
// without trailing digits give 0.
TEST(VideoOptions, PreviewFrameIsTheDifferenceOfTrailingNumbers)
{
    EXPECT_EQ(editor::VideoOptions::PreviewFrame(QStringLiteral("/clips/clip0010.tga"), QStringLiteral("/clips/clip0000.tga")), 10);
    EXPECT_EQ(editor::VideoOptions::PreviewFrame(QStringLiteral("/clips/clip0012.tga"), QStringLiteral("/clips/clip0002.tga")), 10);
    EXPECT_EQ(editor::VideoOptions::PreviewFrame(QStringLiteral("/clips/still.png"), QStringLiteral("/clips/clip.avi")), 0);
}

// An offset is a fraction of a day, so 12:30 is 750 / 1440. Hours from 24 up, minutes from 60 up,
// blanks and letters are all refused.
TEST(ClockOffset, TextBothWaysAndInvalidTimesRefused)
{
    const struct {
        const char* text;
        bool valid;
        int minutes;
    } cases[] = {{"00:00", true, 0}, {"12:30", true, 750}, {"23:59", true, 1439}, {"25:99", false, 0},
                 {"24:00", false, 0}, {"12:60", false, 0}, {"  :  ", false, 0}, {"ab:cd", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> offset = editor::ParseClockOffset(QString::fromLatin1(c.text));
        ASSERT_EQ(offset.has_value(), c.valid);
        if (c.valid) {
            EXPECT_NEAR(*offset * 24 * 60, c.minutes, 1e-6);
            EXPECT_EQ(editor::ClockOffsetText(*offset), QString::fromLatin1(c.text));
        }
    }
    // Offsets from a page: a whole day and more, below zero, not a number.
    EXPECT_EQ(editor::ClockOffsetText(1.5), QStringLiteral("12:00"));
    // Offsets are wrapped into one day: 1.5 shows its half day as 12:00, -0.25 wraps to 18:00, and
    // NaN falls back to 00:00.
    EXPECT_EQ(editor::ClockOffsetText(-0.25), QStringLiteral("18:00"));
    EXPECT_EQ(editor::ClockOffsetText(std::nan("")), QStringLiteral("00:00"));
}

TEST(SmallDialogs, CrawlBandSpeedAndSetupStayInRange)
{
    // Height is bottom - top + 1, so 539 - 500 + 1 = 40.
    const editor::CrawlPosition band = editor::CrawlPosition::FromBand(500, 539);
    EXPECT_EQ(band.Top, 500);
    EXPECT_EQ(band.Height, 40);
    EXPECT_EQ(band.BandBottom(), 539);
    // A top beyond the range is clamped to 1080, and a negative height leaves the bottom equal to
    // that top; a height of 0 likewise keeps the bottom at 100.
    const editor::CrawlPosition hostile {5000, -3};
    EXPECT_EQ(hostile.BandTop(), 1080);
    EXPECT_EQ(hostile.BandBottom(), 1080);
    const editor::CrawlPosition flat {100, 0};
    EXPECT_EQ(flat.BandBottom(), 100);

    // Speeds are held between 1 and the given maximum; 15 is cut to 10 under RollSpeedMax but
    // passes under CrawlSpeedMax.
    EXPECT_EQ(editor::LimitSpeed(0, editor::RollSpeedMax), 1);
    EXPECT_EQ(editor::LimitSpeed(15, editor::RollSpeedMax), 10);
    EXPECT_EQ(editor::LimitSpeed(15, editor::CrawlSpeedMax), 15);

    // Limit(4) clamps each value: the left margin of 999 drops to 235, the top margin of -4 rises
    // to 0, and the pattern of 11 becomes 3.
    editor::SetupValues setup {999, -4, true, 11};
    setup.Limit(4);
    EXPECT_EQ(setup.SafeLeft, 235);
    EXPECT_EQ(setup.SafeTop, 0);
    EXPECT_EQ(setup.Pattern, 3);
}

TEST(KeyHelp, ListsByLanguage)
{
    const QStringList english = editor::KeyHelpLines(0);
    EXPECT_EQ(english.first(), QStringLiteral("F1 shortcuts help"));
    EXPECT_EQ(english.last(), QStringLiteral("ALT+X exit"));
    const QStringList russian = editor::KeyHelpLines(1);
    for (const char* key : {"F1", "F7", "ALT+1", "ALT+4", "ALT+A", "ALT+G", "ALT+Z", "ALT+X"})
        EXPECT_TRUE(russian.filter(QString::fromLatin1(key) + QLatin1Char(' ')).size() == 1) << key;
}

} // namespace
