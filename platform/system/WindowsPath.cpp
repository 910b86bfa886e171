// Conversion of stored Windows paths. A ".." never climbs above a drive's folder or a share,
// just as "C:\.." is "C:\" on Windows, so a stored path cannot reach outside the mapped folder.
#include "platform/system/WindowsPath.h"

#include "platform/system/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace ombrix {

namespace {

bool isDriveLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool hasDrive(const QString& path)
{
    return path.size() >= 2 && isDriveLetter(path[0]) && path[1] == u':'
        && (path.size() == 2 || path[2] == u'\\' || path[2] == u'/');
}

QString driveFolder(QChar letter)
{
    const auto mapped = RegistryKey(QStringLiteral("\\Software\\Ombrix\\Drives")).readString(QString(letter.toUpper()));
    if (mapped && !mapped->isEmpty())
        return *mapped;
    const QString root = qEnvironmentVariable("OMBRIX_DRIVE_ROOT");
    return root.isEmpty() ? QStringLiteral("/") : root;
}

// Components after the base; with clamp, "." and ".." are resolved without leaving the base.
QStringList components(const QString& rest, bool clamp)
{
    QStringList parts;
    for (const QString& part : rest.split(u'/', Qt::SkipEmptyParts)) {
        if (clamp && part == QLatin1String("."))
            continue;
        if (clamp && part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return parts;
}

QString join(const QString& base, const QString& part)
{
    if (base.isEmpty())
        return part;
    return base.endsWith(u'/') ? base + part : base + u'/' + part;
}

// base + parts, taking for each component that does not exist under its exact name the first
// entry (in name order) that matches it without regard to case. Components past the first one
// that matches nothing are kept as given.
QString resolve(const QString& base, const QStringList& parts)
{
    QString path = base;
    bool searching = true;
    for (const QString& part : parts) {
        QString next = join(path, part);
        if (searching && !QFileInfo::exists(next)) {
            const QDir dir(path.isEmpty() ? QStringLiteral(".") : path);
            const QStringList entries
                = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
            searching = false;
            for (const QString& entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    next = join(path, entry);
                    searching = true;
                    break;
                }
            }
        }
        path = next;
    }
    return path;
}

QString convert(const QString& stored)
{
    if (hasDrive(stored)) {
        const QString rest = QString(stored.mid(2)).replace(u'\\', u'/');
        return resolve(driveFolder(stored[0]), components(rest, true));
    }
    QString path = stored;
    path.replace(u'\\', u'/');
    if (path.startsWith(QLatin1String("//"))) {
        // A share: "//server/share" is the base that ".." cannot leave.
        const QStringList parts = path.mid(2).split(u'/', Qt::SkipEmptyParts);
        if (parts.size() <= 2)
            return QStringLiteral("//") + parts.join(u'/');
        return resolve(QStringLiteral("//") + parts[0] + u'/' + parts[1], components(parts.mid(2).join(u'/'), true));
    }
    if (path.startsWith(u'/'))
        return resolve(QStringLiteral("/"), components(path, true));
    return resolve(QString(), components(path, false));
}

} // namespace

QString localPathFromStored(const QString& stored)
{
    if (!hasDrive(stored) && !stored.contains(u'\\'))
        return stored;
    QString local = convert(stored);
    // A stored folder ("C:\Ombrix\Page\") stays recognisable as one.
    if ((stored.endsWith(u'\\') || stored.endsWith(u'/')) && !local.endsWith(u'/'))
        local += u'/';
    return local;
}

bool storedFileExists(const QString& stored)
{
    return !stored.trimmed().isEmpty() && QFileInfo(localPathFromStored(stored)).isFile();
}

} // namespace ombrix
