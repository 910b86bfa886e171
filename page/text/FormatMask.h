// Format masks of data fields ("%s", "%5d", "%.2f", "upper(%s)", ...): the kind of value a mask
// takes and the formatting of one value into it, with the classic formatter's rules ("%" [index
// ":"] ["-"] [width] ["." precision] type, "%%" for a percent sign). The value comes as text; it
// is formatted only when it is of the mask's kind, otherwise the text is shown as it is, so a
// mask never makes a field lose its value.
#pragma once

#include <QString>

#include <cstdint>

enum class TFormatKind : std::uint8_t { None = 0, String = 1, Integer = 2, Float = 3 };

// The first of the letters "d", "f", "s" after the mask's first "%" decides the kind.
TFormatKind FormatMaskKind(const QString& mask);

// Text formatted into mask by kind: String as it is, Integer when text is a 32-bit whole number,
// Float when it is a number with "," as decimal separator (when text contains ",") or "."
// (which the result keeps). A text of another kind, a mask the formatter rejects (a type that
// does not take the value, a second value asked for) or an empty trimmed text give text.
QString ApplyFormatMask(const QString& mask, TFormatKind kind, const QString& text);
inline QString ApplyFormatMask(const QString& mask, const QString& text)
{
    return ApplyFormatMask(mask, FormatMaskKind(mask), text);
}

namespace ombrix {

// Whole number in the 32-bit range: leading blanks, a sign, decimal digits or "$"/"0x" hex.
bool parseMaskInteger(const QString& text, std::int32_t& value);
// Decimal number with the given separator, optional exponent; blanks around it allowed.
bool parseMaskFloat(const QString& text, QChar separator, double& value);

} // namespace ombrix
