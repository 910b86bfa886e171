// The device setup dialog. The controls are filled before any handler is connected, so opening
// the dialog changes nothing on the device; from then on each control calls its setter at once.
#include "controlpanel/forms/TDeviceSetup.h"

#include "controlpanel/links/SerialLine.h"
#include "controlpanel/output/TDecklinkDevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace controlpanel {

namespace {

// 40 ms gives 25 refresh ticks a second.
constexpr int RefreshMs = 40;
// Serial ports 1 to 8 are probed, by the existence of their device path.
constexpr int MaxMixerPort = 8;
// Modes this high have no 4:3 / 16:9 choice: they are always 16:9.
constexpr int WideModeHeight = 1080;
// FillControls compares the mode's width with this, while cbDecklinkFormatChange compares its
// height with WideModeHeight.
constexpr int WideModeWidth = 1920;
// Compared with the top byte of the reported driver version in ShowDriverWarning.
constexpr int MinimumApiMajor = 11;

const QColor GpiOnColor(0x00, 0xFF, 0x00);  // lime
const QColor GpiOffColor(0xC0, 0xC0, 0xC0); // silver

QSlider* makeSlider(int minimum, int maximum, QWidget* parent)
{
    // The parent owns the slider, so Qt deletes it with the dialog.
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    return slider;
}

void setIndicator(QLabel* label, const QColor& color)
{
    // The Window role only shows when the label fills its background, as GPI0 is set to do in
    // BuildControls.
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, color);
    label->setPalette(palette);
}

} // namespace

