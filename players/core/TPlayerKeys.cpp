/*
 * Creates three shortcut actions parented to the window and added to it, so they act while it has
 * the focus, and connects them to the stop and step callbacks.
 */
#include "players/core/TPlayerKeys.h"

#include <QAction>
#include <QWidget>

TPlayerKeys TPlayerKeys::Make(QWidget& Window, const QString& StopText, std::function<void()> Stop,
    std::function<void(int Step)> Step)
{
    TPlayerKeys keys;
    keys.StopMove = new QAction(StopText, &Window);
    keys.StopMove->setShortcut(Qt::Key_F8);
    keys.SpeedUp = new QAction(&Window);
    keys.SpeedUp->setShortcut(Qt::Key_PageUp);
    keys.SpeedDown = new QAction(&Window);
    keys.SpeedDown->setShortcut(Qt::Key_PageDown);
    Window.addActions({keys.StopMove, keys.SpeedUp, keys.SpeedDown});
    QObject::connect(keys.StopMove, &QAction::triggered, &Window, [stop = std::move(Stop)] { stop(); });
    // Both speed lambdas hold their own copy of Step, since it is used twice, while Stop is moved
    // into its single lambda.
    QObject::connect(keys.SpeedUp, &QAction::triggered, &Window, [Step] { Step(1); });
    QObject::connect(keys.SpeedDown, &QAction::triggered, &Window, [Step] { Step(-1); });
    return keys;
}
