// The page editor program. Several copies may run at once: there is no single-instance test.
#include "editor/forms/TForm1.h"
#include "editor/startup/EditorCommandLine.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/settings/NtRegistry.h"
#include "platform/system/StopSignals.h"
#include "platform/system/RuntimeDirectory.h"

#include <QApplication>
#include <QSessionManager>

int main(int argc, char** argv)
{
    // First of all: a stop request (the session ends, Ctrl+C, kill) that comes while the program
    // starts is kept and served once the window runs, instead of killing the program.
    ombrix::catchStopSignals();
    // Before Qt starts: it would warn about an unset XDG_RUNTIME_DIR otherwise.
    ombrix::useRuntimeDirectory();
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromLatin1(TForm1::Title));
    const EditorCommandLine commandLine = ParseEditorCommandLine(QApplication::arguments().mid(1));

    ombrix::initRegistry();
    OpenOutputLayers(2000);
    int result = 0;
    {
        TForm1 form(OutputLayers[0].get());
        form.LoadSettings(commandLine);

        // A stop request closes the window without questions;
        // the settings are written as on a normal close.
        ombrix::installStopSignals(&form, [&form] { form.EndSession(); });
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                         [&form](QSessionManager&) { form.EndSession(); });

        form.show();
        result = app.exec();
    }
    // The window and its cut are gone before the layers close; nothing clears a layer at exit.
    CloseOutputLayers();
    return result;
}