// The order matters. The controls must exist before FillControls, and FillControls runs while no
// handler is connected, so setting the controls calls no device setter. AttachHandlers then sets
// the flag that cbDecklinkDeviceChange uses to tell filling from a user change.
TDeviceSetup::TDeviceSetup(QWidget* Owner, TDecklinkDevice* Device) : QDialog(Owner), Device_(Device)
{
    setWindowTitle(QStringLiteral("Setup"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    BuildControls();
    FillControls();
    // The refresh starts before the handlers are attached, as the counters need no handler.
    ScheduledSnapshot_ = Device_->ScheduledCount();
    FrameCount->setText(QString::number(ScheduledSnapshot_));
    // The timer is parented to the dialog, so Qt deletes it with the dialog.
    RefreshTimer_ = new QTimer(this);
    RefreshTimer_->setInterval(RefreshMs);
    connect(RefreshTimer_, &QTimer::timeout, this, &TDeviceSetup::RefreshTick);
    RefreshTimer_->start();
    AttachHandlers();
    ShowDriverWarning();
    // Label14 shows the version text reported by the device.
    Label14->setText(QStringLiteral("Driver :   %1").arg(Device_->ApiVersionText()));
}

TDeviceSetup::~TDeviceSetup()
{
    // Stopped here so that no tick reaches RefreshTick while the dialog is being torn down.
    RefreshTimer_->stop();
}

QString TDeviceSetup::LevelText(int Position)
{
    // Maps a 0..255 position to a percentage: 255 / 2.55 = 100 and 128 / 2.55 = 50.2, which rounds
    // to 50.
    return QStringLiteral("Level : %1%").arg(std::lround(Position / 2.55));
}

// The ports come back in ascending order; the list is empty when no port path exists.
QList<int> TDeviceSetup::ExistingMixerPorts()
{
    QList<int> ports;
    for (int number = 1; number <= MaxMixerPort; ++number) {
        if (QFileInfo::exists(SerialPortPath(number)))
            ports.append(number);
    }
    return ports;
}

void TDeviceSetup::BuildControls()
{
    // Every widget is parented to the dialog or one of its groups, so Qt owns and deletes them.
    // All fields used later are assigned here.
    auto* layout = new QVBoxLayout(this);

    auto* cardGroup = new QGroupBox(QStringLiteral("Decklink Device"), this);
    auto* cardLayout = new QGridLayout(cardGroup);
    cbDecklinkDevice = new QComboBox(cardGroup);
    cbDecklinkFormat = new QComboBox(cardGroup);
    AudioDeviceList = new QComboBox(cardGroup);
    cardLayout->addWidget(new QLabel(QStringLiteral("Device"), cardGroup), 0, 0);
    cardLayout->addWidget(cbDecklinkDevice, 0, 1);
    cardLayout->addWidget(new QLabel(QStringLiteral("Format"), cardGroup), 1, 0);
    cardLayout->addWidget(cbDecklinkFormat, 1, 1);
    cardLayout->addWidget(new QLabel(QStringLiteral("Audio"), cardGroup), 2, 0);
    cardLayout->addWidget(AudioDeviceList, 2, 1);
    layout->addWidget(cardGroup);

    auto* keyerGroup = new QGroupBox(QStringLiteral("Keyer"), this);
    auto* keyerLayout = new QHBoxLayout(keyerGroup);
    KeyOff = new QRadioButton(QStringLiteral("Off"), keyerGroup);
    KeyInternal = new QRadioButton(QStringLiteral("Internal"), keyerGroup);
    KeyExternal = new QRadioButton(QStringLiteral("External"), keyerGroup);
    keyerLayout->addWidget(KeyOff);
    keyerLayout->addWidget(KeyInternal);
    keyerLayout->addWidget(KeyExternal);
    layout->addWidget(keyerGroup);

    MixingGroup = new QGroupBox(QStringLiteral("Mixing"), this);
    auto* mixingLayout = new QVBoxLayout(MixingGroup);
    MixLevel = makeSlider(0, 255, MixingGroup);
    // This starting value is replaced by the device's own value in FillControls.
    MixLevel->setValue(255);
    MixLevelLabel = new QLabel(MixingGroup);
    MixSpeed = makeSlider(0, 200, MixingGroup);
    MixSpeedLabel = new QLabel(MixingGroup);
    mixingLayout->addWidget(MixLevelLabel);
    mixingLayout->addWidget(MixLevel);
    mixingLayout->addWidget(MixSpeedLabel);
    mixingLayout->addWidget(MixSpeed);
    layout->addWidget(MixingGroup);

    ExternalMixingGroup = new QGroupBox(QStringLiteral("External Mixing"), this);
    auto* externalLayout = new QGridLayout(ExternalMixingGroup);
    ExtLevel = makeSlider(0, 255, ExternalMixingGroup);
    ExtLevelLabel = new QLabel(ExternalMixingGroup);
    cbMixerSerial = new QCheckBox(QStringLiteral("Serial Port"), ExternalMixingGroup);
    MixerSerialPort = new QComboBox(ExternalMixingGroup);
    GPI0 = new QLabel(QStringLiteral("GPI"), ExternalMixingGroup);
    GPI0->setAlignment(Qt::AlignCenter);
    GPI0->setAutoFillBackground(true);
    setIndicator(GPI0, GpiOffColor);
    externalLayout->addWidget(ExtLevelLabel, 0, 0, 1, 2);
    externalLayout->addWidget(ExtLevel, 1, 0, 1, 2);
    externalLayout->addWidget(cbMixerSerial, 2, 0);
    externalLayout->addWidget(MixerSerialPort, 2, 1);
    externalLayout->addWidget(GPI0, 3, 0);
    layout->addWidget(ExternalMixingGroup);

    AspectRatioGroup = new QGroupBox(QStringLiteral("Aspect Ratio"), this);
    auto* aspectLayout = new QHBoxLayout(AspectRatioGroup);
    AspectRatio4x3 = new QRadioButton(QStringLiteral("  4 : 3"), AspectRatioGroup);
    AspectRatio16x9 = new QRadioButton(QStringLiteral("16 : 9"), AspectRatioGroup);
    aspectLayout->addWidget(AspectRatio4x3);
    aspectLayout->addWidget(AspectRatio16x9);
    layout->addWidget(AspectRatioGroup);

    auto* timingGroup = new QGroupBox(QStringLiteral("Reference Output Timing"), this);
    auto* timingLayout = new QVBoxLayout(timingGroup);
    // The label below the slider shows its raw value, from -254 to 254.
    ReferenceOffset = makeSlider(-254, 254, timingGroup);
    ReferenceOffsetLabel = new QLabel(timingGroup);
    ReferenceOffsetLabel->setAlignment(Qt::AlignCenter);
    timingLayout->addWidget(ReferenceOffset);
    timingLayout->addWidget(ReferenceOffsetLabel);
    layout->addWidget(timingGroup);

    auto* alphaGroup = new QGroupBox(QStringLiteral("Alpha Position"), this);
    auto* alphaLayout = new QVBoxLayout(alphaGroup);
    AlphaX = makeSlider(-68, 68, alphaGroup);
    AlphaXLabel = new QLabel(alphaGroup);
    AlphaXLabel->setAlignment(Qt::AlignCenter);
    alphaLayout->addWidget(AlphaX);
    alphaLayout->addWidget(AlphaXLabel);
    layout->addWidget(alphaGroup);

    TitlePositionGroup = new QGroupBox(QStringLiteral("Title Position"), this);
    auto* titleLayout = new QVBoxLayout(TitlePositionGroup);
    sbTitlePosition = new QScrollBar(Qt::Horizontal, TitlePositionGroup);
    sbTitlePosition->setRange(-1920, 1920);
    TitlePositionLabel = new QLabel(TitlePositionGroup);
    titleLayout->addWidget(sbTitlePosition);
    titleLayout->addWidget(TitlePositionLabel);
    layout->addWidget(TitlePositionGroup);
    // The group stays hidden, but its scroll bar is still filled and connected, so its handler can
    // run.
    TitlePositionGroup->hide();

    MirrorCheckBox = new QCheckBox(QStringLiteral("Mirror"), this);
    RemovePixel = new QCheckBox(QStringLiteral("Remove First Pixel"), this);
    RemovePixel->setToolTip(QStringLiteral("Only for Decklink Studio board"));
    cbSecondaryMonitor = new QCheckBox(QStringLiteral("Output to Secondary Monitor"), this);
    layout->addWidget(MirrorCheckBox);
    layout->addWidget(RemovePixel);
    layout->addWidget(cbSecondaryMonitor);

    auto* countLayout = new QHBoxLayout;
    countLayout->addWidget(new QLabel(QStringLiteral("Frame Count : "), this));
    FrameCount = new QLabel(this);
    countLayout->addWidget(FrameCount);
    countLayout->addStretch();
    layout->addLayout(countLayout);

    // Whether this line shows is decided by ShowDriverWarning, not here.
    LabelVersion = new QLabel(QStringLiteral("Decklink Driver Version 11 or higher"), this);
    QPalette red = LabelVersion->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    LabelVersion->setPalette(red);
    Label14 = new QLabel(this);
    layout->addWidget(LabelVersion);
    layout->addWidget(Label14);

    bOk = new QPushButton(QStringLiteral("Ok"), this);
    bOk->setToolTip(QStringLiteral("Ok"));
    layout->addWidget(bOk, 0, Qt::AlignRight);
}

void TDeviceSetup::FillControls()
{
    TDecklinkDevice& device = *Device_;

    cbDecklinkDevice->addItems(device.Devices.Names);
    // A stored name that is not in the list gives index -1 and empty text. cbDecklinkDeviceChange
    // then returns at once, and the format list stays empty.
    cbDecklinkDevice->setCurrentIndex(device.Devices.IndexOf(device.VideoDeviceName()));
    cbDecklinkDeviceChange(); // fills the mode list; the mode handler is not attached yet

    AudioDeviceList->addItems(device.AudioDevices);
    AudioDeviceList->setEnabled(!device.AudioDevices.isEmpty());
    // An audio name that is not listed leaves no entry selected.
    AudioDeviceList->setCurrentIndex(int(device.AudioDevices.indexOf(device.AudioDeviceName())));

    // A stored value that matches none of the three kinds leaves every keyer button unchecked.
    const uint8_t kind = device.KeyerType();
    KeyOff->setChecked(kind == TDecklinkDevice::KeyerOff);
    KeyInternal->setChecked(kind == TDecklinkDevice::KeyerInternal);
    KeyExternal->setChecked(kind == TDecklinkDevice::KeyerExternal);
    ShowKeyerGroups(kind);
    // Without internal keying both keying choices are disabled; otherwise only external keying
    // depends on its own support flag.
    if (!device.SupportsInternalKeying()) {
        KeyInternal->setEnabled(false);
        KeyExternal->setEnabled(false);
    } else {
        KeyExternal->setEnabled(device.SupportsExternalKeying());
    }

    FillPortList(ExistingMixerPorts());

    MixLevel->setValue(device.MixerLevel());
    MixLevelLabel->setText(LevelText(MixLevel->value()));
    MixLevel->setToolTip(MixLevelLabel->text());
    ExtLevel->setValue(device.ExternalLevel());
    ExtLevelLabel->setText(LevelText(ExtLevel->value()));
    MixSpeed->setValue(device.MixerSpeed());
    MixSpeedLabel->setText(QStringLiteral("Mixing time : %1 frames").arg(MixSpeed->value()));
    MirrorCheckBox->setChecked(device.Mirror());
    // The option is only offered with more than one screen. With a single screen it shows
    // unchecked even when the device has it stored as on.
    const bool secondMonitor = QGuiApplication::screens().size() > 1;
    cbSecondaryMonitor->setEnabled(secondMonitor);
    cbSecondaryMonitor->setChecked(secondMonitor && device.VideoWindow());
    AspectRatio4x3->setChecked(!device.AspectRatio());
    AspectRatio16x9->setChecked(device.AspectRatio());
    // Wide modes hide the aspect choice, for example a width of 1920 against 720.
    AspectRatioGroup->setVisible(device.GetWidth() < WideModeWidth);
    RemovePixel->setChecked(device.RemoveFirstPixel());
    AlphaX->setValue(device.AlphaPosition());
    AlphaXLabel->setText(QString::number(AlphaX->value()));
    ReferenceOffset->setValue(device.ReferenceOutputTiming());
    ReferenceOffsetLabel->setText(QString::number(ReferenceOffset->value()));
    sbTitlePosition->setValue(device.TitlePosition());
    TitlePositionLabel->setText(QString::number(sbTitlePosition->value()));
}

void TDeviceSetup::FillPortList(const QList<int>& Ports)
{
    // The blocker keeps clearing and refilling the list from calling MixerSerialPortChange.
    const QSignalBlocker blocker(MixerSerialPort);
    MixerSerialPort->clear();
    for (int number : Ports)
        MixerSerialPort->addItem(QStringLiteral("COM%1").arg(number), number);
    const int port = Device_->MixerComPort();
    // A stored port that is no longer present gives index -1, so nothing is selected while the
    // check box still shows the port as in use.
    MixerSerialPort->setCurrentIndex(MixerSerialPort->findData(port));
    // This blocker keeps cbMixerSerialClick from running, which would otherwise pick a port on its
    // own.
    const QSignalBlocker checkBlocker(cbMixerSerial);
    cbMixerSerial->setChecked(port != 0);
    MixerSerialPort->setVisible(port != 0);
}

void TDeviceSetup::AttachHandlers()
{
    connect(cbDecklinkDevice, &QComboBox::currentIndexChanged, this, &TDeviceSetup::cbDecklinkDeviceChange);
    connect(cbDecklinkFormat, &QComboBox::currentIndexChanged, this, &TDeviceSetup::cbDecklinkFormatChange);
    connect(AudioDeviceList, &QComboBox::currentIndexChanged, this, &TDeviceSetup::AudioDeviceListChange);
    // Pairs each keyer button with the kind it stands for, so one loop can connect all three.
    const std::pair<QRadioButton*, uint8_t> keys[] = {{KeyOff, TDecklinkDevice::KeyerOff},
                                                      {KeyInternal, TDecklinkDevice::KeyerInternal},
                                                      {KeyExternal, TDecklinkDevice::KeyerExternal}};
    for (const auto& [button, kind] : keys) {
        // The binding is copied into the capture because a structured binding cannot be captured
        // directly. toggled fires for the button being unchecked as well; only the one being
        // checked acts, so a click makes one KeyClick call.
        connect(button, &QRadioButton::toggled, this, [this, kind = kind](bool checked) {
            if (checked)
                KeyClick(kind);
        });
    }
    connect(MixLevel, &QSlider::valueChanged, this, &TDeviceSetup::MixLevelChange);
    connect(MixSpeed, &QSlider::valueChanged, this, &TDeviceSetup::MixSpeedChange);
    connect(ExtLevel, &QSlider::valueChanged, this, &TDeviceSetup::ExtLevelChange);
    connect(cbMixerSerial, &QCheckBox::toggled, this, &TDeviceSetup::cbMixerSerialClick);
    connect(MixerSerialPort, &QComboBox::currentIndexChanged, this, &TDeviceSetup::MixerSerialPortChange);
    connect(AspectRatio4x3, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            AspectRatioClick(false);
    });
    connect(AspectRatio16x9, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            AspectRatioClick(true);
    });
    connect(ReferenceOffset, &QSlider::valueChanged, this, &TDeviceSetup::ReferenceOffsetChange);
    connect(AlphaX, &QSlider::valueChanged, this, &TDeviceSetup::AlphaXChange);
    connect(sbTitlePosition, &QScrollBar::valueChanged, this, &TDeviceSetup::sbTitlePositionChange);
    connect(MirrorCheckBox, &QCheckBox::toggled, this, &TDeviceSetup::MirrorCheckBoxClick);
    connect(RemovePixel, &QCheckBox::toggled, this, &TDeviceSetup::RemovePixelClick);
    connect(cbSecondaryMonitor, &QCheckBox::toggled, this, &TDeviceSetup::cbSecondaryMonitorClick);
    connect(bOk, &QPushButton::clicked, this, &TDeviceSetup::bOkClick);
    // From here on, cbDecklinkDeviceChange stops and restarts the output.
    HandlersAttached_ = true;
}

