// The text of a text item: a ".txt" file (decoded by ombrix::DecodeText), a ".docx" document (its
// main part's paragraphs) or a ".doc" document (through the catdoc program, when installed). Every
// reader of a text file (field sources, page and timed crawls, panel thumbnails) goes through
// these, so a file reads the same wherever it is shown. Plain functions, no widgets.
#pragma once

#include <QByteArray>
#include <QString>

namespace ombrix {

// Text items longer than this are cut: a crawl or a thumbnail never needs more.
inline constexpr qsizetype MaxDocumentTextChars = 1024 * 1024;
// Files bigger than this are not read.
inline constexpr qint64 MaxDocumentFileBytes = 64 * 1024 * 1024;

// ombrix::DecodeText (medialib/text/TextDecoding.h) with CodePage as the fallback, cut to
// MaxDocumentTextChars.
QString PlainTextFromBytes(const QByteArray& Bytes, int CodePage);
// ".doc" or ".docx" (any case): a document, read by ReadDocumentText, never as plain bytes.
bool IsWordDocument(const QString& FileName);
// The paragraphs of a ".docx" archive's "word/document.xml", each ended by "\r".
bool DocxText(const QByteArray& Archive, QString& Text, QString* Error = nullptr);
// ".doc" through catdoc (run directly, never through a shell), waiting at most TimeoutMs.
bool DocText(const QString& FileName, QString& Text, QString* Error = nullptr, int TimeoutMs = 10000);

// By extension (any case): ".txt", ".docx" or ".doc"; false for anything else or on failure.
bool ReadDocumentText(const QString& FileName, int CodePage, QString& Text, QString* Error = nullptr);

} // namespace ombrix
