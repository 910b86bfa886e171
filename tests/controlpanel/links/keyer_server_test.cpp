// The keyer-type server over real local sockets: the greeting, line splitting, clients kept apart,
// the device and its stored setting switched, and a client that never ends its line.
#include "controlpanel/links/TKeyerServer.h"

#include "controlpanel/output/TDecklinkDevice.h"
#include "medialib/settings/RegistryValues.h"
#include "platform/system/ClockSource.h"

#include "support/IdleConnections.h"
#include "support/Marker.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>

#include <glib.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

namespace {

const QString DeviceKey = QString::fromLatin1(TDecklinkDevice::RegistryKey);

using ombrix::test::waitFor;

// The local address a listening socket is bound to, asked of the system.
QString boundAddress(qintptr descriptor)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    if (::getsockname(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0
        || address.sin_family != AF_INET)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    return QString::fromLatin1(::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text));
}

class KeyerServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        WriteRegistryValue(DeviceKey, QStringLiteral("VideoDeviceName"),
                           QString::fromLatin1(TDecklinkDevice::VirtualDeviceName));
    }
    void start()
    {
        device = std::make_unique<TDecklinkDevice>(TDecklinkDevice::DeviceEvent {}, TDecklinkDevice::PreviewEvent {},
                                                   TDecklinkDevice::FrameEvent {}, &clock);
        device->OnKeyerChange = [this](TDecklinkDevice*) { ++keyerChanges; };
        server = std::make_unique<TKeyerServer>(*device);
        ASSERT_TRUE(server->Listen(0)) << qPrintable(server->ErrorString());
    }
    // A connected client that has read its greeting.
    std::unique_ptr<QTcpSocket> connectClient(QByteArray* greeting = nullptr)
    {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, server->Port());
        QByteArray got;
        EXPECT_TRUE(waitFor([&] {
            got += client->readAll();
            return got.endsWith("\r\n");
        }));
        if (greeting)
            *greeting = got;
        return client;
    }
    static QString storedKeyer()
    {
        return ReadRegistryValue(DeviceKey, QStringLiteral("Keyer"), QStringLiteral("<none>"));
    }
    // The server's side of Client's connection (null when the server has none).
    QTcpSocket* serverSide(const QTcpSocket& client)
    {
        for (QTcpSocket* side : server->findChildren<QTcpSocket*>())
            if (side->peerPort() == client.localPort())
                return side;
        return nullptr;
    }
    // The server's reads of Client's bytes (a ReadCount on the server's side of the connection).
    ombrix::test::ReadCount countReads(const QTcpSocket& client) { return ombrix::test::ReadCount(serverSide(client)); }
    // Lets a whole store period pass and has the device look at once.
    void settle()
    {
        clock.AdvanceMs(TDecklinkDevice::KeyerStoreDelayMs);
        device->StoreKeyerWhenDue();
    }

    ombrix::ManualClock clock;
    std::unique_ptr<TDecklinkDevice> device;
    std::unique_ptr<TKeyerServer> server;
    int keyerChanges = 0;
};

TEST_F(KeyerServerTest, GreetsEachClientWithTheCurrentType)
{
    struct Case {
        const char* stored;
        QByteArray greeting;
    };
    const Case cases[] = {
        {nullptr, "KeyerType : External\r\n"},
        {"Off", "KeyerType : Off\r\n"},
        {"INTERNAL", "KeyerType : Internal\r\n"},
        {"nonsense", "KeyerType : Off\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        server.reset();
        device.reset();
        if (c.stored)
            WriteRegistryValue(DeviceKey, QStringLiteral("Keyer"), QString::fromLatin1(c.stored));
        start();
        QByteArray greeting;
        const auto client = connectClient(&greeting);
        EXPECT_EQ(greeting, c.greeting);
    }
}

TEST_F(KeyerServerTest, ReceivedLinesSwitchTheKeyerAndTheStoredSetting)
{
    start();
    const auto client = connectClient();
    struct Step {
        QByteArray bytes;
        uint8_t keyer;
        const char* stored;
    };
    const Step steps[] = {
        {"KeyerType : Inte", TDecklinkDevice::KeyerExternal, "<none>"}, // split inside the word
        {"rnal\r\n", TDecklinkDevice::KeyerInternal, "Internal"},
        {"KeyerType : off\r\n", TDecklinkDevice::KeyerInternal, "Internal"},     // lower case: ignored
        {"Type : Off\r\n", TDecklinkDevice::KeyerInternal, "Internal"},          // no keyword
        {"KeyerType : Offline\r\n", TDecklinkDevice::KeyerOff, "Off"},           // contains Off
        {"KeyerType=External\r\nKeyerType : Internal\r\n", TDecklinkDevice::KeyerInternal, "Internal"},
        {"KeyerType : External\r", TDecklinkDevice::KeyerInternal, "Internal"}, // CR alone ends nothing
        {"\n", TDecklinkDevice::KeyerExternal, "<none>"},                        // External deletes it
    };
    const auto reads = countReads(*client);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.bytes.constData());
        const int readsBefore = reads.Count();
        client->write(s.bytes);
        client->flush();
        ASSERT_TRUE(ombrix::test::waitUntil("the server reading the step", [&] { return reads.Count() > readsBefore; }));
        EXPECT_EQ(device->KeyerType(), s.keyer);
        // The store follows the change once it has settled.
        settle();
        EXPECT_EQ(storedKeyer(), QString::fromLatin1(s.stored));
    }
    // The two lines of one packet were applied in order: External, then Internal.
    EXPECT_EQ(keyerChanges, 5);

    // The change is not announced; a new client learns it in its greeting.
    QByteArray greeting;
    const auto late = connectClient(&greeting);
    EXPECT_EQ(greeting, QByteArray("KeyerType : External\r\n"));
    // A marker written on the server's side of the first connection, behind anything the server
    // wrote there while it handled the lines: once it arrives, whatever came before it has too.
    QTcpSocket* side = serverSide(*client);
    ASSERT_NE(side, nullptr);
    QByteArray received;
    ASSERT_TRUE(ombrix::test::passMarker("the marker behind the handled lines", [&] { side->write("marker\r\n"); },
        [&] {
            received += client->readAll();
            return received.endsWith("marker\r\n");
        }));
    EXPECT_EQ(received.toStdString(), "marker\r\n") << "the change was announced";
}

