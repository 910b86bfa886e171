// Feeds arbitrary text to the paste wrap: the first four bytes choose the line (caret, margins)
// and the width of each character, the rest is the text. No crash, the wrap ends, it only adds
// line breaks, and every wrapped line fits unless a single character is wider than the line.
#include "editor/clipboard/PasteText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const clipboard::TextLine line { data[0], data[1] / 2, 40 + data[2] };
    const int scale = 1 + data[3] % 16;
    // Widths from the character's code, with some characters wider than any line.
    const auto width = [scale](QChar c) { return c.unicode() % 97 == 0 ? 1000 : scale * (1 + c.unicode() % 7); };
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));
    const QString wrapped = clipboard::WrapText(text, line, width);

    // Only line breaks are added: without them the two texts are the same.
    const auto withoutLineEnds = [](QString t) { return t.remove(u'\r').remove(u'\n'); };
    if (withoutLineEnds(wrapped) != withoutLineEnds(text.left(clipboard::MaxPasteChars)))
        std::abort();

    // Every line fits, but a line of one character wider than the line on its own.
    qint64 x = line.Start;
    qsizetype lineLength = 0;
    for (const QChar c : wrapped) {
        if (c == u'\r' || c == u'\n') {
            x = line.Left;
            lineLength = 0;
            continue;
        }
        x += width(c);
        ++lineLength;
        if (x > line.Right && lineLength > 1 && line.Right >= line.Left)
            std::abort();
    }
    return 0;
}
