// The keyer-type client against a real local server played by the test: the greeting read once
// and only once, the status text, what a take sends, and reconnection without a server.
#include "air/remote/TMainClientSocket.h"

#include "support/Marker.h"
#include "support/TestEnvironment.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using ombrix::test::waitFor;

class KeyerClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        client.ShowStatus = [this](const QString& text) { statuses.append(text); };
        // The window's periodic step, as the clock thread runs it every 10 to 40 ms.
        step.setInterval(10);
        QObject::connect(&step, &QTimer::timeout, [this] {
            client.ReconnectWhenDue();
            ++steps;
        });
        step.start();
    }
    // Waits out two window steps: whatever the client makes of the time now has been made.
    ::testing::AssertionResult twoSteps()
    {
        const int from = steps;
        return ombrix::test::waitUntil("two window steps", [&] { return steps >= from + 2; });
    }
    // True when the next connection the server takes is a marker the test opens now: the client
    // made no attempt before it (on the local host connections are taken in the order made).
    bool noAttemptBeforeAMarker()
    {
        QTcpSocket marker;
        marker.connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!waitFor([&] { return server.hasPendingConnections() && marker.state() == QAbstractSocket::ConnectedState; }))
            return false;
        std::unique_ptr<QTcpSocket> taken(server.nextPendingConnection());
        return taken->peerPort() == marker.localPort() && !server.hasPendingConnections();
    }
    // Opens the client and returns the server side of its connection.
    QTcpSocket* connectClient()
    {
        client.Open(server.serverPort());
        EXPECT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
        QTcpSocket* peer = server.nextPendingConnection();
        EXPECT_TRUE(waitFor([&] { return client.IsConnected(); }));
        return peer;
    }
    static QByteArray receive(QTcpSocket* peer, qsizetype bytes)
    {
        QByteArray got;
        waitFor(
            [&] {
                got += peer->readAll();
                return got.size() >= bytes;
            },
            2000);
        return got;
    }

    QTcpServer server;
    ombrix::ManualClock clock;
    TMainClientSocket client {nullptr, &clock};
    int steps = 0;
    QStringList statuses;
    QTimer step;
};

TEST_F(KeyerClientTest, LearnsTheTypeFromTheGreetingOnce)
{
    struct Case {
        const char* name;
        QList<QByteArray> pieces;
        std::uint8_t learnt;
    };
    const Case cases[] = {
        { "external", { "KeyerType : External\r\n" }, TMainClientSocket::KeyerExternal },
        { "split inside the keyword", { "Keyer", "Type : Inter", "nal\r", "\n" }, TMainClientSocket::KeyerInternal },
        { "noise line first", { "hello\r\nKeyerType : Off\r\n" }, TMainClientSocket::KeyerOff },
        { "later lines not read", { "KeyerType : Internal\r\nKeyerType : Off\r\n" }, TMainClientSocket::KeyerInternal },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMainClientSocket local;
        QStringList shown;
        local.ShowStatus = [&](const QString& text) { shown.append(text); };
        local.Open(server.serverPort());
        ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        auto* socket = local.findChild<QTcpSocket*>();
        ASSERT_NE(socket, nullptr);
        const ombrix::test::ReadCount reads(socket);
        for (qsizetype i = 0; i < c.pieces.size(); ++i) {
            peer->write(c.pieces[i]);
            peer->flush();
            if (i + 1 < c.pieces.size()) {
                // Each piece arrives alone; an incomplete line teaches nothing.
                ASSERT_TRUE(ombrix::test::waitUntil("the piece read", [&] { return reads.Count() > i; }));
                EXPECT_EQ(local.KeyerDefaultType(), TMainClientSocket::KeyerUnknown);
            }
        }
        ASSERT_TRUE(waitFor([&] { return local.KeyerDefaultType() != TMainClientSocket::KeyerUnknown; }));
        // The end of the connection reaches the client after every byte before it: once it is
        // seen, all the server said has been read.
        peer->disconnectFromHost();
        ASSERT_TRUE(waitFor([&] { return !local.IsConnected(); }));
        EXPECT_EQ(local.KeyerDefaultType(), c.learnt);
        EXPECT_EQ(shown, (QStringList { "DefaultKey - Unknown", TMainClientSocket::StatusText(c.learnt) }));
    }
}

