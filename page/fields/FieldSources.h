// Where a data field's values come from: its Source string names a text or ini file, a .DBF table,
// an XML document on disk or at a web address, a spreadsheet cell, a web page or a live TCP feed.
// Every reading opens, reads and closes its source; nothing is cached between refreshes. The
// readers take no lock: the caller holds the field's text-box lock around them.
#pragma once

#include <QByteArray>
#include <QDomElement>
#include <QString>
#include <QStringList>

class FieldType;

namespace FieldSources {

// Separates the file part from a sheet/cell or element path.
inline constexpr char Marker[] = "#$";

// Everything before the first "#$", or the whole source. What kind of source a string names is
// SourceKind::Classify's (SourceKindTable.h).
QByteArray FilePart(const QByteArray& source);
// The local file a stored source names, whatever its letters.
QString SourcePath(const QByteArray& source);
// The file part of a stored source as text, and the local file it names. The whole source is
// read as a stored name first: the bytes of a part alone may read as other letters.
QString FilePartText(const QByteArray& source);
QString FilePath(const QByteArray& source);

// Reads the field's source into text and picture (both in/out: they keep their values where the
// source supplies none). True when something was read for a visible part. Spreadsheets are read
// only with allowSpreadsheet.
bool ReadSourceValue(const FieldType& field, QString& text, QByteArray& picture, bool allowSpreadsheet);

// The whole file as text (ombrix::DecodeText with the code page of the field font's character set
// as the fallback, as ini sources and the field dialog read it; a ".doc" or ".docx" through
// ombrix::ReadDocumentText), or defaultText when it is missing.
QString ReadFieldTextFile(const FieldType& field, const QString& fileName, const QString& defaultText);
// Sets the field's text from ReadFieldTextFile and keeps it in LastLoadedText.
void LoadTextFile(FieldType& field, const QString& fileName, const QString& defaultText);
// LoadTextFile with the source as the file name and the current text as the default.
void ReloadSourceText(FieldType& field);

// HTTP(S) GET with a read time-out; empty on any failure. Only http and https are fetched, the
// body is capped, and an authorization request is answered with an empty user and password.
QByteArray HttpGet(const QByteArray& url, int timeoutMs = 5000, bool* ok = nullptr);
// The web page named by the field's source, searched for the field's value.
QString ReadWebValue(const FieldType& field);
// The search in a page's text: numbered "<P>" paragraphs or "NAME_n = value" paragraphs.
QString ParseParagraphValue(const QString& page, const QString& name, int recordNumber);

// "file or http address#$a->b[2]->c": the first value the element path finds, or empty.
QString ReadXmlValue(const QByteArray& source);
// Every value the path finds below node; "[0]" collects all children of that name. Empty when a
// missing element has more of the path behind it.
QStringList XmlPathValues(const QDomElement& node, const QString& path);

// "file#$Sheet.B3": the cell's text, or empty. Binary ".xls" workbooks are read by the helper
// program XlsCellProgram, found like the other programs (beside this one, then on PATH).
QString ReadSpreadsheetCell(const QByteArray& source);
inline constexpr char XlsCellProgram[] = "OmbrixXlsCell";

} // namespace FieldSources
