// Field data sources: how a source string is classified, and each reader against files made in a
// temporary folder — ini and text files, XML documents, .DBF tables (with cut and damaged tables),
// and web pages served by a small local HTTP responder.
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldSources.h"
#include "page/fields/FieldType.h"
#include "page/fields/SourceKindTable.h"
#include "page/io/SourceFiles.h"
#include "page/io/ZipEntry.h"
#include "page/fields/dBase_DB.h"
#include "platform/system/AnsiText.h"
#include "platform/system/Registry.h"
#include "support/SourceFixtures.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

#include <sys/stat.h>

using namespace FieldSources;
using ombrix::test::DbfColumn;
using ombrix::test::HttpResponder;
using ombrix::test::makeDbf;
using ombrix::test::makeZip;
using ombrix::test::odsWith;

namespace {

// Each test gets an empty temporary folder and a field built with no owner; write puts bytes into
// that folder and returns the file's path, and source turns a path into the UTF-8 bytes a field's
// Source holds.
class SourceFolder : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        return ombrix::test::writeTestFile(dir_.path(), name, bytes);
    }
    QByteArray source(const QString& path) const { return path.toUtf8(); }

    QTemporaryDir dir_;
    FieldType field_ {nullptr};
};

// --- classification ------------------------------------------------------------------------------

// The one classifier every reader, the page's questions, the dialog and the player ask. Letters
// compare without regard to case in every rule; the comments name the rows an earlier copy of a
// rule answered otherwise.
TEST(FieldSourceKind, OrderOfTheRules)
{
    using SourceKind::Kind;
    struct Case {
        const char* source;
        Kind kind;
    } cases[] = {
        {"", Kind::None},
        {" \t ", Kind::None},
        {"@TIMER(mm:ss){00:05:00}", Kind::Timer},
        {"@timer", Kind::Timer},
        {"^mm:ss @TIMER", Kind::Timer},                  // the player's timer, not a mask
        {"^hh:mm", Kind::TimeMask},
        {" ^hh:mm", Kind::File},                         // a mask begins with "^"
        {"C:/data/a^b.txt", Kind::Text},                 // a "^" inside a file name is no time code
        {"@DATE(dd.mm.yyyy)", Kind::Clock},
        {"x@time", Kind::Clock},
        {"C:\\data\\news.txt", Kind::Text},
        {"http://host/feed.TXT", Kind::Text},            // the extension wins over the address
        {"https://host/table.dbf", Kind::Table},
        {"scores.DBF", Kind::Table},
        {"scores.dbf#$x", Kind::File},                   // the whole source's extension, not the file part's
        {"tcp://@127.0.0.1:3000", Kind::Feed},
        {"TCP://@127.0.0.1:3000", Kind::Feed},
        {"tcp://@host:1#$x", Kind::File},                // a marker turns off the feed and web kinds
        {"udp://@host:5000", Kind::File},                // only "tcp://@" is a feed
        {"http://@host/page", Kind::Web},                // an empty user name is no feed
        {"http://host/page", Kind::Web},
        {"https://host/page", Kind::Web},
        {"HTTP://host/page", Kind::Web},
        {"Https://host/page", Kind::Web},
        {"http://host/rss.xml#$channel->title", Kind::Xml},
        {"HTTP://host/rss.XML#$channel->title", Kind::Xml},
        {"feed.XML#$a", Kind::Xml},
        {"feed.xml", Kind::File},                        // no marker: a plain file
        {"book.xls#$Sheet1.B3", Kind::Spreadsheet},
        {"book.xlsx#$Sheet1.B3", Kind::Spreadsheet},
        {"book.ODS#$Sheet1.B3", Kind::Spreadsheet},
        {"book.sxc#$Sheet1.B3", Kind::Spreadsheet},
        {"book.csv#$Sheet1.B3", Kind::File},
        {"data.ini", Kind::File},
        {"C:/http_feeds/data.ini", Kind::File},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Classify gives the table entry of the kind; only its Kind is compared here.
        EXPECT_EQ(SourceKind::Classify(QByteArray(c.source)).Kind, c.kind);
    }
    // FilePart cuts the source at its first "#$"; a source without one comes back whole.
    EXPECT_EQ(FilePart("a.xml#$b#$c"), "a.xml");
    EXPECT_EQ(FilePart("a.xml"), "a.xml");
}