void TDeviceSetup::ShowKeyerGroups(uint8_t Kind)
{
    // A card that cannot key has nothing to mix, whatever the stored keyer.
    const bool shown = Kind != TDecklinkDevice::KeyerOff && Device_->SupportsInternalKeying();
    MixingGroup->setVisible(shown);
    ExternalMixingGroup->setVisible(shown);
}

// ---- handlers ----

void TDeviceSetup::cbDecklinkDeviceChange()
{
    // Empty text means no selection, as with an unlisted name, and changes nothing.
    const QString name = cbDecklinkDevice->currentText();
    if (name.isEmpty())
        return;
    // The card is closed before the selection changes and opened again on the new one, never
    // left running under a name that is not its own. While the dialog fills its controls the
    // name is the device's own and nothing restarts.
    if (HandlersAttached_)
        Device_->StopOutput();
    Device_->SetVideoDeviceName(name);
    // A name the device list does not hold gives -1, which leaves the format list empty.
    const int card = Device_->Devices.IndexOf(name);
    {
        const QSignalBlocker blocker(cbDecklinkFormat);
        cbDecklinkFormat->clear();
        if (card >= 0) {
            const TDecklinkMode& modes = Device_->Devices.Modes(card);
            cbDecklinkFormat->addItems(modes.Texts);
            // When the stored format is not among this card's modes, the first mode is chosen.
            cbDecklinkFormat->setCurrentIndex(std::max(modes.IndexOf(Device_->VideoFormatName()), 0));
        }
    }
    // While filling, the output is neither stopped nor restarted, and the format handler is not
    // called.
    if (!HandlersAttached_)
        return;
    // cbDecklinkFormatChange stops the output again and starts it itself. Without any mode, the
    // output is restarted here directly.
    if (!cbDecklinkFormat->currentText().isEmpty())
        cbDecklinkFormatChange();
    else
        Device_->StartOutput();
}

