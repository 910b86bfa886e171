/*
 * Reads a data field's value from what its stored source names: a dBase table, an INI or plain
 * text file, paragraphs of a web page, an element of an XML file or page, or a cell of a workbook.
 * A source is a file part, optionally followed by the marker and an element path or "sheet.cell";
 * the file part is mapped to a local path only to open it. ReadSourceValue picks the reader by the
 * source's kind; each reader starts from the field's current text and picture as defaults, fills
 * the text only when it is visible and the picture only when it is visible, and reports whether
 * the values should be taken. Web reads go through HttpGet, whose transfer runs on a detached
 * thread, and files, pages and helper output are each read with a size bound.
 */
#include "page/fields/FieldSources.h"

#include "page/fields/FieldType.h"
#include "page/fields/SourceKindTable.h"
#include "page/io/SourceFiles.h"
#include "page/io/ZipEntry.h"
#include "page/text/DocumentText.h"
#include "medialib/text/CodePages.h"
#include "medialib/text/TextDecoding.h"
#include "page/fields/dBase_DB.h"
#include "medialib/settings/TTntMemIniFile.h"
#include "platform/system/AnsiText.h"
#include "platform/system/StoredText.h"
#include "platform/system/TrimBlanks.h"
#include "platform/system/ProgramStart.h"
#include "platform/system/WindowsPath.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace FieldSources {

namespace {

// A page larger than this is not a field value; stop before it eats the player's memory.
constexpr qsizetype MaxBodyBytes = 16 * 1024 * 1024;
// The workbook helper: a cell's text is at most 32767 characters.
constexpr qint64 MaxXlsCellBytes = 256 * 1024;
// Time-out for one run of the workbook helper program.
constexpr int XlsCellTimeoutMs = 5000;

bool hasExtension(const QByteArray& name, const char* ext)
{
    // Compared on the lower-cased stored bytes, so ".XLSX" counts as ".xlsx".
    return name.toLower().endsWith(ext);
}

// The part of a stored source after its first "#$", read as the whole name is read (see
// FilePartText).
QString afterMarker(const QByteArray& source)
{
    const QString whole = ombrix::storedToUnicode(source);
    const qsizetype marker = whole.indexOf(QLatin1String(Marker));
    return marker < 0 ? QString() : whole.mid(marker + 2);
}

QString localPath(const QByteArray& stored)
{
    return ombrix::localPathFromStored(ombrix::storedToUnicode(stored));
}

// Upper case one character at a time, so indexes found in the copy hold in the original.
QString upperSameLength(const QString& text)
{
    QString upper = text;
    for (QChar& c : upper)
        c = c.toUpper();
    return upper;
}

int wholeNumber(const QString& text, bool& ok)
{
    return text.toInt(&ok, 10);
}

} // namespace

// Works on the raw stored bytes: everything before the first marker, or the whole source when
// there is none.
QByteArray FilePart(const QByteArray& source)
{
    const qsizetype marker = source.indexOf(Marker);
    return marker < 0 ? source : source.left(marker);
}

// Maps the whole source, marker and all, to a local path.
QString SourcePath(const QByteArray& source)
{
    return localPath(source);
}

QString FilePartText(const QByteArray& source)
{
    const QString whole = ombrix::storedToUnicode(source);
    const qsizetype marker = whole.indexOf(QLatin1String(Marker));
    return marker < 0 ? whole : whole.left(marker);
}

// Only the part before the marker is mapped to a local path.
QString FilePath(const QByteArray& source)
{
    return ombrix::localPathFromStored(FilePartText(source));
}

