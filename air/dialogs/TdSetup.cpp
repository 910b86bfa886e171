// The set-up dialog.
#include "air/dialogs/TdSetup.h"

#include "medialib/forms/TAboutBox.h"
#include "medialib/settings/VersionText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace air {

// Builds the dialog's widgets in code: the Take and Load boxes with their push buttons in one
// group, the GPI box, About, then OK and Cancel. Output1920 is kept in hd_ only for the About box.
TdSetup::TdSetup(QWidget* parent, bool Output1920)
    : QDialog(parent)
    , hd_(Output1920)
{
    setWindowTitle(QStringLiteral("Setup"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Button"), this);
    auto* grid = new QHBoxLayout(group);
    Take = new QCheckBox(group);
    btTake = new QPushButton(QStringLiteral("Take"), group);
    Load = new QCheckBox(group);
    btLoad = new QPushButton(QStringLiteral("Load"), group);
    grid->addWidget(Take);
    grid->addWidget(btTake);
    grid->addWidget(Load);
    grid->addWidget(btLoad);
    layout->addWidget(group);
    btShow = new QCheckBox(QStringLiteral("GPI Button Show"), this);
    layout->addWidget(btShow);
    btAbout = new QPushButton(QStringLiteral("About"), this);
    layout->addWidget(btAbout);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    // The two boxes exclude each other; both may be clear (no button on the panels).
    connect(Take, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            Load->setChecked(false);
    });
    connect(Load, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            Take->setChecked(false);
    });
    // Each push button toggles its own box. A click on "Take" while Take is checked clears it and
    // leaves no button mode; a click while it is clear checks it, and the toggled handler above
    // then clears Load.
    connect(btTake, &QPushButton::clicked, this, [this] { Take->toggle(); });
    connect(btLoad, &QPushButton::clicked, this, [this] { Load->toggle(); });
    // The About box is modal and local to the click. GetVersionText receives hd_ so the version
    // line can mark an HD output.
    connect(btAbout, &QPushButton::clicked, this, [this] {
        TAboutBox about(this);
        about.Version->setText(GetVersionText(1, hd_));
        about.exec();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int TdSetup::PanelMode() const
{
    // Load is tested first, so it would win if both boxes were checked, though the toggled
    // handlers keep them exclusive. Both clear gives 2; Take alone gives 1.
    return Load->isChecked() ? 0 : Take->isChecked() ? 1 : 2;
}

void TdSetup::SetPanelMode(int Mode)
{
    // Any Mode other than 0 or 1 clears both boxes, so PanelMode then reports 2. Checking one box
    // clears the other through the toggled handlers, and the setChecked(false) calls here never
    // check anything.
    Load->setChecked(Mode == 0);
    Take->setChecked(Mode == 1);
}

} // namespace air
