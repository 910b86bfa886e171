// Style files: what is written where, what a file with only some keys changes, that a file
// written over keeps what else it holds, and that damaged or hostile files change nothing they
// cannot read and never make a style the drawing code cannot take.
#include "editor/styles/DistinctStyle.h"
#include "editor/styles/StyleFile.h"
#include "medialib/text/TNewFontDialog.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

using editor::test::makeDistinct;

QString section(const QString& text, const QString& name)
{
    const qsizetype start = text.indexOf(QLatin1Char('[') + name + QLatin1Char(']'));
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf(u'[', start + 1);
    return text.mid(start, end < 0 ? -1 : end - start);
}

TEST(StyleFile, WritesEveryKeyInOrderAndSingleColoursUnderBothKeys)
{
    TNewFontDialog style;
    makeDistinct(style);
    const QString text = QString::fromLatin1(styles::WriteStyleText(style, {}));
    EXPECT_TRUE(text.startsWith("[Font]\r\nName=DejaVu Sans\r\nSize=37\r\nCharSet=186\r\n")) << qPrintable(text);
    EXPECT_EQ(section(text, "Shadow"),
              "[Shadow]\r\nRTop=10\r\nGTop=20\r\nBTop=30\r\nATop=255\r\nRBottom=10\r\nGBottom=20\r\nBBottom=30\r\n"
              "ABottom=255\r\n\r\n");
    EXPECT_TRUE(section(text, "Background").contains("RBottom=5\r\nGBottom=6\r\nBBottom=7\r\nABottom=8"));
    EXPECT_EQ(section(text, "Attributes"),
              "[Attributes]\r\nShadowSize=7\r\nBorderSize=12\r\nShadowOffset=1\r\nShadowDrop=0\r\nBorder=1\r\n"
              "Italic=1\r\nBold=0\r\nUnderline=1\r\nStrikeOut=0\r\n");
    const QStringList order = {"[Font]", "[Background]", "[Foreground]", "[Shadow]", "[Border]", "[Attributes]"};
    qsizetype at = -1;
    for (const QString& header : order) {
        const qsizetype next = text.indexOf(header);
        EXPECT_GT(next, at) << qPrintable(header);
        at = next;
    }
}

