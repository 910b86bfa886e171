// Time codes of data fields: the "^" time masks ("^mm:ss", "^!hh:mm:ss" counting down, "^HHH",
// "^ff" frames), the "^" arithmetic over time tokens ("^HH*60+MM"), and date and time formats in
// the class library's letters ("dd.mm.yyyy", "hh:nn:ss"). Times are day values: whole days plus
// the fraction of a day, days counted from 30 December 1899 when a date is meant. Frames are
// numbered within their second at the output's rate (25 unless told: the frame of a time is then
// its millisecond div 40).
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

constexpr int MillisecondsPerFrame = 40;
constexpr std::int64_t MillisecondsPerDay = 86400000;

inline int FramesFromMilliseconds(int milliseconds, int framesPerSecond = 25)
{
    return milliseconds * (framesPerSecond > 0 ? framesPerSecond : 25) / 1000;
}

// Day value of a date and time (local clock) and back.
double DateTimeToDays(const QDateTime& dateTime);
QDateTime DaysToDateTime(double days);
// Day value of a time of day.
double TimeToDays(int hour, int minute, int second, int millisecond = 0);

// A day value taken apart; negative and non-finite values count as 0.
struct TTimeParts {
    std::int64_t Days = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};
TTimeParts SplitDays(double days);

// The display text of a "^" mask for time; "^!" counts down to midnight. Frames ("FF") are
// numbered at framesPerSecond.
QString FormatTimeMask(const QString& mask, bool countDown, double time, int framesPerSecond = 25);
// value (as an unsigned 16-bit number) in decimal, exactly width characters: padded on the left
// by pad (the token as it stands in the mask: lowercase letters, "9" and "@" pad with "0", other
// characters with a space); a longer number keeps its trailing digits.
QString FitTimeNumber(std::uint32_t value, int width, const QString& pad);

// Every "^" removed, then every "FF", "HH", "MM", "SS", "MS" replaced by its number in decimal.
QString FillTimeTokens(const QString& text, int hour, int minute, int frameCount, int millisecond, int second);
// Whole-number arithmetic: "%" then "*" then "/" on the digit runs around each operator, then
// "+" and "-" left to right; a negative result is 0. False when the text is no such expression
// (no operator, an operand that is not a number, division or modulo by 0, a value out of range).
bool EvalTimeExpression(const QString& text, std::int32_t& number);

// A date and time format in the class library's letters: d dd ddd dddd ddddd dddddd, m mm mmm
// mmmm (minutes right after an hour), yy yyyy, h hh, n nn, s ss, z zzz, t tt, c, am/pm a/p ampm
// and quoted literals; other characters stand as they are.
QString FormatDateTimeText(const QString& format, const QDateTime& dateTime);
// The system's short date format; the process's long and short time formats
// (platform/system/TimeFormats.h).
QString ShortDateText(const QDate& date);
QString LongTimeText(const QTime& time);
QString ShortTimeText(const QTime& time);
