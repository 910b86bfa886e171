// Set-up XML reader and writer.
#include "air/remote/SetupXml.h"

#include "air/panels/TPanelSettings.h"
#include "medialib/layers/ProgramLayers.h"
#include "page/io/SourceFiles.h"
#include "platform/system/WholeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace SetupXml {

namespace {

// One checked child of a title or crawl element: the child's tag and the inclusive bounds its
// number must fall within, compared as doubles.
struct Range {
    const char* name;
    double min;
    double max;
};

// Numbers a "Title" element may carry and what the panel can hold.
constexpr Range TitleRanges[] = {
    { "X", -100000, 100000 },
    { "Y", -100000, 100000 },
    { "ResizeWidth", -1, 32768 },
    { "ResizeHeight", -1, 32768 },
    { "LastFrameTime", -32768, 32767 },
    { "MasterAlpha", 0, 255 },
    { "Layer", 0, ProgramLayers::Top },
    { "GPI", -1, 32 },
    { "ShowFrame", -1, 65535 },
    { "AudioDelay", -60000, 60000 },
};
// Checked with integers off, so these crawl values may carry decimals, unlike the title's numbers.
constexpr Range CrawlRanges[] = {
    { "Position", 0, 65535 },
    { "Speed", 0, 65535 },
    { "ShowTime", 0, 65535 },
    { "Height", 0, 65535 },
};

LoadResult invalid(const QString& text)
{
    // Every structural refusal shares this prefix; the "\r" puts the detail on its own line of the
    // message.
    LoadResult result;
    result.status = LoadResult::Status::Invalid;
    result.Error = QStringLiteral("Invalid file structure:\r") + text;
    return result;
}

// Empty when every listed child of element that is present holds a number in its range.
template <std::size_t N> QString checkNumbers(const QDomElement& element, const Range (&ranges)[N], bool integers)
{
    // Ranges are checked in table order and the first failure ends the check; only the first child
    // of each name is looked at, and an absent child passes.
    for (const Range& range : ranges) {
        const QDomElement child = element.firstChildElement(QLatin1String(range.name));
        if (child.isNull())
            continue;
        bool ok = false;
        // With integers on, "1.5" fails toInt and is refused. For example, MasterAlpha "300"
        // parses but exceeds 255, giving "from 0 to 255"; a non-finite parsed value also fails.
        const double value
            = integers ? double(child.text().trimmed().toInt(&ok)) : child.text().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < range.min || value > range.max)
            return QStringLiteral("\"%1\" = \"%2\" at line %3 is not a number from %4 to %5")
                .arg(QLatin1String(range.name), child.text().left(40))
                .arg(child.lineNumber())
                .arg(range.min)
                .arg(range.max);
    }
    return {};
}

QString checkTitle(const QDomElement& title)
{
    const QString index = title.attribute(QStringLiteral("Index"));
    bool isNumber = false;
    // An Index that is not a number passes this check (IndexOf later gives it 1); only a number
    // outside 0..PanelsPerSheet-1 is refused.
    const int n = index.trimmed().toInt(&isNumber);
    if (isNumber && (n < 0 || n >= PanelsPerSheet))
        return QStringLiteral("panel index %1 at line %2 is not from 0 to %3")
            .arg(n)
            .arg(title.lineNumber())
            .arg(PanelsPerSheet - 1);
    if (QString error = checkNumbers(title, TitleRanges, true); !error.isEmpty())
        return error;
    // CrawlData is optional; only when present are its numbers bounded.
    const QDomElement crawl = title.firstChildElement(QStringLiteral("CrawlData"));
    if (!crawl.isNull()) {
        if (QString error = checkNumbers(crawl, CrawlRanges, false); !error.isEmpty())
            return error;
    }
    return {};
}

} // namespace

int IndexOf(const QDomElement& Title)
{
    // A missing or non-numeric Index gives 1; a number is returned as it stands.
    bool ok = false;
    const int n = Title.attribute(QStringLiteral("Index")).trimmed().toInt(&ok);
    return ok ? n : 1;
}

