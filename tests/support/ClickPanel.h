// A click as the operator makes it: the left button at the middle of a panel in its shown window,
// given to the widget that lies under the pointer there, which must be the panel. A call into the
// window's handler (form.ImageClick(panel)) would reach a panel that is hidden, covered or on
// another tab, and would skip what the panel itself does with a press; this click does not.
//     ASSERT_TRUE(clickPanel(form.StorePanels(0).at(3)));
//     ASSERT_TRUE(waitFor([&] { return OutputLayers[0]->GetOnAir() == 1; }));
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

namespace ombrix::test {

// Clicks Panel at its middle in its top-level window. Fails, naming what is in the way, when the
// window is not shown or another widget lies under the pointer. The press and the release are
// handled when it returns (a box the press opens has been answered by then); what they post is
// not. The events go to the widget as the window system's do (spontaneous), the same in every
// test file whether or not it routes QTest's mouse through the platform.
inline ::testing::AssertionResult clickPanel(QWidget* Panel)
{
    if (!Panel)
        return ::testing::AssertionFailure() << "no panel to click";
    QWidget* window = Panel->window();
    if (!window->isVisible())
        return ::testing::AssertionFailure() << "the window of the panel is not shown";
    const QPoint at = Panel->mapTo(window, Panel->rect().center());
    QWidget* under = window->childAt(at);
    if (under != Panel)
        return ::testing::AssertionFailure() << "the pointer is over "
                                             << (under ? under->metaObject()->className() : "nothing")
                                             << ", not the panel";
    const QPointF local = under->mapFrom(window, at);
    const QPointF global = under->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&press);
    QApplication::instance()->notify(under, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&release);
    QApplication::instance()->notify(under, &release);
    return ::testing::AssertionSuccess();
}

} // namespace ombrix::test
