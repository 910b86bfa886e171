// The hidden edit that takes the keyboard and the input method's text for the page. It stands
// outside the window's visible area, so it tells the input method where the page's caret is:
// the candidate list then opens at the caret, not at the window's corner.
#pragma once

#include <QLineEdit>
#include <QRect>

#include <functional>

class TKeyboardEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TKeyboardEdit(QWidget* Parent = nullptr);

    // The caret on the screen, in global coordinates (empty: the edit's own cursor).
    std::function<QRect()> CaretRect;

    QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;
};
