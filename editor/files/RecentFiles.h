// The four most recent page files of the File menu: entry 0 is the file edited last. The list
// rules and the captions are pure functions of the entries, so they test without a window.
#pragma once

#include <QString>

#include <array>
#include <functional>

namespace editor {

class RecentFiles {
public:
    static constexpr int Count = 4;
    // A folder part longer than this is cut and ends in "...".
    static constexpr int MaxFolderChars = 40;
    // An entry longer than any path (a damaged settings value) is never shown.
    static constexpr int MaxPathChars = 4096;
    using Entries = std::array<QString, Count>;

    // Name was just edited. A name already in the list changes places with entry 0, so the file
    // edited before it keeps its rank; a new name pushes the others down and the oldest drops
    // out. An empty name (a page never saved) changes nothing: it would push a real file out.
    static void Add(Entries& List, const QString& Name);

    // The menu captions, one per entry: "&k folder/name" with k counting the shown items from 1,
    // the folder part relative to entry 0's folder. An empty caption hides the item: the entry is
    // empty, longer than MaxPathChars, or Exists says its file is gone.
    static std::array<QString, Count> Captions(const Entries& List, const std::function<bool(const QString&)>& Exists);

    // The folder part and the name, the folder cut to MaxFolderChars - length of the name
    // characters (never fewer than none) followed by "..." and a separator when longer.
    static QString ShortCaption(const QString& RelativePath);
};

} // namespace editor
