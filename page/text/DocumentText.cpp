/*
 * Reads the text of a text item from a .txt, .docx or .doc file into one QString, capped at
 * MaxDocumentTextChars. ReadDocumentText chooses the reader by extension. A .doc path goes
 * straight to DocText, which runs catdoc. A .docx or .txt file is first read as a bounded regular
 * file, and its bytes then go to DocxText or to PlainTextFromBytes. Errors go through an optional
 * QString pointer that setError fills only when it is non-null, and Text is assigned only on
 * success.
 */
#include "page/text/DocumentText.h"

#include "medialib/text/TextDecoding.h"
#include "page/io/SourceFiles.h"
#include "page/io/ZipEntry.h"
#include "platform/system/ProgramStart.h"
#include "platform/system/WindowsPath.h"

#include <QXmlStreamReader>

namespace ombrix {

namespace {

QString cut(QString text)
{
    if (text.size() > MaxDocumentTextChars)
        text.truncate(MaxDocumentTextChars);
    return text;
}

// Error out-parameters are optional, so a caller that needs only success or failure passes
// nullptr.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

QString PlainTextFromBytes(const QByteArray& Bytes, int CodePage)
{
    return cut(DecodeText(Bytes, CodePage));
}

bool IsWordDocument(const QString& FileName)
{
    return FileName.endsWith(QLatin1String(".doc"), Qt::CaseInsensitive)
        || FileName.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive);
}

// Walks the XML tokens. Each "t" element adds its text, "tab" adds a tab, "br" and "cr" add "\r",
// and every closing "p" adds "\r", so paragraphs "Hi" and "there" give "Hi\rthere\r". The loop
// stops once the text reaches the cap, and cut then trims what the last run added past it.
bool DocxText(const QByteArray& Archive, QString& Text, QString* Error)
{
    QByteArray xml;
    // An archive without that entry, or one ReadZipEntry cannot read, is reported as not a
    // word-processor document.
    if (!ReadZipEntry(Archive, QStringLiteral("word/document.xml"), xml)) {
        setError(Error, QStringLiteral("not a word-processor document"));
        return false;
    }
    QString text;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd() && text.size() < MaxDocumentTextChars) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = reader.name();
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
    // A parse error fails the whole read, and any text collected so far is dropped.
    if (reader.hasError()) {
        setError(Error, QStringLiteral("damaged document text: %1").arg(reader.errorString()));
        return false;
    }
    Text = cut(text);
    return true;
}

bool DocText(const QString& FileName, QString& Text, QString* Error, int TimeoutMs)
{
    // No shell: the file name is one argument whatever characters it holds; a converter that
    // hangs or floods is killed at its bounds.
    QByteArray output;
    QString error;
    // The output bound is four bytes per allowed character, the most one character takes in UTF-8.
    if (!runProgram(QStringLiteral("catdoc"), {QStringLiteral("-w"), QStringLiteral("-d"), QStringLiteral("utf-8"), FileName},
                    TimeoutMs, qint64(MaxDocumentTextChars) * 4, output, &error)) {
        setError(Error, error);
        return false;
    }
    Text = cut(QString::fromUtf8(output));
    return true;
}

bool ReadDocumentText(const QString& FileName, int CodePage, QString& Text, QString* Error)
{
    const QString path = localPathFromStored(FileName);
    // Extensions are compared case-insensitively, and ".docx" does not end in ".doc", so isDoc and
    // isDocx never both hold.
    const bool isTxt = FileName.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
    const bool isDocx = FileName.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive);
    const bool isDoc = FileName.endsWith(QLatin1String(".doc"), Qt::CaseInsensitive);
    if (!isTxt && !isDocx && !isDoc) {
        setError(Error, QStringLiteral("not a text item"));
        return false;
    }
    // A .doc path goes straight to catdoc, so the regular-file and size check below applies only
    // to .txt and .docx.
    if (isDoc)
        return DocText(path, Text, Error);
    // Only a regular file of a bounded size: a FIFO or device named by a panel must not hang the
    // thumbnail worker or the take.
    QByteArray bytes;
    if (!FieldSources::ReadRegularFile(path, MaxDocumentFileBytes, bytes)) {
        setError(Error, QStringLiteral("cannot read %1: not a regular file of at most %2 bytes").arg(FileName).arg(MaxDocumentFileBytes));
        return false;
    }
    if (isDocx)
        return DocxText(bytes, Text, Error);
    // CodePage matters only here, as the fallback for decoding plain text.
    Text = PlainTextFromBytes(bytes, CodePage);
    return true;
}

} // namespace ombrix
