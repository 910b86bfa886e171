#include "platform/system/ProgramStart.h"

#include "platform/ipc/IpcName.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>

namespace ombrix {

namespace {

QString binaryName(const QString& programName)
{
    QString name = programName;
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return {};
    return name;
}

QString runningProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

} // namespace

QString findProgram(const QString& programName)
{
    const QString name = binaryName(programName);
    if (name.isEmpty())
        return {};
    const QString folder = runningProgramFolder();
    if (!folder.isEmpty()) {
        const QFileInfo beside(folder + QLatin1Char('/') + name);
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name);
}

bool startProgram(const QString& programName, const QStringList& arguments, QString* error)
{
    const QString path = findProgram(programName);
    if (path.isEmpty()) {
        if (error)
            *error = programName + QLatin1String(": ")
                + systemErrorMessage(binaryName(programName).isEmpty() ? EINVAL : ENOENT);
        return false;
    }
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    if (!process.startDetached()) {
        if (error)
            *error = programName + QLatin1String(": ") + process.errorString();
        return false;
    }
    return true;
}

} // namespace ombrix
