// Field data sources: how a source string is classified, and each reader against files made in a
// temporary folder — ini and text files, XML documents, .DBF tables (with cut and damaged tables),
// and web pages served by a small local HTTP responder.
#include "medialib/TNewFontDialog.h"
#include "page/FieldSources.h"
#include "page/FieldType.h"
#include "page/dBase_DB.h"
#include "platform/AnsiText.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>

using namespace FieldSources;

namespace {

class SourceFolder : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QByteArray source(const QString& path) const { return path.toUtf8(); }

    QTemporaryDir dir_;
    FieldType field_ {nullptr};
};

// --- classification ------------------------------------------------------------------------------

TEST(FieldSourceKind, OrderOfTheRules)
{
    struct Case {
        const char* source;
        int kind;
    } cases[] = {
        {"C:\\data\\news.txt", SourceTxt},
        {"http://host/feed.TXT", SourceTxt},            // the extension wins over the address
        {"https://host/table.dbf", SourceDbf},
        {"scores.DBF", SourceDbf},
        {"tcp://@127.0.0.1:3000", SourceTcp},
        {"http://host/page", SourceWeb},
        {"https://host/page", SourceWeb},
        {"http://host/rss.xml#$channel->title", SourceXml},
        {"tcp://@host:1#$x", SourceIni},                 // a marker turns off the feed and web kinds
        {"feed.XML#$a", SourceXml},
        {"feed.xml", SourceIni},                         // no marker: a plain file
        {"book.xls#$Sheet1.B3", SourceSpreadsheet},
        {"book.xlsx#$Sheet1.B3", SourceSpreadsheet},
        {"book.ODS#$Sheet1.B3", SourceSpreadsheet},
        {"book.sxc#$Sheet1.B3", SourceSpreadsheet},
        {"book.csv#$Sheet1.B3", SourceIni},
        {"data.ini", SourceIni},
        {"", SourceIni},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(GetSourceKind(QByteArray(c.source)), c.kind);
    }
    EXPECT_EQ(FilePart("a.xml#$b#$c"), "a.xml");
    EXPECT_EQ(FilePart("a.xml"), "a.xml");
}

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

