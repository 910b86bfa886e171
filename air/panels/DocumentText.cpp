/*
 * Reads the text of an item file for display. ReadDocumentText picks a reader by the name's
 * suffix: plain text is decoded by PlainTextFromBytes (UTF-16, then UTF-8, then the given code
 * page), .docx is read from its document.xml, and .doc is converted by the external catdoc
 * program. Every result is cut to MaxDocumentTextChars. Each failure puts its reason in the
 * optional Error and leaves Text unchanged.
 */
#include "air/panels/DocumentText.h"

#include "medialib/text/CodePages.h"
#include "page/fields/ZipEntry.h"
#include "platform/system/WindowsPath.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace ombrix {

namespace {

// Truncation counts QString units, not bytes.
QString cut(QString text)
{
    if (text.size() > MaxDocumentTextChars)
        text.truncate(MaxDocumentTextChars);
    return text;
}

// Error may be null when the caller does not want the reason.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

bool LooksLikeUtf16(const QByteArray& Bytes)
{
    if (Bytes.size() >= 2) {
        const auto b0 = std::uint8_t(Bytes[0]);
        const auto b1 = std::uint8_t(Bytes[1]);
        // A BOM in either byte order counts, even for an odd length.
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF))
            return true;
    }
    // Without a BOM, only an even length can pass, and only little-endian text is recognised.
    if (Bytes.size() < 2 || Bytes.size() % 2 != 0)
        return false;
    // Latin text in UTF-16LE has a zero high byte in most characters; one-byte text has almost
    // no zero bytes at all.
    qsizetype zeroHigh = 0;
    qsizetype zeroLow = 0;
    for (qsizetype i = 0; i + 1 < Bytes.size(); i += 2) {
        zeroLow += Bytes[i] == 0;
        zeroHigh += Bytes[i + 1] == 0;
    }
    const qsizetype pairs = Bytes.size() / 2;
    // More than half of the pairs need a zero second byte, and fewer than a tenth a zero first
    // byte. For "AB" in UTF-16LE (41 00 42 00) there are 2 pairs, zeroHigh is 2 and zeroLow is 0,
    // so the result is true.
    return zeroHigh * 2 > pairs && zeroLow * 10 < pairs;
}

QString PlainTextFromBytes(const QByteArray& Bytes, int CodePage)
{
    if (LooksLikeUtf16(Bytes)) {
        // Big-endian is chosen only for an FE FF BOM; text detected without a BOM is decoded as
        // little-endian.
        const bool bigEndian = Bytes.size() >= 2 && std::uint8_t(Bytes[0]) == 0xFE && std::uint8_t(Bytes[1]) == 0xFF;
        QStringDecoder decoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                               QStringConverter::Flag::ConvertInitialBom);
        QString text = decoder(Bytes);
        // ConvertInitialBom keeps a leading BOM as U+FEFF in the text, so it is removed here.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return cut(text);
    }
    // Text files written here are UTF-8; a BOM or a text that decodes as UTF-8 without an error
    // is taken as such, since one-byte text with letters above 127 almost never does.
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return cut(QString::fromUtf8(Bytes.mid(3)));
    // The whole buffer is decoded in one stateless call, so hasError reports any invalid sequence;
    // pure ASCII passes as UTF-8.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString asUtf8 = utf8(Bytes);
    if (!utf8.hasError())
        return cut(asUtf8);
    QString text;
    // This is reached only when the bytes are not valid UTF-8; the caller's code page decides what
    // they mean.
    AnsiToWideCodePage(CodePage, Bytes, text);
    return cut(text);
}

bool DocxText(const QByteArray& Archive, QString& Text, QString* Error)
{
    QByteArray xml;
    // The archive must hold word/document.xml; anything else is refused.
    if (!ReadZipEntry(Archive, QStringLiteral("word/document.xml"), xml)) {
        setError(Error, QStringLiteral("not a word-processor document"));
        return false;
    }
    QString text;
    QXmlStreamReader reader(xml);
    // The cap is checked between tokens, so one run may overshoot it; cut trims the result.
    // Stopping early at the cap is not an error.
    while (!reader.atEnd() && text.size() < MaxDocumentTextChars) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = reader.name();
            // name() is the local name, so namespace prefixes do not matter. Text runs are
            // appended, tabs become tab characters, and breaks and paragraph ends become carriage
            // returns.
            if (name == u"t")
                text += reader.readElementText();
            else if (name == u"tab")
                text += u'\t';
            else if (name == u"br" || name == u"cr")
                text += u'\r';
        } else if (token == QXmlStreamReader::EndElement && reader.name() == u"p") {
            text += u'\r';
        }
    }
    if (reader.hasError()) {
        setError(Error, QStringLiteral("damaged document text: %1").arg(reader.errorString()));
        return false;
    }
    Text = cut(text);
    return true;
}

bool DocText(const QString& FileName, QString& Text, QString* Error, int TimeoutMs)
{
    // An empty result means catdoc was not found on the search path.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("catdoc"));
    if (program.isEmpty()) {
        setError(Error, QStringLiteral("catdoc is not installed"));
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // No shell: the file name is one argument whatever characters it holds.
    process.start(program, {QStringLiteral("-w"), QStringLiteral("-d"), QStringLiteral("utf-8"), FileName});
    if (!process.waitForStarted(TimeoutMs)) {
        setError(Error, QStringLiteral("catdoc did not start: %1").arg(process.errorString()));
        return false;
    }
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    // Each round waits up to 100 ms and drains standard output. The process is killed once
    // TimeoutMs has passed or the output exceeds four bytes per allowed character.
    while (process.state() != QProcess::NotRunning) {
        if (timer.elapsed() > TimeoutMs || output.size() > MaxDocumentTextChars * 4) {
            process.kill();
            process.waitForFinished(1000);
            setError(Error, QStringLiteral("catdoc took too long or gave too much text"));
            return false;
        }
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
    }
    // Output written between the last read and the exit is collected here.
    output += process.readAllStandardOutput();
    // A crash or a nonzero exit fails with catdoc's error output as the reason.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        setError(Error, QStringLiteral("catdoc failed: %1").arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed()));
        return false;
    }
    Text = cut(QString::fromUtf8(output));
    return true;
}

bool ReadDocumentText(const QString& FileName, int CodePage, QString& Text, QString* Error)
{
    // The suffix checks use the stored name, while the file is opened by its local path.
    const QString path = localPathFromStored(FileName);
    const bool isTxt = FileName.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
    const bool isDocx = FileName.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive);
    // endsWith keeps ".docx" names from matching ".doc".
    const bool isDoc = FileName.endsWith(QLatin1String(".doc"), Qt::CaseInsensitive);
    if (!isTxt && !isDocx && !isDoc) {
        setError(Error, QStringLiteral("not a text item"));
        return false;
    }
    // .doc files skip the size check; catdoc's output cap and time limit bound them instead.
    if (isDoc)
        return DocText(path, Text, Error);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(Error, QStringLiteral("cannot open %1: %2").arg(FileName, file.errorString()));
        return false;
    }
    if (file.size() > MaxDocumentFileBytes) {
        setError(Error, QStringLiteral("%1 is too large").arg(FileName));
        return false;
    }
    // The read is bounded as well, in case the file grows after the size check.
    const QByteArray bytes = file.read(MaxDocumentFileBytes);
    if (isDocx)
        return DocxText(bytes, Text, Error);
    // Plain text cannot fail once it is read; undecodable bytes fall through to the code page.
    Text = PlainTextFromBytes(bytes, CodePage);
    return true;
}

} // namespace ombrix
