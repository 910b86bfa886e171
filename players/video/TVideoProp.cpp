/*
 * Edits a copy of a clip's play settings in the Options dialog. Each spin box runs from 0 to
 * MaxValue, and the two resize sizes from -1. "Aspect Ratio 16x9" enables or disables resizing:
 * Mode16x9Click and followResize keep the size widgets in step with the Resize box. btOkClick
 * copies the widgets into result_ and accepts, so Result holds the original settings until OK.
 */
#include "players/video/TVideoProp.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int MaxValue = 32000;

// The stored value is clamped into range so the box always accepts it: 40000 shows as 32000, and
// -5 with a minimum of 0 shows as 0.
QSpinBox* upDown(QWidget* parent, int min, int value)
{
    auto* box = new QSpinBox(parent);
    box->setRange(min, MaxValue);
    box->setValue(std::clamp(value, min, MaxValue));
    return box;
}

} // namespace

TVideoProp::TVideoProp(QWidget* Owner, const TClipSettings& Settings, bool LayerIsSD16x9)
    : QDialog(Owner), result_(Settings)
{
    setWindowTitle(QStringLiteral("Options"));
    cbLastFrame = new QCheckBox(QStringLiteral("Last Frame On Air"), this);
    cbFirstFrame = new QCheckBox(QStringLiteral("Show First Frame"), this);
    cbLoop = new QCheckBox(QStringLiteral("Loop"), this);
    cbLastFrame->setChecked(Settings.LoopToEnd);
    cbFirstFrame->setChecked(Settings.Paused);
    cbLoop->setChecked(Settings.Loop);
    // Spin boxes take digits only, as the dialog's edits do.
    udShowFrame = upDown(this, 0, Settings.ShowFrame);
    udAudioDelay = upDown(this, 0, Settings.AudioDelay);
    udVideoLeft = upDown(this, 0, Settings.X);
    udVideoTop = upDown(this, 0, Settings.Y);
    Mode16x9 = new QCheckBox(QStringLiteral("Aspect Ratio 16x9"), this);
    Mode16x9->setVisible(LayerIsSD16x9);
    // Inverted: checked means Wide16x9 is off, so the clip is not stretched to the layer.
    Mode16x9->setChecked(!Settings.Wide16x9);
    cbResize = new QCheckBox(QStringLiteral("Resize"), this);
    lbWidth = new QLabel(QStringLiteral("Width"), this);
    lbHeight = new QLabel(QStringLiteral("Height"), this);
    udResizeWidth = upDown(this, -1, Settings.ResizeWidth);
    udResizeHeight = upDown(this, -1, Settings.ResizeHeight);
    // Resizing is possible on any layer that is not SD 16:9, and on such a layer only with the box
    // checked.
    const bool resizable = Mode16x9->isChecked() || !LayerIsSD16x9;
    cbResize->setEnabled(resizable);
    cbResize->setChecked(resizable && Settings.Resize);
    followResize();
    btOk = new QPushButton(QStringLiteral("Ok"), this);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btOk->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(cbLastFrame);
    form->addRow(cbFirstFrame);
    form->addRow(cbLoop);
    form->addRow(QStringLiteral("Preview Frame"), udShowFrame);
    form->addRow(QStringLiteral("Audio Delay (ms)"), udAudioDelay);
    form->addRow(QStringLiteral("Left"), udVideoLeft);
    form->addRow(QStringLiteral("Top"), udVideoTop);
    form->addRow(Mode16x9);
    form->addRow(cbResize);
    form->addRow(lbWidth, udResizeWidth);
    form->addRow(lbHeight, udResizeHeight);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(Mode16x9, &QCheckBox::clicked, this, &TVideoProp::Mode16x9Click);
    connect(cbResize, &QCheckBox::toggled, this, [this] { followResize(); });
    connect(btOk, &QPushButton::clicked, this, &TVideoProp::btOkClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TVideoProp::followResize()
{
    // Follows whether Resize is enabled, not whether it is checked, so the sizes stay editable
    // with Resize unchecked.
    const bool on = cbResize->isEnabled();
    for (QWidget* w : {static_cast<QWidget*>(lbWidth), static_cast<QWidget*>(lbHeight),
                       static_cast<QWidget*>(udResizeWidth), static_cast<QWidget*>(udResizeHeight)})
        w->setEnabled(on);
}

void TVideoProp::Mode16x9Click()
{
    const bool on = Mode16x9->isChecked();
    cbResize->setEnabled(on);
    // Unchecking goes back to the clip's own size: Resize off and both sizes -1.
    if (!on) {
        cbResize->setChecked(false);
        udResizeWidth->setValue(-1);
        udResizeHeight->setValue(-1);
    }
    followResize();
}

void TVideoProp::btOkClick()
{
    result_.Loop = cbLoop->isChecked();
    result_.Paused = cbFirstFrame->isChecked();
    result_.LoopToEnd = cbLastFrame->isChecked();
    result_.ShowFrame = udShowFrame->value();
    result_.AudioDelay = udAudioDelay->value();
    result_.X = udVideoLeft->value();
    result_.Y = udVideoTop->value();
    result_.Wide16x9 = !Mode16x9->isChecked();
    result_.Resize = cbResize->isChecked();
    // Sizes are stored only when Resize is both enabled and checked; otherwise both are -1, the
    // clip's own size.
    const bool sized = cbResize->isEnabled() && cbResize->isChecked();
    result_.ResizeWidth = sized ? udResizeWidth->value() : -1;
    result_.ResizeHeight = sized ? udResizeHeight->value() : -1;
    accept();
}
