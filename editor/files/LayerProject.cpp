/*
 * Writes and reads the layer project document. Build writes the entries with QXmlStreamWriter into
 * a string, then encodes it as UTF-16 little endian behind a byte-order mark; Save hands those
 * bytes to writeFileWhole. Load reads at most one byte past MaxFileBytes and passes it to Parse.
 * Parse detects the encoding, checks the root and collects each Layer's FileName entries, handing
 * them over only when the whole document read without error.
 */
#include "editor/files/LayerProject.h"

#include "platform/system/WholeFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace editor {

namespace {

bool validIndex(int Index)
{
    return ProgramLayers::isValid(Index);
}

// The document as text: by its byte-order mark, else UTF-16 when every second byte of the
// opening "<?" is zero (a document without a mark), else UTF-8.
QString decodeDocument(const QByteArray& Bytes)
{
    if (Bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(Bytes.mid(2));
    if (Bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(Bytes.mid(2));
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(Bytes.mid(3));
    // For example, an unmarked "<?" written as UTF-16 little endian starts 0x3C 0x00.
    if (Bytes.size() >= 2 && Bytes[0] != 0 && Bytes[1] == 0)
        return QStringDecoder(QStringDecoder::Utf16LE).decode(Bytes);
    if (Bytes.size() >= 2 && Bytes[0] == 0 && Bytes[1] != 0)
        return QStringDecoder(QStringDecoder::Utf16BE).decode(Bytes);
    return QString::fromUtf8(Bytes);
}

} // namespace

QByteArray LayerProject::Build(const std::vector<Entry>& Entries)
{
    // The declaration is written by hand because the writer never gets writeStartDocument. It
    // names UTF-16 to match the encoding applied at the end.
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n");
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartElement(QStringLiteral("Application"));
    xml.writeAttribute(QStringLiteral("Name"), QString::fromLatin1(ApplicationName));
    xml.writeAttribute(QStringLiteral("Version"), QString::fromLatin1(Version));
    for (const Entry& entry : Entries) {
        // Skipped entries leave no trace, so parsing the result can return fewer entries than were
        // given.
        if (!validIndex(entry.Index) || entry.FileName.isEmpty())
            continue;
        xml.writeStartElement(QStringLiteral("Layer"));
        xml.writeAttribute(QStringLiteral("Index"), QString::number(entry.Index));
        xml.writeTextElement(QStringLiteral("FileName"), entry.FileName);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    QByteArray bytes("\xFF\xFE", 2);
    bytes += QStringEncoder(QStringEncoder::Utf16LE).encode(text);
    return bytes;
}

bool LayerProject::Save(const QString& FileName, const std::vector<Entry>& Entries, QString* Error)
{
    const QString error = ombrix::writeFileWhole(FileName, Build(Entries));
    // Error may be null; the return value still reports the failure.
    if (!error.isEmpty() && Error)
        *Error = QStringLiteral("Cannot write %1: %2").arg(FileName, error);
    return error.isEmpty();
}

bool LayerProject::Parse(const QByteArray& Document, std::vector<Entry>& Entries)
{
    Entries.clear();
    // An oversized Document fails before decoding. Together with Load's extra byte, this also
    // catches a file that grew between the size check and the read.
    if (Document.size() > MaxFileBytes)
        return false;
    QXmlStreamReader xml(decodeDocument(Document));
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("Application") ||
        xml.attributes().value(QLatin1String("Name")) != QLatin1String(ApplicationName))
        return false;
    std::vector<Entry> found;
    // Each call moves to the next child of Application. skipCurrentElement steps over unknown
    // elements together with their content.
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Layer")) {
            xml.skipCurrentElement();
            continue;
        }
        bool number = false;
        const int index = xml.attributes().value(QLatin1String("Index")).toInt(&number);
        if (!number || !validIndex(index)) {
            xml.skipCurrentElement();
            continue;
        }
        // One Layer can hold several FileName elements; each valid one becomes its own entry with
        // the same index.
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("FileName")) {
                xml.skipCurrentElement();
                continue;
            }
            // The text is trimmed, so a name of only spaces counts as empty and is dropped.
            const QString name = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            if (!name.isEmpty() && name.size() <= MaxPathChars)
                found.push_back({index, name});
        }
    }
    // A document cut short or broken anywhere is not trusted in part.
    if (xml.hasError())
        return false;
    // Entries was cleared at the start, so every false return leaves it empty.
    Entries = std::move(found);
    return true;
}

bool LayerProject::Load(const QString& FileName, std::vector<Entry>& Entries)
{
    Entries.clear();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileBytes)
        return false;
    // Reading one byte past the limit lets Parse reject a file that grew after the size check.
    return Parse(file.read(MaxFileBytes + 1), Entries);
}

} // namespace editor
