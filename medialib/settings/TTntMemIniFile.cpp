// In-memory ini file: the lookup rules (the text is decoded by ombrix::DecodeText).
#include "medialib/settings/TTntMemIniFile.h"

#include "medialib/text/TextDecoding.h"
#include "platform/system/TrimBlanks.h"

#include <QFile>

namespace {

bool isHeader(const QString& trimmed)
{
    // "[]" passes this test, so it still ends the section above it, although ReadSections skips it
    // because its name would be empty.
    return trimmed.size() >= 2 && trimmed.startsWith(u'[') && trimmed.endsWith(u']');
}

} // namespace

namespace ombrix {

// CR, LF and CRLF each end one line: "a\r\n\r\nb" gives "a", "", "b".
QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            ++i;
            // A CR directly followed by LF is consumed as a single break, so it yields no extra
            // empty line.
            if (c == u'\r' && i < n && text.at(i) == u'\n')
                ++i;
            start = i;
        } else {
            ++i;
        }
    }
    // Text that ends with a line break adds no empty last line. Empty text gives an empty list.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

} // namespace ombrix

TTntMemIniFile::TTntMemIniFile(const QString& FileName)
    : fileName_(FileName)
{
    QFile file(FileName);
    // An empty name or a file that cannot be opened leaves lines_ empty, so every lookup reports
    // absence or returns its default.
    if (!FileName.isEmpty() && file.open(QIODevice::ReadOnly))
        lines_ = ombrix::splitLines(ombrix::DecodeText(file.readAll(), ombrix::ConfiguredCodePage));
}

TTntMemIniFile::TTntMemIniFile(const QString& FileName, const QByteArray& Contents, int FallbackCodePage)
    : fileName_(FileName)
    , lines_(ombrix::splitLines(ombrix::DecodeText(Contents, FallbackCodePage)))
{
}

bool TTntMemIniFile::SectionExists(const QString& Section) const
{
    // Header lines are trimmed but compared case-sensitively, while keys are matched
    // case-insensitively in findKey.
    const QString header = u'[' + Section + u']';
    for (const QString& line : lines_) {
        if (ombrix::trimBlanks(line) == header)
            return true;
    }
    return false;
}

void TTntMemIniFile::ReadSections(QStringList& List) const
{
    List.clear();
    for (const QString& line : lines_) {
        const QString trimmed = ombrix::trimBlanks(line);
        if (trimmed.size() > 2 && isHeader(trimmed))
            List.append(trimmed.mid(1, trimmed.size() - 2));
    }
}

bool TTntMemIniFile::FindSection(const QString& Section, int& First, int& Last) const
{
    First = -1;
    Last = -1;
    const QString header = u'[' + Section + u']';
    int found = -1;
    for (int i = 0; i < lines_.size(); ++i) {
        // The loop does not stop at the first match, so when a section header appears twice, the
        // later section is the one used.
        if (ombrix::trimBlanks(lines_.at(i)) == header)
            found = i;
    }
    if (found < 0)
        return false;
    // A section with no later header runs to the end of the text.
    int last = int(lines_.size()) - 1;
    for (int i = found + 1; i < lines_.size(); ++i) {
        if (isHeader(ombrix::trimBlanks(lines_.at(i)))) {
            last = i - 1;
            break;
        }
    }
    // A header on the last of five lines (index 4) gives First 5 and Last 4, so the loops over the
    // section run zero times.
    First = found + 1;
    Last = last;
    return true;
}

void TTntMemIniFile::ReadSection(const QString& Section, QStringList& List) const
{
    List.clear();
    int first = -1;
    int last = -1;
    if (!FindSection(Section, first, last))
        return;
    for (int i = first; i <= last; ++i) {
        const QString& line = lines_.at(i);
        // Lines without '=' inside the section are skipped. Names are taken up to the first '='.
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0)
            List.append(ombrix::trimBlanks(line.left(eq)));
    }
}

int TTntMemIniFile::findKey(const QString& Section, const QString& Key) const
{
    int first = -1;
    int last = -1;
    if (!FindSection(Section, first, last))
        return -1;
    const QString key = ombrix::trimBlanks(Key);
    for (int i = first; i <= last; ++i) {
        const QString& line = lines_.at(i);
        const qsizetype eq = line.indexOf(u'=');
        // The first matching line in the section wins: "Width" matches " width =3".
        if (eq >= 0 && ombrix::trimBlanks(line.left(eq)).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TTntMemIniFile::ValueExists(const QString& Section, const QString& Key) const
{
    return findKey(Section, Key) >= 0;
}

QString TTntMemIniFile::ReadString(const QString& Section, const QString& Key, const QString& Default) const
{
    const int i = findKey(Section, Key);
    if (i < 0)
        return Default;
    const QString& line = lines_.at(i);
    // The value is everything after the first '=', so "Path=a=b" reads "a=b".
    return ombrix::trimLeadingBlanks(line.mid(line.indexOf(u'=') + 1));
}
