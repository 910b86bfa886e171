// Inline tags in the texts of data fields, crawls and animated pages: short codes that recolour
// the following letters ("^R" -> "RGBA(220,0,0,255)") or put a small picture into the line
// (":-)" -> a picture file). Operators define their own codes in the section "Text" of the
// program's ini file; without that file a built-in table applies. Besides the table, "<" + path
// + ">" inserts the picture at path when that names an existing regular file; anything else
// (a missing file, a folder, a device or a pipe) is ordinary text, so a text can never make the
// program open something that is not a picture file.
//
// Codes are compared case-sensitively and tried in table order: a longer code must come before
// one that is its prefix. A value is a picture when a file of that name exists (stored names
// such as "C:\Ombrix\Picture\S1.TGA" are mapped to local paths), else a colour when it contains
// "RGBA" (any case), written "RGBA(r,g,b,a)" with numbers above 255 taken as 255; any other value
// makes a tag that does nothing. A colour applies to both face colours of a text style.
//
// The table is loaded once, on first use, and shared by every thread; the routines that read
// the current table take a snapshot, so replacing it never disturbs a render in progress.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>

class QIODevice;
class TNewFontDialog;

// Two parallel lists: the codes and the value of each.
struct TTextTagTable {
    QStringList TextTagCodes;
    QStringList TextTagValues;
};

namespace TextTags {

enum class ValueKind : std::uint8_t { Picture, Colour, Other };

// "^R", "^G", "^B", "^W" colours, ":-)", ":)" and "<*>" pictures under C:\Ombrix\Picture.
TTextTagTable BuiltInTable();
// The keys of the file's section "Text" (trimmed, keys shorter than two characters left out, in
// file order, duplicates kept) with each line's text after its first "=", left-trimmed. A file
// without the section gives an empty table.
TTextTagTable LoadTable(const QString& iniFileName);
// The ini file the program reads: "<program name>.ini" in the config folder when that exists,
// else the one beside the program (also when neither exists).
QString ProgramIniFileName();

// The table in force: the program's ini file when it exists, else the built-in one.
std::shared_ptr<const TTextTagTable> CurrentTable();
// Replaces the table in force (reloads, tests).
void SetCurrentTable(TTextTagTable table);
// Loads the table again from the program's ini file, or the built-in one without it.
void ReloadTable();

ValueKind KindOf(const QString& value);
// "RGBA(r,g,b,a)": four decimal numbers after the first "(", separated by "," and closed by ")";
// above 255 gives 255. False (rgba untouched) for anything else, a negative number included.
bool ParseColour(const QString& value, std::uint8_t rgba[4]);
// Stored or local path of an existing regular file (symbolic links followed).
bool IsPictureFile(const QString& path);

// Recognises a "<" + path + ">" picture at the start of text (">" required). Returns the length
// of the whole tag and sets path, or 0 (path empty) when it is not one.
qsizetype PathTagAt(QStringView text, QString& path);

} // namespace TextTags

// Stream forms: characters of charSize bytes (1 ANSI, 2 UTF-16 little-endian) read from the
// device's position, never past its end. The device must be readable; the position moves only
// over what was consumed.
//
// ReadTextCode consumes every colour tag at the position (applying each to style when its four
// numbers parse) and then a picture tag, whose file it returns in path (true). A tag whose value
// is neither consumes its code and gives false. With no tag at the position nothing moves and the
// result is false. An unterminated "<" path runs to the end of the stream.
bool ReadTextCode(const TTextTagTable& table, QIODevice& stream, int charSize, QString& path, TNewFontDialog* style);
bool ReadTextCode(QIODevice& stream, int charSize, QString& path, TNewFontDialog* style);
// ReadTextCode with the path in the ANSI code page.
bool ReadTextCodeAnsi(QIODevice& stream, int charSize, QByteArray& path, TNewFontDialog* style);
// Steps over one tag without applying it: true after a picture or a parsing colour; after a
// colour that does not parse, the answer for what follows; false for a do-nothing tag.
bool SkipTextCode(const TTextTagTable& table, QIODevice& stream, int charSize);
bool SkipTextCode(QIODevice& stream, int charSize);

// String forms.
//
// One tag at the start of text: true for a picture (path set) or a colour that parses (applied to
// colourTarget when given); tagLength is the length of the matched code or "<...>" tag.
bool ReadTextCodeString(const TTextTagTable& table, QStringView text, int& tagLength, QString& path,
    TNewFontDialog* colourTarget);
bool ReadTextCodeString(QStringView text, int& tagLength, QString& path, TNewFontDialog* colourTarget);
// For drawing: removes the colour tags at the start of text (applying them to style), then turns
// a picture code into "<" + file + ">" and sets path (true). The caller skips the
// "<" + path + ">" part itself, or takes one ordinary character when path is empty.
bool ApplyTextCodes(const TTextTagTable& table, QString& text, QString& path, TNewFontDialog* style);
bool ApplyTextCodes(QString& text, QString& path, TNewFontDialog* style);
// For measuring: removes every code that matches at the start (in table order) up to the first
// picture code, which becomes "<" + file + ">" with path set (true).
bool PictureCodeAt(const TTextTagTable& table, QString& text, QString& path);
bool PictureCodeAt(QString& text, QString& path);

// Positional forms of ApplyTextCodes and PictureCodeAt for long texts: pos moves over what the
// string forms remove, and over the picture tag itself when one is found (path set, true).
bool ApplyTextCodesAt(const TTextTagTable& table, QStringView text, qsizetype& pos, QString& path,
    TNewFontDialog* style);
bool PictureCodeAtPos(const TTextTagTable& table, QStringView text, qsizetype& pos, QString& path);
