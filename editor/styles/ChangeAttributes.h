// "Change Attributes": the page font given to the fields and letters that start inside a target
// (the text block, or the whole page), after which the letters are measured again in their own
// styles and packed left to right along their lines. Free of widgets: the main window asks its
// questions and handles the selected field itself, then calls this.
#pragma once

#include <QRectF>

#include <functional>

class TNewFontDialog;
class TTitle;

namespace styles {

struct ChangeAttributesResult {
    int FieldsChanged = 0;
    int LettersChanged = 0;
    bool Changed() const { return FieldsChanged > 0 || LettersChanged > 0; }
};

// Target is in the page's view (what the text block covers, as TTitle::SelectBlock takes it);
// without a target the whole page changes. TakeUndo runs once, before the first change, so the
// level holds the page as it was. Narrow measures as the 16:9 page shown in 720 pixels does.
ChangeAttributesResult ChangeAttributes(TTitle& Page, const TNewFontDialog& Style, const QRectF* Target, bool Narrow,
    const std::function<void()>& TakeUndo);

// Every letter measured again in its own style (TTitle::MeasureChar) and placed one pixel after
// the previous letter's right edge, except the first letter of a line; a line end is as wide as
// nothing. Tops stay.
void RepackLetters(TTitle& Page, bool Narrow);

} // namespace styles
