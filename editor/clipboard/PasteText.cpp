#include "editor/clipboard/PasteText.h"

#include <algorithm>

namespace clipboard {

QString CrawlText(const QString& Text)
{
    QString out;
    out.reserve(std::min<qsizetype>(Text.size(), MaxPasteChars));
    const QStringView text = QStringView(Text).left(MaxPasteChars);
    // Only blanks of the text itself go with a CR LF, not those that line ends became.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            while (out.size() > kept && out.endsWith(u' '))
                out.chop(1);
            continue;
        }
        if (c == u'\n') {
            out.append(u' ');
            kept = out.size();
            continue;
        }
        if (c == u'\r')
            continue;
        out.append(c);
    }
    return out;
}

namespace {

bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

bool isBreak(QChar c)
{
    return QStringView(u" !,-.:;?").contains(c);
}

} // namespace

bool TextFits(const QString& Text, const TextLine& Line, const CharWidth& Width)
{
    qint64 x = Line.Start;
    for (const QChar c : QStringView(Text).left(MaxPasteChars)) {
        if (isLineEnd(c)) {
            x = Line.Left;
            continue;
        }
        x += std::max(0, Width(c));
        if (x > Line.Right)
            return false;
    }
    return true;
}

QString WrapText(const QString& Text, const TextLine& Line, const CharWidth& Width)
{
    const QStringView text = QStringView(Text).left(MaxPasteChars);
    QString out;
    out.reserve(text.size() * 9 / 8);
    qint64 x = Line.Start;
    qsizetype lineStart = 0; // in out: the first character of the line being measured
    qint64 lineX = Line.Start; // where that line starts across the page
    bool breakBeforeNext = false;
    qsizetype next = 0;
    while (next < text.size()) {
        const QChar c = text.at(next++);
        if (isLineEnd(c)) {
            breakBeforeNext = false;
            out.append(c);
            x = lineX = Line.Left;
            lineStart = out.size();
            continue;
        }
        if (breakBeforeNext) {
            breakBeforeNext = false;
            out.append(u"\r\n");
            x = lineX = Line.Left;
            lineStart = out.size();
        }
        out.append(c);
        x += std::max(0, Width(c));
        if (x <= Line.Right)
            continue;
        // The character just added passes the margin. Break after the last break character
        // that fitted, else before this character; a line of one character stays as it is.
        const qsizetype last = out.size() - 1;
        qsizetype cut = -1;
        for (qsizetype i = last - 1; i >= lineStart; --i) {
            if (isBreak(out.at(i))) {
                cut = i + 1;
                break;
            }
        }
        if (cut < 0)
            cut = last;
        if (cut == lineStart && lineX <= Line.Left) {
            // Not even one character fits on a whole line: it stands alone and the next line
            // starts after it (no break is added after the text's last character).
            breakBeforeNext = true;
            continue;
        }
        // A line that began at the caret, right of the margin, may break before its first
        // character: the text then starts on the next line. The characters after the break are
        // walked again on the new line, which they may pass too: the line keeps breaking until
        // every part fits. They are the text's last characters walked, since a line holds no
        // break of its own.
        next -= out.size() - cut;
        out.truncate(cut);
        out.append(u"\r\n");
        lineStart = out.size();
        x = lineX = Line.Left;
    }
    return out;
}

} // namespace clipboard
