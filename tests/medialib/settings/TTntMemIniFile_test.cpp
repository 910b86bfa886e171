// The in-memory ini file: section and key lookup rules, and how file bytes become lines.
#include "medialib/settings/TTntMemIniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test writes its bytes to a numbered file in a temporary directory and loads it, so cases
// inside one test do not overwrite each other's file.
class IniFileTest : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes)
    {
        const QString name = dir_.filePath(QStringLiteral("file%1.ini").arg(++count_));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile closes when it goes out of scope, so the bytes are on disk before load reads
        // the file by name.
        file.write(bytes);
        return name;
    }

    TTntMemIniFile load(const QByteArray& bytes) { return TTntMemIniFile(write(bytes)); }

    QTemporaryDir dir_;
    int count_ = 0;
};

// When a section header repeats, lookups use only the last copy; keys under earlier copies are not
// merged in.
TEST_F(IniFileTest, DuplicatedSectionUsesTheLastHeader)
{
    const TTntMemIniFile ini = load("[Text]\n"
                                    "A=first\n"
                                    "Only=first only\n"
                                    "[Other]\n"
                                    "X=1\n"
                                    "[Text]\n"
                                    "A=second\n"
                                    "B=b\n");
    int first = 0;
    int last = 0;
    ASSERT_TRUE(ini.FindSection("Text", first, last));
    EXPECT_EQ(first, 6);
    EXPECT_EQ(last, 7);
    EXPECT_EQ(ini.ReadString("Text", "A", "none"), "second");
    // Only sits under the first [Text], which the lookup ignores.
    EXPECT_EQ(ini.ReadString("Text", "Only", "none"), "none");
    EXPECT_FALSE(ini.ValueExists("Text", "X")); // belongs to the next section

    ASSERT_TRUE(ini.FindSection("Other", first, last));
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 4);
}

// Keys are trimmed on both sides and matched without regard to case. Values lose only their
// leading whitespace, and the first '=' splits the key from the value.
TEST_F(IniFileTest, KeysAndValuesAreTrimmedAsStored)
{
    const TTntMemIniFile ini = load("  [Text]\t\n"
                                    "  Name =  Value \n"
                                    "Path=a=b\n"
                                    "no equals sign here\n"
                                    "Empty=\n"
                                    "\tTabbed\t=\tx\t\n"
                                    "Name=later duplicate\n");
    EXPECT_TRUE(ini.SectionExists("Text"));
    // "  Name =  Value " gives the key Name and the value "Value ", keeping the trailing space.
    EXPECT_EQ(ini.ReadString("Text", "Name", "d"), "Value ");
    EXPECT_EQ(ini.ReadString("Text", " NAME ", "d"), "Value "); // trimmed, case-blind key
    EXPECT_EQ(ini.ReadString("Text", "Path", "d"), "a=b");
    EXPECT_EQ(ini.ReadString("Text", "Empty", "d"), "");
    // Tabs count as whitespace, and the value keeps its trailing tab.
    EXPECT_EQ(ini.ReadString("Text", "Tabbed", "d"), "x\t");
    // A line without '=' is not a key, so its text gives the default.
    EXPECT_EQ(ini.ReadString("Text", "no equals sign here", "d"), "d");
    EXPECT_TRUE(ini.ValueExists("Text", "  tabbed"));
    EXPECT_FALSE(ini.ValueExists("Text", "Missing"));

    QStringList keys;
    // ReadSection lists keys in file order, duplicates included; ReadString returned the first
    // Name's value.
    ini.ReadSection("Text", keys);
    EXPECT_EQ(keys, QStringList({"Name", "Path", "Empty", "Tabbed", "Name"}));
}

// Unlike keys, section names are compared case-sensitively.
TEST_F(IniFileTest, SectionNamesMatchInExactCase)
{
    const TTntMemIniFile ini = load("[Text]\nA=1\n");
    EXPECT_TRUE(ini.SectionExists("Text"));
    EXPECT_FALSE(ini.SectionExists("text"));
    EXPECT_FALSE(ini.ValueExists("TEXT", "A"));
    EXPECT_EQ(ini.ReadString("text", "A", "d"), "d");
    int first = 0;
    int last = 0;
    EXPECT_FALSE(ini.FindSection("Missing", first, last));
    // A missing section sets both indices to -1.
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
}

