/*
 * Keeps a fixed-size list of recent file names and turns it into numbered menu captions. The
 * captions are paths relative to the first entry's folder, with long folders shortened.
 */
#include "editor/files/RecentFiles.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace editor {

void RecentFiles::Add(Entries& List, const QString& Name)
{
    if (Name.isEmpty())
        return;
    // An existing name trades places with the first entry, so the former first entry moves to the
    // old slot rather than down one place.
    const auto found = std::find(List.begin(), List.end(), Name);
    if (found != List.end()) {
        std::swap(*found, List[0]);
        return;
    }
    // A new name shifts every entry down one place, dropping the last, and takes slot 0.
    std::move_backward(List.begin(), List.end() - 1, List.end());
    List[0] = Name;
}

QString RecentFiles::ShortCaption(const QString& RelativePath)
{
    // lastIndexOf gives -1 when there is no slash, so cut is 0 and the folder is empty. For
    // "a/b/c.pgw", cut is 4, giving "a/b/" and "c.pgw".
    const int cut = int(RelativePath.lastIndexOf(QLatin1Char('/'))) + 1;
    QString folder = RelativePath.left(cut);
    const QString name = RelativePath.mid(cut);
    if (folder.size() > MaxFolderChars)
        folder = folder.left(std::max<qsizetype>(0, MaxFolderChars - name.size())) + QStringLiteral(".../");
    return folder + name;
}

std::array<QString, RecentFiles::Count> RecentFiles::Captions(const Entries& List,
                                                             const std::function<bool(const QString&)>& Exists)
{
    std::array<QString, Count> captions;
    const QDir base = QFileInfo(List[0]).absoluteDir();
    int shown = 0;
    for (int j = 0; j < Count; ++j) {
        const QString& entry = List[std::size_t(j)];
        if (entry.isEmpty() || entry.size() > MaxPathChars || !Exists(entry))
            continue;
        const QString relative = QDir::fromNativeSeparators(base.relativeFilePath(entry));
        // Captions keep their slot positions, with skipped slots left empty, while the accelerator
        // counts only shown entries. For example, with slot 1 missing, slot 2 gets "&2 ".
        captions[std::size_t(j)] = QStringLiteral("&%1 ").arg(++shown) + ShortCaption(relative);
    }
    return captions;
}

} // namespace editor
