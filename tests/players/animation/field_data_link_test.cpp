// The data socket of a live field: which received lines reach which field, how the lines are cut
// (a value split across two TCP segments arrives whole, an endless line costs no memory), the
// address rules, and the reconnection 5 s after a loss, timed by a fake clock.
#include "players/animation/FieldDataLink.h"

#include "page/fields/FieldType.h"
#include "page/model/TOmbrixClientSocket.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "support/Marker.h"
#include "support/TestEnvironment.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace FieldData;

// Each case gives MatchFieldLine one received line, a field name and a record number. It returns
// whether the line belongs to that field and, if it does, writes everything after the line's first
// '=' into the out value. Names compare without regard to letter case, and a key with a dot
// reaches only the record named after it.
TEST(FieldDataLine, KeysMatchByNameAndRecord)
{
    struct Case {
        const char* name;
        const char* line;
        const char* field;
        int record;
        bool matches;
        const char* value;
    };
    const Case cases[] = {
        {"same name", "Score=3:1", "Score", 1, true, "3:1"},
        {"other letter case", "sCoRe=2", "SCORE", 7, true, "2"},
        {"no dot: any record", "score=9", "Score", 42, true, "9"},
        {"dot and the record", "SCORE.2=x", "score", 2, true, "x"},
        {"dot and another record", "SCORE.3=x", "score", 2, false, ""},
        {"dot with no number is record 0", "SCORE.a=z", "score", 0, true, "z"},
        {"other name", "Team=A", "Score", 1, false, ""},
        {"value keeps later '='", "Eq=a=b", "eq", 1, true, "a=b"},
        {"empty value", "Score=", "Score", 1, true, ""},
        {"no '=' reaches a nameless field", "just text", "", 1, true, "just text"},
        {"no '=' never reaches a named field", "just text", "Score", 1, false, ""},
        {"utf-8 value", "City=Z\xC3\xBCrich", "city", 1, true, "Z\u00FCrich"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value starts non-empty, so the "Score=" case shows that a match overwrites it with
        // an empty string and does not leave it untouched.
        QString value = QStringLiteral("unchanged");
        EXPECT_EQ(MatchFieldLine(c.line, c.field, std::uint16_t(c.record), value), c.matches);
        if (c.matches) {
            EXPECT_EQ(value, QString::fromUtf8(c.value));
        }
    }
}

// TFieldLineSplitter keeps the bytes after the last CR LF and puts them in front of the next Feed.
// Each Feed returns, in order and without their CR LF, only the lines it completed.
TEST(FieldDataLine, TextAfterTheLastLineEndWaitsForTheNextRead)
{
    TFieldLineSplitter splitter;
    EXPECT_EQ(splitter.Feed("A=1\r\nB=hel"), QList<QByteArray>({"A=1"}));
    // The pending bytes become "B=hello" and a CR; a CR alone is not yet a line end, so nothing is
    // returned.
    EXPECT_EQ(splitter.Feed("lo\r"), QList<QByteArray>());
    // The CR LF itself split between two reads still ends the line.
    EXPECT_EQ(splitter.Feed("\nC=3\r\n"), QList<QByteArray>({"B=hello", "C=3"}));
    EXPECT_EQ(splitter.PendingBytes(), 0);
    // A bare LF is no line end.
    EXPECT_EQ(splitter.Feed("D=a\nb\r\n"), QList<QByteArray>({"D=a\nb"}));
}

// The loop feeds 64 × 4096 = 262144 bytes with no CR LF. The splitter returns nothing for them and
// holds at most MaxLineBytes + 1 of them. The overlong line is then dropped through its CR LF, so
// "tail" never comes out and the next line "A=ok" does.
TEST(FieldDataLine, AnEndlessLineIsDroppedAndTheNextOneArrives)
{
    TFieldLineSplitter splitter;
    const QByteArray chunk(4096, 'x');
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(splitter.Feed(chunk).isEmpty());
    EXPECT_LE(splitter.PendingBytes(), MaxLineBytes + 1) << "memory stays capped";
    EXPECT_EQ(splitter.Feed("tail\r\nA=ok\r\n"), QList<QByteArray>({"A=ok"}));
}

namespace {

// A local QTcpServer plays the feed. SetUp points the "Score" field's Source at the server's port,
// so each link a test opens connects there unless the test changes the Source first.
class DataLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.listen(QHostAddress::LocalHost));
        // Takes every pending connection, counts it in connections_ and keeps the latest in peer_,
        // the socket send() writes to; after a reconnect peer_ is the new socket.
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections_;
                peer_ = s;
            }
        });
        object_ = page_.InsertField(QRect(10, 10, 200, 40), nullptr);
        ASSERT_TRUE(object_ && object_->Field());
        object_->Field()->Name = "Score";
        object_->Field()->Source = "tcp://@127.0.0.1:" + QByteArray::number(server_.serverPort());
    }

    // The first callback collects each value the link delivers for the field. The second is the
    // link's clock and returns now_, so reconnect times move only when a test changes now_.
    std::unique_ptr<TFieldDataLink> open()
    {
        return std::make_unique<TFieldDataLink>(*object_, [this](const QString& v) { values_.append(v); },
            [this] { return now_; });
    }

    void send(const QByteArray& bytes)
    {
        peer_->write(bytes);
        // flush writes the bytes at once, so the split test's first half reaches the link before
        // the second half is sent.
        peer_->flush();
    }

    QTcpServer server_;
    TTitle page_;
    TGrafika* object_ = nullptr;
    QPointer<QTcpSocket> peer_;
    int connections_ = 0;
    QStringList values_;
    qint64 now_ = 1000000;
};

} // namespace

