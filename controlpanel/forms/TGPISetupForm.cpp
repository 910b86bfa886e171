// The GPI device dialog and the port changes it makes.
#include "controlpanel/forms/TGPISetupForm.h"

#include "controlpanel/links/SerialLine.h"
#include "controlpanel/links/TGPIThread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QVBoxLayout>

namespace controlpanel {

namespace {

// Lists the ports whose device exists, and the current one even when it does not, so the dialog
// never silently moves a device to another port.
void fillPorts(QComboBox* List, int Current)
{
    // Ports are tried from 1 to HighestPort (8); each item stores the plain number as its data,
    // and "COMn" is only its text.
    for (int n = 1; n <= TGPISetupForm::HighestPort; ++n)
        if (n == Current || QFileInfo::exists(SerialPortPath(n)))
            List->addItem(QStringLiteral("COM%1").arg(n), n);
    // A current port that is absent from the list (such as 0) falls back to the first item.
    const int index = List->findData(Current);
    List->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

void ApplyGpiSetup(TGPIThread& Thread, TGpiSetupChoice Choice)
{
    // Device 2 is dropped only when device 1 is also checked; for example, both on COM3 leaves
    // device 2 unchecked, and its open port is closed below.
    if (Choice.Checked[0] && Choice.Port[0] == Choice.Port[1])
        Choice.Checked[1] = false;
    // All closes happen in this loop, before any open in the next one, so a port handed from one
    // device to the other is already free when it is reopened.
    for (int i = 0; i < TGPIThread::PortCount; ++i) {
        const bool checked = Choice.Checked[size_t(i)];
        const int port = Choice.Port[size_t(i)];
        if ((!checked || port != Thread.PortNumber(i)) && Thread.IsPortOpen(i))
            Thread.ClosePort(i);
        // Tag 1 marks a device in use; the constructor reads the same value back to tick the box.
        Thread.SetTag(i, checked ? 1 : 0);
        // An unchecked device keeps its previous port number.
        if (checked)
            Thread.SetPortNumber(i, port);
    }
    for (int i = 0; i < TGPIThread::PortCount; ++i)
        if (Choice.Checked[size_t(i)] && !Thread.IsPortOpen(i))
            Thread.OpenPort(i);
}

TGPISetupForm::TGPISetupForm(const TGPIThread& Thread, QWidget* Parent)
    : QDialog(Parent),
      GPIDevice1(new QCheckBox(QStringLiteral("Device 1"), this)),
      GPIDevice2(new QCheckBox(QStringLiteral("Device 2"), this)),
      AfPort1(new QComboBox(this)),
      AfPort2(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("GPI Device Setup"));
    GPIDevice1->setObjectName(QStringLiteral("GPIDevice1"));
    GPIDevice2->setObjectName(QStringLiteral("GPIDevice2"));
    AfPort1->setObjectName(QStringLiteral("AfPort1"));
    AfPort2->setObjectName(QStringLiteral("AfPort2"));
    // The dialog only reads the thread; nothing changes until Execute applies the choice.
    fillPorts(AfPort1, Thread.PortNumber(0));
    fillPorts(AfPort2, Thread.PortNumber(1));
    GPIDevice1->setChecked(Thread.Tag(0) == 1);
    GPIDevice2->setChecked(Thread.Tag(1) == 1);

    auto* grid = new QGridLayout;
    grid->addWidget(GPIDevice1, 0, 0);
    grid->addWidget(AfPort1, 0, 1);
    grid->addWidget(GPIDevice2, 1, 0);
    grid->addWidget(AfPort2, 1, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(GPIDevice1, &QCheckBox::toggled, this, &TGPISetupForm::updateControls);
    connect(GPIDevice2, &QCheckBox::toggled, this, &TGPISetupForm::updateControls);
    // The boxes were checked before the connections existed, so the first visibility is set here
    // by hand.
    updateControls();
}

void TGPISetupForm::updateControls()
{
    AfPort1->setVisible(GPIDevice1->isChecked());
    AfPort2->setVisible(GPIDevice2->isChecked());
}

TGpiSetupChoice TGPISetupForm::Choice() const
{
    TGpiSetupChoice choice;
    choice.Checked = {GPIDevice1->isChecked(), GPIDevice2->isChecked()};
    // With an empty list, the port reads as 0.
    choice.Port = {AfPort1->currentData().toInt(), AfPort2->currentData().toInt()};
    return choice;
}

bool TGPISetupForm::Execute(TGPIThread& Thread, QWidget* Parent)
{
    TGPISetupForm form(Thread, Parent);
    // Cancel or closing the window leaves the thread's ports exactly as they were.
    if (form.exec() != QDialog::Accepted)
        return false;
    ApplyGpiSetup(Thread, form.Choice());
    return true;
}

} // namespace controlpanel
