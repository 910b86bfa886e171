// The control panel program: one copy per user session. A second start hands over to the running
// copy, which comes to the front, and ends at once.
#include "controlpanel/output/TDecklinkDevice.h"
#include "controlpanel/forms/TMainForm.h"
#include "medialib/settings/NtRegistry.h"
#include "platform/ipc/MessageBus.h"
#include "platform/ipc/IpcName.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/system/Registry.h"
#include "platform/system/StopSignals.h"
#include "platform/system/RuntimeDirectory.h"

#include <QApplication>
#include <QSessionManager>

#include <cstdio>

int main(int argc, char** argv)
{
    // First of all: a stop request (the session ends, Ctrl+C, kill) that comes while the program
    // starts is kept and served once the window runs, instead of killing the program.
    ombrix::catchStopSignals();
    // Before Qt starts: it would warn about an unset XDG_RUNTIME_DIR otherwise.
    ombrix::useRuntimeDirectory();
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromLatin1(controlpanel::TMainForm::Title));

    ombrix::RegisterWindowMessage(QString::fromLatin1(controlpanel::TMainForm::AppMessageName));
    ombrix::RegisterWindowMessage(QStringLiteral("GPIMessage"));
    bool existed = false;
    int error = 0;
    std::unique_ptr<ombrix::NamedMutex> mutex =
        ombrix::NamedMutex::createOrOpen(QStringLiteral("OmbrixLayerMutex"), existed, error);
    if (!mutex) {
        std::fprintf(stderr, "OmbrixControlPanel: OmbrixLayerMutex: %s\n",
                     qPrintable(ombrix::systemErrorMessage(error)));
        return 1;
    }
    if (existed) {
        ombrix::MessageBus::instance().broadcast(QString::fromLatin1(controlpanel::TMainForm::AppMessageName), 0, 0);
        return 0;
    }

    // The control panel owns the output settings' key; the device keeps some of its choices only
    // when the key exists, so a first start on a new installation creates it.
    TNtRegistry registry;
    registry.OpenKeyAllAccess(QStringLiteral("SOFTWARE\\Ombrix"));
    ombrix::RegistryKey::create(QString::fromLatin1(TDecklinkDevice::RegistryKey));

    // The tray keeps the program alive while the window is hidden.
    QApplication::setQuitOnLastWindowClosed(false);

    controlpanel::TMainForm form;

    // A stop request closes the window without the question, so the output stops and the set-up
    // file is written as on a normal close.
    ombrix::installStopSignals(&form, [&form] { form.EndSession(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form, [&form](QSessionManager&) { form.EndSession(); });

    form.show();
    const int result = app.exec();
    return result;
}
