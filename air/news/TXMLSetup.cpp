/*
 * Builds the news set-up as a DOM held in memory, filled from a table of element paths and their
 * defaults, and then overlays a set-up file onto it. The constructor creates each element along
 * its slash-separated path before it writes the text, because Value and SetValue only find
 * elements that already exist. Load reads the file through the bounded reader and parser and walks
 * its two known sections. It copies accepted text into the document and reports full paths, the
 * layer and the field rows in a TNewsSetupEdits, gathering refusals in Problems. Numbers are
 * range-checked by ParseBoundedInt when they are loaded, and again when MixingTime or Layer reads
 * them.
 */
#include "air/news/TXMLSetup.h"

#include "medialib/layers/ProgramLayers.h"
#include "page/io/SourceFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

// MixingTime falls back to this when the stored text fails its range check; it matches the table's
// "25".
constexpr int DefaultMixingTime = 25;

// One table row: a path below the root "Setup" element and the default text for that element.
struct Default {
    const char* path;
    const char* value;
};

// The table of elements and defaults, in document order.
constexpr Default Defaults[] = {
    {"XMLSetup/FileName", "Lines.xml"},
    {"XMLSetup/GroupNode", "RunningLineClass"},
    {"XMLSetup/TitleNode", "Title"},
    {"XMLSetup/ShowNode", "Show"},
    {"XMLSetup/MessageNode", "Collection/string"},
    {"TitleSetup/MixingTime", "25"},
    {"TitleSetup/Layer", "0"},
    {"TitleSetup/GroupField", "Group"},
    {"TitleSetup/NewsField", "Text"},
    {"TitleSetup/NewsDivider", "   ^R#^W  "},
    {"TitleSetup/FirstTitle/FileName", ""},
    {"TitleSetup/NewsTitle/FileName", "NewsTitle.pgw"},
};

// An empty name stays empty rather than becoming the folder itself. Otherwise the name is resolved
// against folder and cleaned, so "../a.pgw" read from "/x/y" gives "/x/a.pgw".
QString fullPath(const QDir& folder, const QString& name)
{
    if (name.isEmpty())
        return name;
    return QDir::cleanPath(folder.absoluteFilePath(name));
}

bool isRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// The "Field" children of a page element: one row per text-element child, capped.
void readFieldRows(const QDomElement& page, std::vector<TNewsFieldRow>& rows, QStringList& problems)
{
    for (QDomElement field = page.firstChildElement(QStringLiteral("Field")); !field.isNull();
         field = field.nextSiblingElement(QStringLiteral("Field"))) {
        if (!field.hasAttribute(QStringLiteral("Name")))
            continue;
        const QString name = field.attribute(QStringLiteral("Name"));
        for (QDomNode child = field.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (!child.isElement() || !IsTextElement(child))
                continue;
            // The cap counts every row already in the vector, across all fields of the page. When
            // it is reached, one problem is recorded and the rest of the page is dropped; with 256
            // rows present, the 257th text child ends the reading.
            if (int(rows.size()) >= NewsSetupLimits::MaxFieldRows) {
                problems << QStringLiteral("More than %1 field changes in \"%2\": the rest are ignored.")
                                .arg(NewsSetupLimits::MaxFieldRows)
                                .arg(page.tagName());
                return;
            }
            // Each row is the field's Name attribute, the child's tag as the property, and the
            // child's text as the value.
            rows.push_back({name, child.nodeName(), TextElementValue(child)});
        }
    }
}

} // namespace

bool IsTextElement(const QDomNode& Node)
{
    if (Node.isNull())
        return false;
    const QDomNodeList children = Node.childNodes();
    // A childless element counts, so <FileName/> is accepted with empty text.
    if (children.isEmpty())
        return Node.isElement() || Node.isText() || Node.isCDATASection();
    // Mixed or nested content such as <A>x<B/></A> is refused.
    return children.size() == 1 && (children.at(0).isText() || children.at(0).isCDATASection());
}

QString TextElementValue(const QDomNode& Node)
{
    if (Node.isText() || Node.isCDATASection())
        return Node.nodeValue();
    // An element gives its first child's value, or empty when it has none. This is only meaningful
    // for nodes that IsTextElement accepts.
    const QDomNode child = Node.firstChild();
    return child.isNull() ? QString() : child.nodeValue();
}

