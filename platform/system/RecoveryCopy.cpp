/*
 * Picks a free recovery-copy path beside a file by trying numbered names in turn, so no existing
 * file is ever named.
 */
#include "platform/system/RecoveryCopy.h"

#include <QDir>
#include <QFileInfo>

namespace ombrix {

QString recoveryCopyPath(const QString& File, const QString& Folder, const QString& Untitled)
{
    const QFileInfo file(File.isEmpty() ? QDir(Folder).filePath(Untitled) : File);
    const QDir folder = file.absoluteDir();
    const QString base = file.completeBaseName();
    // Only the last extension is kept apart: "show.v2.omx" gives "show.v2.recovery.omx", then
    // "show.v2.recovery-2.omx".
    const QString suffix = file.suffix().isEmpty() ? QString() : QStringLiteral(".") + file.suffix();
    for (int n = 1; n <= MaxRecoveryCopies; ++n) {
        const QString name =
            base + QStringLiteral(".recovery") + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + suffix;
        const QString path = folder.filePath(name);
        if (!QFileInfo::exists(path) && path != file.absoluteFilePath())
            return path;
    }
    // Reached when all MaxRecoveryCopies names exist.
    return {};
}

} // namespace ombrix
