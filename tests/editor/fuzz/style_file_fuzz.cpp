// Feeds arbitrary bytes to the style file writer as the file it saves over, then reads the
// written file: no crash, and whatever the file held before, the style written is the style read
// back (the writer edits the lines the reader finds, and its text is read as it was written).
#include "editor/styles/StyleFile.h"
#include "medialib/text/TNewFontDialog.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

namespace {

// Every stored value differs from the defaults, so a key the writer missed shows; the shadow and
// border colours are single colours in these files and keep their bottom colour at the default.
void makeDistinct(TNewFontDialog& style)
{
    style.Font().SetName(QStringLiteral("DejaVu Sans"));
    style.Font().SetSize(37);
    style.Font().SetCharset(186);
    style.Font().SetStyle(fsItalic | fsUnderline);
    style.ColorBackgroundT().SetRGBA(1, 2, 3, 4);
    style.ColorBackgroundB().SetRGBA(5, 6, 7, 8);
    style.ColorForegroundT().SetRGBA(9, 10, 11, 12);
    style.ColorForegroundB().SetRGBA(13, 14, 15, 16);
    style.ColorShadow().SetRGBA(10, 20, 30, 255);
    style.ColorBorder().SetRGBA(40, 50, 60, 70);
    style.SetShadowSize(7);
    style.SetBorderSize(12);
    style.SetAttributes(TAtributas::Shadow | TAtributas::Border);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // A text style's font wants the font system.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray existing(reinterpret_cast<const char*>(data), qsizetype(size));
    TNewFontDialog style;
    makeDistinct(style);
    const QByteArray written = styles::WriteStyleText(style, existing);
    // A file kept whole can outgrow what is read as a style file; there is nothing to compare.
    if (written.size() > styles::MaxStyleFileBytes)
        return 0;
    TNewFontDialog reread;
    styles::ReadStyleText(reread, written);
    if (reread.SaveToBytes() != style.SaveToBytes())
        std::abort();
    return 0;
}
