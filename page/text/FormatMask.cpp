// Format masks: one value formatted into a mask by the classic formatter's rules.
#include "page/text/FormatMask.h"

#include "platform/system/TrimBlanks.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Widths and precisions beyond this are rejected rather than allocating a huge text.
constexpr int MaxFieldWidth = 4096;

// The single value formatOne works with; only the field that matches kind is read.
struct MaskValue {
    TFormatKind kind = TFormatKind::String;
    QString text;
    std::int32_t integer = 0;
    double number = 0;
};

// Reads decimal digits at i; false when there are none. A number past MaxFieldWidth sets tooBig.
bool readCount(const QString& mask, qsizetype& i, int& value, bool& tooBig)
{
    // Only ASCII digits count, because QChar::isDigit also accepts digits of other scripts. The
    // value saturates at MaxFieldWidth + 1, so "99999" sets tooBig and yields 4097 instead of
    // overflowing.
    const qsizetype start = i;
    qint64 v = 0;
    while (i < mask.size() && mask.at(i).isDigit() && mask.at(i).unicode() < 128) {
        v = v * 10 + (mask.at(i).unicode() - '0');
        if (v > MaxFieldWidth) {
            tooBig = true;
            v = MaxFieldWidth + 1;
        }
        ++i;
    }
    value = int(v);
    return i > start;
}

// A separator goes before each digit whose count of remaining digits is a multiple of three:
// "1234567" gives "1,234,567", and three digits or fewer get none.
QString groupThousands(const QString& digits, QChar separator)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype k = 0; k < n; ++k) {
        if (k > 0 && (n - k) % 3 == 0)
            out += separator;
        out += digits.at(k);
    }
    return out;
}

// "1.5e+03" -> "1.5E+003" (scientific: sign and at least three digits) or "1.5E3" (general:
// minus sign only, no leading zeros).
QString exponentForm(const QString& text, bool scientific)
{
    // Text without an 'e' comes back unchanged, e.g. when 'g' chose fixed notation. Trace:
    // "1.5e-07" gives mantissa "1.5", sign '-' and exponent "7", so scientific returns "1.5E-007"
    // and general returns "1.5E-7".
    const qsizetype e = text.indexOf(u'e');
    if (e < 0)
        return text;
    const QString mantissa = text.left(e);
    QString exponent = text.mid(e + 1);
    QChar sign = u'+';
    if (!exponent.isEmpty() && (exponent.at(0) == u'+' || exponent.at(0) == u'-')) {
        sign = exponent.at(0);
        exponent.remove(0, 1);
    }
    // Leading zeros are dropped, but one digit is kept, so "00" becomes "0".
    while (exponent.size() > 1 && exponent.at(0) == u'0')
        exponent.remove(0, 1);
    if (scientific)
        return mantissa + u'E' + sign + exponent.rightJustified(3, u'0');
    return mantissa + u'E' + (sign == u'-' ? QStringLiteral("-") : QString()) + exponent;
}

bool formatFloat(QChar type, int precision, double v, QChar decimal, QString& out)
{
    switch (type.unicode()) {
    case 'f':
        // Without a precision two decimals are shown; a precision above 18 is capped at 18.
        out = QString::number(v, 'f', precision < 0 ? 2 : std::min(precision, 18));
        break;
    case 'n':
    case 'm': {
        // Whole part in groups of three, separated by the character that is not the decimal one.
        const bool negative = std::signbit(v) && v != 0;
        const QString fixed = QString::number(std::fabs(v), 'f', precision < 0 ? 2 : std::min(precision, 18));
        const qsizetype dot = fixed.indexOf(u'.');
        const QString whole = dot < 0 ? fixed : fixed.left(dot);
        // The group separator is the other of '.' and ',': 1234.5 with decimal ',' gives fixed
        // "1234.50", whole "1234", groups "1.234", then ",50", so the result is "1.234,50".
        out = (negative ? QStringLiteral("-") : QString()) + groupThousands(whole, decimal == u',' ? u'.' : u',')
            + (dot < 0 ? QString() : decimal + fixed.mid(dot + 1));
        // Returns before the replace below, which would turn grouping dots into decimal marks.
        return true;
    }
    case 'e': {
        // Precision counts significant digits, so Qt gets one fewer decimal: precision 3 and 1500
        // give "1.50e+03", then "1.50E+003".
        const int digits = precision < 0 ? 15 : std::clamp(precision, 1, 18);
        out = exponentForm(QString::number(v, 'e', digits - 1), true);
        break;
    }
    case 'g': {
        // For 'g', Qt's precision already counts significant digits, so it is passed as is; the
        // default is 15.
        const int digits = precision < 0 ? 15 : std::clamp(precision, 1, 18);
        out = exponentForm(QString::number(v, 'g', digits), false);
        break;
    }
    default:
        return false;
    }
    // Qt writes '.', which is replaced by the separator the value was typed with, so "1,5" comes
    // back with a ','.
    out.replace(u'.', decimal);
    return true;
}

