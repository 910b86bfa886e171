// Local files named by data field sources. A source string comes from a page made elsewhere and
// may name anything: a device that never ends, a FIFO that blocks its reader, a file larger than
// the player's memory. Only regular files are read, they are opened without blocking, and only
// up to a size that a field value can come from. XML is checked for its nesting with a streaming
// reader before the document is built, so a deeply nested file costs a scan, not the player.
#pragma once

#include <QByteArray>
#include <QString>

class QDomDocument;

namespace FieldSources {

// Text, ini and XML sources: far more than any field shows.
inline constexpr qint64 MaxSourceFileBytes = 16 * 1024 * 1024;
// Spreadsheet files, whose parts are compressed or carry formatting besides the cells.
inline constexpr qint64 MaxWorkbookBytes = 64 * 1024 * 1024;
// Feeds and office documents nest a few dozen levels at most.
inline constexpr int MaxXmlDepth = 256;

// A read-only descriptor of path when it is a regular file (after symbolic links), else -1; a
// FIFO or device is refused without waiting for a writer. size, when given, gets the file's size.
int OpenRegularFile(const QString& path, qint64* size = nullptr);

// The whole content of a regular file of at most maxBytes; false (bytes emptied) otherwise.
bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes);

// document from content when it is well-formed XML that nests no deeper than MaxXmlDepth;
// false otherwise (document is then left empty).
bool ParseXmlBounded(const QByteArray& content, QDomDocument& document, bool namespaces = false);

// Where and why a bounded parse failed.
struct XmlParseError {
    QString Message;
    int Line = 0;
    int Column = 0;
};
// The same, saying why the content was refused.
bool ParseXmlBounded(const QByteArray& content, QDomDocument& document, bool namespaces, XmlParseError& error);

} // namespace FieldSources