namespace {

// The section is named after the field. Its key is "Value", or "Value" with the record number (0
// read as 1) when the section has a "Count" entry: record 3 reads "Value3" and, for the picture,
// "PictureValue3". Missing keys keep the current values.
bool readIniSource(const FieldType& field, QString& text, QByteArray& picture)
{
    const QString fileName = FilePath(field.Source);
    QByteArray contents;
    if (!QFileInfo(fileName).isFile() || !ReadRegularFile(fileName, MaxSourceFileBytes, contents))
        return false;
    const bool T = field.TextVisible != 0;
    const bool P = field.PictureVisible != 0;
    // Decoded as the rolling and crawling fields decode the same file (ReadFieldTextFile).
    const TTntMemIniFile ini(fileName, contents, TextFileCodePage(field.TextBox().Style().Font()));
    const QString section = ombrix::ansiToUnicode(field.Name);
    if (ini.SectionExists(section)) {
        QString key = QStringLiteral("Value");
        if (ini.ValueExists(section, QStringLiteral("Count")))
            key += QString::number(field.RecordNumber == 0 ? 1 : field.RecordNumber);
        if (T)
            text = ini.ReadString(section, key, text);
        if (P) {
            const QString pictureKey = QStringLiteral("Picture") + key;
            // Without a picture key, a field that shows only its picture takes the picture name
            // from the value key itself.
            if (ini.ValueExists(section, pictureKey))
                picture = ombrix::unicodeToStored(ini.ReadString(section, pictureKey, ombrix::storedToUnicode(picture)));
            else if (!T)
                picture = ombrix::unicodeToStored(ini.ReadString(section, key, text));
        }
        return T || P;
    }
    QStringList sections;
    ini.ReadSections(sections);
    // A file with sections but none for this field gives nothing; a file with no sections at all
    // is a plain text file, and its lines, each ended by CRLF, become the text.
    if (!sections.isEmpty())
        return false;
    QString whole;
    for (const QString& line : ini.Lines())
        whole += line + QStringLiteral("\r\n");
    text = whole;
    return T || P;
}

bool readDbfSource(const FieldType& field, QString& text, QByteArray& picture)
{
    const bool T = field.TextVisible != 0;
    const bool P = field.PictureVisible != 0;
    // The table is opened at the source's file part and moved to the field's record, 0 standing
    // for the first; the column is the field's name, and text and picture come from the same
    // column.
    dBase_DB table(FilePath(field.Source), 0, "WIN");
    table.GoTo(field.RecordNumber == 0 ? 1 : field.RecordNumber);
    const QString column = ombrix::ansiToUnicode(field.Name);
    if (T)
        text = table.GetFieldValue(column, text, false);
    if (P)
        picture = ombrix::unicodeToStored(table.GetFieldValue(column, ombrix::storedToUnicode(picture), false));
    return T || P;
}

} // namespace

// Returning false leaves the field's values untouched: for spreadsheets when allowSpreadsheet is
// false, and for kinds that have no value to read here.
bool ReadSourceValue(const FieldType& field, QString& text, QByteArray& picture, bool allowSpreadsheet)
{
    const bool T = field.TextVisible != 0;
    const bool P = field.PictureVisible != 0;
    switch (SourceKind::Classify(field.Source).Kind) {
    case SourceKind::Kind::Table:
        return readDbfSource(field, text, picture);
    case SourceKind::Kind::Web: {
        // One fetch serves both the text and the picture.
        const QString value = ReadWebValue(field);
        if (T)
            text = value;
        if (P)
            picture = ombrix::unicodeToStored(value);
        return T || P;
    }
    case SourceKind::Kind::Spreadsheet:
        if (!allowSpreadsheet)
            return false;
        // When both are shown the workbook and XML readers run twice, opening and parsing the
        // source each time.
        if (T)
            text = ReadSpreadsheetCell(field.Source);
        if (P)
            picture = ombrix::unicodeToStored(ReadSpreadsheetCell(field.Source));
        return T || P;
    case SourceKind::Kind::Xml:
        if (T)
            text = ReadXmlValue(field.Source);
        if (P)
            picture = ombrix::unicodeToStored(ReadXmlValue(field.Source));
        return T || P;
    case SourceKind::Kind::Text:
    case SourceKind::Kind::File:
        return readIniSource(field, text, picture);
    case SourceKind::Kind::None:
    case SourceKind::Kind::Timer:
    case SourceKind::Kind::TimeMask:
    case SourceKind::Kind::Clock:
    case SourceKind::Kind::Feed:
        // Time codes are drawn from the time, a feed's lines reach the field through the player.
        return false;
    }
    return false;
}

