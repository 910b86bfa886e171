// The window's set-up file on its own: what is written, what a reader accepts, and which file is
// read when the config folder has none.
#include "controlpanel/forms/ControlPanelSetup.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Wraps a Setup body in the XML header and an Application root, so each case states only the
// elements it tests; the default name is the one the reader accepts, and passing another name
// makes a document from a different program.
QByteArray document(const QByteArray& setupBody, const QByteArray& name = "Ombrix Control Panel")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Application Name=\"" + name +
           "\" Version=\"1.0\"><Setup>" + setupBody + "</Setup></Application>";
}

// Flattens the entries to name/value pairs in stored order, so a single EXPECT_EQ checks both the
// order and the values.
std::vector<std::pair<QString, int>> entries(const TControlPanelSetup& setup)
{
    std::vector<std::pair<QString, int>> list;
    for (const TSetupEntry& entry : setup.Entries)
        list.emplace_back(entry.Name, entry.Value);
    return list;
}

TEST(SetupFile, WritesTheDocumentAndReadsItBack)
{
    // The last three arguments come back as WindowState 2 and GPIDevice1 3, while the trailing 0
    // for the second port produces no element at all.
    const QByteArray bytes = ControlPanelSetup::Write(10, -20, 800, 676, 2, 3, 0);
    // Pins the exact prefix, newline and indentation included, so a change in layout fails here;
    // on failure the whole document is printed.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Application Name=\"Ombrix Control "
                                 "Panel\" Version=\"1.0\">\n  <Setup>\n    <Left>10</Left>\n"))
        << bytes.toStdString();
    // A port that is not open is not recorded.
    EXPECT_FALSE(bytes.contains("GPIDevice2"));

    TControlPanelSetup setup;
    ASSERT_TRUE(ControlPanelSetup::Read(bytes, setup).ok);
    // Entries come back in written order, and only the first port appears because the second was
    // written as 0.
    const std::vector<std::pair<QString, int>> expected = {
        {"Left", 10}, {"Top", -20}, {"Width", 800}, {"Height", 676}, {"WindowState", 2}, {"GPIDevice1", 3}};
    EXPECT_EQ(entries(setup), expected);
}

