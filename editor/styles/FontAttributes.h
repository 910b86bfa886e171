// The page font's attribute controls without widgets: the two shadow toggles that exclude each
// other, the border and shadow size menus and the font size box's text. The main window's
// buttons and menus only call these, so their rules test without a window.
#pragma once

#include "medialib/text/TNewFontDialog.h"

#include <QString>

namespace styles {

// The "Border Size", "Shadow Size" and size popup menus offer FontSizes::Attribute; each item's
// tag is its size.
constexpr int MinAttributeSize = 1;
constexpr int MaxAttributeSize = 20;
// What a size outside 1 to 20 becomes when the attributes menu opens.
constexpr int ResetAttributeSize = 3;

// "Shadow Offset" (bit 0) and "Shadow Drop" (bit 1) exclude each other: toggling one clears the
// other. "Border" (bit 2) toggles alone.
TAtributai ToggleShadowOffset(TAtributai Attributes);
TAtributai ToggleShadowDrop(TAtributai Attributes);
TAtributai ToggleBorder(TAtributai Attributes);

// A size the menus can show: outside 1 to 20 it becomes 3.
int CheckedAttributeSize(int Size);

// Item names: "Border Size" items "N" + size + "1", "Shadow Size" items "S" + size, size popup
// items "N" + size + "2".
QString BorderSizeItemName(int Size);
QString ShadowSizeItemName(int Size);
QString SizePopupItemName(int Size);

// The font size box's text as points: a number from 1 to the styles' largest size, else 26.
constexpr int DefaultFontSize = 26;
constexpr int MaxFontSize = 4096;
int FontSizeFromText(const QString& Text);
// The font size box lists FontSizes::Box.

// Italic is the font's style bit, not an attribute.
void ToggleItalic(TNewFontDialog& Style);

} // namespace styles
