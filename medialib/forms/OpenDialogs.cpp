#include "medialib/forms/OpenDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace ombrix {

void dismissOpenDialogs()
{
    // A menu runs its own loop too; a bound, since a menu may refuse to close.
    for (int n = 0; n < 16; ++n) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
    }
    QList<QPointer<QDialog>> open;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible() && dialog->isModal())
            open.append(dialog);
    // Each rejection only ends its box's loop, so the order does not matter; one may delete
    // another, though.
    for (const QPointer<QDialog>& dialog : open)
        if (dialog)
            dialog->reject();
}

} // namespace ombrix
