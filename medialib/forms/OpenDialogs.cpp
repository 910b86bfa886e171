#include "medialib/forms/OpenDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace ombrix {

namespace {

bool refused = false;

// Rejects each modal dialog that shows once the program ends; queued, so the rejection ends the
// dialog's own loop, which has not started yet when it shows.
class DialogRefusal : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (refused && event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isModal())
                QMetaObject::invokeMethod(dialog, [dialog = QPointer<QDialog>(dialog)] {
                    if (dialog && dialog->isVisible())
                        dialog->reject();
                }, Qt::QueuedConnection);
        return false;
    }
};

} // namespace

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

void refuseDialogs(QObject* Window)
{
    if (!refused && qApp && Window) {
        refused = true;
        auto* refusal = new DialogRefusal(qApp);
        qApp->installEventFilter(refusal);
        QObject::connect(Window, &QObject::destroyed, refusal, [refusal] {
            refused = false;
            refusal->deleteLater();
        });
    }
    dismissOpenDialogs();
}

bool dialogsRefused()
{
    return refused;
}

} // namespace ombrix