LoadResult Read(const QByteArray& Bytes)
{
    // Size is checked before any parsing, so an oversized file costs no tree.
    if (Bytes.size() > MaxFileBytes)
        return invalid(QStringLiteral("the file is larger than %1 bytes").arg(MaxFileBytes));
    // A file from elsewhere may nest without end; the bounded reader refuses that after a scan
    // instead of building a tree whose cost grows with the square of its depth.
    QDomDocument doc;
    FieldSources::XmlParseError error;
    if (!FieldSources::ParseXmlBounded(Bytes, doc, false, error))
        return invalid(QStringLiteral("%1 (line %2, column %3)").arg(error.Message).arg(error.Line).arg(error.Column));

    LoadResult result;
    const QDomElement root = doc.documentElement();
    // A root with no Name is Unnamed, with no error text and no sheets; a different Name is
    // Incompatible.
    if (!root.hasAttribute(QStringLiteral("Name"))) {
        result.status = LoadResult::Status::Unnamed;
        return result;
    }
    if (root.attribute(QStringLiteral("Name")) != QLatin1String(ApplicationName)) {
        result.status = LoadResult::Status::Incompatible;
        result.Error = QStringLiteral("File data is incompatible with this program!");
        return result;
    }
    // Loaded from here on, even when no Setup element follows: such a file loads with no sheets.
    result.status = LoadResult::Status::Loaded;
    // The first element under the root; comments or white space before it do not hide it.
    const QDomElement setup = root.firstChildElement();
    if (setup.tagName() != QLatin1String("Setup"))
        return result;
    for (QDomElement sheet = setup.firstChildElement(); !sheet.isNull(); sheet = sheet.nextSiblingElement()) {
        // Children that are not "Sheet" are skipped and never count toward MaxSheets.
        if (sheet.tagName() != QLatin1String("Sheet"))
            continue;
        // Checked before adding, so the sheet after the MaxSheets-th makes the whole file Invalid
        // and every sheet already read is dropped.
        if (int(result.Sheets.size()) >= MaxSheets)
            return invalid(QStringLiteral("more than %1 stores").arg(MaxSheets));
        Sheet read;
        if (sheet.hasAttribute(QStringLiteral("Name")))
            read.Name = sheet.attribute(QStringLiteral("Name"));
        for (QDomElement title = sheet.firstChildElement(QStringLiteral("Title")); !title.isNull();
             title = title.nextSiblingElement(QStringLiteral("Title"))) {
            // Same rule per sheet: one title too many, or one bad number in any title, refuses the
            // whole file.
            if (read.Titles.size() >= PanelsPerSheet)
                return invalid(QStringLiteral("more than %1 panels in the store at line %2")
                                   .arg(PanelsPerSheet)
                                   .arg(sheet.lineNumber()));
            if (QString error = checkTitle(title); !error.isEmpty())
                return invalid(error);
            // Titles are kept as DOM elements; QDomNode handles share the document's nodes, so the
            // parsed tree outlives the local doc.
            read.Titles.append(title);
        }
        result.Sheets.push_back(std::move(read));
    }
    return result;
}

LoadResult Load(const QString& FileName)
{
    QFile file(FileName);
    // A path that is missing or not a regular file gives a default-constructed result rather than
    // Invalid; only an existing file that will not open reports an error.
    if (!QFileInfo(file).isFile())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return invalid(file.errorString());
    // One byte more than allowed tells an oversized file from one of exactly the limit.
    return Read(file.read(MaxFileBytes + 1));
}

QByteArray Write(const QString& SheetName, const std::vector<const TPanelSettings*>& Panels)
{
    QDomDocument doc;
    // The written layout (Application named ApplicationName, then Setup, then one Sheet) is the
    // one Read expects, so a saved file reads back as Loaded with a single sheet.
    doc.appendChild(
        doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(QStringLiteral("Application"));
    root.setAttribute(QStringLiteral("Name"), QLatin1String(ApplicationName));
    root.setAttribute(QStringLiteral("Version"), QStringLiteral("1.0"));
    doc.appendChild(root);
    QDomElement setup = doc.createElement(QStringLiteral("Setup"));
    root.appendChild(setup);
    QDomElement sheet = doc.createElement(QStringLiteral("Sheet"));
    sheet.setAttribute(QStringLiteral("Name"), SheetName);
    setup.appendChild(sheet);
    for (const TPanelSettings* panel : Panels) {
        // Null entries are skipped; each panel writes its own Title element under the sheet.
        if (panel)
            panel->WriteXml(sheet);
    }
    return doc.toByteArray(2);
}

bool Save(
    const QString& FileName, const QString& SheetName, const std::vector<const TPanelSettings*>& Panels, QString* Error)
{
    // An empty error text means the file was written; Error is filled only on failure and only
    // when a pointer is given.
    const QString error = ombrix::writeFileWhole(FileName, Write(SheetName, Panels));
    if (!error.isEmpty() && Error)
        *Error = error;
    return error.isEmpty();
}

} // namespace SetupXml
