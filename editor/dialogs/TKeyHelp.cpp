/*
 * Shows the keyboard shortcut list in one of two languages. Both read-only texts are filled from
 * KeyHelpLines, hidden and added to the layout. Then exactly one of them is shown.
 */
#include "editor/dialogs/TKeyHelp.h"

#include "editor/dialogs/DialogLook.h"
#include "editor/dialogs/DialogValues.h"

#include <QDialogButtonBox>
#include <QTextEdit>
#include <QVBoxLayout>

TKeyHelp::TKeyHelp(int language, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Keyboard shortcuts"));
    editor::UseDialogColour(this);
    auto* main = new QVBoxLayout(this);
    LTText = new QTextEdit(this);
    RusText = new QTextEdit(this);
    LTText->setPlainText(editor::KeyHelpLines(0).join(QLatin1Char('\n')));
    RusText->setPlainText(editor::KeyHelpLines(1).join(QLatin1Char('\n')));
    for (QTextEdit* list : {LTText, RusText}) {
        list->setReadOnly(true);
        list->hide();
        main->addWidget(list);
    }
    (language == 1 ? RusText : LTText)->show();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    main->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    resize(420, 520);
}