TEST_F(KeyerServerTest, AToggleFloodWritesTheSettingOncePerPeriodAndStoresTheLastType)
{
    start();
    const auto client = connectClient();
    // Thousands of toggles in a few writes, ending on Internal.
    constexpr int Toggles = 4000;
    QByteArray flood;
    for (int i = 0; i < Toggles; ++i)
        flood += i % 2 ? "KeyerType : Internal\r\n" : "KeyerType : Off\r\n";
    client->write(flood);
    client->flush();
    ASSERT_TRUE(waitFor([&] { return keyerChanges == Toggles; }, 30000)) << "toggles applied: " << keyerChanges;
    EXPECT_EQ(device->KeyerType(), TDecklinkDevice::KeyerInternal);
    // However long the flood took, no period has passed on the device's clock: nothing written.
    EXPECT_EQ(device->KeyerWrites(), 0);
    EXPECT_EQ(storedKeyer(), QStringLiteral("<none>"));
    clock.AdvanceMs(TDecklinkDevice::KeyerStoreDelayMs - 1);
    device->StoreKeyerWhenDue();
    EXPECT_EQ(device->KeyerWrites(), 0) << "stored before its period";
    // The rest of the period: the device's own timer stores the last type, once.
    clock.AdvanceMs(1);
    ASSERT_TRUE(waitFor([&] { return storedKeyer() == QStringLiteral("Internal"); })) << "the last type stored";
    EXPECT_EQ(device->KeyerWrites(), 1);
    EXPECT_FALSE(device->KeyerStorePending()) << "settled: nothing more is written";

    // A later change does not put the store off: the period runs from the first change after a write.
    const auto send = [&](const char* line, uint8_t keyer) {
        client->write(line);
        client->flush();
        ASSERT_TRUE(waitFor([&] { return device->KeyerType() == keyer; })) << line;
    };
    send("KeyerType : Off\r\n", TDecklinkDevice::KeyerOff);
    clock.AdvanceMs(TDecklinkDevice::KeyerStoreDelayMs * 3 / 4);
    send("KeyerType : Internal\r\n", TDecklinkDevice::KeyerInternal);
    send("KeyerType : Off\r\n", TDecklinkDevice::KeyerOff);
    clock.AdvanceMs(TDecklinkDevice::KeyerStoreDelayMs / 4);
    device->StoreKeyerWhenDue();
    EXPECT_EQ(device->KeyerWrites(), 2);
    EXPECT_EQ(storedKeyer(), QStringLiteral("Off"));

    // Closing the device stores a change that has not settled yet.
    send("KeyerType : Internal\r\n", TDecklinkDevice::KeyerInternal);
    EXPECT_TRUE(device->KeyerStorePending());
    server.reset();
    device.reset();
    EXPECT_EQ(storedKeyer(), QStringLiteral("Internal"));
}

