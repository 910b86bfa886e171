/*
 * Converts between QDateTime values and day values counted from 30 December 1899, takes day values
 * apart, and turns them into text three ways. FormatTimeMask finds each mask token with findToken,
 * gets its number from tokenValue and pads it with FitTimeNumber. FillTimeTokens writes plain
 * numbers in place of tokens, and EvalTimeExpression can then compute the result: "^HH*60+MM" at
 * 1:30 becomes "1*60+30" and then 90. FormatDateTimeText walks a format string one run of letters
 * at a time, using the system locale for names.
 */
#include "page/fields/TimeCodes.h"

#include "platform/system/TimeFormats.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QDateTime& dayZero()
{
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    return zero;
}

struct MaskToken {
    const char* match;   // upper case; letters match either case of the ASCII letter only
    // The number of characters FitTimeNumber produces; they replace the token's own characters, so
    // "MS" (two characters) yields three.
    int width;
};

// Order matters: longer tokens first so "HHH" is not eaten as "HH".
constexpr MaskToken MaskTokens[] = {
    {"DDD", 3}, {"DD", 2}, {"HHH", 3}, {"H9", 2}, {"@H", 2}, {"HH", 2}, {"MMM", 3}, {"M9", 2}, {"MM", 2},
    {"SS", 2}, {"MS", 3}, {"ZZZ", 3}, {"ZZ", 2}, {"Z", 1}, {"FF", 2},
};

// The first place of token in text, letters compared without case but only against ASCII
// letters. Upper-casing the text first would change its length ("\u00df" becomes "SS") and put
// every later replacement in the wrong place.
qsizetype findToken(const QString& text, QLatin1StringView token)
{
    // Tries each start position; only a-z are folded, so token digits and "@" match only
    // themselves and non-ASCII text never matches a letter.
    const qsizetype n = token.size();
    for (qsizetype at = 0; at + n <= text.size(); ++at) {
        qsizetype i = 0;
        for (; i < n; ++i) {
            const char16_t c = text[at + i].unicode();
            const char16_t upper = c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
            if (upper != char16_t(token[i].unicode()))
                break;
        }
        if (i == n)
            return at;
    }
    return -1;
}

