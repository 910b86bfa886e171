/*
 * Reads a news data file into a list of titled item groups by walking the DOM with slash-separated
 * paths that come from the set-up. FindNodeByPath resolves a path one child level at a time, and
 * FirstTextOf takes a node's leading text. ParseNewsData applies both to the group node and to
 * each of its following siblings, capping counts and lengths at the NewsDataLimits.
 * ReadNewsDataFile only adds a bounded read before the parse.
 */
#include "air/news/NewsData.h"

#include "page/io/SourceFiles.h"

#include <QDomDocument>

namespace {

// Drops a namespace prefix: "ns:Title" gives "Title", and a name without a colon comes back whole.
QString localName(const QString& name)
{
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

} // namespace

QDomNode FindNodeByPath(const QDomNode& Start, const QString& Path)
{
    QDomNode node = Start;
    QStringView rest(Path);
    while (!rest.isEmpty()) {
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        const QStringView part = slash < 0 ? rest : rest.left(slash);
        // The last part leaves rest empty, which ends the loop after that part is matched.
        rest = slash < 0 ? QStringView() : rest.mid(slash + 1);
        QDomNode match;
        // Only the first child with the name is followed; a later sibling of the same name is
        // never tried, even where the deeper parts would match under it.
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (localName(child.nodeName()) == part) {
                match = child;
                break;
            }
        }
        if (match.isNull())
            return {};
        node = match;
    }
    return node;
}

QString FirstTextOf(const QDomNode& Node)
{
    // Descends through first children only: in <Title><b/>text</Title> the chain reaches the empty
    // <b> and stops there, so the text after it is not found and the result is empty.
    for (QDomNode node = Node; !node.isNull(); node = node.firstChild()) {
        if (node.isText() || node.isCDATASection())
            return node.nodeValue();
    }
    return {};
}

std::optional<TNewsGroups> ParseNewsData(const QByteArray& Content, const TNewsPaths& Paths)
{
    QDomDocument document;
    if (!FieldSources::ParseXmlBounded(Content, document))
        return std::nullopt;
    TNewsGroups groups;
    QDomNode group = FindNodeByPath(document.documentElement(), Paths.GroupNode);
    // Siblings are taken whatever their name or node type; only the show and title checks below
    // filter them, and the count is of kept groups, so at most MaxGroups are returned.
    for (; !group.isNull() && int(groups.size()) < NewsDataLimits::MaxGroups; group = group.nextSibling()) {
        const QDomNode show = FindNodeByPath(group, Paths.ShowNode);
        // The flag must be exactly "true": "True" or " true" hides the group.
        if (show.isNull() || FirstTextOf(show) != QLatin1String("true"))
            continue;
        const QDomNode title = FindNodeByPath(group, Paths.TitleNode);
        if (title.isNull())
            continue;
        TNewsGroup entry;
        entry.Title = FirstTextOf(title).left(NewsDataLimits::MaxTitleChars);
        const QDomNode first = FindNodeByPath(group, Paths.MessageNode);
        if (!first.isNull()) {
            const QString itemName = localName(first.nodeName());
            // Items are the first node at MessageNode and its later siblings with the same local
            // name; for "Collection/string" that is each <string> in the first <Collection>, with
            // other names skipped.
            for (QDomNode item = first; !item.isNull() && entry.Items.size() < NewsDataLimits::MaxItemsPerGroup;
                 item = item.nextSibling()) {
                if (localName(item.nodeName()) != itemName)
                    continue;
                entry.Items << FirstTextOf(item).left(NewsDataLimits::MaxItemChars);
            }
        }
        groups.push_back(std::move(entry));
    }
    return groups;
}

std::optional<TNewsGroups> ReadNewsDataFile(const QString& FileName, const TNewsPaths& Paths)
{
    QByteArray content;
    // A missing, non-regular or oversize file gives no list, the same as a malformed one.
    if (!FieldSources::ReadRegularFile(FileName, NewsDataLimits::MaxFileBytes, content))
        return std::nullopt;
    return ParseNewsData(content, Paths);
}
