// A dialog driven as its user drives it: shown and active, a click where a control lies (the window
// system finds the widget under the pointer), and keys typed on whatever holds the keyboard focus.
// Each step waits until the window has handled what it caused.
#pragma once

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

namespace ombrix::test {

// Shows the dialog and makes it the active window, as a modal dialog opened by a command is.
inline ::testing::AssertionResult showActive(QWidget& dialog)
{
    dialog.show();
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    if (!QTest::qWaitForWindowExposed(&dialog))
        return ::testing::AssertionFailure() << "the dialog was never shown";
    return waitUntil("the dialog to become the active window", [&dialog] { return dialog.isActiveWindow(); });
}

// A left click on the window at pos of control (by default a few pixels in from its left edge, in
// the middle of its height: the text of a box), delivered by the window system to the widget under
// the pointer.
inline void clickOn(QWidget* control, QPoint pos = QPoint(-1, -1))
{
    if (pos == QPoint(-1, -1))
        pos = QPoint(std::min(6, control->width() / 2), control->height() / 2);
    QWidget* window = control->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, control->mapTo(window, pos));
}

// Clicks into control and waits until the keyboard focus is on it.
inline ::testing::AssertionResult clickInto(QWidget* control)
{
    clickOn(control);
    return waitUntil("the keyboard focus on the clicked control",
                     [control] { return QApplication::focusWidget() == control; });
}

// Keys typed on the focused widget, one press and release per character ("\b" is Backspace).
inline void typeKeys(const QString& keys)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
    QTest::keyClicks(focus, keys);
}

// One key, with modifiers, on the focused widget.
inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
    QTest::keyClick(focus, key, modifiers);
}

// Clicks into control, selects its whole text with Ctrl+A and types keys over it.
inline void retype(QWidget* control, const QString& keys)
{
    ASSERT_TRUE(clickInto(control));
    pressKey(Qt::Key_A, Qt::ControlModifier);
    typeKeys(keys);
}

} // namespace ombrix::test