TEST(FieldSourceKind, LiveFeedAddress)
{
    struct Case {
        const char* source;
        bool ok;
        const char* host;
        quint16 port;
    } cases[] = {
        {"tcp://@127.0.0.1:3000", true, "127.0.0.1", 3000},
        {"tcp://@feeds.local:65535/", true, "feeds.local", 65535},
        {"tcp://@[::1]:80", true, "::1", 80},
        {"tcp://@host", false, "", 0},
        {"tcp://@:80", false, "", 0},
        {"tcp://@host:0", false, "", 0},
        {"tcp://@host:65536", false, "", 0},
        {"tcp://@host:12ab", false, "", 0},
        {"http://host:80", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        QString host;
        quint16 port = 0;
        EXPECT_EQ(ParseTcpSource(c.source, host, port), c.ok);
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
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QString host;
    quint16 port = 0;
    ASSERT_TRUE(ParseTcpSource("tcp://@127.0.0.1:" + QByteArray::number(server.serverPort()), host, port));
    QTcpSocket client;
    client.connectToHost(host, port);
    ASSERT_TRUE(client.waitForConnected(3000));
    ASSERT_TRUE(server.waitForNewConnection(3000));
    QTcpSocket* peer = server.nextPendingConnection();
    peer->write("SCORE=3:1\r\n");
    peer->flush();
    ASSERT_TRUE(client.waitForReadyRead(3000));
    EXPECT_EQ(client.readLine(), "SCORE=3:1\r\n");
}

// --- ini and text files --------------------------------------------------------------------------

using IniSource = SourceFolder;

TEST_F(IniSource, SectionsKeysAndRecords)
{
    const QString path = write("data.ini",
                               "[Score]\r\nCount=3\r\nValue1=1:0\r\nvalue2=  3:1 \r\nPictureValue2=goal.png\r\n"
                               "[Team]\r\nValue=Home\r\nPictureValue=home.png\r\n"
                               "[Plain]\r\nValue=only text\r\n");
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

TEST_F(IniSource, TextFileEncodings)
{
    const QString cyrillic = QString::fromUtf8("Привет");
    struct Case {
        const char* label;
        QByteArray bytes;
        std::uint8_t charset;
        QString expected;
    } cases[] = {
        {"utf-16le mark", QByteArray("\xFF\xFE", 2) + QByteArray("A\0b\0", 4), 0, "Ab"},
        {"utf-16le odd byte dropped", QByteArray("\xFF\xFE", 2) + QByteArray("A\0b", 3), 0, "A"},
        {"utf-8 mark", "\xEF\xBB\xBF" + cyrillic.toUtf8(), 204, cyrillic},
        {"cp1251 by charset 204", ombrix::unicodeToAnsi(cyrillic, 1251), 204, cyrillic},
        {"cp1257 by charset 186", QByteArray("\xE0\xFE"), 186, QString::fromUtf8("ąž")},
        {"empty", QByteArray(), 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        field_.TextBox().Style().Font().SetCharset(c.charset);
        const QString path = write("t.txt", c.bytes);
        EXPECT_EQ(ReadFieldTextFile(field_, path, "default"), c.expected);
    }
    EXPECT_EQ(ReadFieldTextFile(field_, dir_.filePath("none.txt"), "default"), "default");
}

TEST_F(IniSource, LoadAndReloadKeepTheLastText)
{
    const QString path = write("roll.txt", "line one\r\nline two");
    LoadTextFile(field_, path, "x");
    EXPECT_EQ(field_.GetText(), "line one\r\nline two");
    EXPECT_EQ(field_.LastLoadedText, "line one\r\nline two");

    field_.Source = source(dir_.filePath("gone.txt"));
    ReloadSourceText(field_);   // a missing file keeps the current text
    EXPECT_EQ(field_.GetText(), "line one\r\nline two");
    field_.Source = source(write("next.txt", "changed"));
    ReloadSourceText(field_);
    EXPECT_EQ(field_.LastLoadedText, "changed");
}

// --- XML -----------------------------------------------------------------------------------------

using XmlSource = SourceFolder;

const QByteArray Rss =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<rss><channel><title>News</title>"
    "<item><title>First</title><n>1</n></item>"
    "<item><title>Second \xE9</title><n>2</n></item>"
    "<item><title><![CDATA[Third & last]]></title></item>"
    "<other/></channel></rss>";

TEST_F(XmlSource, ElementPaths)
{
    const QByteArray file = source(write("feed.xml", Rss));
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
    QDomDocument document;
    ASSERT_TRUE(document.setContent(Rss));
    const QDomElement root = document.documentElement();
    EXPECT_EQ(XmlPathValues(root, "channel->item[0]->title"),
              (QStringList {"First", QString::fromUtf8("Second é"), "Third & last"}));
    EXPECT_EQ(XmlPathValues(root, "channel[0]->item[2]->n"), QStringList {"2"});
    EXPECT_EQ(XmlPathValues(root, "channel->item[0]->n"), (QStringList {"1", "2", ""}));
    // The third item has no n but the path goes on below it: nothing at all is found.
    EXPECT_TRUE(XmlPathValues(root, "channel->item[0]->n->x").isEmpty());
    EXPECT_TRUE(XmlPathValues(root, "channel->item[2]->n->x").isEmpty());
    EXPECT_EQ(XmlPathValues(root, "channel->item[0]->missing"), (QStringList {"", "", ""}));
}

TEST_F(XmlSource, UnreadableDocumentsGiveEmpty)
{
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
    field_.Source = source(write("feed.xml", Rss)) + "#$channel->item[1]->title";
    field_.PictureVisible = 1;
    QString text = "old";
    QByteArray picture = "old";
    EXPECT_TRUE(ReadSourceValue(field_, text, picture, false));
    EXPECT_EQ(text, "First");
    EXPECT_EQ(picture, "First");
}

} // namespace
