// Stored forms of page-object content that the page itself needs to make or inspect: the
// default bodies given to new or body-less clocks, data fields and rounded rectangles, the
// rectangle block a legacy rectangle turns into, and the few data-field settings the page's
// questions ask about.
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

// The 20-byte rounded-rectangle block with its defaults.
constexpr int RectangleBlockSize = 20;
QByteArray DefaultRectangleBlock();
// A block with colour 1 and colour 2 (ARGB) replaced.
QByteArray RectangleBlockWithColours(QByteArray block, std::uint32_t colour1, std::uint32_t colour2);
// The block a legacy two-colour rectangle becomes: square corners, angle 0 for a horizontal
// gradient, else 270 (colour 1 at the top).
QByteArray LegacyRectangleBlock(std::uint32_t colour1, std::uint32_t colour2, bool horizontal);

// The stream of a clock with default hands, marks and face.
QByteArray DefaultClockStream();
