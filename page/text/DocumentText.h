// The text of a text item: a ".txt" file (UTF-16 when it looks like UTF-16, else one byte per
// character in the style's character set), a ".docx" document (its main part's paragraphs) or a
// ".doc" document (through the catdoc program, when installed). Plain functions, no widgets.
#pragma once

#include <QByteArray>
#include <QString>

namespace ombrix {

// Text items longer than this are cut: a crawl or a thumbnail never needs more.
inline constexpr qsizetype MaxDocumentTextChars = 1024 * 1024;
// Files bigger than this are not read.
inline constexpr qint64 MaxDocumentFileBytes = 64 * 1024 * 1024;

// True when Bytes look like UTF-16 text (a byte-order mark, or mostly zero high bytes).
bool LooksLikeUtf16(const QByteArray& Bytes);
// Text of a plain text file's bytes; CodePage is used for one-byte text.
QString PlainTextFromBytes(const QByteArray& Bytes, int CodePage);
// The paragraphs of a ".docx" archive's "word/document.xml", each ended by "\r".
bool DocxText(const QByteArray& Archive, QString& Text, QString* Error = nullptr);
// ".doc" through catdoc (run directly, never through a shell), waiting at most TimeoutMs.
bool DocText(const QString& FileName, QString& Text, QString* Error = nullptr, int TimeoutMs = 10000);

// By extension (any case): ".txt", ".docx" or ".doc"; false for anything else or on failure.
bool ReadDocumentText(const QString& FileName, int CodePage, QString& Text, QString* Error = nullptr);

} // namespace ombrix
