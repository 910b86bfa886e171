/*
 * Checks the text side of data fields without drawing anything: time masks, the time-expression
 * evaluator, day-number conversion and date format letters, then how a FieldType turns its Source
 * into text and applies its format mask. Times are fractional days built by TimeToDays, so whole
 * days can be added in front of a time of day. Most tests are tables of cases run under
 * SCOPED_TRACE, so a failing row names its own input. The locale test runs a separate helper
 * program, so each locale it tries is fixed when that program starts.
 */
#include "page/fields/FieldType.h"
#include "page/fields/TimeCodes.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Gives the time as TimeToDays's fraction of a day, so a whole number added in front counts extra
// days, as in the "^HHH" and "^ddd" rows.
double at(int h, int m, int s = 0, int ms = 0) { return TimeToDays(h, m, s, ms); }

TEST(TimeMask, TokensPaddingAndCountDown)
{
    // "^MMM" at 9:59 gives 599, the total minutes 9 * 60 + 59; "^HHH:mm" two days past 3:07 gives
    // 51 hours, padded with a blank to three places; "^ss.zz" at 456 ms gives "45", cutting rather
    // than rounding; "^ss:ff" turns 999, 39 and 40 ms into frames 24, 0 and 1, one frame per 40
    // ms; "^HHH" at 50 days is 1200 hours, of which "200" remains. Upper-case tokens pad with
    // blanks, lower-case ones with zeros.
    struct Case {
        const char* mask;
        bool countDown;
        double time;
        const char* expected;
    } cases[] = {
        {"^mm:ss", false, at(0, 9, 5), "09:05"},
        {"^MM:SS", false, at(0, 9, 5), " 9: 5"},
        {"^hh:mm:ss", false, at(7, 3, 0), "07:03:00"},
        {"^!mm:ss", false, at(23, 59, 0), "01:01"},
        {"^mm:ss", true, at(23, 59, 0), "01:01"},
        {"^MMM", false, at(9, 59), "599"},
        {"^mmm", false, at(0, 5), "005"},
        {"^HHH:mm", false, 2.0 + at(3, 7), " 51:07"},
        {"^ddd", false, 12.0 + at(1, 0), "012"},
        {"^@h", false, at(15, 0), "03"},
        {"^h9", false, at(4, 0), "04"},
        {"^m9", false, at(1, 2), "62"},
        {"^ss.zzz", false, at(0, 0, 7, 45), "07.045"},
        {"^ss.zz", false, at(0, 0, 7, 456), "07.45"},
        {"^ss.z", false, at(0, 0, 7, 456), "07.4"},
        {"^ss:ff", false, at(0, 0, 3, 999), "03:24"},
        {"^ss:ff", false, at(0, 0, 3, 39), "03:00"},
        {"^ss:ff", false, at(0, 0, 3, 40), "03:01"},
        {"^ms ", false, at(0, 0, 0, 7), "007 "},
        {"Time ^hh", false, at(5, 0), "Time 05"},
        // Only the first occurrence of a token is replaced.
        {"^ss ss", false, at(0, 0, 4), "04 ss"},
        // A number wider than its token keeps its trailing digits and the token's width.
        {"^mm", false, at(0, 0) + 100.0 / 1440, "40"},
        {"^HHH", false, 50.0, "200"},
        // Past midnight a count-down stops at zero instead of wrapping.
        {"^!hh:mm:ss", false, 1.5, "00:00:00"},
        {"", false, at(1, 1), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(FormatTimeMask(QString::fromLatin1(c.mask), c.countDown, c.time), QString::fromLatin1(c.expected));
    }
}

// Letters whose capitals are longer or that capitalise to an ASCII letter stay text: tokens are
// found and replaced where they stand in the mask as written.
TEST(TimeMask, LettersOutsideAsciiStayText)
{
    // Each mask keeps its non-ASCII letters unchanged in the output, and a token after them, such
    // as "hh" or "ss", is still replaced; a mask made only of such a letter comes back as written.
    struct Case {
        const char* mask;   // UTF-8
        double time;
        const char* expected;
    } cases[] = {
        {"^\xc3\x9fmm:ss", at(0, 9, 5), "\xc3\x9f" "09:05"},
        {"^Stra\xc3\x9f" "e hh:mm", at(7, 3), "Stra\xc3\x9f" "e 07:03"},
        {"^\xc3\x9f", at(0, 0, 7), "\xc3\x9f"},
        {"^\xc5\xbf\xc5\xbf hh", at(4, 0), "\xc5\xbf\xc5\xbf 04"},
        {"^\xef\xac\x86 ss", at(0, 0, 3), "\xef\xac\x86 03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(FormatTimeMask(QString::fromUtf8(c.mask), false, c.time), QString::fromUtf8(c.expected));
    }
}

// A lower-case pad fills with zeros and an upper-case one with blanks, as "mm" and "MM" show for
// 5; an empty pad fills with blanks; 1234 in three places keeps "234".
TEST(TimeMask, FitTimeNumberWidthAndPad)
{
    struct Case {
        std::uint32_t value;
        int width;
        const char* pad;
        const char* expected;
    } cases[] = {
        {5, 2, "mm", "05"}, {5, 2, "MM", " 5"}, {5, 3, "M9x", " 05"}, {5, 2, "@H", "05"}, {5, 3, "", "  5"},
        {1234, 3, "MMM", "234"}, {65536 + 7, 2, "ss", "07"}, {0, 1, "z", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FitTimeNumber(c.value, c.width, QString::fromLatin1(c.pad)), QString::fromLatin1(c.expected));
    }
}

TEST(TimeExpression, FillAndEvaluate)
{
    // The five numbers fill hours, minutes, frames, milliseconds and seconds in that order, as the
    // second line shows: "FF" takes 3, "SS" takes 7 and "MS" takes 120.
    EXPECT_EQ(FillTimeTokens("^HH*60+MM", 10, 30, 3, 120, 7), "10*60+30");
    EXPECT_EQ(FillTimeTokens("^FF-SS+MS", 1, 2, 3, 120, 7), "3-7+120");

    // Precedence, worked: "8/2*2" is 8 / (2 * 2) = 2 and "17%5*2" is (17 % 5) * 2 = 4; "5-9" would
    // be -4 and is clamped to 0. Division or remainder by zero, stray operators, letters and
    // "99999*99999", whose product passes the 32-bit range, all fail.
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"630", true, 630},
        {"-12", true, -12},           // a plain number stays as it is, negative too
        {"10*60+30", true, 630},
        {"8/2*2", true, 2},           // "*" before "/"
        {"5-9", true, 0},             // negative results become 0
        {"17%5*2", true, 4},          // "%" first: 2*2
        {" 7 + 8 ", true, 15},
        {"-5+9", true, 4},
        {"1+2-3+4", true, 4},
        {"10/0", false, 0},
        {"10%0", false, 0},
        {"abc", false, 0},
        {"12:30", false, 0},
        {"*5", false, 0},
        {"5+", false, 0},
        {"A+1", false, 0},
        {"99999*99999", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // v starts at -1, so a success that left it untouched would show; on failure v is not
        // compared.
        std::int32_t v = -1;
        EXPECT_EQ(EvalTimeExpression(QString::fromLatin1(c.text), v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(TimeCodes, DaysRoundTripAndFrames)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(10, 30, 15, 120));
    const double days = DateTimeToDays(when);
    // The whole-day part is compared with the expected day number, and the round trip must give
    // back the same date and time to the millisecond.
    EXPECT_DOUBLE_EQ(std::floor(days), 45356.0);
    EXPECT_EQ(DaysToDateTime(days), when);
    const TTimeParts p = SplitDays(days);
    EXPECT_EQ(p.Hour, 10);
    EXPECT_EQ(p.Minute, 30);
    EXPECT_EQ(p.Second, 15);
    EXPECT_EQ(p.Millisecond, 120);
    // Frames are 40 ms each: 120 ms is frame 3 and 999 ms is frame 24.
    EXPECT_EQ(FramesFromMilliseconds(120), 3);
    EXPECT_EQ(FramesFromMilliseconds(999), 24);
    // Negative, not-a-number and infinite day values split into all-zero parts.
    for (double bad : {-1.0, std::nan(""), HUGE_VAL}) {
        const TTimeParts z = SplitDays(bad);
        EXPECT_EQ(z.Hour + z.Minute + z.Second + z.Millisecond, 0);
    }
}

TEST(TimeCodes, DateTimeFormatLetters)
{
    // In these format letters "m" is a month after a day and a minute after an hour, "n" is a
    // minute, "am/pm" gives the half of the day in lower case, and text in single or double quotes
    // is copied as it stands.
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 7, 4, 30));
    struct Case {
        const char* format;
        const char* expected;
    } cases[] = {
        {"dd.mm.yyyy", "05.03.2024"},
        {"d/m/yy", "5/3/24"},
        {"hh:mm:ss", "09:07:04"},
        {"h:n:s.zzz", "9:7:4.030"},
        {"hh:nn am/pm", "09:07 am"},
        {"'at' hh\"h\"", "at 09h"},
        {"yyyy-mm-dd hh:mm", "2024-03-05 09:07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatDateTimeText(QString::fromLatin1(c.format), when), QString::fromLatin1(c.expected));
    }
}

TEST(TimeCodes, ArbitraryTextNeverBreaksTheFormatters)
{
    // Sources and masks come from page files and operators' typing: anything may arrive.
    const QString alphabet = QStringLiteral("^!0123456789+-*/% ()'\"HhMmSsZzFfDd@9:.yn");
    // A fixed-seed linear congruential generator, so every run tries the same 3000 strings and a
    // failure can be reproduced.
    std::uint32_t seed = 12345;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
    const QDateTime when(QDate(2024, 3, 5), QTime(23, 59, 59, 999));
    for (int i = 0; i < 3000; ++i) {
        QString s;
        // Up to 23 characters from the alphabet, then zero to two more "9"s, which makes strings
        // that end in a digit more common.
        const int n = int(next() % 24);
        for (int k = 0; k < n; ++k)
            s += alphabet[qsizetype(next() % alphabet.size())];
        s += QString(int(next() % 3), QChar(u'9'));
        std::int32_t v = 0;
        bool plainNumber = false;
        // plainNumber tells whether the whole string reads as a 64-bit integer, the one case
        // allowed to come back negative.
        s.toLongLong(&plainNumber);
        // Only a plain number may come back negative; a computed result is clamped at 0.
        if (EvalTimeExpression(s, v) && !plainNumber) {
            EXPECT_GE(v, 0) << s.toStdString();
        }
        // The formatters' output is not compared; the calls must only return.
        FormatTimeMask(s, (next() & 1) != 0, (next() % 100000) / 997.0);
        FormatDateTimeText(s, when);
        FillTimeTokens(s, 23, 59, 24, 999, 59);
    }
    std::int32_t v = 0;
    // A 5000-digit operand and a sum one past the 32-bit maximum both fail, while a result just
    // under the maximum is kept exactly.
    EXPECT_FALSE(EvalTimeExpression(QString(5000, QChar(u'9')) + QStringLiteral("*2"), v));
    EXPECT_FALSE(EvalTimeExpression(QStringLiteral("2147483647+1"), v));
    EXPECT_TRUE(EvalTimeExpression(QStringLiteral("2147483647-1"), v));
    EXPECT_EQ(v, 2147483646);
}

TEST(FieldTimeValue, SourcesOfDateAndTime)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(10, 30, 7, 80));
    const double days = DateTimeToDays(when);
    // "^FF+SS" is 2 + 7 = 9, the frames coming from FrameCount; "^SS/0" does not evaluate, so the
    // substituted "7/0" is shown; "@DATE" with a broken format in parentheses, or none, gives the
    // short date text.
    struct Case {
        const char* source;
        QString expected;
    } cases[] = {
        {"^HH*60+MM", "630"},
        {"^hh*60+mm", "630"},              // the source is upper-cased first
        {"^FF+SS", "9"},                   // frame count 2 plus 7 seconds
        {"^HH:MM", "10:30"},               // not an expression: the substituted text
        {"^SS/0", "7/0"},
        {"@DATE(dd.mm.yyyy)", "05.03.2024"},
        {"@TIME(hh:nn:ss)", "10:30:07"},
        {"@DATE)(", ShortDateText(when.date())},
        {"@DATE", ShortDateText(when.date())},
        {"@TIME", LongTimeText(when.time())},
    };
    FieldType field(nullptr);
    field.FrameCount = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        field.Source = c.source;
        EXPECT_EQ(field.FormatTimeValue(days), c.expected);
    }
}