// What the programs do with a kind: who reads it, how often the player does, whether the dialog
// offers a record number.
TEST(FieldSourceKind, WhatEachKindIsReadBy)
{
    using SourceKind::Reader;
    // Per row, a web page is slow, has records and goes over the network, while an XML document
    // fetched over http goes over the network but is neither slow nor has records; a workbook is
    // slow though local, and a path that merely contains "http" is a plain local file.
    struct Case {
        const char* source;
        Reader reader;
        bool slow;
        bool records;
        bool network;
    } cases[] = {
        {"", Reader::Own, false, false, false},
        {"@TIMER", Reader::Clock, false, false, false},
        {"^hh:mm", Reader::Clock, false, false, false},
        {"@date", Reader::Clock, false, false, false},
        {"news.txt", Reader::Source, false, false, false},
        {"scores.dbf", Reader::Source, false, true, false},
        {"tcp://@host:5000", Reader::Feed, false, true, true},
        {"http://host/page", Reader::Source, true, true, true},
        {"feed.xml#$a", Reader::Source, false, false, false},
        {"http://host/rss.xml#$a", Reader::Source, false, false, true},
        {"book.xlsx#$Sheet1.B3", Reader::Source, true, false, false},
        {"C:/http_feeds/data.ini", Reader::Source, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const SourceKind::Entry& entry = SourceKind::Classify(c.source);
        EXPECT_EQ(entry.Reader, c.reader);
        EXPECT_EQ(entry.Slow, c.slow);
        EXPECT_EQ(entry.Records, c.records);
        EXPECT_EQ(SourceKind::OverNetwork(c.source), c.network);
    }
    // One row per kind, in the order of the kinds.
    const auto kinds = SourceKind::Kinds();
    for (std::size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(std::size_t(kinds[i].Kind), i);
    // Each rule's text must equal its own lower-case form.
    for (const SourceKind::Rule& rule : SourceKind::Rules())
        EXPECT_EQ(QByteArray(rule.Text.data(), qsizetype(rule.Text.size())).toLower(),
                  QByteArray(rule.Text.data(), qsizetype(rule.Text.size())))
            << "the rules are written in lower case";
}

// Even with reading allowed, a live feed gives nothing here: the call returns false and leaves
// both text and picture as they were.
TEST(FieldSourceKind, LiveFeedReadsNothing)
{
    FieldType field(nullptr);
    field.Source = "tcp://@127.0.0.1:3000";
    QString text = "kept";
    QByteArray picture = "pic";
    EXPECT_FALSE(ReadSourceValue(field, text, picture, true));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(picture, "pic");
}

// The one reading of a feed's address. The port follows the host's ":"; a port that is missing,
// not a number or out of range is the feed's default port.
TEST(FieldSourceKind, LiveFeedAddress)
{
    // A port of 0 or 65536, or "12ab", falls back to the default, which these rows write as 3216
    // and the "[::1]" row as DefaultFeedPort. An IPv6 host sits in brackets and comes back without
    // them, blanks around host and port are trimmed, and a missing host or an unclosed bracket is
    // not an address at all.
    struct Case {
        const char* source;
        bool ok;
        const char* host;
        quint16 port;
    } cases[] = {
        {"tcp://@127.0.0.1:3000", true, "127.0.0.1", 3000},
        {"tcp://@feeds.local:65535/", true, "feeds.local", 65535},
        {"tcp://@[::1]:80", true, "::1", 80},
        {"tcp://@[::1]", true, "::1", SourceKind::DefaultFeedPort},
        {"TCP://@Feeds.local:81", true, "Feeds.local", 81},
        {"tcp://@ host : 82 ", true, "host", 82},
        {"tcp://@host", true, "host", 3216},
        {"tcp://@host:0", true, "host", 3216},
        {"tcp://@host:65536", true, "host", 3216},
        {"tcp://@host:12ab", true, "host", 3216},
        {"tcp://@:80", false, "", 0},
        {"tcp://@", false, "", 0},
        {"tcp://@[::1:80", false, "", 0},
        {"tcp://@host:80#$x", false, "", 0},             // not a feed
        {"http://@host:80", false, "", 0},
        {"http://host:80", false, "", 0},
        {"C:\\data\\score.txt", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        QString host;
        quint16 port = 0;
        EXPECT_EQ(SourceKind::FeedAddress(c.source, host, port), c.ok);
        // Host and port are compared only when the address was accepted.
        if (c.ok) {
            EXPECT_EQ(host, QString::fromLatin1(c.host));
            EXPECT_EQ(port, c.port);
        }
    }
}

// The parsed address reaches a real listener: what the player's socket connects to.
TEST(FieldSourceKind, LiveFeedAddressConnects)
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, which serverPort then reports.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QString host;
    quint16 port = 0;
    // The address is built from that real port, so the parse is checked against an actual
    // connection.
    ASSERT_TRUE(SourceKind::FeedAddress("tcp://@127.0.0.1:" + QByteArray::number(server.serverPort()), host, port));
    QTcpSocket client;
    client.connectToHost(host, port);
    ASSERT_TRUE(client.waitForConnected(3000));
    ASSERT_TRUE(server.waitForNewConnection(3000));
    QTcpSocket* peer = server.nextPendingConnection();
    peer->write("SCORE=3:1\r\n");
    peer->flush();
    ASSERT_TRUE(client.waitForReadyRead(3000));
    // The peer's line reaches the client, which connected through the parsed host and port,
    // unchanged with its CRLF.
    EXPECT_EQ(client.readLine(), "SCORE=3:1\r\n");
}

// --- ini and text files --------------------------------------------------------------------------

using IniSource = SourceFolder;

TEST_F(IniSource, SectionsKeysAndRecords)
{
    // Three sections: Score with a Count and numbered keys (one key in lower case, one value with
    // blanks around it), Team with a plain Value and PictureValue, and Plain with only a Value.
    const QString path = write("data.ini",
                               "[Score]\r\nCount=3\r\nValue1=1:0\r\nvalue2=  3:1 \r\nPictureValue2=goal.png\r\n"
                               "[Team]\r\nValue=Home\r\nPictureValue=home.png\r\n"
                               "[Plain]\r\nValue=only text\r\n");
    // Score has Count=3 but no third value, so record 3 keeps "old"; key names match regardless of
    // case ("value2" is found for record 2) while section names do not; with neither text nor
    // picture visible the call returns false.
    struct Case {
        const char* name;
        int record;
        bool textVisible;
        bool pictureVisible;
        bool result;
        const char* text;
        const char* picture;
    } cases[] = {
        {"Score", 2, true, false, true, "3:1 ", "old.png"},        // leading blanks go, trailing stay
        {"Score", 0, true, false, true, "1:0", "old.png"},         // record 0 reads record 1
        {"Score", 3, true, false, true, "old", "old.png"},         // missing key keeps the text
        {"Score", 2, true, true, true, "3:1 ", "goal.png"},
        {"Score", 1, true, true, true, "1:0", "old.png"},          // no PictureValue1: picture kept
        {"Team", 9, true, false, true, "Home", "old.png"},         // no Count: plain Value
        {"Team", 1, false, true, true, "old", "home.png"},
        {"Plain", 1, false, true, true, "old", "only text"},       // picture falls back to the value
        {"Plain", 1, false, false, false, "old", "old.png"},
        {"score", 2, true, false, false, "old", "old.png"},        // section names compare with case
    };
    field_.Source = source(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.record));
        field_.Name = c.name;
        // RecordNumber is 16 bits wide; every row's record fits.
        field_.RecordNumber = static_cast<std::uint16_t>(c.record);
        field_.TextVisible = c.textVisible;
        field_.PictureVisible = c.pictureVisible;
        QString text = "old";
        QByteArray picture = "old.png";
        EXPECT_EQ(ReadSourceValue(field_, text, picture, true), c.result);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_EQ(picture, c.picture);
    }
}

TEST_F(IniSource, FileWithoutSectionsIsTheWholeText)
{
    // A file with no sections is taken whole for either extension, with every line ending turned
    // into CRLF and one added after the last line.
    for (const char* name : {"news.txt", "news.dat"}) {
        SCOPED_TRACE(name);
        field_.Source = source(write(name, "first line\nsecond line\r\nthird"));
        QString text = "old";
        QByteArray picture;
        EXPECT_TRUE(ReadSourceValue(field_, text, picture, true));
        EXPECT_EQ(text, "first line\r\nsecond line\r\nthird\r\n");
    }
}

TEST_F(IniSource, MissingFileReadsNothing)
{
    field_.Source = source(dir_.filePath("absent.txt"));
    QString text = "old";
    QByteArray picture;
    EXPECT_FALSE(ReadSourceValue(field_, text, picture, true));
    EXPECT_EQ(text, "old");
}

