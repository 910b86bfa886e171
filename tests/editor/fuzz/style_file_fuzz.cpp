// Feeds arbitrary bytes to the style file writer as the file it saves over, then reads the
// written file: no crash, and whatever the file held before, the style written is the style read
// back (the writer edits the lines the reader finds, and its text is read as it was written).
#include "editor/styles/DistinctStyle.h"
#include "editor/styles/StyleFile.h"
#include "medialib/text/TNewFontDialog.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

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
    editor::test::makeDistinct(style);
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
