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

QString privateRuntimeFolder(const QByteArray& Name)
{
    if (Name.isEmpty() || Name == "." || Name == ".." || Name.contains('/') || Name.contains('\0'))
        return {};
    // Without XDG_RUNTIME_DIR the programs point it at the fallback folder themselves; a process
    // that did not (a test, a media pipeline) must reach the same place.
    QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (xdg.isEmpty())
        xdg = makeFallbackRuntimeDirectory().toLocal8Bit();
    if (xdg.isEmpty())
        return {};
    const QByteArray path = xdg + '/' + Name;

    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // The folder may have been made by someone else first (in /tmp anyone can): use it only when it
    // is a real directory of ours that nobody else can enter.
    struct stat st { };
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0)
        return {};
    return QString::fromLocal8Bit(path) + '/';
}

} // namespace ombrix