bool formatInteger(QChar type, int precision, std::int32_t v, QString& out)
{
    QString digits;
    bool negative = false;
    switch (type.unicode()) {
    case 'd':
        negative = v < 0;
        // The magnitude is taken in 64 bits so that the magnitude of INT32_MIN, 2147483648, fits.
        digits = QString::number(std::llabs(qint64(v)));
        break;
    case 'u':
        // 'u' and 'x' read the 32 bits as unsigned, so -1 shows as 4294967295 or FFFFFFFF.
        digits = QString::number(std::uint32_t(v));
        break;
    case 'x':
        digits = QString::number(std::uint32_t(v), 16).toUpper();
        break;
    default:
        return false;
    }
    // Precision is a minimum digit count, zero-padded before the sign is added: "%.5d" of -42
    // gives "-00042".
    if (precision > digits.size())
        digits = digits.rightJustified(precision, u'0');
    out = negative ? u'-' + digits : digits;
    return true;
}

// The classic formatter with a single value; false where it would raise.
bool formatOne(const QString& mask, const MaskValue& value, QChar decimal, QString& out)
{
    out.clear();
    int next = 0;   // index of the value the next specifier takes
    qsizetype i = 0;
    const qsizetype n = mask.size();
    // One pass over the mask. Plain characters and "%%" are copied, and each specifier is parsed
    // as [index ":"] ["-"] [width] ["." precision] type.
    while (i < n) {
        const QChar c = mask.at(i++);
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i < n && mask.at(i) == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        bool tooBig = false;
        int number = 0;
        bool haveNumber = readCount(mask, i, number, tooBig);
        // Digits followed by ':' are a value index that sets next; only index 0 passes the check
        // below.
        if (haveNumber && i < n && mask.at(i) == u':') {
            next = number;
            ++i;
            haveNumber = false;
        }
        bool left = false;
        int width = -1;
        // Digits that were not an index are the width. A '-' for left alignment is looked for only
        // when no digits came first.
        if (haveNumber) {
            width = number;
        } else {
            if (i < n && mask.at(i) == u'-') {
                left = true;
                ++i;
            }
            if (!readCount(mask, i, width, tooBig))
                width = -1;
        }
        int precision = -1;
        if (i < n && mask.at(i) == u'.') {
            ++i;
            // A '.' without digits means precision 0.
            if (!readCount(mask, i, precision, tooBig))
                precision = 0;
        }
        // next counts specifiers already taken, so a second specifier or an index other than 0
        // fails: "%s %s" returns false, and the caller shows the raw text.
        if (tooBig || i >= n || next != 0)
            return false;   // a "*", a missing type, a second value or an absurd width
        // The type letter is lower-cased, so "%D" works like "%d".
        const QChar type = mask.at(i++).toLower();
        ++next;
        QString piece;
        switch (value.kind) {
        case TFormatKind::String:
            if (type != u's')
                return false;
            // A string takes only 's'; a precision cuts it to that many characters.
            piece = precision >= 0 ? value.text.left(precision) : value.text;
            break;
        case TFormatKind::Integer:
            if (!formatInteger(type, precision, value.integer, piece))
                return false;
            break;
        case TFormatKind::Float:
            if (!formatFloat(type, precision, value.number, decimal, piece))
                return false;
            break;
        case TFormatKind::None:
            return false;
        }
        // Width pads with spaces, on the left unless '-' was given: "%-5s" of "ab" gives "ab   ".
        // A piece longer than the width is never cut.
        if (width > piece.size())
            piece = left ? piece.leftJustified(width, u' ') : piece.rightJustified(width, u' ');
        out += piece;
    }
    return true;
}

} // namespace