// The start-up of a program fixes the long time format: "@TIME" shows the same text whatever the
// machine's locale (the 12-hour American form, the Lithuanian and Korean forms).
TEST(FieldTimeValue, TimeShowsTheFixedFormatUnderEveryLocale)
{
    // The caller's LC_ALL and LANG are saved and put back after the loop, so the locales tried
    // here do not leak into later tests.
    const QByteArray oldAll = qgetenv("LC_ALL");
    const QByteArray oldLang = qgetenv("LANG");
    for (const char* locale : {"en_US.UTF-8", "lt_LT.UTF-8", "ko_KR.UTF-8"}) {
        SCOPED_TRACE(locale);
        qputenv("LC_ALL", locale);
        qputenv("LANG", locale);
        QString output;
        // The helper is a separate program, so each run starts with the locale set just above; a
        // nonzero exit fails the case and prints what the helper wrote.
        ASSERT_EQ(ombrix::test::runHelper(QStringLiteral("time_text_helper"), {}, 20000, &output), 0) << output.toStdString();
        const QStringList lines = output.split(u'\n');
        // Both "@TIME" and "@TIME(tt)" must give the same 24-hour text under every locale.
        EXPECT_TRUE(lines.contains(QStringLiteral("@TIME=15:05:07"))) << output.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("@TIME(tt)=15:05:07"))) << output.toStdString();
    }
    qputenv("LC_ALL", oldAll);
    qputenv("LANG", oldLang);
    // Restoring an empty value and then unsetting it leaves a variable that was unset or empty
    // before as unset.
    if (oldAll.isEmpty())
        qunsetenv("LC_ALL");
    if (oldLang.isEmpty())
        qunsetenv("LANG");
}

