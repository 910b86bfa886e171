/*
 * Edits a clock's offset as "hh:mm" text. The offset arrives and leaves as a day fraction, turned
 * into text by ClockOffsetText. OK runs the overridden accept, which parses the text with
 * ParseClockOffset and only then stores the result for Offset().
 */
#include "editor/dialogs/TForm20.h"

#include "editor/dialogs/DialogValues.h"
#include "medialib/forms/TMessageForm.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TForm20::TForm20(double offset, QWidget* parent)
    : QDialog(parent)
    , offset_(offset)
{
    setWindowTitle(QStringLiteral("Set Clock"));
    auto* main = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    DTime = new QLineEdit(this);
    // The mask admits only digits in both pairs; whether the numbers make a valid time is decided
    // by ParseClockOffset.
    DTime->setInputMask(QStringLiteral("99:99"));
    DTime->setText(editor::ClockOffsetText(offset));
    row->addWidget(new QLabel(QStringLiteral("Current Time  + "), this));
    row->addWidget(DTime);
    main->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    main->addWidget(buttons);
    // Wired to TForm20::accept rather than QDialog::accept, so OK always passes through the parse.
    connect(buttons, &QDialogButtonBox::accepted, this, &TForm20::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TForm20::accept()
{
    const std::optional<double> offset = editor::ParseClockOffset(DTime->text());
    if (!offset) {
        // offset_ keeps its previous value and the dialog stays open for another try.
        ShowMessageForm(QStringLiteral("Invalid Time"), mbOk, QStringLiteral("Warning"), Qt::AlignHCenter, -1, -1, this);
        return;
    }
    // Stored before closing, so Offset() read after exec returns the accepted value.
    offset_ = *offset;
    QDialog::accept();
}
