// A read-only ini file held in memory as its lines, with the lookup rules the page and data-file
// readers depend on: "[name]" headers matched after trimming and in exact case, the last copy of a
// duplicated header wins, keys matched trimmed and without regard to case, and a value taken from
// the first "=" with its leading blanks removed and its trailing ones kept.
//
// This is deliberately not QSettings: QSettings' INI format unescapes, merges duplicate sections
// and trims values, which would change what existing files mean.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ombrix {

// Splits text into lines at CR LF, CR or LF; a final line break does not add an empty line.
QStringList splitLines(const QString& text);

} // namespace ombrix

class TTntMemIniFile {
public:
    // Loads the file's lines; a missing or unreadable file gives an empty file. The text is
    // decoded by ombrix::DecodeText with the configured code page as the fallback.
    explicit TTntMemIniFile(const QString& FileName);
    // The lines of Contents, already read from FileName by a caller that checks what it reads,
    // decoded by ombrix::DecodeText with FallbackCodePage (a field's source: its font's code page).
    TTntMemIniFile(const QString& FileName, const QByteArray& Contents, int FallbackCodePage);

    bool SectionExists(const QString& Section) const;
    // Clears List, then adds the name of every "[...]" header in file order (duplicates included).
    void ReadSections(QStringList& List) const;
    // First = the line after the (last) header, Last = the line before the next header or the last
    // line; both -1 and false when the section is absent.
    bool FindSection(const QString& Section, int& First, int& Last) const;
    // Clears List, then adds the trimmed key of every line of the section that contains "=".
    void ReadSection(const QString& Section, QStringList& List) const;
    bool ValueExists(const QString& Section, const QString& Key) const;
    QString ReadString(const QString& Section, const QString& Key, const QString& Default) const;

    const QString& FileName() const { return fileName_; }
    const QStringList& Lines() const { return lines_; }

private:
    // Index of the first line of the section whose key matches, or -1.
    int findKey(const QString& Section, const QString& Key) const;

    QString fileName_;
    QStringList lines_;
};