// ReadSections replaces the list's old content with every header in order, repeats included. "[]",
// an unclosed bracket and a bracket after a key are not headers; surrounding whitespace is
// trimmed, but spaces inside the brackets are kept.
TEST_F(IniFileTest, ReadSectionsListsEveryHeaderInOrder)
{
    const TTntMemIniFile ini = load("[B]\n[]\n  [A] \n[not a header\nx=[y]\n[B]\n[ spaced ]\n");
    QStringList sections {"stale"};
    ini.ReadSections(sections);
    EXPECT_EQ(sections, QStringList({"B", "A", "B", " spaced "}));
}

// In an empty last section, first is 3, the line after the header, and last is 2, so a loop from
// first to last runs zero times.
TEST_F(IniFileTest, EmptySectionAtTheEnd)
{
    const TTntMemIniFile ini = load("[A]\nk=v\n[Last]\n");
    int first = 0;
    int last = 0;
    ASSERT_TRUE(ini.FindSection("Last", first, last));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 2);
    QStringList keys {"stale"};
    ini.ReadSection("Last", keys);
    // ReadSection clears the old content even when the section has no keys.
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_EQ(ini.ReadString("Last", "k", "d"), "d");
}

// A missing file, a directory and an empty name all load as no lines, and reads give their
// defaults.
TEST_F(IniFileTest, UnreadableFilesGiveAnEmptyFile)
{
    for (const QString& name : {dir_.filePath("missing.ini"), dir_.path(), QString()}) {
        SCOPED_TRACE(name.toStdString());
        const TTntMemIniFile ini(name);
        EXPECT_TRUE(ini.Lines().isEmpty());
        EXPECT_FALSE(ini.SectionExists("Text"));
        EXPECT_EQ(ini.ReadString("Text", "A", "d"), "d");
    }
}

// Byte-order marks select UTF-16 LE, UTF-16 BE or UTF-8. Without a mark, valid UTF-8 is read as
// UTF-8, and the ANSI bytes, which are not valid UTF-8, come out as the test's value through code
// page 1252.
TEST_F(IniFileTest, RecognisesTheTextEncoding)
{
    // "[S]" CR LF "k=é€" in each encoding; € is not in Latin-1, é is 0xE9 in code page 1252.
    struct Case {
        const char* name;
        QByteArray bytes;
        QString value;
    };
    const QString text = QStringLiteral("[S]\r\nk=\u00e9\u20ac");
    // The UTF-16 bytes are built by hand, putting each character's low and high byte in the order
    // its mark names.
    QByteArray le("\xFF\xFE", 2);
    QByteArray be("\xFE\xFF", 2);
    for (QChar c : text) {
        // For example, é (0x00E9) becomes E9 00 in little-endian and 00 E9 in big-endian.
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    const Case cases[] = {
        {"UTF-16 LE", le, QStringLiteral("\u00e9\u20ac")},
        {"UTF-16 LE, odd last byte", le + 'x', QStringLiteral("\u00e9\u20ac")},
        {"UTF-16 BE", be, QStringLiteral("\u00e9\u20ac")},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + text.toUtf8(), QStringLiteral("\u00e9\u20ac")},
        {"UTF-8 without mark", text.toUtf8(), QStringLiteral("\u00e9\u20ac")},
        {"ANSI", QByteArray("[S]\r\nk=\xE9\x80"), QStringLiteral("\u00e9\u20ac")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TTntMemIniFile ini = load(c.bytes);
        EXPECT_TRUE(ini.SectionExists("S"));
        EXPECT_EQ(ini.ReadString("S", "k", "d"), c.value);
    }
}

// CR LF, a lone CR and a lone LF each end a line. A final line break adds no empty line, an empty
// text gives no lines, and LF followed by CR counts as two breaks.
TEST(SplitLines, LineBreaks)
{
    struct Case {
        const char* text;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\r b", {"a", "", " b"}},
        {"\n", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ombrix::splitLines(QString::fromUtf8(c.text)), c.lines);
    }
}

} // namespace
