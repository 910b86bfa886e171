// Scalegate: rescales every TGA picture of the current folder into its sub-folder "HD".
#include "tools/Scalegate.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return Scalegate::run(QDir::currentPath(), in, out, err);
}
