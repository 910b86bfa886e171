// "GPI Device Setup": which of the two GPI devices are used and on which serial port. Closing the
// dialog with "OK" closes, renumbers and opens the GPI thread's ports at once.
#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class TGPIThread;

namespace controlpanel {

// What the dialog's controls say when "OK" is pressed.
struct TGpiSetupChoice {
    std::array<bool, 2> Checked = {false, false};
    std::array<int, 2> Port = {1, 1};
};

// Applies a choice to the thread's ports: a device that is unchecked or moves to another port is
// closed first, then every checked device's port is opened (a port that fails stays closed). Both
// devices on one port would read the same contacts twice, so device 2 then gives way.
void ApplyGpiSetup(TGPIThread& Thread, TGpiSetupChoice Choice);

class TGPISetupForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int HighestPort = 8;

    explicit TGPISetupForm(const TGPIThread& Thread, QWidget* Parent = nullptr);
    TGpiSetupChoice Choice() const;

    // Shows the dialog for Thread; on "OK" applies it and returns true (the caller then saves the
    // window's set-up file, which records the open ports).
    static bool Execute(TGPIThread& Thread, QWidget* Parent = nullptr);

    QCheckBox* GPIDevice1;
    QCheckBox* GPIDevice2;
    QComboBox* AfPort1;
    QComboBox* AfPort2;

private:
    void updateControls();
};

} // namespace controlpanel
