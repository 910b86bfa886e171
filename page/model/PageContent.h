// The stored data-field body as far as the page needs it until the field class takes it over:
// the body of a new field, and the few settings the page's questions ask about.
#pragma once

#include <QByteArray>

#include <cstdint>

class TNewFontDialog;

// The settings of a stored data field body that the page's questions need.
struct FieldSummary {
    QByteArray Name;
    std::uint8_t Mode = 0;
    QByteArray Source;
    std::uint8_t Locked = 0;
    std::int32_t ShowTime = 2147483647;
    QByteArray InEffect = "Cut";
    QByteArray OutEffect = "Off";
    std::int32_t StartTime = 0;
    int Type() const { return Mode & 0x0F; }
};
// Reads what it can of a field body; absent or cut-off items keep their defaults.
FieldSummary ReadFieldSummary(const QByteArray& body);
// The body of a new data field with default settings; its style is style's when given, else
// the new-field style (transparent background, shadow 3, border 3, Arial 14).
QByteArray DefaultFieldBody(const TNewFontDialog* style = nullptr);
// Source kind of a field's source text: 0 file, 1 ".txt", 2 ".dbf", 3 live feed, 4 web page,
// 5 spreadsheet cell, 6 XML document.
int FieldSourceKind(const QByteArray& source);