void TDeviceSetup::cbDecklinkFormatChange()
{
    // An empty mode name returns before the output is stopped, so a cleared list does not stop the
    // card.
    const QString mode = cbDecklinkFormat->currentText();
    if (mode.isEmpty())
        return;
    // A new mode needs the card reopened; a mode the card refuses leaves the output stopped.
    Device_->StopOutput();
    Device_->SetVideoFormatName(mode);
    const bool aspectChoice = Device_->GetHeight() < WideModeHeight;
    AspectRatioGroup->setVisible(aspectChoice);
    // For modes with no aspect choice, the first button is checked and the stored flag set to
    // false. Both buttons are blocked so that AspectRatioClick does not run in addition.
    if (!aspectChoice) {
        const QSignalBlocker narrow(AspectRatio4x3);
        const QSignalBlocker wide(AspectRatio16x9);
        AspectRatio4x3->setChecked(true);
        Device_->SetAspectRatio(false);
    }
    Device_->StartOutput();
    // The check runs again because the restarted output may report a different card.
    ShowDriverWarning();
}

void TDeviceSetup::ShowDriverWarning()
{
    // Only a driver the card reports can be too old; the software card has none, and warning
    // about it would teach the operator to ignore the red line.
    const ombrix::OutputCard* card = Device_->Output();
    const std::optional<ombrix::OutputApiInformation> driver = card ? card->driverVersion() : std::nullopt;
    // Bits 24 to 31 of the version are the major number, so 0x0B020000 gives 11. Without a driver
    // the minimum is assumed, which keeps the line hidden.
    const int major = driver ? int((uint64_t(driver->version) >> 24) & 0xFF) : MinimumApiMajor;
    LabelVersion->setVisible(major < MinimumApiMajor);
}

