// An INI text edited in place: setting a key replaces its line where it stands, or adds it at the
// end of its section, or adds the section at the end, so whatever else a file holds (comments,
// other sections, keys we do not know) stays as it was. Lookups follow the reader the style files
// are read with (TTntMemIniFile): section headers matched trimmed and in exact case, the last copy
// of a duplicated header is the one used, keys matched trimmed and without regard to case.
#pragma once

#include <QString>
#include <QStringList>

class TIniLines {
public:
    TIniLines() = default;
    explicit TIniLines(QStringList Lines)
        : lines_(std::move(Lines))
    {
    }

    void SetValue(const QString& Section, const QString& Key, const QString& Value);
    const QStringList& Lines() const { return lines_; }
    // The lines joined with CR LF, ending with one.
    QString Text() const;

private:
    // The line after the section's (last) header and the line after its last line; -1 when absent.
    bool findSection(const QString& Section, int& First, int& End) const;

    QStringList lines_;
};
