// The clock text formatter, the stopwatch driven by a manual clock, and the clock's settings,
// start time and layout without a font system.
#include "medialib/settings/NtRegistry.h"
#include "platform/system/ClockSource.h"
#include "players/TClockTimer.h"
#include "players/TTaimeris.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using ombrix::ManualClock;
using ombrix::TimeOfDay;

namespace {

// Times are doubles counted in days, so one second is 1/86400 of a unit and 1.0 is a whole day.
constexpr double Second = 1.0 / 86400.0;

// Indexes of the characters that differ between two texts of equal length.
std::vector<int> changedCharacters(const QString& before, const QString& after)
{
    // An index past the end of the earlier text always counts as changed, and characters only the
    // earlier text has are ignored.
    std::vector<int> changed;
    for (int i = 0; i < after.size(); ++i) {
        if (i >= before.size() || before[i] != after[i])
            changed.push_back(i);
    }
    return changed;
}

} // namespace

TEST(FormatClockText, TokensPaddingAndWidths)
{
    // t is 05:07:09.345. The table shows capital letters padding with spaces and small ones with
    // zeros, "^!" or countDown showing the time left until 24:00:01, and negative, NaN or
    // over-long count-down times showing zeros.
    const double t = TimeOfDay(5, 7, 9, 345);
    struct Case {
        const char* format;
        bool countDown;
        double time;
        const char* expected;
    } cases[] = {
        {"Hhh:mm", false, t, " 05:07"},
        {"hh:mm", false, t, "05:07"},
        {"HH:MM", false, t, " 5: 7"},
        {"hh:mm:ss", false, t, "05:07:09"},
        {"HH:MM:SS.Z", false, t, " 5: 7: 9.3"},
        {"hh:mm:ss.zz", false, t, "05:07:09.34"},
        {"hh:mm:ss.zzz", false, t, "05:07:09.345"},
        {"hh:mm:ss.ff", false, t, "05:07:09.08"},
        {"Mmm:ss", false, t, "307:09"},
        {"mmm:ss", false, TimeOfDay(0, 4, 2), "004:02"},
        {"Mmm:ss", false, TimeOfDay(0, 4, 2), " 04:02"},
        {"MMM:ss", false, TimeOfDay(0, 4, 2), "  4:02"},
        {"sss", false, TimeOfDay(1, 2, 3), "123"},
        {"12 hour @h:mm:ss", false, TimeOfDay(17, 30, 0), "12 hour 05:30:00"},
        {"@h:mm", false, TimeOfDay(12, 0, 0), "00:00"},
        {"DDD day hh:mm:ss", false, 2 + t, "  2 day 05:07:09"},
        {"ddd day hh:mm:ss", false, 2 + t, "002 day 05:07:09"},
        {"Ddd", false, 12 + t, " 12"},
        {"HHH:mm", false, 1 + TimeOfDay(3, 4, 0), " 27:04"},
        {"h9:mm", false, TimeOfDay(3, 4, 0), "03:04"},
        {"HH", false, 5.0 + TimeOfDay(5, 0, 0), " 5"},
        {"HHH", false, 6.0 + TimeOfDay(5, 0, 0), "149"},
        // More digits than the token: the leading ones are kept.
        {"H9", false, 5.0 + TimeOfDay(5, 0, 0), "12"},
        {"plain text", false, t, "plain text"},
        {"", false, t, ""},
        // Counting down from 24:00:01.
        {"^!hh:mm:ss", false, 10 * Second, "23:59:51"},
        {"hh:mm:ss", true, 10 * Second, "23:59:51"},
        {"hh:mm:ss", true, 0, "00:00:01"},
        {"^hh:mm", false, t, "05:07"},
        {"^!^hh", false, 0, "00"},
        // Times the formatter cannot show as they are.
        {"hh:mm:ss", false, -TimeOfDay(1, 0, 0), "00:00:00"},
        {"hh:mm:ss", true, 2.0, "00:00:00"},
        {"hh:mm:ss", false, std::nan(""), "00:00:00"},
    };
    // Each format is run through FormatClockText; for example "HHH" at 6 days and 5 hours shows 6
    // × 24 + 5 = 149, and "H9" at 125 hours keeps the leading "12".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatClockText(QString::fromUtf8(c.format), c.countDown, c.time), QString::fromUtf8(c.expected));
    }
    // Huge values never crash and keep the format's width.
    EXPECT_EQ(FormatClockText(QStringLiteral("hh:mm:ss"), false, 1e300).size(), 8);
    EXPECT_EQ(FormatClockText(QStringLiteral("DDD HHH"), false, HUGE_VAL).size(), 7);
}

