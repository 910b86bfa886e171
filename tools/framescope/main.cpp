// Framescope: views a numbered TGA or PNG frame sequence, finds the area its frames use and
// saves the frames cut to a chosen rectangle. Started with a frame file as its only argument.
#include "tools/TForm1.h"
#include "platform/system/RuntimeDirectory.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Before Qt starts: it would warn about an unset XDG_RUNTIME_DIR otherwise.
    ombrix::useRuntimeDirectory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Framescope"));
    framescope::TForm1::ApplyStyle(QStringLiteral("Obsidian"));
    framescope::TForm1 form;
    form.show();
    return app.exec();
}