QString ReadFieldTextFile(const FieldType& field, const QString& fileName, const QString& defaultText)
{
    // A missing file gives the default text.
    if (!QFile::exists(fileName))
        return defaultText;
    const int codePage = TextFileCodePage(field.TextBox().Style().Font());
    // A document is read as the panel's thumbnail and the timed crawl read it, never as its
    // archive bytes; one that cannot be read shows nothing.
    if (ombrix::IsWordDocument(fileName)) {
        QString text;
        ombrix::ReadDocumentText(fileName, codePage, text);
        return text;
    }
    // Anything but a regular file of a bounded size (a device, a FIFO, a huge log) reads as a
    // failed read: an empty text.
    QByteArray bytes;
    ReadRegularFile(fileName, MaxSourceFileBytes, bytes);
    return ombrix::DecodeText(bytes, codePage);
}

void LoadTextFile(FieldType& field, const QString& fileName, const QString& defaultText)
{
    const QString text = ReadFieldTextFile(field, fileName, defaultText);
    field.SetText(text);
    // LastLoadedText keeps the text exactly as loaded, next to the field's current text.
    field.LastLoadedText = text;
}

void ReloadSourceText(FieldType& field)
{
    // The whole source, marker included, is the file name; the current text is the default when
    // that file is missing.
    LoadTextFile(field, localPath(field.Source), field.GetText());
}

namespace {

// Shared through a shared_ptr by the waiting caller and the transfer thread, so the thread can
// still store its result after the caller has stopped waiting.
struct FetchState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool ok = false;
    QByteArray body;
};

// curl's write callback; returning less than it was given makes curl abort the transfer, so the
// body stops at MaxBodyBytes: with 100 bytes of room left, a 200-byte chunk aborts and the whole
// read fails.
size_t collectBody(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<QByteArray*>(user);
    const size_t bytes = size * count;
    if (body->size() + qsizetype(bytes) > MaxBodyBytes)
        return 0;   // aborts the transfer
    body->append(data, qsizetype(bytes));
    return bytes;
}

void fetch(const QByteArray& url, int timeoutMs, const std::shared_ptr<FetchState>& state)
{
    // The body collects in this local buffer and reaches the shared state only at the end, under
    // the lock, and only when the transfer succeeded.
    QByteArray body;
    bool ok = false;
    if (CURL* curl = curl_easy_init()) {
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        // The address comes from a page file: it may name a web server and nothing else.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        // Keeps curl from using signals, which its time-outs would otherwise use and which a
        // multi-threaded program must avoid.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeoutMs));
        // HTTP error answers of 400 and up count as failures, so an error page is never taken as a
        // value.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        // A server that asks for authorization gets an empty user name and password.
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_ANY));
        curl_easy_setopt(curl, CURLOPT_USERPWD, ":");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        ok = curl_easy_perform(curl) == CURLE_OK;
        curl_easy_cleanup(curl);
    }
    std::lock_guard lock(state->mutex);
    state->ok = ok;
    state->body = ok ? body : QByteArray();
    state->finished = true;
    state->done.notify_all();
}

} // namespace

// curl's global set-up runs once for the program. An address holding a zero byte, where curl would
// see it end, or a time-out of 0 or less returns an empty body with *ok false; ok may be null.
QByteArray HttpGet(const QByteArray& url, int timeoutMs, bool* ok)
{
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (ok)
        *ok = false;
    if (url.contains('\0') || timeoutMs <= 0)
        return {};
    // The transfer runs on its own thread so that a resolver or server that ignores the time-out
    // cannot hold the caller past it; a late transfer finishes on its own and is dropped.
    auto state = std::make_shared<FetchState>();
    // The thread gets its own copies of the address and of the shared state pointer.
    std::thread(fetch, url, timeoutMs, state).detach();
    std::unique_lock lock(state->mutex);
    // The wait allows one second beyond curl's own time-out, so a transfer that keeps to it
    // reports before the wait ends; a wait that runs out returns an empty body with *ok false.
    if (!state->done.wait_for(lock, std::chrono::milliseconds(timeoutMs + 1000), [&] { return state->finished; }))
        return {};
    if (ok)
        *ok = state->ok;
    return state->body;
}