// index is the token's place in MaskTokens, so the two lists must change together: 0-1 days, 2-3
// total hours, 4 hour mod 12, 5 hour, 6-7 total minutes, 8 minute, 9 second, 10-11 milliseconds,
// 12 hundredths, 13 tenths, 14 frames.
std::int64_t tokenValue(int index, const TTimeParts& t, int framesPerSecond)
{
    switch (index) {
    case 0:
    case 1: return t.Days;
    case 2:
    case 3: return t.Days * 24 + t.Hour;
    case 4: return t.Hour % 12;
    case 5: return t.Hour;
    case 6:
    case 7: return t.Hour * 60 + t.Minute;
    case 8: return t.Minute;
    case 9: return t.Second;
    case 10:
    case 11: return t.Millisecond;
    case 12: return t.Millisecond / 10;
    case 13: return t.Millisecond / 100;
    default: return FramesFromMilliseconds(t.Millisecond, framesPerSecond);
    }
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool parseWhole(const QString& text, std::int64_t& value)
{
    bool ok = false;
    value = text.toLongLong(&ok);
    // Bounding each operand to the 32-bit range also keeps the product of two operands inside 64
    // bits.
    return ok && value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// Applies every occurrence of op to the digit runs directly around it.
bool applyBinary(QString& s, QChar op)
{
    // Rescans from the start after each replacement, so chains run left to right: "2*3*4" becomes
    // "6*4", then "24". Operands are bare digit runs and never negative, so only the upper bound
    // needs a check.
    for (qsizetype at = s.indexOf(op); at >= 0; at = s.indexOf(op)) {
        qsizetype begin = at;
        while (begin > 0 && isDigit(s[begin - 1]))
            --begin;
        qsizetype end = at + 1;
        while (end < s.size() && isDigit(s[end]))
            ++end;
        std::int64_t a = 0, b = 0;
        // An operator with no digits on one side, as in "*5", fails the whole expression.
        if (begin == at || end == at + 1 || !parseWhole(s.mid(begin, at - begin), a)
            || !parseWhole(s.mid(at + 1, end - at - 1), b))
            return false;
        std::int64_t r = 0;
        if (op == u'*') {
            r = a * b;
        } else {
            if (b == 0)
                return false;
            r = op == u'/' ? a / b : a % b;
        }
        if (r > std::numeric_limits<std::int32_t>::max())
            return false;
        s.replace(begin, end - begin, QString::number(r));
    }
    return true;
}

bool evalSum(QString s, std::int64_t& result)
{
    // A leading sign gets a 0 put before it: "-5+3" is read as "0-5+3", giving -2.
    if (s.isEmpty() || !isDigit(s[0]))
        s.prepend(u'0');
    result = 0;
    qsizetype i = 0;
    QChar op = u'+';
    while (true) {
        const qsizetype start = i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        std::int64_t v = 0;
        // A trailing operator, as in "5+", fails on the empty digit run that follows it.
        if (i == start || !parseWhole(s.mid(start, i - start), v))
            return false;
        result = op == u'+' ? result + v : result - v;
        if (std::abs(result) > std::numeric_limits<std::int32_t>::max())
            return false;
        if (i == s.size())
            return true;
        op = s[i++];
        if (op != u'+' && op != u'-')
            return false;
    }
}

QString twoDigits(int v) { return QString::number(v).rightJustified(2, u'0'); }

} // namespace

double DateTimeToDays(const QDateTime& dateTime)
{
    const QDateTime local = dateTime.toLocalTime();
    // Counted on the local calendar: 31 December 1899 06:00 gives 1.25; dates before the origin
    // give a negative day count plus a positive fraction.
    const std::int64_t days = dayZero().date().daysTo(local.date());
    return double(days) + local.time().msecsSinceStartOfDay() / double(MillisecondsPerDay);
}

QDateTime DaysToDateTime(double days)
{
    const TTimeParts t = SplitDays(days);
    // Values of 0 or less come back as 30 December 1899 at midnight, because SplitDays returns
    // zeros for them.
    return QDateTime(dayZero().date().addDays(t.Days), QTime(t.Hour, t.Minute, t.Second, t.Millisecond));
}

double TimeToDays(int hour, int minute, int second, int millisecond)
{
    return ((hour * 60.0 + minute) * 60.0 + second + millisecond / 1000.0) / 86400.0;
}

TTimeParts SplitDays(double days)
{
    TTimeParts t;
    if (!std::isfinite(days) || days <= 0)
        return t;
    // Beyond this the day count no longer fits any display; clamp instead of overflowing.
    const double ms = std::min(std::round(days * double(MillisecondsPerDay)), 9.0e15);
    // Rounded to the millisecond: 1.75 days is 151200000 ms, giving Days 1 and 64800000 ms within
    // the day, which is 18:00.
    const auto total = std::int64_t(ms);
    t.Days = total / MillisecondsPerDay;
    const std::int64_t inDay = total % MillisecondsPerDay;
    t.Hour = int(inDay / 3600000);
    t.Minute = int(inDay / 60000 % 60);
    t.Second = int(inDay / 1000 % 60);
    t.Millisecond = int(inDay % 1000);
    return t;
}

QString FitTimeNumber(std::uint32_t value, int width, const QString& pad)
{
    QString digits = QString::number(std::uint16_t(value));
    if (width <= 0)
        return {};
    // A number that is too long keeps its last digits: 1234 in width 2 gives "34".
    if (digits.size() > width)
        return digits.right(width);
    QString out;
    const qsizetype missing = width - digits.size();
    for (qsizetype i = 0; i < missing; ++i) {
        const QChar c = i < pad.size() ? pad[i] : QChar(u' ');
        // Each pad character comes from the mask character in the same place: value 5 in width 3
        // gives "005" with pad "hhh" and "  5" with pad "HHH".
        out += (c.isLower() || c == u'9' || c == u'@') ? u'0' : u' ';
    }
    return out + digits;
}

QString FormatTimeMask(const QString& mask, bool countDown, double time, int framesPerSecond)
{
    QString text = mask;
    // Every "^!" is removed, but afterwards only the first remaining "^" is.
    if (text.contains(QLatin1String("^!"))) {
        text.remove(QLatin1String("^!"));
        countDown = true;
    }
    const qsizetype caret = text.indexOf(u'^');
    if (caret >= 0)
        text.remove(caret, 1);
    if (countDown)
        time = TimeToDays(23, 59, 59) - time + TimeToDays(0, 0, 2);
    const TTimeParts parts = SplitDays(time);

    // Each token replaces only its first occurrence, in table order, so a longer token is already
    // gone before a shorter one looks: "^mm:ss" at 86.4 seconds becomes "01:26".
    for (int i = 0; i < int(std::size(MaskTokens)); ++i) {
        const QLatin1StringView match(MaskTokens[i].match);
        const qsizetype at = findToken(text, match);
        if (at < 0)
            continue;
        const int width = MaskTokens[i].width;
        const QString pad = text.mid(at, width);
        // Only the low 16 bits count: 70000 total hours shows as 4464.
        const auto value = std::uint32_t(std::uint64_t(tokenValue(i, parts, framesPerSecond)) & 0xFFFFu);
        text.replace(at, match.size(), FitTimeNumber(value, width, pad));
    }
    return text;
}

QString FillTimeTokens(const QString& text, int hour, int minute, int frameCount, int millisecond, int second)
{
    QString s = text;
    s.remove(u'^');
    // Replacement is case-sensitive and runs in this order, so in "MMS" the "MM" is replaced first
    // and leaves "S" behind, never "MS".
    s.replace(QLatin1String("FF"), QString::number(frameCount));
    s.replace(QLatin1String("HH"), QString::number(hour));
    s.replace(QLatin1String("MM"), QString::number(minute));
    s.replace(QLatin1String("SS"), QString::number(second));
    s.replace(QLatin1String("MS"), QString::number(millisecond));
    return s;
}

bool EvalTimeExpression(const QString& text, std::int32_t& number)
{
    std::int64_t whole = 0;
    // A lone number passes as it is, sign included, before any operator is looked for.
    if (parseWhole(text, whole)) {
        number = std::int32_t(whole);
        return true;
    }
    static const QString operators = QStringLiteral("*/+%-");
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return operators.contains(c); }))
        return false;
    QString s = text;
    // Blanks are dropped so that "2 * 3" reads like "2*3".
    s.remove(u' ');
    // Each of "%", "*" and "/" runs over the whole text before the next one starts: "8/2*2"
    // becomes "8/4", then 2.
    if (!applyBinary(s, u'%') || !applyBinary(s, u'*') || !applyBinary(s, u'/'))
        return false;
    std::int64_t result = 0;
    if (!evalSum(s, result))
        return false;
    number = std::int32_t(std::max<std::int64_t>(result, 0));
    return true;
}