TEST(StyleFile, RoundTripThroughAFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("style.sti");
    TNewFontDialog saved;
    makeDistinct(saved);
    ASSERT_TRUE(styles::SaveStyleFile(saved, name));
    TNewFontDialog loaded;
    ASSERT_TRUE(styles::LoadStyleFile(loaded, name));
    // The single colours' bottoms are not in the file: everything else comes back.
    loaded.ColorShadowB().Assign(saved.ColorShadowB());
    loaded.ColorBorderB().Assign(saved.ColorBorderB());
    EXPECT_EQ(loaded.SaveToBytes(), saved.SaveToBytes());
    EXPECT_EQ(loaded.Font().Name(), "DejaVu Sans");

    // Saving again over the file changes the values in place and keeps what else it holds.
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("[Notes]\r\nWho=studio 2\r\n");
    file.close();
    saved.Font().SetSize(12);
    ASSERT_TRUE(styles::SaveStyleFile(saved, name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    EXPECT_EQ(text.count("\nSize=12\r"), 1);
    EXPECT_EQ(text.count("[Font]"), 1);
    EXPECT_TRUE(text.endsWith("[Notes]\r\nWho=studio 2\r\n")) << qPrintable(text);
}

TEST(StyleFile, APartialFileChangesOnlyWhatItHas)
{
    TNewFontDialog style;
    makeDistinct(style);
    TNewFontDialog before;
    before.AssignStyle(&style);
    styles::ReadStyleText(style, "[Font]\r\nName=Liberation Serif\r\nSize=20\r\n");
    EXPECT_EQ(style.Font().Name(), "Liberation Serif");
    EXPECT_EQ(style.Font().Size(), 20);
    style.Font().SetName(before.Font().Name());
    style.Font().SetSize(before.Font().Size());
    EXPECT_EQ(style.SaveToBytes(), before.SaveToBytes());

    // Channels are bytes: 300 is taken as its low 8 bits; only the Top keys of the single colours
    // are read.
    styles::ReadStyleText(style, "[Background]\nRTop=300\nGTop=-1\n[Shadow]\nRTop=99\nRBottom=1\n");
    EXPECT_EQ(style.ColorBackgroundT().Red(), 44);
    EXPECT_EQ(style.ColorBackgroundT().Green(), 255);
    EXPECT_EQ(style.ColorShadow().Red(), 99);
    EXPECT_EQ(style.ColorShadowB().Red(), before.ColorShadowB().Red());
}

TEST(StyleFile, HostileValuesKeepTheStyleUsable)
{
    TNewFontDialog style;
    makeDistinct(style);
    TNewFontDialog before;
    before.AssignStyle(&style);
    const std::string files[] = {
        "[Font]\nSize=0\nCharSet=256\nName=\n",
        "[Font]\nSize=100000\nCharSet=-1\n[Attributes]\nShadowSize=255\nBorderSize=-3\n",
        "[Font]\nSize=99999999999999999999999\n[Attributes]\nShadowSize=21\nBorderSize=abc\n",
        "[Background]\nRTop=abc\nGTop=\nBTop=99999999999999999999999\n",
        std::string("\x00\x01\x02[Font\n=Name\n[]\n=\n==\n[Attributes]\nShadowOffset=yes\n", 53),
    };
    for (const std::string& text : files) {
        styles::ReadStyleText(style, QByteArray::fromStdString(text));
        EXPECT_EQ(style.SaveToBytes(), before.SaveToBytes()) << text;
    }
    // A face name far longer than any face is refused.
    styles::ReadStyleText(style, "[Font]\nName=" + QByteArray(100000, 'x') + "\n");
    EXPECT_EQ(style.Font().Name(), before.Font().Name());
}

TEST(StyleFile, FilesThatCannotBeStyleFilesAreRefused)
{
    QTemporaryDir dir;
    TNewFontDialog style;
    makeDistinct(style);
    const QByteArray record = style.SaveToBytes();
    QString error;
    for (const QString& name : {dir.filePath("missing.sti"), dir.path(), QStringLiteral("/dev/zero")}) {
        error.clear();
        EXPECT_FALSE(styles::LoadStyleFile(style, name, &error)) << qPrintable(name);
        EXPECT_FALSE(error.isEmpty());
    }

    // A huge file is not read at all, even when it starts like a style file.
    const QString huge = dir.filePath("huge.sti");
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Font]\r\nSize=20\r\n");
    file.write(QByteArray(styles::MaxStyleFileBytes, ' '));
    file.close();
    EXPECT_FALSE(styles::LoadStyleFile(style, huge, &error));
    EXPECT_EQ(style.SaveToBytes(), record);
    // ...and saving over it writes a fresh style file instead of editing megabytes.
    ASSERT_TRUE(styles::SaveStyleFile(style, huge));
    EXPECT_LT(QFileInfo(huge).size(), 2048);
    EXPECT_TRUE(styles::LoadStyleFile(style, huge));

    EXPECT_FALSE(styles::SaveStyleFile(style, dir.filePath("no/such/folder/x.sti"), &error));
}

// Lines another tool left with a control character at an end (a DOS end-of-file byte, a NUL, a
// tab) are the same lines to the writer as to the reader: saving replaces them in place instead
// of adding a second section that would hide the first or a key the reader never sees.
TEST(StyleFile, SavingEditsTheLinesTheReaderFinds)
{
    const struct {
        const char* what;
        QByteArray existing;
    } cases[] = {
        { "end-of-file byte after the header", QByteArray("[Font]\x1A\r\nSize=9\r\n") },
        { "NUL before the header", QByteArray("\0[Font]\r\nSize=9\r\n", 17) },
        { "control character after the key", QByteArray("[Font]\r\nSize\x01=9\r\n") },
        { "tab before the key", QByteArray("[Font]\r\n\tSize=9\r\n") },
    };
    for (const auto& c : cases) {
        TNewFontDialog style;
        style.Font().SetSize(37);
        const QByteArray written = styles::WriteStyleText(style, c.existing);
        const QString text = QString::fromLatin1(written);
        EXPECT_EQ(text.count(QStringLiteral("[Font]")), 1) << c.what;
        EXPECT_EQ(text.count(QStringLiteral("Size=")), 3) << c.what; // with "ShadowSize", "BorderSize"
        EXPECT_FALSE(text.contains(QStringLiteral("=9"))) << c.what;
        TNewFontDialog reread;
        styles::ReadStyleText(reread, written);
        EXPECT_EQ(reread.Font().Size(), 37) << c.what;
    }
}

} // namespace
