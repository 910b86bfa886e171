// The message bus: ids agree between processes, broadcasts reach every program exactly once and on
// its main thread, and nothing a stranger writes to a socket or leaves in the folder breaks it.
#include "platform/ipc/MessageBus.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <thread>

using namespace ombrix;

namespace {

struct Received {
    quintptr wParam;
    qintptr lParam;
    bool onMainThread;
};

void sendRaw(const QString& socketPath, const QByteArray& bytes);
BusDatagram sample(const QString& name, quint64 sequence);

// The marker of this process's bus: a datagram sent to its socket behind everything sent before.
// The socket hands datagrams over in the order they came and the bus reads them in that order, so
// once the marker has arrived, every message sent before it has been read and delivered (or
// dropped), and a copy that should not exist would have shown.
const QString MarkerName = QStringLiteral("BusTestMarker");

// Records every message with the id of one name (as a program tells registered messages apart)
// that reaches this process's bus.
class Collector {
public:
    explicit Collector(const QString& name) : id_(RegisterWindowMessage(name))
    {
        QObject::connect(&MessageBus::instance(), &MessageBus::messageReceived, &context_,
                         [this](quint32 id, const QString& got, quintptr w, qintptr l) {
                             if (id == markerId_) {
                                 ++markers_;
                                 return;
                             }
                             if (id != id_)
                                 return;
                             EXPECT_EQ(id, RegisterWindowMessage(got));
                             received.push_back({w, l, QThread::currentThread() == qApp->thread()});
                         });
    }

    // Sends the marker behind every message sent so far and waits until it has arrived.
    void settle()
    {
        static quint64 sequence = 0;
        const int before = markers_;
        BusDatagram marker = sample(MarkerName, ++sequence);
        marker.sender = 0x4D41524B45520000ull; // no program's: never taken for a repeat of one
        sendRaw(MessageBus::instance().socketPath(), encodeBusDatagram(marker));
        ASSERT_TRUE(ombrix::test::waitUntil("the marker behind the messages", [&] { return markers_ > before; }));
    }

    std::vector<Received> received;

private:
    quint32 id_;
    const quint32 markerId_ = RegisterWindowMessage(MarkerName);
    int markers_ = 0;
    QObject context_;
};

// Sends raw bytes straight to a socket, bypassing the bus. A receiver queue holds only a few
// datagrams, so the event loop runs while it is full.
void sendRaw(const QString& socketPath, const QByteArray& bytes)
{
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ssize_t sent = -1;
    int error = 0;
    ombrix::test::waitFor([&] {
        sent = ::sendto(fd, bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT,
                        reinterpret_cast<const sockaddr*>(&address), sizeof address);
        error = sent < 0 ? errno : 0;
        return error != EAGAIN;
    }, 5000);
    ::close(fd);
    EXPECT_EQ(sent, bytes.size()) << std::strerror(error);
}

BusDatagram sample(const QString& name, quint64 sequence)
{
    BusDatagram message;
    message.sender = 0x1122334455667788ull;
    message.sequence = sequence;
    message.id = RegisterWindowMessage(name);
    message.wParam = 4;
    message.lParam = 0x10000;
    message.name = name;
    return message;
}

} // namespace

TEST(RegisterWindowMessage, IdsAreRegisteredRangeCaseInsensitiveAndDistinct)
{
    const QStringList names = {"OmbrixAir", "OmbrixLayer", "RedrawTHM", "GPIMessage", "OmbrixTHM"};
    QSet<quint32> ids;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const quint32 id = RegisterWindowMessage(name);
        EXPECT_GE(id, 0xC000u);
        EXPECT_LE(id, 0xFFFFu);
        EXPECT_EQ(RegisterWindowMessage(name.toLower()), id);
        EXPECT_EQ(RegisterWindowMessage(name.toUpper()), id);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), names.size()) << "two of the programs' message names share an id";
    EXPECT_EQ(RegisterWindowMessage(QString()), 0u);
}

TEST(RegisterWindowMessage, SameIdInAnotherProcess)
{
    for (const QString& asked : {QStringLiteral("GPIMessage"), QStringLiteral("gpimessage")}) {
        SCOPED_TRACE(asked.toStdString());
        QString output;
        ASSERT_EQ(test::runHelper("bus_helper", {"id", asked}, 20000, &output), 0);
        EXPECT_EQ(output.trimmed().toUInt(), RegisterWindowMessage("GPIMessage"));
    }
}

