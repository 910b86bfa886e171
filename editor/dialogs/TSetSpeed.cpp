#include "editor/dialogs/TSetSpeed.h"

#include "editor/dialogs/DialogLook.h"
#include "editor/dialogs/DialogValues.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

// Edits a speed between 1 and the caller's maximum. Both the starting value and the result pass
// through LimitSpeed.
TSetSpeed::TSetSpeed(int speed, int maximum, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Setup"));
    editor::UseDialogColour(this);
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    VSpeed = new QSpinBox(this);
    // std::max keeps the range valid: a maximum of 0 or below gives the range 1 to 1.
    VSpeed->setRange(1, std::max(1, maximum));
    VSpeed->setValue(editor::LimitSpeed(speed, maximum));
    form->addRow(QStringLiteral("Speed"), VSpeed);
    main->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    main->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int TSetSpeed::Speed() const
{
    // The value is clamped again against the box's own maximum, the same bound the constructor
    // derived.
    return editor::LimitSpeed(VSpeed->value(), VSpeed->maximum());
}
