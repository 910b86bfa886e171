// The output device's setup dialog: card, video mode, audio renderer, keyer, levels, timing and
// the output adjustments. Every control calls the device's setter at once; the frame counter, the
// GPI indicator and the external level follow the device on a 40 ms timer on the GUI thread.
// The opener owns the dialog ("Ok" only hides it).
#pragma once

#include <QDialog>
#include <QList>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QTimer;
class TDecklinkDevice;

namespace controlpanel {

class TDeviceSetup : public QDialog {
    Q_OBJECT
public:
    // Device is not owned and must outlive the dialog.
    TDeviceSetup(QWidget* Owner, TDecklinkDevice* Device);
    ~TDeviceSetup() override;

    // Serial ports that exist, by number, up to COM8.
    static QList<int> ExistingMixerPorts();
    // Refills the mixer port list (numbers shown as "COMn") and selects the device's port.
    void FillPortList(const QList<int>& Ports);

    // "Level : 50%" for a bar position 0..255.
    static QString LevelText(int Position);

    QComboBox* cbDecklinkDevice = nullptr;
    QComboBox* cbDecklinkFormat = nullptr;
    QComboBox* AudioDeviceList = nullptr;
    QRadioButton* KeyOff = nullptr;
    QRadioButton* KeyInternal = nullptr;
    QRadioButton* KeyExternal = nullptr;
    QGroupBox* MixingGroup = nullptr;
    QSlider* MixLevel = nullptr;
    QLabel* MixLevelLabel = nullptr;
    QSlider* MixSpeed = nullptr;
    QLabel* MixSpeedLabel = nullptr;
    QGroupBox* ExternalMixingGroup = nullptr;
    QSlider* ExtLevel = nullptr;
    QLabel* ExtLevelLabel = nullptr;
    QCheckBox* cbMixerSerial = nullptr;
    QComboBox* MixerSerialPort = nullptr;
    QLabel* GPI0 = nullptr;
    QGroupBox* AspectRatioGroup = nullptr;
    QRadioButton* AspectRatio4x3 = nullptr;
    QRadioButton* AspectRatio16x9 = nullptr;
    QSlider* ReferenceOffset = nullptr;
    QLabel* ReferenceOffsetLabel = nullptr;
    QSlider* AlphaX = nullptr;
    QLabel* AlphaXLabel = nullptr;
    QGroupBox* TitlePositionGroup = nullptr;
    QScrollBar* sbTitlePosition = nullptr;
    QLabel* TitlePositionLabel = nullptr;
    QCheckBox* MirrorCheckBox = nullptr;
    QCheckBox* RemovePixel = nullptr;
    QCheckBox* cbSecondaryMonitor = nullptr;
    QPushButton* bOk = nullptr;
    QLabel* FrameCount = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* Label14 = nullptr;

private:
    void BuildControls();
    void FillControls();
    void AttachHandlers();
    void ShowKeyerGroups(uint8_t Kind);
    // The red driver line: shown only for a card whose driver reports a version too old.
    void ShowDriverWarning();

    void cbDecklinkDeviceChange();
    void cbDecklinkFormatChange();
    void AudioDeviceListChange();
    void KeyClick(uint8_t Kind);
    void MixLevelChange(int Position);
    void MixSpeedChange(int Position);
    void ExtLevelChange(int Position);
    void cbMixerSerialClick(bool Checked);
    void MixerSerialPortChange();
    void AspectRatioClick(bool Wide);
    void ReferenceOffsetChange(int Position);
    void AlphaXChange(int Position);
    void sbTitlePositionChange(int Position);
    void MirrorCheckBoxClick(bool Checked);
    void RemovePixelClick(bool Checked);
    void cbSecondaryMonitorClick(bool Checked);
    void bOkClick();
    // The refresh tick: frame count and GPI indicator, external level.
    void RefreshTick();

    TDecklinkDevice* Device_;
    bool HandlersAttached_ = false;
    QTimer* RefreshTimer_ = nullptr;
    int64_t ScheduledSnapshot_ = 0;
};

} // namespace controlpanel
