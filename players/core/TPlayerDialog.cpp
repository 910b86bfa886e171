#include "players/core/TPlayerDialog.h"

#include "platform/system/ThreadRules.h"

#include <QCloseEvent>

TPlayerDialog::TPlayerDialog(QWidget* Parent, Qt::WindowFlags Flags)
    : QDialog(Parent, Flags)
{
    // The window goes once its play has ended, not at the close event.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void TPlayerDialog::Close()
{
    OMBRIX_ASSERT_WINDOW_THREAD();
    if (!BeginClose())
        return;
    hide();
    if (!StopPlay())
        PostPlayEnded();
}

void TPlayerDialog::PostPlayEnded()
{
    QMetaObject::invokeMethod(this, &TPlayerDialog::PlayEnded, Qt::QueuedConnection);
}

void TPlayerDialog::PlayEnded()
{
    OMBRIX_ASSERT_WINDOW_THREAD();
    if (finished_)
        return;
    closing_ = true;
    AfterPlay();
    NotifyEnded(EndOwner(), TellsEnd());
    emit closed();
    FinishClose();
    hide();
    deleteLater();
}

void TPlayerDialog::closeEvent(QCloseEvent* event)
{
    // The window stays until the play has ended; the close starts that.
    if (IsFinished()) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    Close();
}
