/*
 * Runs the editor's bulk field commands over a page's object list. isField filters the list down
 * to field objects, cornersIn tests which of three bounds corners lie in the text block, and
 * concerned picks the corner each alignment needs. AlignFields, RenameFieldSources and
 * ChangeFields change objects in place. Each calls its callback once, just before the first real
 * change, which it detects through result.Moved or an empty changed list. Objects that are not
 * fields, or that fall outside the block, are skipped and left as they are.
 */
#include "editor/commands/FieldCommands.h"

#include "page/dialogs/FieldChangeValues.h"
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "platform/system/StoredText.h"

#include <QPoint>

#include <algorithm>
#include <climits>
#include <cmath>

namespace editor {

namespace {

// A field needs both the field kind and an attached field record. Field() is dereferenced later
// only after this test passes.
bool isField(const TGrafika* object)
{
    return object && object->Kind() == gkField && object->Field();
}

// Only three corners are kept because no alignment tests the bottom-right one.
struct Corners {
    bool topLeft = false;
    bool topRight = false;
    bool bottomLeft = false;
};

Corners cornersIn(const TGrafika& object, const QRectF& block)
{
    const QRect& r = object.Bounds();
    return {PointInFloatRect(r.topLeft(), block), PointInFloatRect(QPoint(r.right(), r.top()), block),
            PointInFloatRect(QPoint(r.left(), r.bottom()), block)};
}

// Left and Top need the top-left corner in the block, Right the top-right and Bottom the
// bottom-left. A centring needs both ends of the top or left edge, so a field that sticks out of
// the block on that axis is left alone.
bool concerned(AlignField how, const Corners& c)
{
    switch (how) {
    case AlignField::Left:
    case AlignField::Top: return c.topLeft;
    case AlignField::Right: return c.topRight;
    case AlignField::Bottom: return c.bottomLeft;
    case AlignField::HorizontalCenter: return c.topLeft && c.topRight;
    case AlignField::VerticalCenter: return c.topLeft && c.bottomLeft;
    }
    // Reached only for a value outside the enum.
    return false;
}

} // namespace

bool CanAlignFields(const QList<TGrafika*>& objects, const QRectF& block)
{
    int count = 0;
    for (const TGrafika* object : objects)
        if (isField(object) && cornersIn(*object, block).topLeft && ++count >= 2)
            return true;
    return false;
}

AlignFieldResult AlignFields(const QList<TGrafika*>& objects, const QRectF& block, AlignField how,
                             const std::function<void()>& beforeFirstMove)
{
    AlignFieldResult result;
    QList<TGrafika*> fields;
    // The extremes start at the opposite int limits so that the first concerned field sets them.
    // With no field concerned they are never read, because the move loop runs over an empty list.
    int minLeft = INT_MAX, minTop = INT_MAX, maxRight = INT_MIN, maxBottom = INT_MIN;
    for (TGrafika* object : objects) {
        if (!isField(object) || !concerned(how, cornersIn(*object, block)))
            continue;
        fields << object;
        const QRect& r = object->Bounds();
        minLeft = std::min(minLeft, r.left());
        minTop = std::min(minTop, r.top());
        maxRight = std::max(maxRight, r.right());
        maxBottom = std::max(maxBottom, r.bottom());
    }
    result.Concerned = !fields.isEmpty();
    const int blockLeft = int(std::lround(block.left()));
    const int blockTop = int(std::lround(block.top()));
    // Width and height are inclusive pixel counts rounded to int. A block from 10.0 to 109.0 gives
    // 100.
    const int blockWidth = int(std::lround(block.right() - block.left() + 1));
    const int blockHeight = int(std::lround(block.bottom() - block.top() + 1));
    for (TGrafika* object : fields) {
        const QRect r = object->Bounds();
        QPoint to = r.topLeft();
        switch (how) {
        case AlignField::Left: to.setX(minLeft); break;
        case AlignField::Top: to.setY(minTop); break;
        // Right and bottom edges are inclusive, so the new left is maxRight - width + 1. For
        // example, maxRight 199 with width 50 gives left 150 and right 199.
        case AlignField::Right: to.setX(maxRight - r.width() + 1); break;
        case AlignField::Bottom: to.setY(maxBottom - r.height() + 1); break;
        // Integer division truncates toward zero, so a field wider than the block gets a left edge
        // before the block's. With block left 100, block width 50 and field width 81: 100 +
        // (-31)/2 = 85.
        case AlignField::HorizontalCenter: to.setX(blockLeft + (blockWidth - object->BoundsWidth()) / 2); break;
        case AlignField::VerticalCenter: to.setY(blockTop + (blockHeight - object->BoundsHeight()) / 2); break;
        }
        // A field already in place is not counted as moved, so an alignment that changes nothing
        // never calls beforeFirstMove.
        if (to == r.topLeft())
            continue;
        if (!result.Moved && beforeFirstMove)
            beforeFirstMove();
        result.Moved = true;
        object->SetBounds(r.translated(to - r.topLeft()));
    }
    return result;
}

QList<TGrafika*> RenameFieldSources(const QList<TGrafika*>& objects, const QString& from, const QString& to,
                                    const std::function<void()>& beforeFirstChange)
{
    QList<TGrafika*> changed;
    // The match ignores surrounding blanks and case on both sides. The new source is stored
    // trimmed, with its case as typed.
    const QString wanted = from.trimmed().toUpper();
    const QByteArray source = ombrix::unicodeToStored(to.trimmed());
    for (TGrafika* object : objects) {
        if (!isField(object))
            continue;
        FieldType& field = *object->Field();
        // A field that already holds exactly the new stored bytes is skipped, so renaming a source
        // to itself never calls the callback.
        if (ombrix::storedToUnicode(field.Source).trimmed().toUpper() != wanted || field.Source == source)
            continue;
        if (changed.isEmpty() && beforeFirstChange)
            beforeFirstChange();
        field.Source = source;
        changed << object;
    }
    return changed;
}

QList<TGrafika*> ChangeFields(const QList<TGrafika*>& objects, const FieldChangeValues& values, const QRectF& block,
                              const std::function<void()>& beforeFirstChange)
{
    QList<TGrafika*> changed;
    for (TGrafika* object : objects) {
        if (!isField(object))
            continue;
        if (values.Selected && !PointInFloatRect(object->Bounds().topLeft(), block))
            continue;
        if (!values.Matches(*object->Field()))
            continue;
        // ApplyTo is given the callback so it can fire it just before it writes; the lambda fires
        // it only while no object is recorded as changed. An object counts as changed only when
        // ApplyTo returns nonzero.
        const unsigned rows = values.ApplyTo(*object->Field(), [&] {
            if (changed.isEmpty() && beforeFirstChange)
                beforeFirstChange();
        });
        if (rows)
            changed << object;
    }
    return changed;
}

} // namespace editor
