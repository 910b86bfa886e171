// Letter-list chores the editor's keys and the text block share: taking one letter out of a
// page's list, measuring a letter in its own style, and telling whether a block holds letters.
#pragma once

#include <QSize>

class TRaide;
class TTitle;

namespace text {

// Unlinks Letter from Page's list and frees it; the caret moves off it when it was there.
void RemoveLetter(TTitle& Page, TRaide* Letter);
// The cell size of Letter in its own style (the page font for a letter without one).
QSize MeasureLetter(const TTitle& Page, const TRaide& Letter);
bool HasSelectedLetters(const TTitle& Page);

} // namespace text