// Finds each <P>...</P> case-insensitively in the upper-case copy and takes its text from the
// original page. A paragraph holding only a whole number is counted, and the recordNumber-th such
// one is returned. Otherwise a "key = value" paragraph matches when its upper-cased key contains
// the name, its record being the number after "_" in the key, or 1 when there is none or it is no
// number. Example: "<p>Score_2 = 17</p>" with name "score" and record 2 gives "17".
QString ParseParagraphValue(const QString& page, const QString& name, int recordNumber)
{
    const QString upper = upperSameLength(page);
    const QString upperName = upperSameLength(name);
    const QString open = QStringLiteral("<P>");
    const QString close = QStringLiteral("</P>");
    qsizetype from = 0;
    int numbered = 0;
    while (true) {
        const qsizetype start = upper.indexOf(open, from);
        if (start < 0)
            break;
        const qsizetype end = upper.indexOf(close, from);
        if (end < 0)
            break;
        const qsizetype inner = start + open.size();
        // When the closing tag comes before the paragraph's text would start, the paragraph reads
        // as empty.
        const QString paragraph = end > inner ? page.mid(inner, end - inner) : QString();
        from = end + close.size();

        bool isNumber = false;
        wholeNumber(ombrix::trimBlanks(paragraph), isNumber);
        if (isNumber) {
            if (++numbered == recordNumber)
                return ombrix::trimBlanks(paragraph);
            continue;
        }
        const qsizetype equals = paragraph.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = ombrix::trimBlanks(upperSameLength(paragraph.left(equals)));
        if (!key.contains(upperName))
            continue;
        int index = 1;
        const qsizetype underscore = key.indexOf(QLatin1Char('_'));
        if (underscore >= 0) {
            bool ok = false;
            const int n = wholeNumber(key.mid(underscore + 1), ok);
            index = ok ? n : 1;
        }
        if (index == recordNumber)
            return ombrix::trimBlanks(paragraph.mid(equals + 1));
    }
    return {};
}

QString ReadWebValue(const FieldType& field)
{
    // The whole source is the address, with a five-second time-out; an empty or failed page gives
    // an empty value.
    const QByteArray body = HttpGet(field.Source, 5000);
    if (body.isEmpty())
        return {};
    // The page's character set is not looked at: the text is taken as ANSI text.
    return ParseParagraphValue(ombrix::ansiToUnicode(body), ombrix::ansiToUnicode(field.Name), field.RecordNumber);
}

namespace {

// Joins the element's text and CDATA children; an element holding any other node, such as a child
// element, has no value, and one with no children gives empty text.
QString elementValue(const QDomElement& element)
{
    QString value;
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isText())   // CDATA sections are text nodes too
            return {};
        value += child.toText().data();
    }
    return value;
}

// Takes one step off an element path. Example: "item[2]->title" gives name "item", index 2 and
// rest "title"; without brackets, or with brackets that hold no number, the index is 1, and "[0]"
// asks for every element of that name.
void splitPath(const QString& path, QString& name, int& index, QString& rest)
{
    const qsizetype arrow = path.indexOf(QStringLiteral("->"));
    const QString head = arrow < 0 ? path : path.left(arrow);
    rest = arrow < 0 ? QString() : path.mid(arrow + 2);
    index = 1;
    const qsizetype bracket = head.indexOf(QLatin1Char('['));
    if (bracket < 0) {
        name = head;
        return;
    }
    name = head.left(bracket);
    const qsizetype closing = head.indexOf(QLatin1Char(']'), bracket + 1);
    if (closing >= 0) {
        bool ok = false;
        const int n = head.mid(bracket + 1, closing - bracket - 1).toInt(&ok);
        if (ok)
            index = n;
    }
}

// The n-th (1-based) child element of that name, or a null element.
QDomElement nthChild(const QDomElement& node, const QString& name, int n)
{
    if (n < 1)
        return {};
    int seen = 0;
    for (QDomElement child = node.firstChildElement(name); !child.isNull(); child = child.nextSiblingElement(name))
        if (++seen == n)
            return child;
    return {};
}

// Follows the path to one value, reading an index of 0 as the first element. A missing element
// before the path's end marks the whole path broken; a missing last element just gives an empty
// value.
QString pathValue(const QDomElement& node, const QString& path, bool& broken)
{
    QString name;
    QString rest;
    int index = 1;
    splitPath(path, name, index, rest);
    const QDomElement child = nthChild(node, name, index == 0 ? 1 : index);
    if (child.isNull()) {
        if (!rest.isEmpty())
            broken = true;
        return {};
    }
    return rest.isEmpty() ? elementValue(child) : pathValue(child, rest, broken);
}

