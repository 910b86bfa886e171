// The mixing-level dialog.
#include "air/dialogs/TTransparentForm.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TTransparentForm::TTransparentForm(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Mixing Level"));
    auto* layout = new QVBoxLayout(this);
    // The label starts at "0 %", matching level_ and the slider's start value of 0. SetLevel
    // returns early on an equal level, so this start never calls OnChange.
    Label = new QLabel(LevelText(0), this);
    Label->setAlignment(Qt::AlignCenter);
    TrackBar = new QSlider(Qt::Horizontal, this);
    TrackBar->setRange(0, 255);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(Label);
    layout->addWidget(TrackBar);
    layout->addWidget(buttons);
    // User moves of the slider go through SetLevel. Its setValue emits valueChanged again with the
    // same value, and the equal-level test ends that round trip.
    connect(TrackBar, &QSlider::valueChanged, this, [this](int value) { SetLevel(std::uint8_t(std::clamp(value, 0, 255))); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString TTransparentForm::LevelText(int Level)
{
    // Example: Level 128 gives 50.196, rounded to 50; Level 255 gives 100.
    const double percent = std::nearbyint(double(Level) * 100.0 / 255.0); // the default rounding: halves to even
    return QString::number(std::min(int(percent), 100)) + QStringLiteral(" %");
}

void TTransparentForm::SetLevel(std::uint8_t Level)
{
    if (Level == level_)
        return;
    level_ = Level;
    Label->setText(LevelText(Level));
    TrackBar->setValue(Level);
    if (OnChange)
        OnChange(Level);
}