void TDeviceSetup::AudioDeviceListChange()
{
    Device_->SetAudioDeviceName(AudioDeviceList->currentText());
    // Unlike the other setters, an audio change also calls the device's OnAfterChange callback,
    // when one is set.
    if (Device_->OnAfterChange)
        Device_->OnAfterChange(Device_);
}

void TDeviceSetup::KeyClick(uint8_t Kind)
{
    Device_->SetKeyerMode(Kind);
    ShowKeyerGroups(Kind);
}

void TDeviceSetup::MixLevelChange(int Position)
{
    // The slider range of 0..255 fits the byte without loss.
    Device_->SetMixerLevel(uint8_t(Position));
    MixLevelLabel->setText(LevelText(Position));
    MixLevel->setToolTip(MixLevelLabel->text());
}

void TDeviceSetup::MixSpeedChange(int Position)
{
    // The range of 0..200 fits the byte.
    Device_->SetMixerSpeed(uint8_t(Position));
    MixSpeedLabel->setText(QStringLiteral("Mixing time : %1 frames").arg(Position));
}

void TDeviceSetup::ExtLevelChange(int Position)
{
    Device_->SetExternalLevel(uint8_t(Position));
    ExtLevelLabel->setText(LevelText(Position));
}

void TDeviceSetup::cbMixerSerialClick(bool Checked)
{
    // Turning the box on uses the stored port, or else the first listed one. For example, a stored
    // 0 with COM3 and COM5 listed gives 3. With no port listed it stays 0 and nothing changes.
    // Turning it off stores port 0.
    MixerSerialPort->setVisible(Checked);
    int port = 0;
    if (Checked) {
        port = Device_->MixerComPort();
        if (port == 0 && MixerSerialPort->count() > 0)
            port = MixerSerialPort->itemData(0).toInt();
        // Blocked so that changing the selection does not call SetMixerComPort a second time.
        const QSignalBlocker blocker(MixerSerialPort);
        MixerSerialPort->setCurrentIndex(MixerSerialPort->findData(port));
    }
    if (port != Device_->MixerComPort())
        Device_->SetMixerComPort(uint8_t(port));
}

