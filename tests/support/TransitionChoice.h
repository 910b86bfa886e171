// The playout window's transition, chosen as the operator chooses it: a click on its radio button,
// or a click on "Wipe" and the wipe list moved with its keys to the wipe's name; the window's
// handlers run as they run for the operator.
//     chooseTransition(*form.Transitions, QStringLiteral("Wipe Down"));
//     EXPECT_EQ(form.Transitions->TransitionType, 5);
#pragma once

#include "air/forms/TransitionControls.h"
#include "air/transitions/TransitionTable.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointF>
#include <QRadioButton>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace ombrix::test {

// A left click at the middle of what Widget draws (a button in a wide grid cell draws at its
// left only).
inline void clickDrawn(QWidget* Widget)
{
    const QPointF at = QRectF(QRect(QPoint(0, 0), Widget->sizeHint().boundedTo(Widget->size()))).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, Widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Widget, &event);
    }
}

inline void pressKey(QWidget* Widget, int Key)
{
    QKeyEvent event(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(Widget, &event);
}

// Chooses the transition by its shown name; fails when the wipe list has no such name.
inline void chooseTransition(const air::TransitionControls& Controls, const QString& Name)
{
    for (QRadioButton* radio : {Controls.rbCut, Controls.SizedRadio(Transition::Blinds), Controls.SizedRadio(Transition::Mosaic)})
        if (radio->text() == Name) {
            clickDrawn(radio);
            return;
        }
    clickDrawn(Controls.rbWipe);
    pressKey(Controls.cbWipe, Qt::Key_Home);
    for (int n = 0; n < Controls.cbWipe->count() && Controls.cbWipe->currentText() != Name; ++n)
        pressKey(Controls.cbWipe, Qt::Key_Down);
    ASSERT_EQ(Controls.cbWipe->currentText(), Name);
}

} // namespace ombrix::test