void pathValues(const QDomElement& node, const QString& path, QStringList& values, bool& broken)
{
    QString name;
    QString rest;
    int index = 1;
    splitPath(path, name, index, rest);
    // At a step with index 0 every element of that name is resolved for the rest of the path,
    // where later steps with index 0 take the first match; the walk stops once a step breaks.
    if (index == 0) {
        for (QDomElement child = node.firstChildElement(name); !child.isNull() && !broken;
             child = child.nextSiblingElement(name))
            values.append(rest.isEmpty() ? elementValue(child) : pathValue(child, rest, broken));
        return;
    }
    const QDomElement child = nthChild(node, name, index);
    if (child.isNull())
        return;
    if (rest.isEmpty())
        values.append(elementValue(child));
    else
        pathValues(child, rest, values, broken);
}

} // namespace

// A broken path empties the whole list. Example: "entry[0]->title" lists the title of every entry.
QStringList XmlPathValues(const QDomElement& node, const QString& path)
{
    QStringList values;
    bool broken = false;
    pathValues(node, path, values, broken);
    return broken ? QStringList() : values;
}

// Needs the marker. The file part is read as a local file when it names a regular file, otherwise
// fetched with a five-second time-out when it is a web address. The path starts at the document
// element's children: "<feed><entry><t>x</t></entry></feed>" with "entry->t" gives "x". Only the
// first value is returned.
QString ReadXmlValue(const QByteArray& source)
{
    const qsizetype marker = source.indexOf(Marker);
    if (marker < 0)
        return {};
    const QByteArray filePart = source.left(marker);
    const QString path = afterMarker(source);
    QByteArray content;
    const QString fileName = FilePath(source);
    if (QFileInfo(fileName).isFile()) {
        ReadRegularFile(fileName, MaxSourceFileBytes, content);
    } else if (SourceKind::Classify(filePart).Kind == SourceKind::Kind::Web) {
        content = HttpGet(filePart, 5000);
    }
    if (content.isEmpty())
        return {};
    QDomDocument document;
    if (!ParseXmlBounded(content, document))
        return {};
    const QStringList values = XmlPathValues(document.documentElement(), path);
    return values.isEmpty() ? QString() : values.first();
}