QString ShortDateText(const QDate& date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

QString LongTimeText(const QTime& time)
{
    return time.toString(ombrix::LongTimeFormat());
}

QString ShortTimeText(const QTime& time)
{
    return time.toString(ombrix::ShortTimeFormat());
}

QString FormatDateTimeText(const QString& format, const QDateTime& dateTime)
{
    const QLocale locale = QLocale::system();
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    QString out;
    bool afterHour = false;   // "m" right after an hour means minutes
    // Decided over the whole format: with "am/pm" anywhere in it, "h" shows 00:30 as 12 and 13:05
    // as 1.
    const bool twelveHour = format.contains(QLatin1String("am/pm"), Qt::CaseInsensitive)
        || format.contains(QLatin1String("a/p"), Qt::CaseInsensitive)
        || format.contains(QLatin1String("ampm"), Qt::CaseInsensitive);
    const int hour = twelveHour ? (t.hour() % 12 == 0 ? 12 : t.hour() % 12) : t.hour();

    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        const QChar lc = c.toLower();
        // Quoted text is copied without its quotes; an unclosed quote takes the rest of the
        // format.
        if (c == u'"' || c == u'\'') {
            const qsizetype end = format.indexOf(c, i + 1);
            out += format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        if (format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            // This always gives lower-case "am" or "pm", whatever the format's case; "ampm" uses
            // the locale's texts instead.
            out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        if (format.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? locale.amText() : locale.pmText();
            i += 4;
            continue;
        }
        if (format.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
            i += 3;
            continue;
        }
        qsizetype n = 1;
        // A run is the same letter in either case, so "dDd" counts as 3.
        while (i + n < format.size() && format[i + n].toLower() == lc)
            ++n;
        bool hourNow = false;
        switch (lc.unicode()) {
        case u'd':
            if (n == 1)
                out += QString::number(d.day());
            else if (n == 2)
                out += twoDigits(d.day());
            else if (n == 3)
                out += locale.dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else if (n == 4)
                out += locale.dayName(d.dayOfWeek(), QLocale::LongFormat);
            else if (n == 5)
                out += ShortDateText(d);
            else
                out += locale.toString(d, QLocale::LongFormat);
            break;
        case u'm':
            // Only one or two m directly after an hour are minutes: at 09:05 in March, "hh:mm"
            // gives "09:05" while "mm" alone gives "03".
            if (afterHour && n <= 2)
                out += n == 1 ? QString::number(t.minute()) : twoDigits(t.minute());
            else if (n == 1)
                out += QString::number(d.month());
            else if (n == 2)
                out += twoDigits(d.month());
            else if (n == 3)
                out += locale.monthName(d.month(), QLocale::ShortFormat);
            else
                out += locale.monthName(d.month(), QLocale::LongFormat);
            break;
        case u'y':
            // Three or more y give the four-digit year.
            out += n <= 2 ? twoDigits(d.year() % 100) : QString::number(d.year()).rightJustified(4, u'0');
            break;
        case u'h':
            out += n == 1 ? QString::number(hour) : twoDigits(hour);
            hourNow = true;
            break;
        case u'n':
            out += n == 1 ? QString::number(t.minute()) : twoDigits(t.minute());
            break;
        case u's':
            out += n == 1 ? QString::number(t.second()) : twoDigits(t.second());
            break;
        case u'z':
            // 7 ms gives "7" for z or zz and "007" for zzz.
            out += n < 3 ? QString::number(t.msec()) : QString::number(t.msec()).rightJustified(3, u'0');
            break;
        case u't':
            out += n == 1 ? ShortTimeText(t) : LongTimeText(t);
            break;
        case u'c':
            out += ShortDateText(d);
            // The time is added only when it is not exactly midnight.
            if (t.msecsSinceStartOfDay() != 0)
                out += u' ' + LongTimeText(t);
            break;
        default:
            out += format.mid(i, n);
            break;
        }
        // Separators and blanks between an hour and "mm" keep the minute reading.
        if (hourNow)
            afterHour = true;
        else if (lc.isLetter())
            afterHour = false;
        i += n;
    }
    return out;
}
