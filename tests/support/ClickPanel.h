// A click as the operator makes it: the left button at the middle of a widget in its shown window,
// handed to the window system, which gives it to whatever widget lies under the pointer there. A
// call into the window's handler (form.ImageClick(panel)) would reach a panel that is hidden,
// covered, on another tab or behind a modal box; this click does not, and says why.
//     ASSERT_TRUE(clickPanel(form.StorePanels(0).at(3)));
//     ASSERT_TRUE(waitFor([&] { return OutputLayers[0]->GetOnAir() == 1; }));
#pragma once

#include <QApplication>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace ombrix::test {

// Clicks Panel at its middle through its top-level window. Fails, naming what is in the way,
// when the window is not shown, a modal window of another would swallow the click, or another
// widget lies under the pointer. The press and the release are handled when it returns (a box
// the press opens has been answered by then); what they post is not.
inline ::testing::AssertionResult clickPanel(QWidget* Panel)
{
    if (!Panel)
        return ::testing::AssertionFailure() << "no panel to click";
    QWidget* window = Panel->window();
    if (!window->isVisible() || !window->windowHandle())
        return ::testing::AssertionFailure() << "the window of the panel is not shown";
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window)
        return ::testing::AssertionFailure() << "a modal " << modal->metaObject()->className()
                                             << " is open over the window";
    const QPoint at = Panel->mapTo(window, Panel->rect().center());
    QWidget* under = window->childAt(at);
    if (under != Panel)
        return ::testing::AssertionFailure() << "the pointer is over "
                                             << (under ? under->metaObject()->className() : "nothing")
                                             << ", not the panel";
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    return ::testing::AssertionSuccess();
}

} // namespace ombrix::test
