/*
 * Hooks the input method's caret-position queries. When a CaretRect callback is set and gives a
 * non-empty rectangle, the rectangle is mapped from global to the edit's own coordinates.
 * Otherwise QLineEdit answers as usual.
 */
#include "editor/text/TKeyboardEdit.h"

TKeyboardEdit::TKeyboardEdit(QWidget* Parent)
    : QLineEdit(Parent)
{
    setAttribute(Qt::WA_InputMethodEnabled);
}

QVariant TKeyboardEdit::inputMethodQuery(Qt::InputMethodQuery Query) const
{
    if ((Query == Qt::ImCursorRectangle || Query == Qt::ImAnchorRectangle) && CaretRect) {
        const QRect caret = CaretRect();
        if (!caret.isEmpty())
            return QRect(mapFromGlobal(caret.topLeft()), caret.size());
    }
    return QLineEdit::inputMethodQuery(Query);
}
