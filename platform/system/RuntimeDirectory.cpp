#include "platform/system/RuntimeDirectory.h"

#include <QDir>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace ombrix {

QString fallbackRuntimeDirectory()
{
    return QStringLiteral("/tmp/runtime-") + QString::number(::getuid());
}

QString makeFallbackRuntimeDirectory()
{
    const QByteArray path = fallbackRuntimeDirectory().toLocal8Bit();
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // In /tmp anyone can make the name first: use it only when it is a real directory of ours,
    // and close it to others when we made it looser before.
    struct stat st { };
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return {};
    return QString::fromLocal8Bit(path);
}

QString useRuntimeDirectory()
{
    const QByteArray current = qgetenv("XDG_RUNTIME_DIR");
    if (!current.isEmpty())
        return QString::fromLocal8Bit(current);
    const QString folder = makeFallbackRuntimeDirectory();
    if (!folder.isEmpty())
        qputenv("XDG_RUNTIME_DIR", folder.toLocal8Bit());
    return folder;
}

} // namespace ombrix
