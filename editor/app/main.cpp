// The page editor program. Several copies may run at once: there is no single-instance test.
#include "editor/forms/TForm1.h"
#include "editor/startup/EditorCommandLine.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/settings/NtRegistry.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromLatin1(TForm1::Title));
    const EditorCommandLine commandLine = ParseEditorCommandLine(QApplication::arguments().mid(1));

    ombrix::initRegistry();
    OpenOutputLayers(2000);
    int result = 0;
    {
        TForm1 form(OutputLayers[0].get());
        form.LoadSettings(commandLine);

        // A stop request (the session ends, Ctrl+C, kill) closes the window without questions;
        // the settings are written as on a normal close.
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
            auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
            QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form] {
                char byte;
                while (::read(signalPipe[0], &byte, 1) > 0) {
                }
                form.EndSession();
            });
            struct sigaction action {};
            action.sa_handler = onStopSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            sigaction(SIGTERM, &action, nullptr);
            sigaction(SIGINT, &action, nullptr);
            sigaction(SIGHUP, &action, nullptr);
        }
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                         [&form](QSessionManager&) { form.EndSession(); });

        form.show();
        result = app.exec();
    }
    // The window and its cut are gone before the layers close; nothing clears a layer at exit.
    CloseOutputLayers();
    return result;
}
