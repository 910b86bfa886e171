// Scalegate: rescales every TGA picture of the current folder into its sub-folder "HD".
#include "tools/Scalegate.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The program rewrites a whole folder, so anything on the command line it does not know
    // stops it before it touches a picture.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    switch (Scalegate::checkArguments(arguments, out, err)) {
    case Scalegate::Arguments::Run:
        break;
    case Scalegate::Arguments::Help:
        return 0;
    case Scalegate::Arguments::Invalid:
        return Scalegate::UsageExitCode;
    }
    return Scalegate::run(QDir::currentPath(), in, out, err);
}