TEST(FormatClockText, FramesAreNumberedAtTheGivenRate)
{
    struct Case {
        double ms; // into the second
        int perSecond;
        const char* expected;
    };
    // The expected frame numbers are the whole frames elapsed in the second: 500 ms at 30 per
    // second is 15, and 999 ms at 50 per second is 49.95, shown as 49.
    const Case cases[] = {
        {0, 25, "07:00"}, {500, 25, "07:12"}, {999, 25, "07:24"},
        {500, 30, "07:15"}, {999, 30, "07:29"},
        {500, 50, "07:25"}, {999, 50, "07:49"},
        {0, 0, "07:00"}, // a rate of nothing numbers one frame a second
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ms) + " ms at " + std::to_string(c.perSecond));
        // Milliseconds are turned into days by dividing by 86 400 000 and added to 10:00:07, so
        // the seconds digits always read 07.
        const double time = TimeOfDay(10, 0, 7) + c.ms / 86400000.0;
        EXPECT_EQ(FormatClockText(QStringLiteral("ss:ff"), false, time, c.perSecond), QString::fromLatin1(c.expected));
    }
}

TEST(FormatClockText, ChangedDigitsBetweenTwoTimes)
{
    struct Case {
        double before;
        double after;
        std::vector<int> changed;
    } cases[] = {
        {TimeOfDay(12, 34, 56), TimeOfDay(12, 34, 57), {7}},
        {TimeOfDay(12, 34, 59), TimeOfDay(12, 35, 0), {4, 6, 7}},
        {TimeOfDay(12, 59, 59), TimeOfDay(13, 0, 0), {1, 3, 4, 6, 7}},
        {TimeOfDay(23, 59, 59), 1.0, {0, 1, 3, 4, 6, 7}},
        {TimeOfDay(1, 2, 3), TimeOfDay(1, 2, 3, 400), {}},
    };
    for (const Case& c : cases) {
        const QString before = FormatClockText(QStringLiteral("hh:mm:ss"), false, c.before);
        const QString after = FormatClockText(QStringLiteral("hh:mm:ss"), false, c.after);
        SCOPED_TRACE((before + " -> " + after).toStdString());
        EXPECT_EQ(changedCharacters(before, after), c.changed);
    }
}

class StopwatchTest : public ::testing::Test {
protected:
    // The manual clock starts at day 45000.5 and moves only through Advance or Set, so every
    // elapsed time in these tests is exact.
    ManualClock clock {45000.5};
};

TEST_F(StopwatchTest, StartsRunningUpFromZero)
{
    TTaimeris timer(&clock);
    EXPECT_EQ(timer.Stopped, 0);
    EXPECT_EQ(timer.CountDown, 0);
    EXPECT_EQ(timer.Format, "hh:mm:ss");
    clock.Advance(5 * Second);
    timer.Update();
    EXPECT_NEAR(timer.Value / Second, 5, 1e-6);
}