TEST_F(KeyerServerTest, HalfLinesOfTwoClientsAreNotJoined)
{
    start();
    const auto a = connectClient();
    const auto b = connectClient();
    a->write("KeyerTy");
    a->flush();
    ASSERT_TRUE(waitFor([&] { return server->BufferedBytes() == 7; }));
    // Joined with a's half line this would read "KeyerType : Off".
    const auto readsOfB = countReads(*b);
    b->write("pe : Off\r\n");
    b->flush();
    ASSERT_TRUE(ombrix::test::waitUntil("the server reading b's line", [&] { return readsOfB.Count() > 0; }));
    EXPECT_EQ(server->BufferedBytes(), 7);
    EXPECT_EQ(keyerChanges, 0);
    EXPECT_EQ(device->KeyerType(), TDecklinkDevice::KeyerExternal);

    a->write("pe : Internal\r\n");
    a->flush();
    EXPECT_TRUE(waitFor([&] { return device->KeyerType() == TDecklinkDevice::KeyerInternal; }));

    // A client that leaves takes its buffer with it.
    b->write("KeyerType : Of");
    b->flush();
    ASSERT_TRUE(waitFor([&] { return server->BufferedBytes() == 14; }));
    b->disconnectFromHost();
    EXPECT_TRUE(waitFor([&] { return server->ClientCount() == 1 && server->BufferedBytes() == 0; }));
}

TEST_F(KeyerServerTest, LineWithoutEndDoesNotGrowTheBuffer)
{
    start();
    const auto client = connectClient();
    const QByteArray junk(1 << 20, 'x');
    QByteArray flood = "KeyerType : Off" + junk; // a keyer word at the start of the dropped line
    client->write(flood);
    EXPECT_TRUE(waitFor([&] {
        client->flush();
        return client->bytesToWrite() == 0;
    }));
    // The flood ends with a CR whose LF comes in the next packet; the next line reads normally.
    client->write("xx\r");
    client->flush();
    qsizetype most = 0;
    EXPECT_TRUE(waitFor([&] {
        most = std::max(most, server->BufferedBytes());
        return server->BufferedBytes() == 1;
    }));
    EXPECT_LE(most, TKeyerServer::MaxLineBytes);
    client->write("\nKeyerType : Internal\r\n");
    client->flush();
    EXPECT_TRUE(waitFor([&] { return device->KeyerType() == TDecklinkDevice::KeyerInternal; }));
    EXPECT_EQ(keyerChanges, 1); // the Off at the start of the dropped line was never applied
    EXPECT_EQ(server->BufferedBytes(), 0);
}

TEST_F(KeyerServerTest, ListensOnTheLoopbackAddressOnly)
{
    start();
    // The socket's own address, as the system holds it: 127.0.0.1, not any address.
    const auto* socket = server->findChild<QTcpServer*>();
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(socket->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(boundAddress(socket->socketDescriptor()), QStringLiteral("127.0.0.1"));

    // Where the machine has another address, a client there is refused.
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback())
            continue;
        QTcpSocket client;
        client.connectToHost(address, server->Port());
        EXPECT_FALSE(client.waitForConnected(3000)) << address.toString().toStdString();
    }
    EXPECT_EQ(server->ClientCount(), 0);

    TKeyerServer second(*device);
    EXPECT_FALSE(second.Listen(server->Port())); // the port is taken
}

TEST_F(KeyerServerTest, IdleConnectionsAtTheDescriptorLimitLeaveTheLinkWorking)
{
    // The usual limit of 1,024 descriptors, read when the server is made; the playout program
    // was connected before the flood.
    ombrix::test::DescriptorLimit limit(1024);
    ASSERT_TRUE(limit.ok());
    start();
    const auto playout = connectClient();
    {
        ombrix::test::IdleConnections flood(server->Port(), 1100);
        ASSERT_EQ(flood.Connected(), 1100);
        ASSERT_TRUE(waitFor([&] { return server->ClientCount() == TKeyerServer::MaxClients; }));
        // A client over the limit is closed without a greeting.
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, server->Port());
        ASSERT_TRUE(waitFor([&] { return late.state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_TRUE(late.readAll().isEmpty());
        EXPECT_LT(ombrix::test::processorSecondsWhileIdle(1000), 0.2) << "something spins while the flood holds its connections";
        playout->write("KeyerType : Internal\r\n");
        EXPECT_TRUE(waitFor([&] { return device->KeyerType() == TDecklinkDevice::KeyerInternal; }));
    }
    ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 1; }, 10000));

    // Every descriptor in use but the one a new client takes: the accept fails, the server waits
    // without spinning, and accepts the client once descriptors are free again.
    ombrix::test::UsedUpDescriptors used;
    ASSERT_GT(used.Held(), 0);
    used.Release(1);
    QTcpSocket waiting;
    waiting.connectToHost(QHostAddress::LocalHost, server->Port());
    waitFor([] { return false; }, 300);
    EXPECT_LT(ombrix::test::processorSecondsWhileIdle(500), 0.1) << "the server spins on its failing accept";
    used.Release();
    QByteArray greeting;
    EXPECT_TRUE(waitFor([&] {
        greeting += waiting.readAll();
        return greeting.endsWith("\r\n");
    }, 10000)) << "the server does not accept again";
    EXPECT_EQ(greeting, QByteArray("KeyerType : Internal\r\n"));
}

} // namespace