// A file without a byte-order mark is one-byte text in the station's configured code page while
// the style has the character set every new style gets (186); a style that names another
// character set reads it in that set's code page. Static fields (the ini reader), rolls and
// crawls (the whole-file reader) read alike.
TEST_F(IniSource, TextFileEncodings)
{
    // A fresh configuration folder, so the CodePage written below neither touches nor inherits
    // other settings.
    ombrix::test::freshConfigDir();
    const QString cyrillic = QString::fromUtf8("Привет");
    const QString french = QString::fromUtf8("Crème brûlée à la française");
    const QString baltic = QString::fromUtf8("ąž ėglė");
    // A byte-order mark decides the encoding whatever the style's character set or the station's
    // code page, and a UTF-16 text cut in the middle of a character keeps the characters that are
    // whole.
    struct Case {
        const char* label;
        QByteArray bytes;
        std::uint8_t charset;
        int configured;
        QString expected;
    } cases[] = {
        {"utf-16le mark", QByteArray("\xFF\xFE", 2) + QByteArray("A\0b\0", 4), 0, 1252, "Ab"},
        {"utf-16le odd byte dropped", QByteArray("\xFF\xFE", 2) + QByteArray("A\0b", 3), 0, 1252, "A"},
        {"utf-8 mark", "\xEF\xBB\xBF" + cyrillic.toUtf8(), 204, 1252, cyrillic},
        {"a Western station, a new style", ombrix::unicodeToAnsi(french, 1252), 186, 1252, french},
        {"a Cyrillic station, a new style", ombrix::unicodeToAnsi(cyrillic, 1251), 186, 1251, cyrillic},
        {"a Baltic station, a new style", ombrix::unicodeToAnsi(baltic, 1257), 186, 1257, baltic},
        {"a Western style on a Cyrillic station", ombrix::unicodeToAnsi(cyrillic, 1251), 0, 1251, cyrillic},
        {"a Cyrillic style on a Western station", ombrix::unicodeToAnsi(cyrillic, 1251), 204, 1252, cyrillic},
        {"empty", QByteArray(), 0, 1252, QString()},
    };
    // The station's code page is set through this key before each case.
    ombrix::RegistryKey settings(QStringLiteral("\\Software\\Ombrix"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(settings.writeInteger(QStringLiteral("CodePage"), c.configured));
        field_.TextBox().Style().Font().SetCharset(c.charset);
        const QString path = write("t.txt", c.bytes);
        // ReadFieldTextFile is the path rolls and crawls use; the same bytes then go through
        // ReadSourceValue as a static field.
        EXPECT_EQ(ReadFieldTextFile(field_, path, "default"), c.expected) << "a roll or a crawl";
        // A static field reads the same file as an ini file without sections.
        field_.Source = source(path);
        field_.TextVisible = 1;
        QString text = "old";
        QByteArray picture;
        EXPECT_TRUE(ReadSourceValue(field_, text, picture, true));
        // As a static field the text gains a trailing CRLF, except for an empty file, which gives
        // an empty text.
        EXPECT_EQ(text, c.expected.isEmpty() ? QString() : c.expected + QStringLiteral("\r\n")) << "a static field";
    }
    // A missing file gives back the default passed in.
    EXPECT_EQ(ReadFieldTextFile(field_, dir_.filePath("none.txt"), "default"), "default");
}

TEST_F(IniSource, LoadAndReloadKeepTheLastText)
{
    const QString path = write("roll.txt", "line one\r\nline two");
    // LoadTextFile sets both the shown text and LastLoadedText.
    LoadTextFile(field_, path, "x");
    EXPECT_EQ(field_.GetText(), "line one\r\nline two");
    EXPECT_EQ(field_.LastLoadedText, "line one\r\nline two");

    field_.Source = source(dir_.filePath("gone.txt"));
    ReloadSourceText(field_);   // a missing file keeps the current text
    EXPECT_EQ(field_.GetText(), "line one\r\nline two");
    field_.Source = source(write("next.txt", "changed"));
    // A reload from a readable file replaces LastLoadedText.
    ReloadSourceText(field_);
    EXPECT_EQ(field_.LastLoadedText, "changed");
}

// --- XML -----------------------------------------------------------------------------------------

using XmlSource = SourceFolder;

// The document declares its encoding, and the expected "Second é" is what that declaration makes
// of its one non-ASCII byte; the third title is CDATA, and the third item has no n element.
const QByteArray Rss =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<rss><channel><title>News</title>"
    "<item><title>First</title><n>1</n></item>"
    "<item><title>Second \xE9</title><n>2</n></item>"
    "<item><title><![CDATA[Third & last]]></title></item>"
    "<other/></channel></rss>";

TEST_F(XmlSource, ElementPaths)
{
    // Each path is appended to the file's name after "#$", the marker that makes a source an XML
    // lookup.
    const QByteArray file = source(write("feed.xml", Rss));
    // Index rules shown by the rows: [0], no index, a non-number and a missing "]" all read the
    // first item, and [9] finds none. A path ending at an element with children, or at the
    // document element, gives empty, and names compare with case.
    struct Case {
        const char* path;
        QString expected;
    } cases[] = {
        {"channel->title", "News"},
        {"channel->item[2]->title", QString::fromUtf8("Second é")},   // encoding from the document
        {"channel->item[0]->title", "First"},
        {"channel->item[3]->title", "Third & last"},
        {"channel->item->title", "First"},
        {"channel->item[x]->title", "First"},          // not a number: 1
        {"channel->item[2->title", "First"},           // no "]": 1
        {"channel->item[9]->title", ""},
        {"channel->item[0]->n", "1"},                  // a missing last element is only an empty entry
        {"channel->nothing->title", ""},
        {"channel->item[3]->n", ""},
        {"channel->nothing->title", ""},
        {"channel->item", ""},                         // not a single text node
        {"rss", ""},                                   // the document element itself
        {"Channel->title", ""},                        // names compare with case
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ReadXmlValue(file + "#$" + c.path), c.expected);
    }
}

TEST_F(XmlSource, PathValuesCollectSiblings)
{
    // XmlPathValues works on an already parsed document, with the path starting below the element
    // passed in.
    QDomDocument document;
    ASSERT_TRUE(document.setContent(Rss));
    const QDomElement root = document.documentElement();
    // An index of 0 visits every sibling of that name and collects one entry for each, while a
    // positive index keeps only one: item[0] gives three titles, item[2] gives one n.
    EXPECT_EQ(XmlPathValues(root, "channel->item[0]->title"),
              (QStringList {"First", QString::fromUtf8("Second é"), "Third & last"}));
    EXPECT_EQ(XmlPathValues(root, "channel[0]->item[2]->n"), QStringList {"2"});
    // An item without the last element still adds an empty entry, so the list keeps one entry per
    // item.
    EXPECT_EQ(XmlPathValues(root, "channel->item[0]->n"), (QStringList {"1", "2", ""}));
    // The third item has no n but the path goes on below it: nothing at all is found.
    EXPECT_TRUE(XmlPathValues(root, "channel->item[0]->n->x").isEmpty());
    EXPECT_TRUE(XmlPathValues(root, "channel->item[2]->n->x").isEmpty());
    // A missing last element gives one empty entry per item, three here.
    EXPECT_EQ(XmlPathValues(root, "channel->item[0]->missing"), (QStringList {"", "", ""}));
}