TEST_F(StopwatchTest, StepsOfCountingAndStopping)
{
    enum Op { Advance, Update, Start, Stop, SetValue, Reset, Down, Up };
    // The value column is Value in seconds after the step. The cases show Value moving only on
    // Update or SetValue, a second Stop being ignored, and a count-down holding at 0.
    struct Step {
        Op op;
        double seconds; // Advance, SetValue
        double value;   // Value after the step, in seconds
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"up, stop holds, start resumes",
            {{Advance, 3, 0}, {Update, 0, 3}, {Stop, 0, 3}, {Advance, 10, 3}, {Update, 0, 3}, {Start, 0, 3},
                {Advance, 2, 3}, {Update, 0, 5}}},
        {"a second stop does not count the stretch again",
            {{Advance, 4, 0}, {Stop, 0, 0}, {Advance, 6, 0}, {Stop, 0, 0}, {Start, 0, 0}, {Update, 0, 4}}},
        {"start while running changes nothing",
            {{Advance, 4, 0}, {Start, 0, 0}, {Advance, 1, 0}, {Update, 0, 5}}},
        {"down reaches 0 and stays there",
            {{Down, 0, 0}, {SetValue, 10, 10}, {Advance, 4, 10}, {Update, 0, 6}, {Advance, 7, 6}, {Update, 0, 0},
                {Advance, 5, 0}, {Update, 0, 0}, {Stop, 0, 0}, {Start, 0, 0}, {Advance, 3, 0}, {Update, 0, 0}}},
        {"reset restarts a finished count-down",
            {{Down, 0, 0}, {SetValue, 2, 2}, {Advance, 3, 2}, {Update, 0, 0}, {Reset, 0, 0}, {Update, 0, 0}}},
        {"down stopped and resumed",
            {{Down, 0, 0}, {SetValue, 60, 60}, {Advance, 10, 60}, {Stop, 0, 60}, {Advance, 100, 60},
                {Start, 0, 60}, {Advance, 5, 60}, {Update, 0, 45}}},
        {"direction change while running continues without a jump",
            {{Advance, 10, 0}, {Update, 0, 10}, {Down, 0, 10}, {Update, 0, 10}, {Advance, 4, 10}, {Update, 0, 6},
                {Up, 0, 6}, {Advance, 3, 6}, {Update, 0, 9}}},
        {"direction change while stopped",
            {{Advance, 8, 0}, {Update, 0, 8}, {Stop, 0, 8}, {Down, 0, 8}, {Advance, 50, 8}, {Start, 0, 8},
                {Advance, 3, 8}, {Update, 0, 5}}},
        {"a count-down never updated from 0 does not start",
            {{Advance, 8, 0}, {Stop, 0, 0}, {Down, 0, 0}, {Start, 0, 0}, {Advance, 3, 0}, {Update, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh clock and timer per case keeps one case's advances from leaking into the next.
        ManualClock local(45000.25);
        TTaimeris timer(&local);
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(index++);
            switch (step.op) {
            case Advance: local.Advance(step.seconds * Second); break;
            case Update: timer.Update(); break;
            case Start: timer.Start(); break;
            case Stop: timer.Stop(); break;
            case SetValue: timer.SetValue(step.seconds * Second); break;
            case Reset: timer.Reset(); break;
            // Down and Up switch the direction while keeping the current Value. In the last case,
            // Value is still 0 when the direction turns down, so the count-down stays at 0
            // although 8 seconds passed.
            case Down: timer.SetCountDown(1); break;
            case Up: timer.SetCountDown(0); break;
            }
            // Value is a fraction of a day, so it is compared in seconds with a tolerance rather
            // than exactly.
            EXPECT_NEAR(timer.Value / Second, step.value, 1e-6);
        }
    }
}

TEST_F(StopwatchTest, ResetGoesToResetValue)
{
    TTaimeris timer(&clock);
    // Reset in count-down mode starts from ResetValue, so 30 seconds minus the 12 advanced leaves
    // 18.
    timer.ResetValue = 30 * Second;
    timer.SetCountDown(1);
    timer.Reset();
    clock.Advance(12 * Second);
    timer.Update();
    EXPECT_NEAR(timer.Value / Second, 18, 1e-6);
    EXPECT_EQ(FormatClockText(timer.Format, false, timer.Value), "00:00:18");
}

TEST_F(StopwatchTest, AChangeOfTheSystemTimeDoesNotMoveARunningTimer)
{
    // Up and down, running and resumed after a stop: an hour put on or taken off the wall clock
    // (daylight saving, the operator setting the time) must not show on air.
    for (const int down : {0, 1}) {
        SCOPED_TRACE(down);
        ManualClock local(45000.25);
        TTaimeris timer(&local);
        timer.SetCountDown(std::uint8_t(down));
        timer.SetValue(600 * Second);
        local.Advance(10 * Second);
        // Set moves the wall clock without counting as elapsed time. Only the 10 and 5 seconds of
        // Advance may reach Value: 600 ± 10, then 600 ± 15.
        local.Set(local.Now() + 3600 * Second);
        timer.Update();
        EXPECT_NEAR(timer.Value / Second, down ? 590 : 610, 1e-6);
        timer.Stop();
        local.Set(local.Now() - 7200 * Second);
        timer.Start();
        local.Advance(5 * Second);
        timer.Update();
        EXPECT_NEAR(timer.Value / Second, down ? 585 : 615, 1e-6);
    }
}

TEST(ClockSource, DateTimeConversions)
{
    // Day 0 is midnight on 1899-12-30, so 18:00 on 1900-01-01 is 2 days plus 0.75.
    EXPECT_EQ(ombrix::DateTimeFromQDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_DOUBLE_EQ(ombrix::DateTimeFromQDateTime(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
    const QDateTime moment(QDate(2026, 12, 13), QTime(10, 11, 12, 500));
    // The round trip has to keep the 500 milliseconds, while NaN and a day number as large as
    // 1e300 convert to an invalid QDateTime.
    EXPECT_EQ(ombrix::QDateTimeFromDateTime(ombrix::DateTimeFromQDateTime(moment)), moment);
    EXPECT_FALSE(ombrix::QDateTimeFromDateTime(std::nan("")).isValid());
    EXPECT_FALSE(ombrix::QDateTimeFromDateTime(1e300).isValid());
}

TEST(ClockTimer, StartTimeTextAndValue)
{
    TClockTimer clock;
    EXPECT_EQ(clock.GetStartTime(), 0.0);
    struct Case {
        const char* text;
        double expected; // 0 = does not parse
    } cases[] = {
        {"2026.12.13 10:11:12", 46369 + TimeOfDay(10, 11, 12)},
        {"2026.12.13", 46369},
        {"2026.1.2 7:05", 46024 + TimeOfDay(7, 5, 0)},
        {"2026.02.30 10:00:00", 0},
        {"2026.12.13 25:00:00", 0},
        {"13.12.2026", 0},
        {"2026-12-13 10:11:12", 0},
        {"", 0},
        {"garbage", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clock.StartTime = QString::fromUtf8(c.text);
        EXPECT_NEAR(clock.GetStartTime(), c.expected, 1e-9);
    }
    // The text written back carries seconds only when the time has a time-of-day part, and NaN
    // gives empty text.
    clock.SetStartTime(46369 + TimeOfDay(9, 8, 7));
    EXPECT_EQ(clock.StartTime, "2026.12.13 09:08:07");
    clock.SetStartTime(46369);
    EXPECT_EQ(clock.StartTime, "2026.12.13");
    clock.SetStartTime(std::nan(""));
    EXPECT_EQ(clock.StartTime, "");
}

class ClockRegistryTest : public ::testing::Test {
protected:
    // Each test starts from a fresh configuration directory, so keys saved by an earlier test are
    // never read back.
    void SetUp() override { ombrix::test::freshConfigDir(); }
    const QString key = QStringLiteral("\\Software\\Ombrix\\Player\\Time 1");
};

TEST_F(ClockRegistryTest, DefaultsAndRoundTrip)
{
    TClockTimer clock;
    EXPECT_EQ(clock.Style.Font().Name(), "Arial");
    EXPECT_EQ(clock.Style.Font().Size(), 28);
    EXPECT_EQ(clock.Style.Font().Style(), fsBold);
    EXPECT_EQ(clock.Style.BorderSize(), 3);
    EXPECT_EQ(clock.GetBackgroundTop(), 0u);
    EXPECT_EQ(clock.GetBackgroundBottom(), 0u);
    EXPECT_EQ(clock.Style.ColorForegroundT().GetValue(), 0xFFFFFFFFu);
    EXPECT_EQ(clock.Style.ColorBorderB().GetValue(), 0xFF000000u);
    EXPECT_EQ(clock.LayerNumber, 3);
    EXPECT_EQ(clock.TimerStop, 1);
    EXPECT_EQ(clock.ClockBitmap.Width(), clock.BoxWidth());
    // Reload fails before any load because there is no registry key yet to read.
    EXPECT_FALSE(clock.Reload());

    clock.Left = 40;
    clock.Top = 50;
    clock.Right = 300;
    clock.Bottom = 140;
    clock.Format = QStringLiteral("HH:MM");
    clock.TimerMode = 1;
    clock.TimerStop = 0;
    clock.TimerRevers = 1;
    clock.TimerTime = QStringLiteral("01:02:03");
    clock.StartTime = QStringLiteral("2026.12.13 10:11:12");
    clock.Background = QStringLiteral("/nonexistent/clock.png");
    clock.LayerNumber = 1;
    clock.Style.Font().SetSize(40);
    clock.Style.ColorBackgroundT().SetValue(0x80102030u);
    clock.SaveToRegistry(key);

    TClockTimer loaded;
    int loads = 0;
    loaded.OnLoad = [&](TClockTimer& which) {
        EXPECT_EQ(&which, &loaded);
        ++loads;
    };
    ASSERT_TRUE(loaded.LoadFromRegistry(key));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(loaded.RegistryKey, key);
    EXPECT_EQ(loaded.Left, 40);
    EXPECT_EQ(loaded.Top, 50);
    EXPECT_EQ(loaded.Right, 300);
    EXPECT_EQ(loaded.Bottom, 140);
    EXPECT_EQ(loaded.Format, "HH:MM");
    EXPECT_EQ(loaded.TimerMode, 1);
    EXPECT_EQ(loaded.TimerStop, 0);
    EXPECT_EQ(loaded.TimerRevers, 1);
    EXPECT_EQ(loaded.TimerTime, "01:02:03");
    EXPECT_EQ(loaded.StartTime, "2026.12.13 10:11:12");
    EXPECT_EQ(loaded.Background, "/nonexistent/clock.png");
    EXPECT_EQ(loaded.BackgroundPicture, nullptr);
    EXPECT_EQ(loaded.LayerNumber, 1);
    EXPECT_EQ(loaded.Style.Font().Size(), 40);
    EXPECT_EQ(loaded.GetBackgroundTop(), 0x80102030u);
    // The saved edges are inclusive, so the bitmap is 300 - 40 + 1 = 261 by 140 - 50 + 1 = 91.
    EXPECT_EQ(loaded.ClockBitmap.Width(), 261);
    EXPECT_EQ(loaded.ClockBitmap.Height(), 91);
    // Reload reads the stored key again and calls OnLoad a second time.
    EXPECT_TRUE(loaded.Reload());
    EXPECT_EQ(loads, 2);
}

TEST_F(ClockRegistryTest, OddValuesAreMendedOrIgnored)
{
    struct Case {
        const char* name;
        // Each case writes one odd value under the key and then checks what loading made of it.
        std::function<void(TNtRegistry&)> write;
        std::function<void(const TClockTimer&)> check;
    } cases[] = {
        {"layer above range", [](TNtRegistry& r) { r.WriteInteger("Layer", 7); },
            [](const TClockTimer& c) { EXPECT_EQ(c.LayerNumber, 3); }},
        {"layer below range", [](TNtRegistry& r) { r.WriteInteger("Layer", -1); },
            [](const TClockTimer& c) { EXPECT_EQ(c.LayerNumber, 0); }},
        {"timer time not a time", [](TNtRegistry& r) { r.WriteString("TimerTime", "soon"); },
            [](const TClockTimer& c) { EXPECT_EQ(c.TimerTime, "00:00:00"); }},
        {"timer time written back whole", [](TNtRegistry& r) { r.WriteString("TimerTime", "1:2"); },
            [](const TClockTimer& c) { EXPECT_EQ(c.TimerTime, "01:02:00"); }},
        {"start time not a date keeps the previous", [](TNtRegistry& r) { r.WriteString("StartTime", "never"); },
            [](const TClockTimer& c) { EXPECT_EQ(c.StartTime, "2020.01.01"); }},
        {"value of another kind is skipped", [](TNtRegistry& r) { r.WriteString("Top", "high"); },
            [](const TClockTimer& c) { EXPECT_EQ(c.Top, 30); }},
        {"broken style stream", [](TNtRegistry& r) { r.WriteBinaryData("Font", QByteArray("\xff\x01\x02", 3)); },
            [](const TClockTimer& c) { EXPECT_EQ(c.Style.Font().Name(), "Arial"); }},
        {"huge box is kept to a bitmap that can be made",
            [](TNtRegistry& r) {
                // INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not
                // fit in an int.
                r.WriteInteger("Left", -2147483647 - 1);
                r.WriteInteger("Right", 2147483647);
                r.WriteInteger("Top", 0);
                r.WriteInteger("Bottom", 2000000000);
            },
            [](const TClockTimer& c) {
                EXPECT_EQ(c.BoxWidth(), TClockTimer::MaxBoxSide);
                EXPECT_EQ(c.BoxHeight(), TClockTimer::MaxBoxSide);
                EXPECT_EQ(c.ClockBitmap.Width(), TClockTimer::MaxBoxSide);
            }},
        {"inverted box grows to the text",
            [](TNtRegistry& r) {
                r.WriteInteger("Left", 100);
                r.WriteInteger("Right", 10);
                r.WriteInteger("Top", 100);
                r.WriteInteger("Bottom", 10);
            },
            [](const TClockTimer& c) {
                EXPECT_GE(c.BoxWidth(), c.Positions.back());
                EXPECT_GE(c.BoxHeight(), 0);
                EXPECT_EQ(c.ClockBitmap.Width(), c.BoxWidth());
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own fresh directory, since every case writes into the same key.
        ombrix::test::freshConfigDir();
        TNtRegistry registry;
        ASSERT_TRUE(registry.OpenKey(key, true));
        c.write(registry);
        registry.CloseKey();
        TClockTimer clock;
        // StartTime is set before loading so the case with an unparsable date can show that the
        // earlier text survives.
        clock.StartTime = QStringLiteral("2020.01.01");
        ASSERT_TRUE(clock.LoadFromRegistry(key));
        c.check(clock);
    }
}

// A failed load still records the key, so Reload afterwards fails too and OnLoad is never called.
TEST_F(ClockRegistryTest, MissingKeyFailsAndEmptyKeySavesNothing)
{
    TClockTimer clock;
    bool called = false;
    clock.OnLoad = [&](TClockTimer&) { called = true; };
    EXPECT_FALSE(clock.LoadFromRegistry(QStringLiteral("\\Software\\Ombrix\\NoSuchClock")));
    EXPECT_FALSE(called);
    EXPECT_EQ(clock.RegistryKey, "\\Software\\Ombrix\\NoSuchClock");
    EXPECT_FALSE(clock.Reload());
    // Saving with an empty key must not create the key that the failed load asked for.
    clock.SaveToRegistry(QString());
    EXPECT_FALSE(TNtRegistry().KeyExists(QStringLiteral("\\Software\\Ombrix\\NoSuchClock")));
}

// Without a font system every glyph is an empty cell as wide as the border (2 x 3 pixels), which
// makes the layout arithmetic visible.
TEST(ClockLayout, CentresOrGrowsTheBox)
{
    TClockTimer clock;
    ASSERT_EQ(clock.DigitWidth, 6);
    ASSERT_EQ(clock.ColonWidth, 6);
    struct Case {
        const char* format;
        int left, right;
        int expectedRight;
        int firstX;
    } cases[] = {
        {"hh:mm:ss", 500, 685, 685, (186 - 48) / 2},
        {"hh:mm:ss", 10, 20, 57, 0},
        {"hh:mm:ss", 10, 57, 57, 0},
        {"^!hh:mm", 0, 100, 100, (101 - 30) / 2},
        // Nothing to lay out: the one position is the box width.
        {"", 0, 9, 9, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        clock.Format = QString::fromUtf8(c.format);
        clock.Left = c.left;
        clock.Right = c.right;
        // LastText is filled first so the test can show that BuildGlyphs always clears it.
        clock.LastText = QStringLiteral("12:00:00");
        clock.BuildGlyphs();
        EXPECT_EQ(clock.Right, c.expectedRight);
        EXPECT_TRUE(clock.LastText.isEmpty());
        // The shown text decides the count of positions; the "^!" prefix takes none, since it is
        // not shown.
        const QString shown = FormatClockText(clock.Format, false, 0);
        ASSERT_EQ(clock.Positions.size(), std::size_t(shown.size() + 1));
        EXPECT_EQ(clock.Positions.front(), c.firstX);
        EXPECT_EQ(clock.Positions.back(), clock.BoxWidth());
        for (int k = 0; k + 1 < shown.size(); ++k)
            EXPECT_EQ(clock.Positions[k + 1] - clock.Positions[k], 6);
        EXPECT_EQ(clock.ClockBitmap.Width(), clock.BoxWidth());
        for (const TBitmap32& glyph : clock.Glyphs)
            EXPECT_EQ(glyph.Height(), clock.BoxHeight());
    }
}

TEST(ClockLayout, VeryLongFormatKeepsTheBoxBounded)
{
    TClockTimer clock;
    // 2000 cells of 6 pixels make 12 000 pixels, more than MaxBoxSide, so the box and bitmap stop
    // at that limit.
    clock.Format = QString(2000, u'h');
    clock.Left = 0;
    clock.Right = 99;
    clock.BuildGlyphs();
    EXPECT_EQ(clock.BoxWidth(), TClockTimer::MaxBoxSide);
    EXPECT_EQ(clock.ClockBitmap.Width(), TClockTimer::MaxBoxSide);
    ASSERT_EQ(clock.Positions.size(), 2001u);
    // The cells keep their full 6-pixel steps even past the limit: position 1000 lies at 1000 × 6.
    EXPECT_EQ(clock.Positions[1000], 6000);
    EXPECT_EQ(FormatClockText(clock.Format, false, 0.5).size(), 2000);
}