namespace ombrix {

// Accepts leading spaces only (a trailing space fails), an optional sign, then "$" or "0x" hex or
// decimal digits; any other character fails. Digits build up in 64 bits and fail past 0xFFFFFFFF,
// so the sum cannot overflow.
bool parseMaskInteger(const QString& text, std::int32_t& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    int base = 10;
    if (i < n && text.at(i) == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == u'0' && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')) {
        base = 16;
        i += 2;
    }
    // A sign or a hex prefix with nothing after it fails, as does an empty or blank text.
    if (i >= n)
        return false;
    qint64 v = 0;
    for (; i < n; ++i) {
        const char16_t ch = text.at(i).unicode();
        int digit = -1;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (base == 16 && ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else if (base == 16 && ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        if (digit < 0)
            return false;
        v = v * base + digit;
        if (v > 0xFFFFFFFFLL)
            return false;
    }
    // A decimal number must fit int32 after its sign: "-2147483648" passes, "2147483648" fails.
    if (base == 10) {
        const qint64 s = negative ? -v : v;
        if (s < std::numeric_limits<std::int32_t>::min() || s > std::numeric_limits<std::int32_t>::max())
            return false;
        value = std::int32_t(s);
        return true;
    }
    // Hex spells the 32 bits; the sign applies to them.
    const std::int32_t bits = std::int32_t(std::uint32_t(v));
    // The negation is done in unsigned arithmetic, so "$FFFFFFFF" gives -1 and "-$1" gives -1, and
    // 0x80000000 needs no signed overflow.
    value = negative ? std::int32_t(0u - std::uint32_t(bits)) : bits;
    return true;
}

// Builds a C-locale copy in c: the sign, digits, the separator turned into '.', more digits and an
// optional exponent. Any character left over fails. With ',', " -1,5e3 " becomes "-1.5e3", which
// is -1500.
bool parseMaskFloat(const QString& untrimmed, QChar separator, double& value)
{
    const QString text = ombrix::trimBlanks(untrimmed);
    qsizetype i = 0;
    const qsizetype n = text.size();
    QByteArray c;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
        c += char(text.at(i++).unicode());
    int digits = 0;
    auto readDigits = [&] {
        while (i < n && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9') {
            c += char(text.at(i++).unicode());
            ++digits;
        }
    };
    readDigits();
    if (i < n && text.at(i) == separator) {
        c += '.';
        ++i;
        readDigits();
    }
    // digits counts both sides of the separator, so ",5" and "5," pass but a lone "," fails.
    if (digits == 0)
        return false;
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        c += 'e';
        ++i;
        if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
            c += char(text.at(i++).unicode());
        digits = 0;
        readDigits();
        if (digits == 0)
            return false;
    }
    if (i != n)
        return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(QString::fromLatin1(c), &ok);
    // An exponent past double's range yields infinity, which is rejected like a text that does not
    // parse.
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

} // namespace ombrix

// The letter may be anywhere after the '%', not only right after it: "%5.2f" is Float, and a mask
// whose only type is "%e" gives None unless a d, f or s follows somewhere later.
TFormatKind FormatMaskKind(const QString& mask)
{
    const qsizetype percent = mask.indexOf(u'%');
    if (percent < 0)
        return TFormatKind::None;
    for (qsizetype i = percent + 1; i < mask.size(); ++i) {
        switch (mask.at(i).unicode()) {
        case 'd':
            return TFormatKind::Integer;
        case 'f':
            return TFormatKind::Float;
        case 's':
            return TFormatKind::String;
        default:
            break;
        }
    }
    return TFormatKind::None;
}

QString ApplyFormatMask(const QString& mask, TFormatKind kind, const QString& text)
{
    // Blank text is returned before any parsing, so "%5d" never pads an empty field.
    if (text.trimmed().isEmpty())
        return text;
    MaskValue value;
    value.kind = kind;
    QChar decimal = u'.';
    switch (kind) {
    case TFormatKind::None:
        return text;
    case TFormatKind::String:
        value.text = text;
        break;
    case TFormatKind::Integer:
        if (!ombrix::parseMaskInteger(text, value.integer))
            return text;
        break;
    case TFormatKind::Float:
        // Any ',' makes ',' the decimal mark: "1,5" parses as 1.5, while "1,234.5" leaves the '.'
        // over, fails to parse and is shown as typed.
        decimal = text.contains(u',') ? u',' : u'.';
        if (!ombrix::parseMaskFloat(text, decimal, value.number))
            return text;
        break;
    }
    QString out;
    // When the formatter rejects the mask, the original text is shown.
    return formatOne(mask, value, decimal, out) ? out : text;
}
