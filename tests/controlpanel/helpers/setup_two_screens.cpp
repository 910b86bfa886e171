// Starts on an offscreen platform with the screens of the given configuration file and reports
// where the preview window goes and how the setup dialog offers the secondary-monitor output:
//   screens=<n> preview=<x>,<y>,<w>,<h> enabled=<0|1> checked=<0|1>
#include "controlpanel/output/TDecklinkDevice.h"
#include "controlpanel/forms/TDeviceSetup.h"
#include "controlpanel/output/TPreviewWindowForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

using controlpanel::TDeviceSetup;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: setup_two_screens <screen configuration file>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + argv[1]);
    QApplication app(argc, argv);

    TPreviewWindowForm preview;
    preview.show();
    const QRect place = preview.geometry();

    TDecklinkDevice device;
    TDeviceSetup setup(nullptr, &device);
    std::printf("screens=%d preview=%d,%d,%d,%d enabled=%d checked=%d\n", int(QGuiApplication::screens().size()),
                place.x(), place.y(), place.width(), place.height(), int(setup.cbSecondaryMonitor->isEnabled()),
                int(setup.cbSecondaryMonitor->isChecked()));
    return 0;
}