namespace {

QDomDocument zipXml(const QByteArray& archive, const QString& member, bool namespaces, bool& ok)
{
    QDomDocument document;
    QByteArray bytes;
    // ok is false when the archive has no such entry or it does not parse; namespaces says whether
    // names are processed.
    ok = ombrix::ReadZipEntry(archive, member, bytes) && ParseXmlBounded(bytes, document, namespaces);
    return document;
}

// Text of a shared or inline string: its <t> pieces, rich-text runs included.
QString stringItemText(const QDomElement& item)
{
    QString text;
    const QDomNodeList pieces = item.elementsByTagName(QStringLiteral("t"));
    for (int i = 0; i < pieces.size(); ++i)
        text += pieces.at(i).toElement().text();
    return text;
}

// Finds the sheet by name in the workbook, its relation id in the relationships file, then that
// worksheet; with namespaces unprocessed, attributes are matched by their literal prefixed names
// such as "r:id". A target starting with "/" counts from the archive root, any other from "xl/".
QString xlsxCell(const QByteArray& archive, const QString& sheet, int row, int column)
{
    bool ok = false;
    const QDomDocument workbook = zipXml(archive, QStringLiteral("xl/workbook.xml"), false, ok);
    if (!ok)
        return {};
    QString relation;
    const QDomNodeList sheets = workbook.elementsByTagName(QStringLiteral("sheet"));
    for (int i = 0; i < sheets.size() && relation.isEmpty(); ++i) {
        const QDomElement e = sheets.at(i).toElement();
        if (e.attribute(QStringLiteral("name")) == sheet)
            relation = e.attribute(QStringLiteral("r:id"));
    }
    if (relation.isEmpty())
        return {};
    const QDomDocument relations = zipXml(archive, QStringLiteral("xl/_rels/workbook.xml.rels"), false, ok);
    if (!ok)
        return {};
    QString target;
    const QDomNodeList links = relations.elementsByTagName(QStringLiteral("Relationship"));
    for (int i = 0; i < links.size() && target.isEmpty(); ++i) {
        const QDomElement e = links.at(i).toElement();
        if (e.attribute(QStringLiteral("Id")) == relation)
            target = e.attribute(QStringLiteral("Target"));
    }
    if (target.isEmpty())
        return {};
    target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
    const QDomDocument worksheet = zipXml(archive, target, false, ok);
    if (!ok)
        return {};

    // Cell references are "B3": letters for the column, then the row.
    QString columnName;
    // Column numbers become letters in bijective base 26: 28 gives "AB", 26 gives "Z".
    for (int n = column; n > 0; n = (n - 1) / 26)
        columnName.prepend(QChar(u'A' + (n - 1) % 26));
    const QString reference = columnName + QString::number(row);
    const QDomNodeList cells = worksheet.elementsByTagName(QStringLiteral("c"));
    for (int i = 0; i < cells.size(); ++i) {
        const QDomElement cell = cells.at(i).toElement();
        if (cell.attribute(QStringLiteral("r")).compare(reference, Qt::CaseInsensitive) != 0)
            continue;
        // Inline strings come from the cell's <is> element and booleans read TRUE or FALSE; any
        // type but a shared string returns the stored <v> text as it stands.
        const QString type = cell.attribute(QStringLiteral("t"));
        const QString value = cell.firstChildElement(QStringLiteral("v")).text();
        if (type == QLatin1String("inlineStr"))
            return stringItemText(cell.firstChildElement(QStringLiteral("is")));
        if (type == QLatin1String("b"))
            return value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        if (type != QLatin1String("s"))
            return value;
        // A shared string's value is its 0-based position among the <si> items of the shared
        // strings file; a missing file, a non-number or an index past the end gives empty text.
        bool isIndex = false;
        const int index = value.toInt(&isIndex);
        const QDomDocument shared = zipXml(archive, QStringLiteral("xl/sharedStrings.xml"), false, ok);
        if (!ok || !isIndex || index < 0)
            return {};
        const QDomElement root = shared.documentElement();
        int seen = 0;
        for (QDomElement item = root.firstChildElement(QStringLiteral("si")); !item.isNull();
             item = item.nextSiblingElement(QStringLiteral("si")))
            if (seen++ == index)
                return stringItemText(item);
        return {};
    }
    return {};
}

// The count is read in the element's own namespace; a missing, invalid or non-positive count
// counts as 1.
int repeatCount(const QDomElement& e, const char* attribute)
{
    bool ok = false;
    const int n = e.attributeNS(e.namespaceURI(), QLatin1String(attribute)).toInt(&ok);
    return ok && n > 0 ? n : 1;
}

// Descendants with that local name, in document order, whatever their namespace; a match's own
// descendants are not searched. The walk keeps its place in the tree rather than on the stack,
// so the nesting of the document costs no stack.
void collectByLocalName(const QDomElement& node, const QString& name, QList<QDomElement>& found)
{
    QDomElement at = node.firstChildElement();
    while (!at.isNull()) {
        QDomElement next;
        // A match's children are not entered, so nothing nested inside a matched element is
        // collected.
        if (at.localName() == name)
            found.append(at);
        else
            next = at.firstChildElement();
        // No child to enter: the next sibling here or of the nearest ancestor below node.
        for (QDomElement up = at; next.isNull() && !up.isNull() && up != node; up = up.parentNode().toElement())
            next = up.nextSiblingElement();
        at = next;
    }
}

// OpenDocument and the older office format: rows and cells may stand for several repeated ones.
QString odsCell(const QByteArray& archive, const QString& sheet, int row, int column)
{
    bool ok = false;
    const QDomDocument content = zipXml(archive, QStringLiteral("content.xml"), true, ok);
    if (!ok)
        return {};
    QList<QDomElement> tables;
    collectByLocalName(content.documentElement(), QStringLiteral("table"), tables);
    for (const QDomElement& table : tables) {
        if (table.attributeNS(table.namespaceURI(), QStringLiteral("name")) != sheet)
            continue;
        QList<QDomElement> rows;   // also those inside row groups and header rows
        collectByLocalName(table, QStringLiteral("table-row"), rows);
        // rowAt is the first row number the current row element stands for. Example: for row 6, a
        // row repeated 4 times covers rows 1 to 4 and moves rowAt to 5; a following row repeated 3
        // times covers 5 to 7 and holds row 6. The 64-bit counters keep many large repeat counts
        // from wrapping.
        qint64 rowAt = 1;
        for (const QDomElement& rowElement : rows) {
            const qint64 rowSpan = repeatCount(rowElement, "number-rows-repeated");
            if (row >= rowAt + rowSpan) {
                rowAt += rowSpan;
                continue;
            }
            qint64 columnAt = 1;
            for (QDomElement cell = rowElement.firstChildElement(); !cell.isNull(); cell = cell.nextSiblingElement()) {
                // Covered cells, hidden under merged ones, still take their column positions.
                if (cell.localName() != QLatin1String("table-cell") && cell.localName() != QLatin1String("covered-table-cell"))
                    continue;
                const qint64 span = repeatCount(cell, "number-columns-repeated");
                if (column < columnAt + span) {
                    QStringList paragraphs;
                    for (QDomElement p = cell.firstChildElement(); !p.isNull(); p = p.nextSiblingElement())
                        if (p.localName() == QLatin1String("p"))
                            paragraphs.append(p.text());
                    // The cell's paragraphs are joined with line feeds; a cell without paragraphs
                    // gives empty text.
                    return paragraphs.join(QLatin1Char('\n'));
                }
                columnAt += span;
            }
            // A row that ends before the column, or a table that ends before the row, gives empty
            // text.
            return {};
        }
        return {};
    }
    return {};
}

// Binary workbooks are read by a helper program, one process per reading: the workbook library
// has faults that crafted files reach, and in a process of its own such a fault (a crash, a
// hang, a flood of output) costs one empty value instead of the player.
QString xlsCell(const QString& fileName, const QString& sheet, int row, int column)
{
    QByteArray text;
    // The helper gets the file, sheet, row and column as arguments and is cut off after
    // XlsCellTimeoutMs or MaxXlsCellBytes of output; its output is read as UTF-8, and a failed run
    // gives empty text.
    if (!ombrix::runProgram(QString::fromLatin1(XlsCellProgram), {fileName, sheet, QString::number(row), QString::number(column)},
                            XlsCellTimeoutMs, MaxXlsCellBytes, text))
        return {};
    return QString::fromUtf8(text);
}

} // namespace