// The link connects where the feed's address says, read by the one parser the page's classifier
// has: the port follows the host's ":" up to a "/", 3216 when it is missing or no port, an IPv6
// host stands in brackets, and a source that is no feed opens nothing.
TEST_F(DataLinkTest, TheLinkConnectsWhereTheFeedAddressSays)
{
    struct Case {
        const char* source;
        bool open;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"tcp://@127.0.0.1", true, "127.0.0.1", 3216},
        {"tcp://@127.0.0.1:4000", true, "127.0.0.1", 4000},
        {"TCP://@127.0.0.1:4001", true, "127.0.0.1", 4001},
        {"tcp://@127.0.0.1:abc", true, "127.0.0.1", 3216},
        {"tcp://@127.0.0.1:99999", true, "127.0.0.1", 3216},
        {"tcp://@127.0.0.1:4002/", true, "127.0.0.1", 4002},
        {"tcp://@[::1]:4003", true, "::1", 4003},
        {"http://@127.0.0.1:4004/page", false, "", 0},   // a web page with an empty user name
        {"udp://@127.0.0.1:4005", false, "", 0},
        {"tcp://@127.0.0.1:4006#$x", false, "", 0},
        {"tcp://@", false, "", 0},
        {"C:\\data\\score.txt", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        object_->Field()->Source = c.source;
        auto link = open();
        ASSERT_EQ(link->IsOpen(), c.open);
        if (c.open) {
            EXPECT_EQ(link->Host(), QString::fromLatin1(c.host));
            EXPECT_EQ(link->Port(), c.port);
        }
    }
}

// The first send ends in the middle of a value. The second completes "SCORE=2:1", adds a line for
// another name and two keyed lines, and only record 1 reaches this field, giving exactly "2:1" and
// "3:1".
TEST_F(DataLinkTest, AValueSplitAcrossTwoSendsArrivesWhole)
{
    auto link = open();
    ASSERT_TRUE(link->IsOpen());
    EXPECT_EQ(link->Socket(), object_->Socket());
    ASSERT_TRUE(ombrix::test::waitFor([&] { return peer_ != nullptr; }));
    // ReadCount watches the link's socket, so the wait below ends once the half line has been
    // read, not merely sent.
    const ombrix::test::ReadCount reads(link->Socket());
    send("SCORE=2:");
    ASSERT_TRUE(ombrix::test::waitUntil("the half line read", [&] { return reads.Count() > 0; }));
    EXPECT_TRUE(values_.isEmpty()) << "half a line is no value";
    send("1\r\nTeam=Home\r\nscore.1=3:1\r\nscore.2=9\r\n");
    ASSERT_TRUE(ombrix::test::waitFor([&] { return values_.size() >= 2; }));
    // One more event pass lets any wrongly delivered extra value arrive before the list is
    // compared exactly.
    QCoreApplication::processEvents();
    EXPECT_EQ(values_, QStringList({"2:1", "3:1"}));
}

TEST_F(DataLinkTest, ALostConnectionIsTriedAgainFiveSecondsLater)
{
    auto link = open();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return connections_ == 1 && peer_; }));
    ASSERT_TRUE(ombrix::test::waitFor([&] { return link->Socket()->state() == QAbstractSocket::ConnectedState; }));
    peer_->disconnectFromHost();
    // The loss is seen on the link's socket, which sets ReconnectAt from the link's clock to now_
    // + ReconnectDelayMs.
    ASSERT_TRUE(ombrix::test::waitFor([&] { return link->Socket()->ReconnectAt != 0; }));
    EXPECT_EQ(link->Socket()->ReconnectAt, now_ + ReconnectDelayMs);

    // An attempt would start at once: the socket would be looking up or connecting.
    now_ += ReconnectDelayMs - 1;
    link->CheckReconnect();
    EXPECT_EQ(link->Socket()->state(), QAbstractSocket::UnconnectedState) << "no attempt before 5 s";
    // The early check leaves ReconnectAt unchanged; after the advance it equals now_ + 1.
    EXPECT_EQ(link->Socket()->ReconnectAt, now_ + 1);
    EXPECT_EQ(connections_, 1);

    now_ += 2;
    link->CheckReconnect();
    // Zero means the retry was started and none is pending; connections_ reaching 2 below shows
    // the server received it.
    EXPECT_EQ(link->Socket()->ReconnectAt, 0);
    ASSERT_TRUE(ombrix::test::waitFor([&] { return connections_ == 2; }));
    ASSERT_TRUE(ombrix::test::waitFor([&] { return link->Socket()->state() == QAbstractSocket::ConnectedState; }));
    send("Score=back\r\n");
    ASSERT_TRUE(ombrix::test::waitFor([&] { return !values_.isEmpty(); }));
    EXPECT_EQ(values_.last(), "back");
}

TEST_F(DataLinkTest, ARefusedConnectionIsRetriedWithoutAnError)
{
    // The port is kept before closing, so the source names a port where nothing listens. The
    // failed attempt schedules a retry just as a loss does.
    const quint16 port = server_.serverPort();
    server_.close();
    object_->Field()->Source = "tcp://@127.0.0.1:" + QByteArray::number(port);
    auto link = open();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return link->Socket()->ReconnectAt != 0; }));
    EXPECT_EQ(link->Socket()->ReconnectAt, now_ + ReconnectDelayMs);
}