TEST_F(KeyerClientTest, SendsNothingBeforeTheGreetingThenTheAskedAndLearntTypes)
{
    std::unique_ptr<QTcpSocket> peer(connectClient());
    // Default before the type is known has nothing to send; the client never speaks first.
    EXPECT_FALSE(client.SendKeyerType(TMainClientSocket::KeyerDefault));
    EXPECT_FALSE(client.SendKeyerType(7));

    peer->write("KeyerType : External\r\n");
    ASSERT_TRUE(waitFor([&] { return client.KeyerDefaultType() == TMainClientSocket::KeyerExternal; }));
    EXPECT_EQ(statuses.last(), QStringLiteral("DefaultKey - External"));

    // The first bytes the server receives are the asked types: nothing went before them.
    EXPECT_TRUE(client.SendKeyerType(TMainClientSocket::KeyerInternal));
    EXPECT_TRUE(client.SendKeyerType(TMainClientSocket::KeyerDefault));
    const QByteArray expected = "KeyerType : Internal\r\nKeyerType : External\r\n";
    EXPECT_EQ(receive(peer.get(), expected.size()), expected);

    // The exit sends the learnt type back and ends the connection for good.
    client.Close();
    const QByteArray last = "KeyerType : External\r\n";
    EXPECT_EQ(receive(peer.get(), last.size()), last);
    EXPECT_TRUE(waitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    clock.AdvanceMs(3 * TMainClientSocket::RetryDelayMs);
    ASSERT_TRUE(twoSteps());
    EXPECT_TRUE(noAttemptBeforeAMarker()) << "the closed client connected again";
}

TEST_F(KeyerClientTest, RetriesUntilAServerListensAndAfterItGoesAway)
{
    const quint16 port = server.serverPort();
    server.close();
    client.Open(port);
    ASSERT_TRUE(waitFor([&] { return client.RetryPending(); }));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.SendKeyerType(TMainClientSocket::KeyerOff));
    // Without a server every attempt fails and marks the next one.
    clock.AdvanceMs(TMainClientSocket::RetryDelayMs);
    ASSERT_TRUE(twoSteps());
    ASSERT_TRUE(waitFor([&] { return client.RetryPending(); }));

    // The control panel starts later on the same port; the next attempt keeps its time.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    clock.AdvanceMs(TMainClientSocket::RetryDelayMs - 1);
    ASSERT_TRUE(twoSteps());
    EXPECT_TRUE(noAttemptBeforeAMarker()) << "tried again before its time";
    // A failure only marks the next attempt; without the window's step none is made.
    step.stop();
    clock.AdvanceMs(1);
    EXPECT_TRUE(noAttemptBeforeAMarker()) << "tried again without the window's step";
    EXPECT_TRUE(client.RetryPending());
    step.start();
    ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> first(server.nextPendingConnection());
    ASSERT_TRUE(waitFor([&] { return client.IsConnected(); }));

    // It restarts: the link comes back by itself once the retry is due.
    first->abort();
    ASSERT_TRUE(waitFor([&] { return client.RetryPending(); }));
    clock.AdvanceMs(TMainClientSocket::RetryDelayMs);
    ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> second(server.nextPendingConnection());
    ASSERT_TRUE(waitFor([&] { return client.IsConnected(); }));
    EXPECT_TRUE(client.SendKeyerType(TMainClientSocket::KeyerOff));
    EXPECT_EQ(receive(second.get(), 17), QByteArray("KeyerType : Off\r\n"));
}

TEST_F(KeyerClientTest, AnEndlessLineIsDroppedAndTheNextGreetingStillCounts)
{
    std::unique_ptr<QTcpSocket> peer(connectClient());
    peer->write(QByteArray(3 * TMainClientSocket::MaxLineBytes, 'x') + "KeyerType : Off");
    peer->flush();
    waitFor([] { return false; }, 100);
    // The tail of the oversized line is no greeting, even though it holds one's words.
    peer->write("\r\nKeyerType : Internal\r\n");
    ASSERT_TRUE(waitFor([&] { return client.KeyerDefaultType() != TMainClientSocket::KeyerUnknown; }));
    EXPECT_EQ(client.KeyerDefaultType(), TMainClientSocket::KeyerInternal);
}

} // namespace