void TDeviceSetup::MixerSerialPortChange()
{
    // Ignored when nothing is selected, so no port is set to 0 from here.
    if (MixerSerialPort->currentIndex() < 0)
        return;
    Device_->SetMixerComPort(uint8_t(MixerSerialPort->currentData().toInt()));
}

void TDeviceSetup::AspectRatioClick(bool Wide)
{
    Device_->SetAspectRatio(Wide);
}

void TDeviceSetup::ReferenceOffsetChange(int Position)
{
    Device_->SetReferenceTiming(Position);
    ReferenceOffsetLabel->setText(QString::number(Position));
}

void TDeviceSetup::AlphaXChange(int Position)
{
    Device_->SetAlphaPosition(Position);
    AlphaXLabel->setText(QString::number(Position));
}

void TDeviceSetup::sbTitlePositionChange(int Position)
{
    Device_->SetTitlePosition(Position);
    TitlePositionLabel->setText(QString::number(Position));
}

void TDeviceSetup::MirrorCheckBoxClick(bool Checked)
{
    Device_->SetMirror(Checked);
}

void TDeviceSetup::RemovePixelClick(bool Checked)
{
    Device_->SetRemoveFirstPixel(Checked);
}

void TDeviceSetup::cbSecondaryMonitorClick(bool Checked)
{
    Device_->SetVideoWindow(Checked);
}

// The dialog is only hidden, not destroyed, and its refresh timer keeps running.
void TDeviceSetup::bOkClick()
{
    hide();
}

void TDeviceSetup::RefreshTick()
{
    // The GPI indicator and the frame count change only when the scheduled count moves, so a
    // stalled output keeps its last colour.
    const int64_t count = Device_->ScheduledCount();
    if (count != ScheduledSnapshot_) {
        ScheduledSnapshot_ = count;
        setIndicator(GPI0, Device_->OutputBlack() ? GpiOnColor : GpiOffColor);
        FrameCount->setText(QString::number(count));
    }
    // Follows level changes made elsewhere. The setValue call runs ExtLevelChange, which writes
    // the same value back to the device.
    if (Device_->ExternalLevel() != ExtLevel->value())
        ExtLevel->setValue(Device_->ExternalLevel()); // its handler updates the label
}

} // namespace controlpanel