TEST(FieldTimeValue, RefreshTakesClockOrHookValue)
{
    FieldType field(nullptr);
    field.Source = "@DATE(yyyy)";
    // The clock value is the day number of a fixed moment, so the year is known without the real
    // clock.
    field.UpdateAt(DateTimeToDays(QDateTime(QDate(2031, 1, 2), QTime(3, 4))));
    EXPECT_EQ(field.GetText(), "2031");

    // An ini file's section of the field's name gives the value.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("feed.ini"));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The only section is NewField, so the read relies on that being the name a newly built field
    // carries.
    file.write("[NewField]\r\nValue=from file\r\n");
    file.close();
    field.Source = ini.toLocal8Bit();
    field.UpdateAt(0);
    EXPECT_EQ(field.GetText(), "from file");

    // With this source the hook gives the value: it is called once per refresh with the current
    // text, and what it leaves in text is shown, so two refreshes append two "+".
    field.Source = "feed";
    field.SetText(QStringLiteral("2031"));
    int asked = 0;
    field.OnGetValue = [&](FieldType*, QString& text) {
        ++asked;
        text += QStringLiteral("+");
    };
    field.UpdateAt(0);
    field.UpdateAt(0);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(field.GetText(), "2031++");
}

TEST(FieldFormat, MaskAppliedOrTextKept)
{
    // A mask with one conversion formats a value of the matching kind. For "%5d" the value "4.2"
    // keeps its text, as "1" does for the two conversions of "%d %d". A comma decimal stays a
    // comma, as "3,5" becoming "3,50" shows.
    struct Case {
        const char* mask;
        const char* text;
        const char* expected;
    } cases[] = {
        {"%5d", "42", "   42"}, {"%5d", "4.2", "4.2"}, {"%.2f", "3,5", "3,50"}, {"%.2f", "3.5", "3.50"},
        {"<%s>", "x", "<x>"}, {"no mask", "x", "x"}, {"%d %d", "1", "1"},
    };
    FieldType field(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        field.SetFormat(QString::fromLatin1(c.mask));
        EXPECT_EQ(field.ApplyFormat(QString::fromLatin1(c.text)), QString::fromLatin1(c.expected));
    }
}

} // namespace
