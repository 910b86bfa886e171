// The news data file: groups of items, each group with a title and a show flag. Where the groups,
// titles, flags and items sit is given by the set-up's node paths, so one engine reads the layouts
// of different newsroom exports.
//
// Parsing yields a new list of groups; nothing here is shared with the player that reads the
// current list (see TNewsFeed). The file is written by an outside editor and may be caught half
// written: a file that cannot be read or is not well-formed XML gives no list at all, so the
// caller keeps the groups it has until the next change arrives.
#pragma once

#include <QDomNode>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace NewsDataLimits {
// Far beyond any news rundown; a bigger file is refused rather than held in memory.
inline constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
inline constexpr int MaxGroups = 1000;
inline constexpr int MaxItemsPerGroup = 5000;
// One item is a sentence or two; a longer text is cut so one item cannot fill a crawl for hours.
inline constexpr int MaxItemChars = 4000;
inline constexpr int MaxTitleChars = 400;
} // namespace NewsDataLimits

struct TNewsGroup {
    QString Title;
    QStringList Items;
};
using TNewsGroups = std::vector<TNewsGroup>;

// Where the parts of the data file are, paths relative to the document element or a group.
struct TNewsPaths {
    QString GroupNode = QStringLiteral("RunningLineClass");
    QString TitleNode = QStringLiteral("Title");
    QString ShowNode = QStringLiteral("Show");
    QString MessageNode = QStringLiteral("Collection/string");
};

// Path lookup: an empty path gives Start; otherwise each "/"-separated part names the first child
// of that name (a prefixed name compares by its local name). No match gives a null node.
QDomNode FindNodeByPath(const QDomNode& Start, const QString& Path);
// The text reached by following first children from Node until a text node; empty when the
// chain ends first.
QString FirstTextOf(const QDomNode& Node);

// The shown groups of a data file's content, in document order: the group node and each of its
// following siblings whose show flag is exactly "true" and that has a title. Nothing when the
// content is not well-formed (or nests too deep).
std::optional<TNewsGroups> ParseNewsData(const QByteArray& Content, const TNewsPaths& Paths);
// The same from a file; nothing when it is missing, not a regular file or too large.
std::optional<TNewsGroups> ReadNewsDataFile(const QString& FileName, const TNewsPaths& Paths);