TEST(SetupFile, SkipsElementsItCannotVouchFor)
{
    struct Case {
        const char* name;
        QByteArray body;
        std::vector<std::pair<QString, int>> expected;
    };
    // Every case is still a readable document, so only the entries differ; "order kept" closes one
    // Setup and opens another, and entries from both are collected in document order.
    const Case cases[] = {
        {"order kept, several Setup nodes", "<Top>5</Top><Left>6</Left></Setup><Setup><Width>300</Width>",
         {{"Top", 5}, {"Left", 6}, {"Width", 300}}},
        {"not a number", "<Left>ten</Left><Top>7</Top>", {{"Top", 7}}},
        {"past int", "<Left>99999999999999999999</Left>", {}},
        {"out of range", "<Width>0</Width><Height>-5</Height><WindowState>3</WindowState><GPIDevice1>256</GPIDevice1>",
         {}},
        {"hex and fractions", "<Left>0x10</Left><Top>1.5</Top><Width>1e3</Width>", {}},
        {"space around", "<Left> 12 </Left>", {{"Left", 12}}},
        {"element inside", "<Left><b>12</b></Left><Top>3</Top>", {{"Top", 3}}},
        {"unknown names", "<Colour>12</Colour><left>4</left>", {}},
        {"empty", "<Left/><Top></Top>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TControlPanelSetup setup;
        // ok stays true for every case, so an element that is skipped does not refuse the whole
        // document.
        ASSERT_TRUE(ControlPanelSetup::Read(document(c.body), setup).ok);
        EXPECT_EQ(entries(setup), c.expected);
    }
}

TEST(SetupFile, RefusesForeignAndBrokenDocumentsWithoutTouchingTheResult)
{
    const QByteArray good = ControlPanelSetup::Write(1, 2, 300, 400, 0, 0, 0);
    // Puts 5000 opening <a> tags straight after <Setup>, giving nesting that deep, none of it
    // closed.
    QByteArray nested = document("<Left>1</Left>");
    nested.replace("<Setup>", "<Setup>" + QByteArray("<a>").repeated(5000));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"foreign program", document("<Left>1</Left>", "Another Program")},
        {"no Name", "<Application><Setup><Left>1</Left></Setup></Application>"},
        {"truncated", good.left(good.size() / 2)},
        {"cut in a tag", good.left(good.indexOf("<Top>") + 3)},
        {"binary", QByteArray("\x00\xff\xfe<\x01", 5)},
        {"two roots", good + "<Application Name=\"Ombrix Control Panel\"/>"},
        {"deep nesting", nested},
        {"too large", document(QByteArray("<Left>1</Left>").repeated(6000))},
        {"entity bomb", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                        "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
                        "<Application Name=\"Ombrix Control Panel\"><Setup><Left>&e;&e;&e;&e;</Left></Setup>"
                        "</Application>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TControlPanelSetup setup;
        // Seeds a Left 42 entry, so the test can tell a refusal that leaves the result alone from
        // an accepted read that replaces it.
        setup.Entries.push_back({"Left", 42});
        const TSetupReadResult result = ControlPanelSetup::Read(c.bytes, setup);
        // An accepted read must also have cleared the seeded Left 42, so a read replaces the
        // entries rather than appending to them.
        if (result.ok) {
            // Accepted only when nothing in it could be used.
            EXPECT_TRUE(setup.Entries.empty());
        } else {
            // A refusal always carries an error text, and the seeded entry must survive unchanged.
            EXPECT_FALSE(result.error.isEmpty());
            ASSERT_EQ(setup.Entries.size(), 1u);
            EXPECT_EQ(setup.Entries[0].Value, 42);
        }
    }
    // Every cut of a good file is either refused or yields a prefix of its entries.
    TControlPanelSetup whole;
    ASSERT_TRUE(ControlPanelSetup::Read(good, whole).ok);
    // Tries every prefix of the good file, from empty up to one byte short of the whole; only the
    // names are compared, position by position against the full read.
    for (qsizetype n = 0; n < good.size(); ++n) {
        TControlPanelSetup part;
        if (ControlPanelSetup::Read(good.left(n), part).ok) {
            // An accepted prefix may hold fewer entries than the whole file but never more.
            ASSERT_LE(part.Entries.size(), whole.Entries.size());
            for (std::size_t i = 0; i < part.Entries.size(); ++i)
                EXPECT_EQ(part.Entries[i].Name, whole.Entries[i].Name) << n;
        }
    }
}

TEST(SetupFile, ConfigFolderFirstThenBesideTheProgram)
{
    // A fresh config folder holds no setup file, and the config file name must lie directly in
    // that folder with the .setup suffix.
    const QString config = ombrix::test::freshConfigDir();
    EXPECT_EQ(QFileInfo(ControlPanelSetup::ConfigFileName()).absolutePath(), QDir(config).absolutePath());
    EXPECT_TRUE(ControlPanelSetup::ConfigFileName().endsWith(".setup"));

    const QString beside = ControlPanelSetup::ProgramFileName();
    EXPECT_EQ(QFileInfo(beside).absolutePath(), QCoreApplication::applicationDirPath());
    // With nothing beside the program either, this is the neither-exists case.
    QFile::remove(beside);
    EXPECT_EQ(ControlPanelSetup::FileToRead(), beside); // neither exists: the program's is tried

    // An empty file is enough for the config folder to win, because only the file's existence is
    // checked here, not its content.
    QFile file(ControlPanelSetup::ConfigFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(ControlPanelSetup::FileToRead(), ControlPanelSetup::ConfigFileName());
}

} // namespace
