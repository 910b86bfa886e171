/*
 * Reads and writes the set-up document. Read makes one pass with a stream reader: it skips
 * everything before the single root, checks the root's Name attribute, and tracks nesting depth.
 * Text elements directly under "Setup" are looked up in the range table and kept, in document
 * order, only when their value is a plain integer within range. Write builds the same three-level
 * shape: the placement entries that IsPlacement accepts, then the GPI ports that are above zero.
 * Both file locations are named after the program's base name.
 */
#include "controlpanel/forms/ControlPanelSetup.h"

#include "platform/system/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>

namespace {

// A well-formed file is three levels deep; deeper nesting is refused before it costs anything.
constexpr int MaxDepth = 8;

// One accepted element name with its inclusive bounds.
struct Range {
    const char* name;
    int min;
    int max;
};

// Placement stays within what a screen coordinate can be; a port number is one byte, and zero
// or less means "unused".
constexpr Range Ranges[] = {
    {"Left", -32768, 32767},
    {"Top", -32768, 32767},
    {"Width", 1, 32767},
    {"Height", 1, 32767},
    {"WindowState", 0, 2},
    {"GPIDevice1", -255, 255},
    {"GPIDevice2", -255, 255},
};

// Exact, case-sensitive lookup; an unknown name gives nullptr, and the caller then skips the
// element.
const Range* rangeOf(QStringView name)
{
    for (const Range& range : Ranges) {
        if (name == QLatin1String(range.name))
            return &range;
    }
    return nullptr;
}

// completeBaseName drops only the last suffix, so "panel.bin" gives "panel"; the fixed name covers
// an empty application path.
QString programBaseName()
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QString base = program.completeBaseName();
    return base.isEmpty() ? QStringLiteral("OmbrixControlPanel") : base;
}

// Reads the text of a text element whose start tag was just read; false when it holds elements.
bool readTextElement(QXmlStreamReader& reader, QString& text)
{
    // Depth starts at 1 for the element already opened. Only text directly inside it (depth 1) is
    // collected, so the text of nested elements is ignored. The loop always consumes the element's
    // end tag, so the caller resumes after it.
    text.clear();
    bool plain = true;
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            plain = false;
            // raiseError makes atEnd() true, which ends both this loop and the caller's.
            if (++depth > MaxDepth)
                reader.raiseError(QStringLiteral("The document is nested too deeply."));
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (depth == 1)
                text += reader.text();
            break;
        default:
            break;
        }
    }
    return plain;
}

} // namespace

namespace ControlPanelSetup {

TSetupReadResult Read(const QByteArray& Bytes, TControlPanelSetup& Setup)
{
    // The size is checked before any parsing, so an oversized file costs nothing more.
    if (Bytes.size() > MaxFileBytes)
        return {false, QStringLiteral("The set-up file is larger than %1 bytes.").arg(MaxFileBytes)};

    QXmlStreamReader reader(Bytes);
    std::vector<TSetupEntry> entries;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The root element.
        if (sawRoot) {
            reader.raiseError(QStringLiteral("More than one root element."));
            break;
        }
        sawRoot = true;
        // A missing Name attribute compares unequal as well and is refused.
        if (reader.attributes().value(QStringLiteral("Name")) != QLatin1String(ApplicationName))
            return {false, QStringLiteral("The set-up file belongs to another program.")};
        // Depth is 1 inside the root and 2 inside "Setup"; only depth-2 elements become entries.
        int depth = 1;
        while (depth > 0 && !reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::EndElement) {
                --depth;
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (depth == 1 && reader.name() == QLatin1String("Setup")) {
                ++depth;
                continue;
            }
            if (depth == 2) {
                const QString name = reader.name().toString();
                QString text;
                // readTextElement has already consumed this element's end tag, so depth is not
                // decremented for it here.
                const bool plain = readTextElement(reader, text);
                const Range* range = rangeOf(name);
                if (!plain || !range)
                    continue;
                bool ok = false;
                // Trimming accepts the whitespace around values. The value is parsed as 64 bits,
                // so "4294967297" fails the range check instead of wrapping to 1. Duplicate names
                // are all kept.
                const qlonglong value = text.trimmed().toLongLong(&ok, 10);
                if (ok && value >= range->min && value <= range->max)
                    entries.push_back({name, int(value)});
                continue;
            }
            // Any other element raises the depth so that its end tag balances the count.
            if (++depth > MaxDepth)
                reader.raiseError(QStringLiteral("The document is nested too deeply."));
        }
    }
    // Both raised errors and XML syntax errors end up here, before Setup is touched.
    if (reader.hasError())
        return {false, reader.errorString()};
    if (!sawRoot)
        return {false, QStringLiteral("The set-up file has no root element.")};
    Setup.Entries = std::move(entries);
    return {true, {}};
}

QByteArray Write(int Left, int Top, int Width, int Height, int WindowState, int GpiPort1, int GpiPort2)
{
    return Write({{QStringLiteral("Left"), Left}, {QStringLiteral("Top"), Top}, {QStringLiteral("Width"), Width},
                     {QStringLiteral("Height"), Height}, {QStringLiteral("WindowState"), WindowState}},
        GpiPort1, GpiPort2);
}

// No StartDocument is written; the declaration is prepended below.
QByteArray Write(const std::vector<TSetupEntry>& Placement, int GpiPort1, int GpiPort2)
{
    QByteArray body;
    QXmlStreamWriter writer(&body);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartElement(QStringLiteral("Application"));
    writer.writeAttribute(QStringLiteral("Name"), QLatin1String(ApplicationName));
    writer.writeAttribute(QStringLiteral("Version"), QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("Setup"));
    const auto element = [&writer](const QString& name, int value) {
        writer.writeTextElement(name, QString::number(value));
    };
    for (const TSetupEntry& entry : Placement)
        if (IsPlacement(entry.Name))
            element(entry.Name, entry.Value);
    // A port of zero or less is left out, so reading the file back gives no entry for it.
    if (GpiPort1 > 0)
        element(QStringLiteral("GPIDevice1"), GpiPort1);
    if (GpiPort2 > 0)
        element(QStringLiteral("GPIDevice2"), GpiPort2);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    // The declaration is written by hand: the writer's own spells the encoding "UTF-8".
    // Auto-formatting already starts the root on a new line.
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + body;
}

bool IsPlacement(const QString& Name)
{
    for (const char* placement : {"Left", "Top", "Width", "Height", "WindowState"})
        if (Name == QLatin1String(placement))
            return true;
    return false;
}

// The config folder is ombrix::registryRoot(); the file is "<base>.setup".
QString ConfigFileName()
{
    return QDir(ombrix::registryRoot()).filePath(programBaseName() + QStringLiteral(".setup"));
}

QString ProgramFileName()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(programBaseName() + QStringLiteral(".setup"));
}

QString FileToRead()
{
    const QString config = ConfigFileName();
    // Only existence is checked; a file that exists but cannot be read is still chosen.
    return QFileInfo::exists(config) ? config : ProgramFileName();
}

} // namespace ControlPanelSetup
