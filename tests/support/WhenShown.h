// Runs an action on a modal dialog once its loop shows it: the test calls the code that opens
// the dialog right after arming this, and the timer fires from inside the dialog's own loop.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace ombrix::test {

// Runs action on the first visible top-level widget of type T, polling every 10 ms for about
// 30 s. When none shows by then the test fails saying so, and the modal window in the way (if
// any) is closed, so the call that opened it returns instead of hanging the test.
template <class T>
void whenShown(std::function<void(T*)> action, int attempts = 3000)
{
    QTimer::singleShot(10, [action, attempts] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) {
                action(t);
                return;
            }
        }
        if (attempts > 0) {
            whenShown<T>(action, attempts - 1);
            return;
        }
        ADD_FAILURE() << "timed out waiting for a visible " << T::staticMetaObject.className();
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
}

} // namespace ombrix::test
