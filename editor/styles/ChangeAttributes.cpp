#include "editor/styles/ChangeAttributes.h"

#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"

#include <algorithm>
#include <limits>

namespace styles {
namespace {

bool inTarget(const QPoint& point, const QRectF* target)
{
    return !target || PointInFloatRect(point, *target);
}

} // namespace

ChangeAttributesResult ChangeAttributes(TTitle& Page, const TNewFontDialog& Style, const QRectF* Target, bool Narrow,
    const std::function<void()>& TakeUndo)
{
    ChangeAttributesResult result;
    bool undoTaken = false;
    const auto beforeChange = [&] {
        // The fields change first, so the level is taken before them too: undo brings back the
        // whole command, not only its letters.
        if (!undoTaken && TakeUndo)
            TakeUndo();
        undoTaken = true;
    };
    for (TGrafika* object : Page.Objects()) {
        FieldType* field = object->Kind() == gkField ? object->Field() : nullptr;
        if (!field || !inTarget(object->Bounds().topLeft(), Target))
            continue;
        if (field->GetFontDialog().SameAs(Style))
            continue;
        beforeChange();
        field->GetFontDialog().AssignStyle(&Style);
        object->Repaint();
        ++result.FieldsChanged;
    }
    const QByteArray record = Style.SaveToBytes();
    const QPoint offsets(Page.CrawlOffset(), Page.RollOffset());
    for (TRaide* letter = Page.FirstChar; letter; letter = letter->Next) {
        if (!letter->Attributes || !inTarget(letter->Rect.topLeft() - offsets, Target))
            continue;
        if (TTitle::CompareAttrib(letter->Attributes, record))
            continue;
        beforeChange();
        letter->Attributes = record;
        ++result.LettersChanged;
    }
    if (result.LettersChanged > 0)
        RepackLetters(Page, Narrow);
    if (result.Changed())
        Page.Modified = true;
    return result;
}

void RepackLetters(TTitle& Page, bool Narrow)
{
    for (TRaide* letter = Page.FirstChar; letter; letter = letter->Next) {
        QRect cell = letter->Rect;
        if (letter->Prev && !letter->Prev->IsLineEnd())
            cell.moveLeft(letter->Prev->Rect.right() + 1);
        if (letter->IsLineEnd()) {
            cell.setRight(cell.left());
        } else if (letter->Attributes && Page.MeasureChar) {
            // A fresh style each time: a record applies only the fields it holds.
            TNewFontDialog style;
            style.LoadFromBytes(*letter->Attributes);
            const QSize size = Page.MeasureChar(style, letter->Char, Narrow);
            // The page reader's own bounds: a letter never grows past what a page may hold.
            const int width = std::clamp(size.width(), 1, int(PageLimits::MaxExtent));
            const int height = std::clamp(size.height(), 1, int(PageLimits::MaxExtent));
            cell.setSize(QSize(width, height));
        }
        letter->Rect = cell;
    }
}

} // namespace styles