TEST_F(XmlSource, UnreadableDocumentsGiveEmpty)
{
    // Every unreadable document, including one cut in half and one with binary bytes before the
    // root, reads as empty and never as a partial value.
    struct Case {
        const char* label;
        QByteArray content;
    } cases[] = {
        {"empty", ""},
        {"not xml", "plain text"},
        {"cut", Rss.left(Rss.size() / 2)},
        {"unclosed", "<rss><channel><title>News</title>"},
        {"binary", QByteArray("\x00\x01\xFF<rss>", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray file = source(write("bad.xml", c.content));
        EXPECT_EQ(ReadXmlValue(file + "#$channel->title"), "");
    }
    EXPECT_EQ(ReadXmlValue(source(dir_.filePath("absent.xml")) + "#$channel->title"), "");
    EXPECT_EQ(ReadXmlValue(source(write("ok.xml", Rss))), "");   // no marker
}

TEST_F(XmlSource, FieldReadsTextAndPicture)
{
    // Record 1 picks the first item.
    field_.Source = source(write("feed.xml", Rss)) + "#$channel->item[1]->title";
    field_.PictureVisible = 1;
    QString text = "old";
    QByteArray picture = "old";
    // With false as the last argument a local XML file is still read, and with PictureVisible set
    // the picture takes the same text.
    EXPECT_TRUE(ReadSourceValue(field_, text, picture, false));
    EXPECT_EQ(text, "First");
    EXPECT_EQ(picture, "First");
}

// --- .DBF tables ----------------------------------------------------------------------------------

const std::vector<DbfColumn> ScoreColumns = {
    {"TEAM", 'C', 10, 0}, {"SCORE", 'N', 8, 2}, {"PLAYED", 'D', 8, 0}, {"GOALS", 'N', 4, 0}, {"WIDE", 'C', 8, 0}};

// Three records, the second marked deleted: the first WIDE value starts with a UTF-16 mark, the
// second has blanks around "x", and the third leaves the date and the goals empty.
QByteArray scoreTable()
{
    return makeDbf(ScoreColumns,
                   {{"Home", "123.45", "20260105", "3", QByteArray("\xFF\xFE" "A\0B\0#", 7)},
                    {"Away\xE9", "7.50", "20260106", "12", "  x  "},
                    {"Last", "0.00", "", "", ""}},
                   0x03, {false, true, false});
}

using DbfSource = SourceFolder;

TEST_F(DbfSource, ColumnsOfARecord)
{
    // Written in lower case: the reader asks for ".DBF" and still finds it.
    const QString path = write("scores.dbf", scoreTable());
    // The table is opened when constructed; Usable tells whether it was accepted.
    dBase_DB table(path);
    ASSERT_TRUE(table.Usable());
    EXPECT_EQ(table.RecordCount(), 3u);
    ASSERT_EQ(table.Fields().size(), 5u);
    // Byte 0 of each record is the deletion flag, so column offsets start at 1: SCORE at 1 + 10 =
    // 11, and WIDE at 1 + 10 + 8 + 8 + 4 = 31.
    EXPECT_EQ(table.Fields()[1].Offset, 11u);
    EXPECT_EQ(table.Fields()[4].Offset, 31u);
    EXPECT_EQ(table.CurrentRecord(), 0);
    // Before any GoTo the record buffer is blank, so a known column reads as empty and not as the
    // default.
    EXPECT_EQ(table.GetFieldValue("team", "def", false), "");   // before positioning: the blank buffer

    table.GoTo(1);
    // Column names match regardless of case; a numeric column reads only its whole part ("123.45"
    // gives "123"); a date column and an unknown column give the default; and the UTF-16 WIDE
    // value reads as "AB", without the "#" after it.
    struct Case {
        const char* column;
        QString expected;
    } first[] = {
        {"team", "Home"}, {"Score", "123"}, {"PLAYED", "def"}, {"goals", "3"}, {"WIDE", "AB"}, {"missing", "def"},
    };
    for (const Case& c : first) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(table.GetFieldValue(c.column, "def", false), c.expected);
    }
    EXPECT_FALSE(table.Deleted());

    table.GoTo(2);   // deleted records read like any other
    EXPECT_TRUE(table.Deleted());
    EXPECT_EQ(table.GetFieldValue("TEAM", "", false), QString::fromUtf8("Awayé"));
    EXPECT_EQ(table.GetFieldValue("SCORE", "", false), "7");
    // Without raw, blanks are trimmed from both ends; with raw the whole 8-byte column comes back.
    EXPECT_EQ(table.GetFieldValue("WIDE", "", false), "x");
    EXPECT_EQ(table.GetFieldValue("WIDE", "", true), "  x     ");
    EXPECT_FALSE(table.AtLast());
}

TEST_F(DbfSource, Positioning)
{
    // Written with an upper-case extension this time.
    dBase_DB table(write("scores.DBF", scoreTable()));
    // GoPrevious before any record stays at 0 and fails with status 100. GoLast goes to 3, and
    // GoNext at the last or GoPrevious at the first stays put. A number outside 1 to 3 fails but
    // keeps the earlier record and its buffer, and 2 then moves normally.
    struct Step {
        int go;
        int current;
        bool usable;
        int status;
        const char* team;
    } steps[] = {
        {dBase_DB::GoPrevious, 0, false, 100, ""},   // nothing before the first positioning
        {dBase_DB::GoLast, 3, true, 0, "Last"},
        {dBase_DB::GoNext, 3, true, 0, "Last"},       // next stops at the last
        {dBase_DB::GoPrevious, 2, true, 0, "Away\xC3\xA9"},
        {dBase_DB::GoFirst, 1, true, 0, "Home"},
        {dBase_DB::GoPrevious, 1, true, 0, "Home"},
        {4, 1, false, 100, "Home"},                   // outside: the buffer keeps the last record
        {0, 1, false, 100, "Home"},
        {-9, 1, false, 100, "Home"},
        {2, 2, true, 0, "Away\xC3\xA9"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.go);
        table.GoTo(s.go);
        EXPECT_EQ(table.CurrentRecord(), s.current);
        EXPECT_EQ(table.Usable(), s.usable);
        EXPECT_EQ(table.StatusCode(), s.status);
        EXPECT_EQ(table.GetFieldValue("TEAM", "def", false), QString::fromUtf8(s.team));
    }
    table.GoTo(dBase_DB::GoLast);
    EXPECT_TRUE(table.AtLast());
}

TEST_F(DbfSource, UnopenableOrUnknownTablesGiveDefaults)
{
    {
        // A table that cannot be opened reports StatusOpenFailed and answers every column with the
        // default.
        dBase_DB table(dir_.filePath("absent.dbf"));
        EXPECT_EQ(table.StatusCode(), dBase_DB::StatusOpenFailed);
        EXPECT_FALSE(table.Usable());
        table.GoTo(1);
        EXPECT_EQ(table.GetFieldValue("TEAM", "def", false), "def");
    }
    // With its first byte replaced by one of these versions the table is refused.
    for (char version : {'\x02', '\x04', '\xF5'}) {
        SCOPED_TRACE(int(version));
        QByteArray bytes = scoreTable();
        bytes[0] = version;
        dBase_DB table(write("v.dbf", bytes));
        EXPECT_FALSE(table.Usable());
        table.GoTo(1);
        EXPECT_EQ(table.GetFieldValue("TEAM", "def", false), "def");
    }
    // With these versions the table is accepted and the first record reads as before.
    for (char version : {'\x30', '\x83'}) {
        QByteArray bytes = scoreTable();
        bytes[0] = version;
        dBase_DB table(write("v.dbf", bytes));
        table.GoTo(1);
        EXPECT_EQ(table.GetFieldValue("TEAM", "def", false), "Home");
    }
}

// Cut and damaged tables: no crash, no read outside the file, and values that stay sane.
TEST_F(DbfSource, TruncatedAndCorruptTables)
{
    const QByteArray good = scoreTable();
    // patched overwrites bytes of the good table in place, starting at offset at, and keeps its
    // length.
    const auto patched = [&](int at, QByteArray bytes) {
        QByteArray b = good;
        b.replace(at, int(bytes.size()), bytes);
        return b;
    };
    // Offsets follow the table's layout: a 32-byte header, 32 bytes per column, then one
    // terminator byte, so records begin at 32 + 32 * 5 + 1 = 193. The record count sits at 4, the
    // header length at 8 and the record length at 10; 32 + 16 is TEAM's length byte and 32 + 32 +
    // 17 is SCORE's decimals.
    struct Case {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"one byte", good.left(1)},
        {"cut header", good.left(31)},
        {"header only", good.left(32)},
        {"cut descriptors", good.left(32 + 32 * 2 + 5)},
        {"no records", good.left(32 + 32 * 5 + 1)},
        {"cut record", good.left(32 + 32 * 5 + 1 + 20)},
        {"cut last record", good.left(good.size() - 5)},
        {"huge record count", patched(4, QByteArray("\xFF\xFF\xFF\xFF", 4))},
        {"header length 0", patched(8, QByteArray("\0\0", 2))},
        {"header length 33", patched(8, QByteArray("\x21\0", 2))},
        {"header length max", patched(8, QByteArray("\xFF\xFF", 2))},
        {"record length 0", patched(10, QByteArray("\0\0", 2))},
        {"record length 1", patched(10, QByteArray("\x01\0", 2))},
        {"record length max", patched(10, QByteArray("\xFF\xFF", 2))},
        {"column longer than record", patched(32 + 16, QByteArray("\xFF", 1))},
        {"decimals beyond length", patched(32 + 32 + 17, QByteArray("\xFF", 1))},
        {"name without NUL", patched(32, QByteArray("TEAMTEAMTEAM", 11))},
        {"early terminator", patched(32 + 32, QByteArray("\x0D", 1))},
        {"utf-16 mark only", makeDbf({{"TEAM", 'C', 3, 0}}, {{QByteArray("\xFF\xFE#", 3)}})},
        {"utf-16 odd", makeDbf({{"TEAM", 'C', 4, 0}}, {{QByteArray("\xFF\xFE" "A#", 4)}})},
        {"utf-16 two bytes", makeDbf({{"TEAM", 'C', 2, 0}}, {{QByteArray("\xFF\xFE", 2)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        dBase_DB table(write("cut.dbf", c.bytes));
        // Each table is walked to records inside and far outside it, to both ends and back, and
        // each column is read trimmed and raw, including a name longer than any stored one.
        for (int go : {1, 2, 3, dBase_DB::GoLast, dBase_DB::GoNext, dBase_DB::GoPrevious, 70000}) {
            table.GoTo(go);
            for (const char* column : {"TEAM", "SCORE", "GOALS", "WIDE", "TEAMTEAMTEA"}) {
                const QString value = table.GetFieldValue(column, "def", false);
                // A value never exceeds 65535 characters, whatever the header claims.
                EXPECT_LE(value.size(), 65535);
                table.GetFieldValue(column, "def", true);
            }
        }
    }
    // Every cut and, seeded, single damaged bytes everywhere.
    std::mt19937 random(7);
    // Every prefix from empty to the whole table, and in each round the full table with one byte
    // set to a random value; the fixed seed keeps runs alike.
    for (qsizetype cut = 0; cut <= good.size(); ++cut) {
        QByteArray damaged = good;
        damaged[random() % damaged.size()] = char(random());
        for (const QByteArray& bytes : {good.left(cut), damaged}) {
            dBase_DB table(write("cut.dbf", bytes));
            for (int go : {1, 3, dBase_DB::GoLast}) {
                table.GoTo(go);
                table.GetFieldValue("TEAM", "def", false);
                table.GetFieldValue("SCORE", "def", true);
            }
        }
    }
    // A record count far past the file: the last record is outside the table, quietly (a data
    // field positions on it at every refresh, so a warning each time would flood the log).
    {
        // The handler must be a plain function pointer, so the lambda cannot capture and counts in
        // a static instead.
        static int warnings = 0;
        warnings = 0;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
            // Debug and info messages are allowed; anything from a warning up counts.
            if (type != QtDebugMsg && type != QtInfoMsg)
                ++warnings;
        });
        QByteArray far = patched(4, QByteArray("\xFF\xFF\xFF\xFF", 4));
        far.replace(10, 2, QByteArray("\xFF\xFF", 2));   // the longest records: 2^48 bytes in
        dBase_DB table(write("cut.dbf", far));
        table.GoTo(dBase_DB::GoLast);
        // Positioning twice checks that a repeat stays quiet too, as the field repeats it at every
        // refresh.
        table.GoTo(dBase_DB::GoLast);
        // The previous handler is restored before the checks, so a failed expectation's message is
        // not counted.
        qInstallMessageHandler(previous);
        EXPECT_EQ(table.StatusCode(), dBase_DB::StatusOutOfRange);
        EXPECT_EQ(warnings, 0);
    }
    // A few of them with the values they must give.
    {
        dBase_DB table(write("cut.dbf", good.left(32 + 32 * 5 + 1 + 20)));
        table.GoTo(1);   // the first record is cut: outside the table
        EXPECT_EQ(table.StatusCode(), dBase_DB::StatusOutOfRange);
        // The blank buffer, not the default.
        EXPECT_EQ(table.GetFieldValue("TEAM", "def", false), "");
    }
    {
        dBase_DB table(write("cut.dbf", makeDbf({{"TEAM", 'C', 3, 0}}, {{QByteArray("\xFF\xFE#", 3)}})));
        table.GoTo(1);
        // A UTF-16 mark followed by only one byte reads as empty.
        EXPECT_EQ(table.GetFieldValue("TEAM", "def", false), "");
    }
    {
        dBase_DB table(write("cut.dbf", patched(32 + 16, QByteArray("\xFF", 1))));
        table.GoTo(1);   // TEAM claims 255 bytes: it gets the rest of the record
        EXPECT_TRUE(table.GetFieldValue("TEAM", "def", false).startsWith("Home"));
    }
}

TEST_F(DbfSource, FieldReadsItsColumnAndRecord)
{
    field_.Source = source(write("scores.dbf", scoreTable()));
    // The column comes from the field's Name and the record from RecordNumber; with PictureVisible
    // set, the picture takes the same value, even the blank one read outside the table.
    struct Case {
        const char* name;
        int record;
        bool pictureVisible;
        const char* text;
        const char* picture;
    } cases[] = {
        {"Goals", 2, false, "12", "old"},
        {"goals", 0, false, "3", "old"},       // record 0 reads the first
        {"Played", 1, false, "old", "old"},    // a date column keeps the current value
        {"team", 9, true, "", ""},             // outside the table: the blank buffer
        {"Team", 1, true, "Home", "Home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field_.Name = c.name;
        field_.RecordNumber = static_cast<std::uint16_t>(c.record);
        field_.PictureVisible = c.pictureVisible;
        QString text = "old";
        QByteArray picture = "old";
        EXPECT_TRUE(ReadSourceValue(field_, text, picture, true));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(picture, c.picture);
    }
    field_.Source = source(dir_.filePath("absent.dbf"));
    field_.Name = "TEAM";
    QString text = "old";
    QByteArray picture;
    // A table that cannot be opened still counts as read, but the text keeps its old value.
    EXPECT_TRUE(ReadSourceValue(field_, text, picture, true));
    EXPECT_EQ(text, "old");
}

// --- web pages -----------------------------------------------------------------------------------

TEST(WebPage, ParagraphSearch)
{
    // In the numbered rows, where the name appears in no paragraph, record 1 is "7", the paragraph
    // after the first. A keyed paragraph reads "NAME_n = value" with the blanks around the value
    // trimmed and n matched against the record. A paragraph whose close never comes is not read.
    struct Case {
        const char* label;
        const char* page;
        const char* name;
        int record;
        const char* expected;
    } cases[] = {
        {"numbered", "<p>x</p><P>7</P><p>9</p>", "any", 2, "9"},
        {"numbered first", "<p>x</p><P>7</P><p>9</p>", "any", 1, "7"},
        {"numbered beyond", "<p>7</p><p>9</p>", "any", 3, ""},
        {"keyed", "<P>SCORE_1 = 1:0</P><P>SCORE_2 = 3:1 </P>", "score", 2, "3:1"},
        {"keyed without index is 1", "<p>Team=Home</p>", "team", 1, "Home"},
        {"keyed index not a number", "<p>HOME_SCORE_2=2</p>", "score", 1, "2"},   // read after the first "_"
        {"keyed other index", "<p>SCORE_3=2</p>", "score", 1, ""},
        {"keyed case of value kept", "<p>team = Mixed Case</p>", "TEAM", 1, "Mixed Case"},
        {"no close", "<P>7", "any", 1, ""},
        {"close lost later", "<P>x</P><P>7", "any", 1, ""},
        {"close before open", "</P><P>7</P>", "any", 1, "7"},   // an empty paragraph first
        {"no paragraphs", "7", "any", 1, ""},
        {"empty", "", "any", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ParseParagraphValue(QString::fromUtf8(c.page), QString::fromUtf8(c.name), c.record),
                  QString::fromUtf8(c.expected));
    }
}

TEST(WebPage, FetchedThroughHttp)
{
    // Each route answers one request. /secret gives the page only when the request carries the
    // header it expects, and otherwise answers 401 with a Basic challenge.
    HttpResponder server({
        {"/scores", [](const QByteArray&) { return HttpResponder::Ok("<html><body><P>Score_1 = 1:0</P><p>SCORE_2 = 3:1</p></body>"); }},
        {"/ansi", [](const QByteArray&) { return HttpResponder::Ok("<p>team=Caf\xE9</p>"); }},
        {"/secret",
         [](const QByteArray& request) {
             // An empty user name and password: "Basic " + base64(":").
             if (request.contains("Authorization: Basic Og=="))
                 return HttpResponder::Ok("<p>7</p>");
             return HttpResponder::Answer {"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"feed\"", "no"};
         }},
        {"/feed.xml", [](const QByteArray&) { return HttpResponder::Ok(Rss); }},
    });
    FieldType field(nullptr);
    field.Name = "score";
    field.RecordNumber = 2;
    // The responder's url gives an http address on its own port.
    field.Source = server.url("/scores");
    field.PictureVisible = 1;
    QString text = "old";
    QByteArray picture = "old";
    // The last argument is false, yet the web page is fetched and read: record 2 of "score" is
    // "3:1", matched though the page writes "Score_1" and "SCORE_2".
    EXPECT_TRUE(ReadSourceValue(field, text, picture, false));
    EXPECT_EQ(text, "3:1");
    EXPECT_EQ(picture, "3:1");

    field.Name = "TEAM";
    field.RecordNumber = 1;
    field.Source = server.url("/ansi");
    // The page declares no encoding, and the expected "Café" shows how its one non-ASCII byte is
    // decoded.
    EXPECT_EQ(ReadWebValue(field), QString::fromUtf8("Café"));

    field.Source = server.url("/secret");
    // After the refusal the read still succeeds, with the empty credentials /secret accepts.
    EXPECT_EQ(ReadWebValue(field), "7");

    // An XML path after a web address is fetched and searched like a local document.
    EXPECT_EQ(ReadXmlValue(server.url("/feed.xml") + "#$channel->item[2]->title"), QString::fromUtf8("Second é"));
    // The classifier calls any letter case of the scheme a web address; the XML reader fetches it too.
    const QByteArray upper = server.url("/feed.xml").replace("http://", "HTTP://");
    EXPECT_EQ(ReadXmlValue(upper + "#$channel->item[2]->title"), QString::fromUtf8("Second é"));
}

TEST(WebPage, FailuresGiveAnEmptyValue)
{
    QTemporaryDir dir;
    QFile local(dir.filePath("secret.txt"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("<p>1</p>");
    local.close();
    // A file URL to a local file holding a readable paragraph; the redirect points at it.
    const QByteArray fileUrl = "file://" + dir.filePath("secret.txt").toUtf8();

    // One route for each failure: an error status with a body, a refusal, a redirect to that file,
    // a connection left silent, and a body of 17 MiB.
    HttpResponder server({
        {"/error", [](const QByteArray&) { return HttpResponder::Answer {"HTTP/1.0 500 Oops", "<p>1</p>"}; }},
        {"/denied",
         [](const QByteArray&) {
             return HttpResponder::Answer {"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"", "<p>1</p>"};
         }},
        {"/redirect",
         [fileUrl](const QByteArray&) { return HttpResponder::Answer {"HTTP/1.0 302 Found\r\nLocation: " + fileUrl, ""}; }},
        {"/silent", [](const QByteArray&) { return HttpResponder::Answer {"", "", true}; }},
        {"/big", [](const QByteArray&) { return HttpResponder::Ok(QByteArray(17 * 1024 * 1024, 'x')); }},
    });
    struct Case {
        const char* label;
        QByteArray url;
    } cases[] = {
        {"server error", server.url("/error")},
        {"authorization refused", server.url("/denied")},
        {"redirect to a local file", server.url("/redirect")},
        {"no answer in time", server.url("/silent")},
        {"page too large", server.url("/big")},
        {"local file address", fileUrl},
        {"nothing listening", "http://127.0.0.1:1/"},
        {"not an address", "http://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        bool fetched = true;
        // Every failure gives empty bytes and clears fetched, even where the server sent a body
        // that would have parsed; HttpGet is given 500 as its wait.
        EXPECT_EQ(HttpGet(c.url, 500, &fetched), QByteArray());
        EXPECT_FALSE(fetched);
    }
    FieldType field(nullptr);
    field.Source = server.url("/error");
    QString text = "old";
    QByteArray picture;
    // A failed fetch still counts as a read: the old text is replaced by the empty value.
    EXPECT_TRUE(ReadSourceValue(field, text, picture, false));
    EXPECT_EQ(text, "");
}

// --- spreadsheets ---------------------------------------------------------------------------------

QByteArray makeXlsx()
{
    // A minimal workbook: the second sheet's target is an absolute path and the first a relative
    // one; the second shared string is split over two runs and reads as one; E3 points at a shared
    // string that does not exist.
    return makeZip({
        {"[Content_Types].xml", "<Types/>"},
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"rel\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
         "<sheet name=\"Scores\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml",
         "<sst><si><t>Home</t></si><si><r><t>Aw</t></r><r><t>ay \xC3\xA9</t></r></si></sst>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>42.5</v></c></row>"
         "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>1</v></c><c r=\"C3\" t=\"inlineStr\"><is><t>inline</t></is></c>"
         "<c r=\"D3\" t=\"b\"><v>1</v></c><c r=\"E3\" t=\"s\"><v>7</v></c></row></sheetData></worksheet>"},
        {"xl/worksheets/sheet2.xml", "<worksheet><sheetData><row r=\"2\"><c r=\"A2\"><v>3</v></c></row></sheetData></worksheet>"},
    });
}

QByteArray makeOds()
{
    // Row 1 holds "Home" and the next row stands for 1048570 empty rows, so the last row is 1 +
    // 1048570 + 1 = 1048572; its first cell stands for two empty columns, which puts "two lines"
    // in column C. The sheet named Other comes first and must not be read for Sheet1.
    return odsWith("<table:table table:name=\"Other\"><table:table-row><table:table-cell><text:p>wrong</text:p>"
                   "</table:table-cell></table:table-row></table:table>"
                   "<table:table table:name=\"Sheet1\">"
                   "<table:table-row><table:table-cell><text:p>Home</text:p></table:table-cell></table:table-row>"
                   "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell/></table:table-row>"
                   "<table:table-row><table:table-cell table:number-columns-repeated=\"2\"/>"
                   "<table:table-cell><text:p>two</text:p><text:p>lines</text:p></table:table-cell></table:table-row>"
                   "</table:table>");
}

using SpreadsheetSource = SourceFolder;

TEST_F(SpreadsheetSource, CellsOfEachFormat)
{
    const QByteArray xlsx = source(write("book.xlsx", makeXlsx()));
    const QByteArray ods = source(write("book.ods", makeOds()));
    const QByteArray sxc = source(write("book.SXC", makeOds()));
    const QByteArray xls = source(write("book.xls", "not readable here"));
    // A source is the file name, "#$", a sheet name and a cell. Cells of the xlsx, ods and sxc
    // books read alike, two paragraphs of an ods cell join with "\n", and a book that cannot be
    // read gives empty.
    struct Case {
        QByteArray source;
        QString expected;
    } cases[] = {
        {xlsx + "#$Sheet1.A1", "Home"},
        {xlsx + "#$Sheet1.B1", "42.5"},
        {xlsx + "#$Sheet1.B3", QString::fromUtf8("Away é")},
        {xlsx + "#$Sheet1.C3", "inline"},
        {xlsx + "#$Sheet1.D3", "TRUE"},
        {xlsx + "#$Sheet1.E3", ""},           // shared string out of range
        {xlsx + "#$Sheet1.A", "Home"},        // no row number: row 1
        {xlsx + "#$Sheet1.AB", "Home"},       // only the first letter names the column
        {xlsx + "#$Scores.A2", "3"},
        {xlsx + "#$Sheet1.Z9", ""},
        {xlsx + "#$sheet1.A1", ""},           // sheet names compare with case
        {xlsx + "#$Sheet1", ""},              // no cell
        {xlsx + "#$Sheet1.", ""},
        {xlsx + "#$Sheet1.@1", ""},
        {xlsx, ""},
        {ods + "#$Sheet1.A1", "Home"},
        {ods + "#$Sheet1.C1048572", "two\nlines"},   // after repeated rows and columns
        {ods + "#$Sheet1.B1048572", ""},
        {ods + "#$Other.A1", "wrong"},
        {ods + "#$Missing.A1", ""},
        {sxc + "#$Sheet1.A1", "Home"},
        {xls + "#$Sheet1.A1", ""},
        {source(dir_.filePath("absent.xlsx")) + "#$Sheet1.A1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        EXPECT_EQ(ReadSpreadsheetCell(c.source), c.expected);
    }
}

TEST_F(SpreadsheetSource, OnlyWhenAllowed)
{
    field_.Source = source(write("book.xlsx", makeXlsx())) + "#$Sheet1.A1";
    field_.PictureVisible = 1;
    QString text = "old";
    QByteArray picture = "old";
    // With false as the last argument a workbook is not read at all: false is returned and the
    // text stays.
    EXPECT_FALSE(ReadSourceValue(field_, text, picture, false));
    EXPECT_EQ(text, "old");
    // With true the cell is read, and with PictureVisible set the picture takes it too.
    EXPECT_TRUE(ReadSourceValue(field_, text, picture, true));
    EXPECT_EQ(text, "Home");
    EXPECT_EQ(picture, "Home");
}

TEST_F(SpreadsheetSource, UnreadableBinaryWorkbooks)
{
    const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // Binary workbooks that begin with the signature, or that hold nothing at all, read as empty.
    struct Case {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"signature only", ole},
        {"signature and zeros", ole + QByteArray(504, '\0')},
        {"signature and garbage", ole + QByteArray(4096, '\x5A')},
        {"text", "Sheet1,A1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ReadSpreadsheetCell(source(write("book.xls", c.bytes)) + "#$Sheet1.A1"), "");
    }
}

TEST(ZipEntry, CutAndDamagedArchives)
{
    // Two entries: a.txt with its 11 bytes of text, and b.xml with 5000 equal bytes.
    const QByteArray good = makeZip({{"a.txt", "stored text"}, {"b.xml", QByteArray(5000, 'b')}});
    QByteArray contents;
    ASSERT_TRUE(ombrix::ReadZipEntry(good, "a.txt", contents));
    EXPECT_EQ(contents, "stored text");
    ASSERT_TRUE(ombrix::ReadZipEntry(good, "b.xml", contents));
    EXPECT_EQ(contents, QByteArray(5000, 'b'));
    // An entry that is not in the archive is not found.
    EXPECT_FALSE(ombrix::ReadZipEntry(good, "c.xml", contents));

    // patched counts a negative offset from the end.
    const auto patched = [&](qsizetype at, QByteArray bytes) {
        QByteArray b = good;
        b.replace(at < 0 ? good.size() + at : at, bytes.size(), bytes);
        return b;
    };
    // The end-of-directory record fills the last 22 bytes, so end is where it starts; b.xml's
    // directory entry, 46 fixed bytes plus its five-byte name, ends there.
    const qsizetype end = good.size() - 22;
    const qsizetype b = end - 51;   // b.xml's directory entry, the last one
    // Inside b.xml's entry the method sits at 10, the packed size at 20, the inflated size at 24
    // and the local header offset at 42; the directory offset is at end + 16. "deflate data
    // garbage" lands 30 + 5 + 11 + 30 + 5 = 81 bytes in, past a.txt's header, name and data and
    // b.xml's header and name, at the start of b.xml's data.
    struct Case {
        const char* label;
        QByteArray archive;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut in the data", good.left(60)},
        {"no end record", good.left(end)},
        {"cut end record", good.left(good.size() - 3)},
        {"directory offset wild", patched(end + 16, QByteArray("\xF0\xFF\xFF\x7F", 4))},
        {"local offset wild", patched(b + 42, QByteArray("\xFF\xFF\xFF\x7F", 4))},
        {"inflated size huge", patched(b + 24, QByteArray("\xFF\xFF\xFF\xFF", 4))},
        {"inflated size small", patched(b + 24, QByteArray("\x10\0\0\0", 4))},
        {"packed size huge", patched(b + 20, QByteArray("\xFF\xFF\xFF\x7F", 4))},
        {"unknown method", patched(b + 10, QByteArray("\x09\0", 2))},
        {"deflate data garbage", patched(30 + 5 + 11 + 30 + 5, QByteArray(8, '\xAA'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(ombrix::ReadZipEntry(c.archive, "b.xml", contents));
    }
    // The entry count at end + 10 set to its largest value, with a lookup of a missing entry, must
    // still end without a find.
    EXPECT_FALSE(ombrix::ReadZipEntry(patched(end + 10, QByteArray("\xFF\xFF", 2)), "c.xml", contents));
    // Every prefix of the archive, then 2000 single damaged bytes with a fixed seed; these calls
    // must only return.
    for (qsizetype cut = 0; cut < good.size(); ++cut)
        ombrix::ReadZipEntry(good.left(cut), "b.xml", contents);
    std::mt19937 random(11);
    for (int i = 0; i < 2000; ++i) {
        QByteArray damaged = good;
        damaged[random() % damaged.size()] = char(random());
        ombrix::ReadZipEntry(damaged, "b.xml", contents);
    }

    // A damaged document in place of a workbook reads as empty.
    QTemporaryDir dir;
    // The same broken archives, saved as a workbook, read as an empty cell.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QFile file(dir.filePath("book.xlsx"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.archive);
        file.close();
        EXPECT_EQ(ReadSpreadsheetCell(dir.filePath("book.xlsx").toUtf8() + "#$Sheet1.A1"), "");
    }
}

// --- what a source may name ----------------------------------------------------------------------

// Every kind of file source given a FIFO (which blocks its reader until a writer comes), a device
// that never ends, and a sparse file one byte over the reading cap: nothing is read, nothing
// hangs, and every reader gives its "nothing read" answer.
TEST_F(SourceFolder, OnlyRegularFilesOfABoundedSize)
{
    // mkfifo makes a named pipe; opening it to read would wait for a writer.
    const auto fifo = [this](const char* name) {
        const QString path = dir_.filePath(QString::fromLatin1(name));
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << name;
        return path;
    };
    // Resizing without writing gives a file of the wanted size without writing its data.
    const auto sparse = [this](const char* name, qint64 size) {
        const QString path = dir_.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return path;
    };
    // One byte over the cap on source files.
    const qint64 overText = MaxSourceFileBytes + 1;
    const QString text[] = {fifo("feed.txt"), QStringLiteral("/dev/zero"), sparse("big.txt", overText)};
    for (const QString& path : text) {
        SCOPED_TRACE(path.toStdString());
        // ReadFieldTextFile gives an empty string here, not the default it gives for a missing
        // file.
        EXPECT_EQ(ReadFieldTextFile(field_, path, "default"), "");
        field_.Source = path.toUtf8();
        QString value = "old";
        QByteArray picture = "old";
        EXPECT_FALSE(ReadSourceValue(field_, value, picture, true));
        EXPECT_EQ(value, "old");
    }
    for (const QString& path : {fifo("feed.xml"), sparse("big.xml", overText)}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(ReadXmlValue(path.toUtf8() + "#$channel->title"), "");
    }
    // Workbooks are measured against their own cap.
    const qint64 overWorkbook = MaxWorkbookBytes + 1;
    for (const QString& path : {fifo("fifo.ods"), fifo("fifo.xlsx"), sparse("big.ods", overWorkbook)}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(ReadSpreadsheetCell(path.toUtf8() + "#$Sheet1.A1"), "");
    }
    // A table on a pipe answers with the default.
    dBase_DB table(fifo("table.dbf"));
    table.GoTo(1);
    EXPECT_EQ(table.GetFieldValue("NAME", "default", false), "default");

    // Files at the cap are read whole.
    const QString atCap = sparse("cap.txt", MaxSourceFileBytes);
    // A file of exactly the cap is read whole, so the cap is inclusive.
    EXPECT_EQ(ReadFieldTextFile(field_, atCap, "default").size(), MaxSourceFileBytes);
}

// nested("d", 2) gives "<d><d></d></d>": depth opening tags, then as many closing ones.
QByteArray nested(const QByteArray& name, int depth)
{
    return QByteArray("<" + name + ">").repeated(depth) + QByteArray("</" + name + ">").repeated(depth);
}

TEST_F(XmlSource, DeepNestingIsRefusedBeforeTheDocumentIsBuilt)
{
    // A value next to 20 000 nested elements: the document is refused as a whole.
    const QByteArray deep = "<rss><channel><title>News</title>" + nested("d", 20000) + "</channel></rss>";
    // The whole document is refused, so even the shallow title reads as empty.
    EXPECT_EQ(ReadXmlValue(source(write("deep.xml", deep)) + "#$channel->title"), "");
    // Nesting real documents use still reads.
    const QByteArray shallow = "<rss><channel><title>News</title>" + nested("d", 200) + "</channel></rss>";
    // 200 levels still parse.
    EXPECT_EQ(ReadXmlValue(source(write("shallow.xml", shallow)) + "#$channel->title"), "News");
}

TEST_F(SpreadsheetSource, DeeplyNestedContent)
{
    const QByteArray table = "<table:table table:name=\"Sheet1\"><table:table-row><table:table-cell>"
                             "<text:p>Home</text:p></table:table-cell></table:table-row></table:table>";
    // 20 000 levels of elements in a small archive: an empty value, the stack untouched.
    const QByteArray deep = odsWith(nested("table:table-row-group", 20000) + table);
    // The repeated tags compress well, so the archive stays under 4000 bytes and its refusal comes
    // from the depth, not the size.
    EXPECT_LT(deep.size(), 4000);
    EXPECT_EQ(ReadSpreadsheetCell(source(write("deep.ods", deep)) + "#$Sheet1.A1"), "");
    // A table inside a hundred wrappers, beside deep groups without one, is still found.
    const QByteArray wrapped = odsWith(nested("table:table-row-group", 100)
                                       + QByteArray("<table:shapes>").repeated(100) + table
                                       + QByteArray("</table:shapes>").repeated(100));
    // A hundred wrappers around the table are within reach, and deep groups without a table beside
    // it do not stop the search.
    EXPECT_EQ(ReadSpreadsheetCell(source(write("wrapped.ods", wrapped)) + "#$Sheet1.A1"), "Home");
}

#ifdef OMBRIX_PROGRAM_DIR
// Puts folder in front of PATH while it lives, where the workbook helper is looked for.
class ProgramFolder {
public:
    // Puts the folder first in PATH with ":" as the separator, keeping the old value to restore on
    // destruction.
    explicit ProgramFolder(const QString& folder)
        : old_(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(folder) + ":" + old_);
    }
    ~ProgramFolder() { qputenv("PATH", old_); }

private:
    QByteArray old_;
};

TEST_F(SpreadsheetSource, BinaryWorkbookThroughTheHelper)
{
    const QString book = dir_.filePath("book.xls");
    // book.xls is copied from the test data folder into the test's own folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(OMBRIX_TEST_DATA "/book.xls"), book));
    // The helper is looked for through PATH, which starts with the built programs' folder while
    // programs lives.
    const ProgramFolder programs(QStringLiteral(OMBRIX_PROGRAM_DIR));
    struct Case {
        const char* cell;
        QString expected;
    } cases[] = {
        {"Sheet1.A1", "Home"},
        {"Sheet1.B1", "42"},
        {"Sheet1.C2", "2.5"},
        {"Sheet1.B3", QString::fromUtf8("Šeši ąčę")},
        {"Other.A1", "wrong"},
        {"Sheet1.Z9", ""},
        {"Missing.A1", ""},
    };
    // Each cell goes through the helper: numbers come back as written ("42", "2.5"), and a missing
    // sheet or cell gives empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(ReadSpreadsheetCell(book.toUtf8() + "#$" + c.cell), c.expected);
    }
}

TEST_F(SpreadsheetSource, AFaultOfTheWorkbookHelperCostsOneEmptyValue)
{
    const QString book = dir_.filePath("book.xls");
    ASSERT_TRUE(QFile::copy(QStringLiteral(OMBRIX_TEST_DATA "/book.xls"), book));
    QTemporaryDir fakes;
    ASSERT_TRUE(fakes.isValid());
    // Only the fake folder is put in front, so the helper found is the script written below under
    // the name XlsCellProgram.
    const ProgramFolder programs(fakes.path());
    const QString helper = fakes.filePath(QString::fromLatin1(XlsCellProgram));
    const char* scripts[] = {
        "#!/bin/sh\nprintf Home\nkill -SEGV $$\n",       // crashes after writing
        "#!/bin/sh\nprintf Home\nexit 3\n",              // fails after writing
        "#!/bin/sh\nexec yes Home\n",                    // floods its output
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        // The previous script is removed first, so each case writes a fresh file.
        QFile::remove(helper);
        QFile file(helper);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        // The script must be executable by its owner to be started.
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // A crash, a failing exit or endless output costs only this one value, which is empty
        // though "Home" was written first.
        EXPECT_EQ(ReadSpreadsheetCell(book.toUtf8() + "#$Sheet1.A1"), "");
    }
}
#endif

} // namespace
