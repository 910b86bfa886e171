// Answers the program's next file dialog as a user does, from inside the dialog's own loop: the
// folder it opened in is noted, then a file name is put into its name box and taken with its own
// button, or its "Cancel" button is clicked.
#pragma once

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace ombrix::test {

// Answers the next modal dialog, which must be a file dialog: with Name (an empty Name cancels).
// Folder receives the folder it opened in, Seen that it came. A dialog it cannot answer is
// cancelled with a failure, never left open: the test would hang in its loop.
inline void answerFileDialog(const QString& Name, QString* Folder, bool* Seen)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, Name, Folder, Seen] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        *Seen = true;
        QPointer<QFileDialog> files = qobject_cast<QFileDialog*>(dialog);
        if (!files) {
            ADD_FAILURE() << "a " << dialog->metaObject()->className() << " came instead of the file dialog";
            if (auto* other = qobject_cast<QDialog*>(dialog))
                other->reject();
            return;
        }
        *Folder = files->directory().absolutePath();
        // The dialog's own buttons: the name box's completer may hold the Return key.
        auto* buttons = files->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (Name.isEmpty()) {
            QPushButton* cancel = buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
            EXPECT_NE(cancel, nullptr);
            if (cancel)
                QTest::mouseClick(cancel, Qt::LeftButton);
            else
                files->reject();
            return;
        }
        QPushButton* accept = nullptr;
        if (buttons)
            accept = buttons->button(QDialogButtonBox::Open) ? buttons->button(QDialogButtonBox::Open)
                                                             : buttons->button(QDialogButtonBox::Save);
        EXPECT_NE(accept, nullptr);
        // The file's whole path put into the name box at once, as pasted. (Asking the dialog to
        // select the file fills the box only while the box has no focus, and the focus comes at a
        // moment a loaded machine decides; typed letter by letter, each folder on the way is
        // selected too.) The name is put again while the box shows anything else; a completer
        // list that opens over the box is closed with Escape, and the button is clicked once it
        // takes the name.
        QLineEdit* nameBox = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        EXPECT_NE(nameBox, nullptr);
        const bool taken = accept && nameBox && waitFor([&] {
            if (!files || !files->isVisible())
                return true;
            if (nameBox->text() != Name) {
                nameBox->setText(Name);
            } else if (QWidget* list = QApplication::activePopupWidget()) {
                QTest::keyClick(list, Qt::Key_Escape);
            } else if (accept->isEnabled()) {
                QTest::mouseClick(accept, Qt::LeftButton);
            }
            return !files || !files->isVisible();
        }, 10000);
        if (!taken && files) {
            ADD_FAILURE() << "the file dialog did not take " << Name.toStdString();
            files->reject();
        }
    });
    poll->start();
}

} // namespace ombrix::test