std::optional<int> ParseBoundedInt(const QString& Text, int Low, int High)
{
    const QString text = Text.trimmed();
    // Surrounding blanks are trimmed. The 12-character cap, together with base-10 conversion,
    // refuses over-long input, hex and fractions. With bounds 0..250, " 30 " gives 30 and "300"
    // gives nothing.
    if (text.isEmpty() || text.size() > 12)
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < Low || value > High)
        return std::nullopt;
    return int(value);
}

TXMLSetup::TXMLSetup()
{
    // The XML declaration goes first, so a serialized document starts with it.
    doc_.appendChild(doc_.createProcessingInstruction(QStringLiteral("xml"),
                                                      QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    QDomElement root = doc_.createElement(QStringLiteral("Setup"));
    root.setAttribute(QStringLiteral("Name"), QStringLiteral("News Setup"));
    root.setAttribute(QStringLiteral("Version"), QStringLiteral("1.0"));
    doc_.appendChild(root);
    for (const Default& d : Defaults) {
        QDomElement parent = root;
        const QStringList parts = QString::fromLatin1(d.path).split(QLatin1Char('/'));
        // Parts that already exist are reused, so both page FileName paths share one TitleSetup
        // element. Elements appear in table order.
        for (const QString& part : parts) {
            QDomElement next = parent.firstChildElement(part);
            if (next.isNull())
                next = parent.appendChild(doc_.createElement(part)).toElement();
            parent = next;
        }
        // SetValue runs only after the path exists, because it ignores missing elements. An empty
        // default such as FirstTitle's FileName leaves the element with no text node.
        SetValue(QString::fromLatin1(d.path), QString::fromLatin1(d.value));
    }
}

QDomElement TXMLSetup::element(const QString& Path) const
{
    QDomElement node = doc_.documentElement();
    // At each step the first child with that name is taken. The walk stops at the first missing
    // part and returns the null element.
    for (const QString& part : Path.split(QLatin1Char('/'))) {
        node = node.firstChildElement(part);
        if (node.isNull())
            break;
    }
    return node;
}

QString TXMLSetup::Value(const QString& Path) const
{
    const QDomElement node = element(Path);
    // text() joins all the text below the element.
    return node.isNull() ? QString() : node.text();
}

void TXMLSetup::SetValue(const QString& Path, const QString& Text)
{
    QDomElement node = element(Path);
    // SetValue cannot create elements, so only paths from the table can be written.
    if (node.isNull())
        return;
    // All children are removed first, so the element holds at most one text node afterwards.
    while (node.hasChildNodes())
        node.removeChild(node.firstChild());
    if (!Text.isEmpty())
        node.appendChild(doc_.createTextNode(Text));
}

int TXMLSetup::MixingTime() const
{
    // Text that is not a number, or lies outside 0..MaxMixingTime, gives 25.
    return ParseBoundedInt(Value(QStringLiteral("TitleSetup/MixingTime")), 0, NewsSetupLimits::MaxMixingTime)
        .value_or(DefaultMixingTime);
}

int TXMLSetup::Layer() const
{
    // Anything outside 0..ProgramLayers::Top gives layer 0.
    return ParseBoundedInt(Value(QStringLiteral("TitleSetup/Layer")), 0, ProgramLayers::Top).value_or(0);
}

TNewsSetupEdits TXMLSetup::Load(const QString& FileName)
{
    TNewsSetupEdits edits;
    // A missing name or a path that is not a regular file returns empty edits with no problems,
    // and the defaults stay.
    if (FileName.isEmpty() || !isRegularFile(FileName))
        return edits;
    QByteArray bytes;
    if (!FieldSources::ReadRegularFile(FileName, NewsSetupLimits::MaxFileBytes, bytes)) {
        edits.Problems << QStringLiteral("The set-up file cannot be read or is too large.");
        return edits;
    }
    QDomDocument file;
    if (!FieldSources::ParseXmlBounded(bytes, file)) {
        edits.Problems << QStringLiteral("The set-up file is not well-formed XML.");
        return edits;
    }
    // Relative names in the file are resolved against this folder.
    const QDir folder = QFileInfo(FileName).absoluteDir();

    // A node with nested elements is skipped silently and keeps the value the document already
    // holds.
    auto takeText = [this](const QDomNode& node, const QString& path) {
        if (IsTextElement(node))
            SetValue(path, TextElementValue(node));
    };

    // Only the XMLSetup and TitleSetup sections are read. Other children of the document element
    // are passed over, and the name of the document element is not checked.
    for (QDomNode section = file.documentElement().firstChild(); !section.isNull(); section = section.nextSibling()) {
        const QString sectionName = section.nodeName();
        if (sectionName == QLatin1String("XMLSetup")) {
            for (QDomNode child = section.firstChild(); !child.isNull(); child = child.nextSibling()) {
                const QString name = child.nodeName();
                if (name == QLatin1String("FileName") || name == QLatin1String("GroupNode")
                    || name == QLatin1String("TitleNode") || name == QLatin1String("ShowNode")
                    || name == QLatin1String("MessageNode"))
                    takeText(child, QStringLiteral("XMLSetup/") + name);
                // DataFile is reported whenever a FileName element appears. It is built from the
                // document value after takeText, so a refused node reports the earlier name.
                if (name == QLatin1String("FileName"))
                    edits.DataFile = fullPath(folder, DataFileName());
            }
        } else if (sectionName == QLatin1String("TitleSetup")) {
            for (QDomNode child = section.firstChild(); !child.isNull(); child = child.nextSibling()) {
                const QString name = child.nodeName();
                const QString path = QStringLiteral("TitleSetup/") + name;
                if (name == QLatin1String("MixingTime")) {
                    if (!IsTextElement(child))
                        continue;
                    const QString text = TextElementValue(child);
                    // On refusal, the problem message quotes the value still in the document: the
                    // default, or an earlier valid value. That value stays in use.
                    if (ParseBoundedInt(text, 0, NewsSetupLimits::MaxMixingTime))
                        takeText(child, path);
                    else
                        edits.Problems << QStringLiteral("MixingTime \"%1\" is not a number from 0 to %2: %3 is used.")
                                              .arg(text.left(40))
                                              .arg(NewsSetupLimits::MaxMixingTime)
                                              .arg(MixingTime());
                } else if (name == QLatin1String("GroupField") || name == QLatin1String("NewsField")) {
                    takeText(child, path);
                } else if (name == QLatin1String("Layer")) {
                    if (!IsTextElement(child))
                        continue;
                    // Any number names a layer, limited to the four there are; a text that is no
                    // number ends the set-up here, keeping what was read before.
                    const std::optional<int> layer = ParseBoundedInt(TextElementValue(child), -1000000, 1000000);
                    if (!layer) {
                        edits.Problems << QStringLiteral("Layer \"%1\" is not a number: the rest of the set-up is ignored.")
                                              .arg(TextElementValue(child).left(40));
                        return edits;
                    }
                    edits.Layer = ProgramLayers::clamped(*layer);
                    SetValue(path, QString::number(*edits.Layer));
                } else if (name == QLatin1String("NewsDivider")) {
                    takeText(child, path);
                    // The divider is read back from the document after takeText. If that text
                    // names an existing file beside the set-up, the full path is reported;
                    // otherwise the text itself is, so the default "   ^R#^W  " stays literal
                    // text.
                    const QString divider = NewsDivider();
                    const QString full = fullPath(folder, divider);
                    edits.Divider = !divider.isEmpty() && isRegularFile(full) ? full : divider;
                } else if (name == QLatin1String("FirstTitle") || name == QLatin1String("NewsTitle")) {
                    const bool first = name == QLatin1String("FirstTitle");
                    // For a node that is not an element this gives a null element, and then no
                    // FileName and no rows are found.
                    const QDomElement page = child.toElement();
                    const QDomElement fileName = page.firstChildElement(QStringLiteral("FileName"));
                    if (!fileName.isNull() && IsTextElement(fileName)) {
                        SetValue(path + QStringLiteral("/FileName"), TextElementValue(fileName));
                        (first ? edits.FirstFile : edits.NewsFile) = fullPath(folder, TextElementValue(fileName));
                    }
                    // Field rows are read even when the page has no FileName.
                    readFieldRows(page, first ? edits.FirstRows : edits.NewsRows, edits.Problems);
                }
            }
        }
    }
    return edits;
}
