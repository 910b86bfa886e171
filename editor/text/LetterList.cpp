/*
 * Helpers that work on the page's doubly linked letter list (Prev/Next, headed by FirstChar).
 * Removing a letter keeps the head and the caret pointer valid. Measuring decodes a letter's own
 * style record, or uses the page font.
 */
#include "editor/text/LetterList.h"

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/model/TTitle.h"

#include <algorithm>

namespace text {

void RemoveLetter(TTitle& Page, TRaide* Letter)
{
    if (!Letter)
        return;
    // The caret moves to the next letter. For the last letter in the list this leaves it null.
    if (Page.CurrentChar == Letter)
        Page.CurrentChar = Letter->Next;
    // A letter with no Prev is the head, so the page's FirstChar moves on instead.
    if (Letter->Prev)
        Letter->Prev->Next = Letter->Next;
    else
        Page.FirstChar = Letter->Next;
    if (Letter->Next)
        Letter->Next->Prev = Letter->Prev;
    delete Letter;
}

QSize MeasureLetter(const TTitle& Page, const TRaide& Letter)
{
    // With no measuring callback, every letter counts as one pixel square.
    if (!Page.MeasureChar)
        return QSize(1, 1);
    QSize size;
    if (Letter.Attributes) {
        TNewFontDialog style;
        style.LoadFromBytes(*Letter.Attributes);
        size = Page.MeasureChar(style, Letter.Char, IsOutputSD16x9());
    } else {
        size = Page.MeasureChar(*Page.FontDialog, Letter.Char, IsOutputSD16x9());
    }
    // Each side is at least 1, so layout never gets an empty cell.
    return QSize(std::max(1, size.width()), std::max(1, size.height()));
}

bool HasSelectedLetters(const TTitle& Page)
{
    for (const TRaide* l = Page.FirstChar; l; l = l->Next)
        if (l->Selected)
            return true;
    return false;
}

} // namespace text
