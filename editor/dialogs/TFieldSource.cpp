/*
 * Builds the dialog for changing a field's source. It has two line edits, prefilled with the old
 * and the new source, and each has a "..." button that opens a file picker and writes the chosen
 * path into its own edit. OK and Cancel close the dialog through accept and reject.
 */
#include "editor/dialogs/TFieldSource.h"

#include "editor/dialogs/DialogLook.h"
#include "medialib/settings/DialogFolders.h"
#include "page/dialogs/FieldSetupValues.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TFieldSource::TFieldSource(const QString& from, const QString& to, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Change Field's Source"));
    editor::UseDialogColour(this);
    auto* main = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    FromFile = new QLineEdit(from, this);
    ToFile = new QLineEdit(to, this);
    BitBtn3 = new QToolButton(this);
    BitBtn4 = new QToolButton(this);
    BitBtn3->setText(QStringLiteral("..."));
    BitBtn4->setText(QStringLiteral("..."));
    grid->addWidget(new QLabel(QStringLiteral("From"), this), 0, 0);
    grid->addWidget(FromFile, 0, 1);
    grid->addWidget(BitBtn3, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("To"), this), 1, 0);
    grid->addWidget(ToFile, 1, 1);
    grid->addWidget(BitBtn4, 1, 2);
    // Both edits share grid column 1, so this minimum width sets the width of that column for
    // both.
    FromFile->setMinimumWidth(320);
    main->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    main->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Each lambda passes its own edit, so one browse method serves both rows.
    connect(BitBtn3, &QToolButton::clicked, this, [this] { browse(FromFile); });
    connect(BitBtn4, &QToolButton::clicked, this, [this] { browse(ToFile); });
}

void TFieldSource::browse(QLineEdit* edit)
{
    const QString dialog = QString::fromLatin1(FieldSourceDialog);
    // The picker starts at the path DialogStartPath derives from the edit's current text and the
    // folder remembered under this dialog's name.
    const QString file = QFileDialog::getOpenFileName(this, QString(),
        DialogStartPath(edit->text(), ombrix::dialogStartFolder(dialog)), FieldSourceFileFilter());
    // A cancelled picker returns an empty name, and then neither the edit nor the remembered
    // folder changes.
    if (file.isEmpty())
        return;
    // The picked file is passed to rememberDialogFolder under the same dialog name that
    // dialogStartFolder is asked about.
    ombrix::rememberDialogFolder(dialog, file);
    edit->setText(file);
}
