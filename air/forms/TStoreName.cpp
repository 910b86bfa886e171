/*
 * Builds a modal naming dialog with a label and one editor, either a single line or a multi-line
 * memo as Memo chooses, plus OK and Cancel wired to accept and reject. Text() reads back whichever
 * editor exists, cut to the same limit the constructor applied.
 */
#include "air/forms/TStoreName.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Names end up in tab captions and registry values: a line is enough for any sensible one.
constexpr int MaxNameLength = 255;
// Comments get the larger limit. QPlainTextEdit has no maximum length of its own, so Text()
// enforces this one on read.
constexpr int MaxCommentLength = 4000;
} // namespace

TStoreName::TStoreName(const QString& Label, const QString& Text, bool Memo, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(Label);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(Label, this);
    layout->addWidget(Label1);
    if (Memo) {
        // The starting text is cut to the limit, so a 300-character comment would open showing its
        // first 255 in a name field, or its first 4000 here.
        Memo1 = new QPlainTextEdit(Text.left(MaxCommentLength), this);
        layout->addWidget(Memo1);
    } else {
        Edit1 = new QLineEdit(Text.left(MaxNameLength), this);
        Edit1->setMaxLength(MaxNameLength);
        layout->addWidget(Edit1);
    }
    auto* buttons = new QHBoxLayout;
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TStoreName::Text() const
{
    return Memo1 ? Memo1->toPlainText().left(MaxCommentLength) : Edit1->text().left(MaxNameLength);
}
