#include "editor/styles/IniLines.h"

#include "medialib/settings/TTntMemIniFile.h"
#include "platform/system/TrimBlanks.h"

namespace {

bool isHeader(const QString& trimmed)
{
    return trimmed.size() >= 2 && trimmed.startsWith(u'[') && trimmed.endsWith(u']');
}

} // namespace

// Lines are trimmed as the reader trims (ombrix::trimBlanks), so a line with a stray control
// character at either end is the same line to both.

bool TIniLines::findSection(const QString& Section, int& First, int& End) const
{
    const QString header = QLatin1Char('[') + Section + QLatin1Char(']');
    First = End = -1;
    for (int i = 0; i < lines_.size(); ++i)
        if (ombrix::trimBlanks(lines_.at(i)) == header)
            First = i + 1;
    if (First < 0)
        return false;
    End = First;
    while (End < lines_.size() && !isHeader(ombrix::trimBlanks(lines_.at(End))))
        ++End;
    return true;
}

void TIniLines::SetValue(const QString& Section, const QString& Key, const QString& Value)
{
    const QString line = Key + QLatin1Char('=') + Value;
    int first = 0;
    int end = 0;
    if (!findSection(Section, first, end)) {
        // A blank line between sections keeps the file readable by hand.
        if (!lines_.isEmpty() && !ombrix::trimBlanks(lines_.last()).isEmpty())
            lines_.append(QString());
        lines_.append(QLatin1Char('[') + Section + QLatin1Char(']'));
        lines_.append(line);
        return;
    }
    for (int i = first; i < end; ++i) {
        const QString& text = lines_.at(i);
        const qsizetype equals = text.indexOf(u'=');
        if (equals >= 0 && ombrix::trimBlanks(text.left(equals)).compare(Key, Qt::CaseInsensitive) == 0) {
            lines_[i] = line;
            return;
        }
    }
    // After the section's last non-blank line, so the blank line before the next header stays.
    int at = end;
    while (at > first && ombrix::trimBlanks(lines_.at(at - 1)).isEmpty())
        --at;
    lines_.insert(at, line);
}

QString TIniLines::Text() const
{
    QString text;
    for (const QString& line : lines_)
        text += line + QStringLiteral("\r\n");
    return text;
}
