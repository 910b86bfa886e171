// A program's start-up and a time field in one process, so a test can run it under any locale
// (LC_ALL, LANG): prints what a field shows for "@TIME" and "@TIME(tt)" at 15:05:07 after the
// start-up that every program writing layers runs (the layers opened).
//
// time_text_helper
// Prints "@TIME=<text>" and "@TIME(tt)=<text>", one a line; exits 0.
#include "medialib/layers/TMemoryLayer.h"
#include "page/fields/FieldType.h"
#include "page/fields/TimeCodes.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Run from a test program that has no window of its own, and so may not have set it.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ombrix::test::enterTestWorld();
    OpenOutputLayers(0);
    const double when = DateTimeToDays(QDateTime(QDate(2024, 3, 5), QTime(15, 5, 7)));
    FieldType field(nullptr);
    for (const char* source : { "@TIME", "@TIME(tt)" }) {
        field.Source = source;
        std::printf("%s=%s\n", source, field.FormatTimeValue(when).toUtf8().constData());
    }
    CloseOutputLayers();
    return 0;
}
