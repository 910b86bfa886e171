// Plain text from the clipboard made ready to type into a page, without widgets: the crawl
// page's single line, the test whether the text passes the right safe margin, and the wrap that
// breaks it at the last blank or punctuation before the margin.
#pragma once

#include <QString>

#include <functional>

namespace clipboard {

// Width in page pixels of one character in the page font.
using CharWidth = std::function<int(QChar)>;

// The line across the page a pasted text is measured on: it starts at Start (the caret), a line
// end returns to Left (the left safe margin), and a character passes it when x exceeds Right
// (the page's width less the right safe margin, less one).
struct TextLine {
    int Start = 0;
    int Left = 0;
    int Right = 0;
};

// The longest text taken from the clipboard: every typed letter shifts the rest of its line, so
// a paste stays quick only up to a few pages of text.
inline constexpr int MaxPasteChars = 1 << 16;

// A crawl page is one line: blanks before a CR LF go with the CR, every other LF becomes a
// blank, every other CR goes.
QString CrawlText(const QString& Text);

// Whether the text stays inside the line: CR or LF returns x to Left, every other character
// adds its width.
bool TextFits(const QString& Text, const TextLine& Line, const CharWidth& Width);

// The text with CR LF put in where a line would pass Right: after the last blank, "!", ",", "-",
// ".", ":", ";" or "?" that still fits, else before the first character that does not. Every
// line keeps at least one character, so a character wider than the line stands alone and the
// wrap always ends.
QString WrapText(const QString& Text, const TextLine& Line, const CharWidth& Width);

} // namespace clipboard
