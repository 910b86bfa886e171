/*
 * Opens and reads local files only when they are regular files, and parses XML only after a
 * streaming pass has bounded its nesting. OpenRegularFile is the check that ReadRegularFile and
 * other readers of a descriptor go through. ReadRegularFile adds a byte cap that is enforced
 * during the read itself. ParseXmlBounded scans the content once with QXmlStreamReader, and builds
 * the DOM from the same bytes only when that scan passes.
 */
#include "page/io/SourceFiles.h"

#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FieldSources {

int OpenRegularFile(const QString& path, qint64* size)
{
    const QByteArray name = QFile::encodeName(path);
    // A NUL would end the C string early, so a different path would be opened; an empty name opens
    // nothing.
    if (name.isEmpty() || name.contains('\0'))
        return -1;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    // The type is checked on the opened descriptor, so the file judged is the one actually opened,
    // not whatever the path names later.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (size)
        *size = qint64(info.st_size);
    return fd;
}

bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes)
{
    bytes.clear();
    qint64 size = 0;
    const int fd = OpenRegularFile(path, &size);
    if (fd < 0)
        return false;
    bool ok = size <= maxBytes;
    if (ok) {
        // The file may grow between the size check and the read: read one byte past the cap at
        // most and refuse the file when it is there.
        QByteArray content(qsizetype(size) + 1, Qt::Uninitialized);
        qint64 got = 0;
        // For example, size 10 and cap 16 give an 11-byte buffer. A file that still ends at 10
        // bytes returns those 10 bytes. A file grown to 20 fills the 11 bytes, is enlarged to
        // min(17, 22) = 17 bytes, fills those, and is refused because 17 exceeds 16.
        while (got < content.size()) {
            const ssize_t n = ::read(fd, content.data() + got, std::size_t(content.size() - got));
            // An interrupted read is retried; any other error fails the read, and 0 marks the end
            // of the file.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += n;
            if (got == content.size() && got <= maxBytes)
                content.resize(std::min<qint64>(maxBytes + 1, content.size() * 2));
        }
        ok = ok && got <= maxBytes;
        if (ok) {
            content.truncate(qsizetype(got));
            bytes = std::move(content);
        }
    }
    ::close(fd);
    return ok;
}

bool ParseXmlBounded(const QByteArray& content, QDomDocument& document, bool namespaces)
{
    XmlParseError error;
    return ParseXmlBounded(content, document, namespaces, error);
}

bool ParseXmlBounded(const QByteArray& content, QDomDocument& document, bool namespaces, XmlParseError& error)
{
    document = QDomDocument();
    error = {};
    QXmlStreamReader reader(content);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > MaxXmlDepth) {
                error.Message = QStringLiteral("elements nest deeper than %1 levels").arg(MaxXmlDepth);
                error.Line = int(reader.lineNumber());
                error.Column = int(reader.columnNumber());
                return false;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        error.Message = reader.errorString();
        error.Line = int(reader.lineNumber());
        error.Column = int(reader.columnNumber());
        return false;
    }
    if (!document.setContent(content, namespaces, &error.Message, &error.Line, &error.Column)) {
        document = QDomDocument();
        return false;
    }
    return true;
}

} // namespace FieldSources
