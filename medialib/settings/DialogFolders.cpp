/*
 * Remembers the folder each named dialog was last used in. rememberDialogFolder reduces the chosen
 * file to its absolute, cleaned folder. It writes that folder under the settings key's Dialogs
 * subkey, or into an in-memory table while setDialogFolderKey has not given a key.
 * dialogStartFolder reads the folder back from the same place. It uses the folder only if it is
 * still an existing absolute folder, and otherwise falls back to the show's pages folder.
 */
#include "medialib/settings/DialogFolders.h"

#include "platform/system/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace ombrix {

namespace {

// A stored folder longer than any real path is not a folder name.
constexpr qsizetype MaxFolderLength = 4096;

struct Folders {
    QString key; // the program's settings key; empty: nothing is stored
    QHash<QString, QString> thisRun;
};

Folders& folders()
{
    // A single instance shared by every call, created on first use. Whether its key is empty
    // decides whether reads and writes go to the settings store or to thisRun.
    static Folders instance;
    return instance;
}

QString storeKey()
{
    const QString& key = folders().key;
    return key.isEmpty() ? QString() : key + QStringLiteral("\\Dialogs");
}

// An absolute path of a folder that exists, or empty.
QString usableFolder(const QString& folder)
{
    // A stored value can be anything, so it is refused before it reaches the file system if it is
    // empty, too long, holds a NUL or is relative.
    if (folder.isEmpty() || folder.size() > MaxFolderLength || folder.contains(QChar(0)) || QDir::isRelativePath(folder))
        return {};
    const QFileInfo info(folder);
    return info.isDir() ? QDir::cleanPath(info.absoluteFilePath()) : QString();
}

} // namespace

void setDialogFolderKey(const QString& programKey)
{
    folders().key = programKey;
}

QString showPagesFolder()
{
    const QString pages = usableFolder(QDir(registryRoot()).absoluteFilePath(QStringLiteral("../pages")));
    return pages.isEmpty() ? QDir::homePath() : pages;
}

QString dialogStartFolder(const QString& dialog)
{
    const QString key = storeKey();
    // The table and the store are never mixed: once a key is set, folders remembered in thisRun
    // before that are no longer read.
    const QString last = key.isEmpty() ? folders().thisRun.value(dialog)
                                       : RegistryKey(key).readString(dialog).value_or(QString());
    const QString folder = usableFolder(last);
    return folder.isEmpty() ? showPagesFolder() : folder;
}

void rememberDialogFolder(const QString& dialog, const QString& chosen)
{
    if (chosen.isEmpty() || QDir::isRelativePath(chosen))
        return;
    const QFileInfo info(chosen);
    // A file answer gives its containing folder and a folder answer gives itself, so
    // C:/shows/a/../b/x.png is stored as C:/shows/b.
    const QString folder = QDir::cleanPath(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    if (folder.size() > MaxFolderLength)
        return;
    const QString key = storeKey();
    if (key.isEmpty())
        folders().thisRun.insert(dialog, folder);
    else
        RegistryKey(key).writeString(dialog, folder);
}

} // namespace ombrix
