/*
 * Edits the margins and visibility of the "Safe Area" frame and picks a video transparency
 * pattern. A 32 by 32 preview of the chosen tile is shown beside the pattern box. Values returns
 * the controls clamped by SetupValues::Limit against the pattern count.
 */
#include "editor/dialogs/TdSetup.h"

#include "editor/dialogs/DialogLook.h"
#include "editor/canvas/AlphaPatterns.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TdSetup::TdSetup(int pattern, bool safeAreaVisible, int x, int y, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Setup"));
    editor::UseDialogColour(this);
    auto* main = new QVBoxLayout(this);
    auto* safe = new QGroupBox(QStringLiteral("Safe Area"), this);
    auto* form = new QFormLayout(safe);
    cbVisible = new QCheckBox(QStringLiteral("Visible"), safe);
    udSafeLeft = new QSpinBox(safe);
    udSafeLeft->setRange(0, editor::SetupValues::SafeLeftMax);
    udSafeTop = new QSpinBox(safe);
    udSafeTop->setRange(0, editor::SetupValues::SafeTopMax);
    form->addRow(cbVisible);
    form->addRow(QStringLiteral("Left/Right"), udSafeLeft);
    form->addRow(QStringLiteral("Top/Bottom"), udSafeTop);
    main->addWidget(safe);
    auto* video = new QFormLayout;
    udVideoPattern = new QSpinBox(this);
    // Patterns are numbered from 0, so the last one is AlphaPatternCount - 1.
    udVideoPattern->setRange(0, AlphaPatternCount - 1);
    A0 = new QLabel(this);
    A0->setFixedSize(32, 32);
    video->addRow(QStringLiteral("Video Transparent Pattern:"), udVideoPattern);
    video->addRow(QString(), A0);
    main->addLayout(video);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    main->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // This is connected before the values are set, so setting the pattern below already repaints
    // the preview when the value changes.
    connect(udVideoPattern, &QSpinBox::valueChanged, this, &TdSetup::showPattern);

    udSafeLeft->setValue(x);
    udSafeTop->setValue(y);
    cbVisible->setChecked(safeAreaVisible);
    udVideoPattern->setValue(pattern);
    // valueChanged fires only on a change, so a pattern of 0, the box's starting value, would
    // otherwise leave the label empty. The value is read back from the box, so an out-of-range
    // pattern shows its clamped tile.
    showPattern(udVideoPattern->value());
}

editor::SetupValues TdSetup::Values() const
{
    editor::SetupValues values {udSafeLeft->value(), udSafeTop->value(), cbVisible->isChecked(), udVideoPattern->value()};
    // Limit bounds the pattern by AlphaPatternCount, as the header promises for every field.
    values.Limit(AlphaPatternCount);
    return values;
}

void TdSetup::showPattern(int index)
{
    const TBitmap32 tile = AlphaPatternTile(index);
    // The image is copied and then scaled to 32 by 32 to fit the fixed-size label, whatever the
    // tile's own size.
    A0->setPixmap(QPixmap::fromImage(tile.AsQImage().copy().scaled(32, 32)));
}