TEST(BusDatagram, RoundTripKeepsEveryField)
{
    BusDatagram message = sample(QString::fromUtf8("Zprávа ✓"), 42);
    message.wParam = std::numeric_limits<quintptr>::max();
    message.lParam = std::numeric_limits<qintptr>::min();
    const QByteArray bytes = encodeBusDatagram(message);
    const auto back = decodeBusDatagram(bytes.constData(), bytes.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->sender, message.sender);
    EXPECT_EQ(back->sequence, message.sequence);
    EXPECT_EQ(back->id, message.id);
    EXPECT_EQ(back->wParam, message.wParam);
    EXPECT_EQ(back->lParam, message.lParam);
    EXPECT_EQ(back->name, message.name);

    EXPECT_TRUE(encodeBusDatagram(sample(QString(), 1)).isEmpty());
    EXPECT_TRUE(encodeBusDatagram(sample(QString(BusMaxNameBytes + 1, 'x'), 1)).isEmpty());
    EXPECT_FALSE(encodeBusDatagram(sample(QString(BusMaxNameBytes, 'x'), 1)).isEmpty());
}

namespace {

// Each case damages a good datagram of the name "Abc".
struct Damage {
    const char* what;
    QByteArray (*apply)(QByteArray);
};

void putU32At(QByteArray& bytes, int at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

const Damage Damages[] = {
    {"empty", [](QByteArray) { return QByteArray(); }},
    {"shorter than the header", [](QByteArray b) { return b.left(BusHeaderSize - 1); }},
    {"name cut short", [](QByteArray b) { return b.left(b.size() - 1); }},
    {"trailing bytes", [](QByteArray b) { return b + 'x'; }},
    {"wrong magic", [](QByteArray b) { b[0] = b[0] ^ 0x20; return b; }},
    {"unknown version", [](QByteArray b) { b[4] = 2; return b; }},
    {"huge name length", [](QByteArray b) { putU32At(b, 28, 0xFFFFFFFFu); return b; }},
    {"name length past the end", [](QByteArray b) { putU32At(b, 28, 4); return b; }},
    {"zero name length", [](QByteArray b) { putU32At(b, 28, 0); return b.left(BusHeaderSize); }},
    {"name not UTF-8", [](QByteArray b) { b[BusHeaderSize + 1] = char(0xC3); b[BusHeaderSize + 2] = 'c'; return b; }},
    {"id of another name", [](QByteArray b) { putU32At(b, 24, RegisterWindowMessage("Abc") ^ 1); return b; }},
};

} // namespace

TEST(BusDatagram, DamagedDatagramsAreRefused)
{
    const QByteArray good = encodeBusDatagram(sample("Abc", 1));
    ASSERT_TRUE(decodeBusDatagram(good.constData(), good.size()).has_value());
    for (const Damage& damage : Damages) {
        SCOPED_TRACE(damage.what);
        const QByteArray bad = damage.apply(good);
        EXPECT_FALSE(decodeBusDatagram(bad.constData(), bad.size()).has_value());
    }
    EXPECT_FALSE(decodeBusDatagram(nullptr, 0).has_value());
}

TEST(MessageBus, FoldersArePrivate)
{
    ASSERT_FALSE(MessageBus::instance().socketPath().isEmpty());
    const QString bus = busFolder();
    ASSERT_FALSE(bus.isEmpty());
    for (const QString& folder : {bus, QFileInfo(bus).path()}) {
        SCOPED_TRACE(folder.toStdString());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
    }
    EXPECT_EQ(QFileInfo(MessageBus::instance().socketPath()).path(), bus);
}

TEST(MessageBus, BroadcastFromAnotherProcessArrivesOnce)
{
    Collector collector("BusTestOnce");
    ASSERT_EQ(test::runHelper("bus_helper", {"send", "BusTestOnce", "16711934", "-5", "1"}), 0);
    collector.settle();
    ASSERT_EQ(collector.received.size(), 1u);
    EXPECT_EQ(collector.received[0].wParam, quintptr(0xff00fe));
    EXPECT_EQ(collector.received[0].lParam, qintptr(-5));
    EXPECT_TRUE(collector.received[0].onMainThread);
}

TEST(MessageBus, TwoEqualBroadcastsSentBackToBackBothArrive)
{
    Collector collector("BusTestTwice");
    ASSERT_EQ(test::runHelper("bus_helper", {"send", "BusTestTwice", "1", "0", "2"}), 0);
    collector.settle();
    EXPECT_EQ(collector.received.size(), 2u);
}

TEST(MessageBus, BroadcastReachesAnotherProcess)
{
    MessageBus::instance();
    QProcess helper;
    helper.start(test::helperPath("bus_helper"), {"wait", "BusTestReach", "5000"});
    ASSERT_TRUE(helper.waitForStarted(5000));
    ASSERT_TRUE(helper.waitForReadyRead(5000));
    ASSERT_EQ(helper.readLine().trimmed(), "ready");

    EXPECT_TRUE(MessageBus::instance().broadcast("BusTestReach", 7, 0x10001));
    ASSERT_TRUE(helper.waitForFinished(10000));
    EXPECT_EQ(helper.readAllStandardOutput().trimmed(), "got 1 7 65537");
    EXPECT_EQ(helper.exitCode(), 0);
}

TEST(MessageBus, OwnBroadcastFromAnyThreadArrivesOnMainThread)
{
    Collector collector("BusTestSelf");
    EXPECT_TRUE(MessageBus::instance().broadcast("BusTestSelf", 1, 2));
    bool sent = false;
    std::thread worker([&] { sent = MessageBus::PostBroadcast("bustestself", 3, 4); });
    worker.join();
    EXPECT_TRUE(sent);
    collector.settle();
    ASSERT_EQ(collector.received.size(), 2u);
    for (const Received& r : collector.received)
        EXPECT_TRUE(r.onMainThread);
}

TEST(MessageBus, SocketLeftByADeadProgramIsRemoved)
{
    Collector collector("BusTestStale");
    // A socket file whose process is gone: bound, then closed without unlinking.
    const QString stale = QDir(busFolder()).filePath("99999-deadbeef.sock");
    {
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(stale);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    // A stray file that is no socket is neither sent to nor removed.
    QFile stray(QDir(busFolder()).filePath("stray.sock"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    ASSERT_TRUE(QFileInfo::exists(stale));

    EXPECT_TRUE(MessageBus::instance().broadcast("BusTestStale", 9, 0));
    collector.settle();
    EXPECT_EQ(collector.received.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(stray.fileName()));
    EXPECT_TRUE(QFileInfo::exists(MessageBus::instance().socketPath()));
    stray.remove();
}

TEST(MessageBus, ReceiverThatDoesNotReadNeverBlocksTheSender)
{
    Collector collector("BusTestFull");
    const QString path = QDir(busFolder()).filePath("1-notreading.sock");
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    // Far more than a socket queue holds; a blocking send would hang here.
    bool allSent = true;
    for (int i = 0; i < 200; ++i)
        allSent = MessageBus::PostBroadcast("BusTestFull", quintptr(i), 0) && allSent;
    EXPECT_FALSE(allSent) << "a message dropped for a full receiver was reported as sent";
    EXPECT_TRUE(QFileInfo::exists(path)) << "a live receiver was taken for a dead one";

    // This process still gets what fitted in its queue, and later messages once it has read.
    collector.settle();
    EXPECT_FALSE(collector.received.empty());
    const size_t before = collector.received.size();
    MessageBus::instance().broadcast("BusTestFull", 1000, 0);
    collector.settle();
    ASSERT_EQ(collector.received.size(), before + 1);
    EXPECT_EQ(collector.received.back().wParam, 1000u);
    ::close(fd);
    ::unlink(native.constData());
}

TEST(MessageBus, GarbageIsDroppedAndRepeatsAreDeliveredOnce)
{
    Collector collector("Abc");
    const QString socket = MessageBus::instance().socketPath();
    ASSERT_FALSE(socket.isEmpty());
    const QByteArray good = encodeBusDatagram(sample("Abc", 1));
    for (const Damage& damage : Damages) {
        SCOPED_TRACE(damage.what);
        sendRaw(socket, damage.apply(good));
    }
    sendRaw(socket, QByteArray(4000, '\xff')); // larger than any message
    collector.settle();
    EXPECT_TRUE(collector.received.empty());

    // The same send twice (same sender, same sequence) is one message; the same content under
    // another sequence number is another.
    sendRaw(socket, good);
    sendRaw(socket, good);
    sendRaw(socket, encodeBusDatagram(sample("Abc", 2)));
    collector.settle();
    EXPECT_EQ(collector.received.size(), 2u);

    // The bus still works for real broadcasts.
    EXPECT_TRUE(MessageBus::instance().broadcast("Abc", 11, 0));
    collector.settle();
    ASSERT_EQ(collector.received.size(), 3u);
    EXPECT_EQ(collector.received[2].wParam, 11u);
}