// Splits the part after the marker at its first "." into sheet and cell: "Book.xlsx#$Sheet1.B3"
// reads column 2, row 3 of Sheet1. A row that is not a number reads as 1, so "Sheet1.C" gives row
// 1 of column 3; a first character below "A" gives nothing.
QString ReadSpreadsheetCell(const QByteArray& source)
{
    const qsizetype marker = source.indexOf(Marker);
    if (marker < 0)
        return {};
    const QByteArray filePart = source.left(marker);
    const QString fileName = FilePath(source);
    // The file part must name an existing regular file.
    if (!QFileInfo(fileName).isFile())
        return {};
    const QString rest = afterMarker(source);
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString sheet = rest.left(dot);
    const QString cell = rest.mid(dot + 1);
    if (cell.isEmpty())
        return {};
    // Column from the first letter alone (A is 1), row from what follows it.
    const int column = cell[0].unicode() - 64;
    bool isNumber = false;
    int row = cell.mid(1).toInt(&isNumber);
    if (!isNumber)
        row = 1;
    if (column < 1 || row < 1)
        return {};
    // Binary workbooks go to the helper by name and are never loaded here; the other formats are
    // read whole, up to MaxWorkbookBytes, and picked by extension, any other extension giving
    // empty text.
    if (hasExtension(filePart, ".xls"))
        return xlsCell(fileName, sheet, row, column);
    QByteArray archive;
    if (!ReadRegularFile(fileName, MaxWorkbookBytes, archive))
        return {};
    if (hasExtension(filePart, ".xlsx"))
        return xlsxCell(archive, sheet, row, column);
    if (hasExtension(filePart, ".ods") || hasExtension(filePart, ".sxc"))
        return odsCell(archive, sheet, row, column);
    return {};
}

} // namespace FieldSources
