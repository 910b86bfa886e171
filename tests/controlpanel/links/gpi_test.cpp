// GPI inputs: the two-byte code receiver, the debounced contacts on the modem lines (driven poll by
// poll through fake ports), the worker's suspend and resume with its ports, the device dialog's port
// changes, and the real serial line on a pseudo terminal.
#include "controlpanel/links/TGPIThread.h"

#include "controlpanel/links/SerialLine.h"
#include "controlpanel/output/TDecklinkDevice.h"
#include "controlpanel/forms/TGPISetupForm.h"
#include "medialib/settings/RegistryValues.h"
#include "platform/ipc/MessageBus.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>

#include <glib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using controlpanel::ApplyGpiSetup;
using controlpanel::TGpiSetupChoice;

namespace {

using Message = std::pair<quintptr, qintptr>;

// Guards the list with a mutex because the sink may be called on the worker thread while the test
// reads; take empties the list, so each check sees only messages since the last take.
struct Recorder {
    std::mutex mutex;
    std::vector<Message> messages;
    TGpiBroadcast sink()
    {
        // Captures this, so the Recorder must outlive every decoder, poller or thread given this
        // sink.
        return [this](quintptr w, qintptr l) {
            std::lock_guard lock(mutex);
            messages.emplace_back(w, l);
        };
    }
    std::vector<Message> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(messages, {});
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return messages.size();
    }
};

// A port whose contacts the test sets; a contact is closed while its status line is not asserted.
class FakeLine : public ISerialLine {
public:
    // Records the path even when refusing, so tests can check which device a port number mapped
    // to.
    bool Open(const QString& Path) override
    {
        openedPath = Path;
        if (refuseOpen)
            return false;
        open = true;
        return true;
    }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    std::optional<uint8_t> ModemLines() override
    {
        // Counts every read, unreadable ones included; worker tests wait on this count to know
        // polling has begun.
        ++reads;
        if (unreadable)
            return std::nullopt;
        // All four status lines start asserted, and each closed contact clears its bit: closed[2]
        // alone gives 0x0b.
        uint8_t asserted = 0x0f;
        for (int i = 0; i < 4; ++i)
            if (closed[i])
                asserted &= uint8_t(~(1u << i));
        return asserted;
    }
    bool Write(const QByteArray& Bytes) override
    {
        std::lock_guard lock(mutex);
        written += Bytes;
        // Keeps the bytes even while closed, but reports failure then.
        return open;
    }
    // Passes bytes to Deliver as if the port had received them, which is how codes reach a
    // worker's decoder in these tests.
    void receive(const QByteArray& Bytes) { Deliver(Bytes); }
    QByteArray takeWritten()
    {
        std::lock_guard lock(mutex);
        return std::exchange(written, {});
    }

    // These are atomics because the worker thread reads them while the test flips them.
    std::atomic<bool> open{false};
    std::atomic<bool> refuseOpen{false};
    std::atomic<bool> unreadable{false};
    std::atomic<int> reads{0};
    // Index i is status-line bit i; true means the contact is closed, so that line reads as not
    // asserted.
    std::atomic<bool> closed[4] = {false, false, false, false};
    QString openedPath;

private:
    std::mutex mutex;
    QByteArray written;
};

// ---- two-byte codes ----

TEST(GpiCodes, DecodedFromTheByteStream)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::vector<Message> expected;
    };
    // In these cases a start byte has its top bit set and bit 3 clear (0x80, 0x81, 0x90, 0xA7,
    // 0xF0, but not 0x88). The next two bytes are l and then w, so 81 03 07 gives w 7, l 3. When l
    // would be 0xFF, the message is instead w 0xff0000 plus the following byte with l 0, so FF 02
    // gives 0xff0002.
    const Case cases[] = {
        {"code", QByteArray("\x81\x03\x07", 3), {{7, 3}}},
        {"s = 255 names a special command", QByteArray("\x90\xFF\x02", 3), {{0xff0002, 0}}},
        {"stray byte before the start byte", QByteArray("\x05\x81\x03\x07", 4), {{7, 3}}},
        {"nothing before a start byte", QByteArray("\x03\x07\x08\x7f", 4), {}},
        {"bit 3 set is no start byte", QByteArray("\x88\x03\x07", 3), {}},
        {"start byte pattern inside a code is data", QByteArray("\x80\x80\x81", 3), {{0x81, 0x80}}},
        {"bytes after a complete code wait for a start", QByteArray("\x80\x01\x02\x03\x04", 5), {{2, 1}}},
        {"two codes", QByteArray("\xF0\x01\x02\xA7\xFF\x10", 6), {{2, 1}, {0xff0010, 0}}},
        {"half a code sends nothing", QByteArray("\x81\x03", 2), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        TGpiCodeDecoder decoder(recorder.sink());
        decoder.Feed(c.bytes);
        // A fresh decoder per case, so no half code carries over into the next case.
        EXPECT_EQ(recorder.take(), c.expected);
    }
}

TEST(GpiCodes, CodeSplitAcrossReads)
{
    Recorder recorder;
    TGpiCodeDecoder decoder(recorder.sink());
    // The decoder keeps a partial code across Feed calls; the trailing 0x82 at 501 starts a new
    // code that stays waiting.
    decoder.Feed(QByteArray("\x81", 1));
    decoder.Feed(QByteArray("\x03", 1));
    EXPECT_TRUE(recorder.take().empty());
    decoder.Feed(QByteArray("\x07\x82", 2));
    EXPECT_EQ(recorder.take(), (std::vector<Message>{{7, 3}}));
}

// ---- contacts ----

class GpiPollTest : public ::testing::Test {
protected:
    // Only port 1 is open by default. Start runs after opening so it takes the current contact
    // state as its baseline.
    void SetUp() override
    {
        ports[0].open = true;
        poller.Start();
    }
    // Runs n poll cycles and returns what they broadcast.
    std::vector<Message> poll(int n)
    {
        // The tests treat one poll as 10 ms: 200 polls is 2 s, and 10 polls is 100 ms.
        for (int i = 0; i < n; ++i)
            poller.Poll();
        return recorder.take();
    }

    Recorder recorder;
    FakeLine ports[2];
    // Declared after recorder and ports, so both are constructed before the poller takes their
    // addresses and the sink.
    TGpiPoller poller{{&ports[0], &ports[1]}, recorder.sink()};
};

TEST_F(GpiPollTest, ContactSendsOneMessageAndNothingOnRelease)
{
    ports[0].closed[2] = true;
    EXPECT_EQ(poll(1), (std::vector<Message>{{1, 0}}));
    // A held contact does not repeat its message.
    EXPECT_TRUE(poll(200).empty()); // held for 2 s
    ports[0].closed[2] = false;
    EXPECT_TRUE(poll(100).empty());
}

TEST_F(GpiPollTest, ChangesWithinTheLockOutAreNotSeen)
{
    ports[0].closed[1] = true;
    EXPECT_EQ(poll(1), (std::vector<Message>{{0, 0}}));
    ports[0].closed[1] = false;
    // These polls and the 39 below fall inside the 50-poll lock-out that began with the first
    // change, so this release and the re-close are not seen.
    EXPECT_TRUE(poll(10).empty());
    ports[0].closed[1] = true; // closed again 100 ms after the first change
    EXPECT_TRUE(poll(39).empty());
    ports[0].closed[1] = false;
    // The lock-out ends after 50 polls; the release is taken on the next poll and locks again.
    EXPECT_TRUE(poll(2).empty());
    ports[0].closed[1] = true;
    EXPECT_TRUE(poll(50).empty());
    EXPECT_EQ(poll(1), (std::vector<Message>{{0, 0}}));
}

TEST_F(GpiPollTest, BothPortsSendTheSameNumbersInLineOrder)
{
    ports[1].open = true;
    ports[1].closed[3] = true;
    ports[1].closed[1] = true;
    ports[0].closed[2] = true;
    // Port 1 before port 2, lines 1, 2, 3 within a port.
    EXPECT_EQ(poll(1), (std::vector<Message>{{1, 0}, {0, 0}, {2, 0}}));
}

TEST_F(GpiPollTest, ContactZeroBlacksOutUntilReleasedAndHeld)
{
    ombrix::test::freshConfigDir();
    // Points the device's settings at its virtual device name before the device is constructed.
    WriteRegistryValue(QString::fromLatin1(TDecklinkDevice::RegistryKey), QStringLiteral("VideoDeviceName"),
                       QString::fromLatin1(TDecklinkDevice::VirtualDeviceName));
    TDecklinkDevice device;
    poller.Device = &device;
    ports[0].closed[0] = true;
    EXPECT_TRUE(poll(1).empty());
    EXPECT_TRUE(device.OutputBlack()); // at once, without a message
    ports[0].closed[0] = false;
    EXPECT_TRUE(poll(50).empty()); // lock-out
    // Black stays on after the release until the line has been released through the 50-poll
    // lock-out and five more polls; the 56th poll then sends GpiReleaseCode and clears black.
    EXPECT_TRUE(poll(5).empty());  // five further polls
    EXPECT_TRUE(device.OutputBlack());
    EXPECT_EQ(poll(1), (std::vector<Message>{{GpiReleaseCode, 0}}));
    EXPECT_FALSE(device.OutputBlack());
    EXPECT_TRUE(poll(100).empty());
    // Detaches the device before it goes out of scope, since the poller outlives this local.
    poller.Device = nullptr;
}

TEST_F(GpiPollTest, ThreeClosedContactsMeanNoBoxIsConnected)
{
    ports[0].closed[1] = true;
    ports[0].closed[2] = true;
    ports[0].closed[3] = true;
    EXPECT_TRUE(poll(5).empty());
    ports[0].closed[3] = false; // two closed: plausible again
    EXPECT_EQ(poll(1), (std::vector<Message>{{0, 0}, {1, 0}}));
}

TEST_F(GpiPollTest, UnreadableOrClosedPortsAreSkipped)
{
    ports[0].unreadable = true;
    ports[0].closed[1] = true;
    ports[1].closed[1] = true; // port 2 is not open
    EXPECT_TRUE(poll(3).empty());
    ports[0].unreadable = false;
    EXPECT_EQ(poll(1), (std::vector<Message>{{0, 0}}));
}

TEST_F(GpiPollTest, ContactsClosedAtStartSendNothing)
{
    ports[0].closed[2] = true;
    poller.Start();
    EXPECT_TRUE(poll(10).empty());
    ports[0].closed[2] = false;
    EXPECT_TRUE(poll(1).empty());
    ports[0].closed[2] = true;
    EXPECT_TRUE(poll(50).empty()); // the release locked the line
    EXPECT_EQ(poll(1), (std::vector<Message>{{1, 0}}));
}

TEST_F(GpiPollTest, KeepAliveOnceEvery201Polls)
{
    // Both ports are open here, so each should receive the keep-alive.
    ports[1].open = true;
    // Nothing is written in the first 200 polls; the 201st writes the three keep-alive bytes to
    // every open port, and the count starts again.
    poll(200);
    EXPECT_TRUE(ports[0].takeWritten().isEmpty());
    poll(1);
    const QByteArray keepAlive("\xC0\xFE\xFE", 3);
    EXPECT_EQ(ports[0].takeWritten(), keepAlive);
    EXPECT_EQ(ports[1].takeWritten(), keepAlive);
    poll(200);
    EXPECT_TRUE(ports[0].takeWritten().isEmpty());
    poll(1);
    EXPECT_EQ(ports[0].takeWritten(), keepAlive);
    // A port without a box still gets its keep-alive.
    ports[0].closed[0] = ports[0].closed[1] = ports[0].closed[2] = ports[0].closed[3] = true;
    poll(201);
    EXPECT_EQ(ports[0].takeWritten(), keepAlive);
}

// ---- the worker ----

struct FakePorts {
    std::vector<FakeLine*> lines;
    // Gives the worker each new line while keeping a raw pointer in creation order; the worker
    // receives the unique_ptr, so a pointer is usable only while its worker keeps the line.
    TGPIThread::LineFactory factory()
    {
        return [this] {
            auto line = std::make_unique<FakeLine>();
            lines.push_back(line.get());
            return line;
        };
    }
};

using ombrix::test::waitFor;

TEST(GpiThread, RunsWhileAPortIsOpen)
{
    ombrix::test::freshConfigDir();
    Recorder recorder;
    FakePorts ports;
    TGPIThread thread(ports.factory(), recorder.sink());
    // The constructor asks the factory once per port and starts suspended, with port number 1 and
    // tag 0 by default.
    ASSERT_EQ(ports.lines.size(), 2u);
    EXPECT_TRUE(thread.Suspended());
    EXPECT_EQ(thread.PortNumber(0), 1);
    EXPECT_EQ(thread.Tag(0), 0);

    thread.SetPortNumber(1, 3);
    // Port number 3 maps to /dev/ttyS2, and an open port takes the worker out of suspension.
    ASSERT_TRUE(thread.OpenPort(1));
    EXPECT_EQ(ports.lines[1]->openedPath, QStringLiteral("/dev/ttyS2"));
    EXPECT_FALSE(thread.Suspended());
    // Once the worker has taken the start state and polled, a closing contact is news.
    EXPECT_TRUE(waitFor([&] { return ports.lines[1]->reads >= 2; }));
    ports.lines[1]->closed[2] = true;
    EXPECT_TRUE(ombrix::test::waitUntil("the contact's message", [&] { return recorder.count() > 0; }));
    EXPECT_EQ(recorder.take(), (std::vector<Message>{{1, 0}}));

    ports.lines[0]->refuseOpen = true;
    // A refused open returns false, and closing the only open port suspends the worker again.
    EXPECT_FALSE(thread.OpenPort(0));
    thread.ClosePort(1);
    EXPECT_TRUE(thread.Suspended());

    // Codes arrive through the port's data handler.
    ports.lines[1]->receive(QByteArray("\x81\x03\x07", 3));
    EXPECT_EQ(recorder.take(), (std::vector<Message>{{7, 3}}));
}

TEST(GpiThread, DestroyedWhileSuspendedOrNeverStarted)
{
    ombrix::test::freshConfigDir();
    FakePorts ports;
    {
        ombrix::test::Watchdog guard("a worker that never ran to be destroyed");
        TGPIThread never(ports.factory(), [](quintptr, qintptr) {});
    }
    auto thread = std::make_unique<TGPIThread>(ports.factory(), [](quintptr, qintptr) {});
    FakeLine* line = ports.lines[2];
    ASSERT_TRUE(thread->OpenPort(0));
    ASSERT_TRUE(ombrix::test::waitUntil("the worker to poll the open port", [&] { return line->reads >= 2; }));
    thread->ClosePort(0);
    EXPECT_TRUE(thread->Suspended());
    {
        // The destructor terminates, wakes and joins the suspended worker.
        ombrix::test::Watchdog guard("a suspended worker to be destroyed");
        thread.reset();
    }
}

TEST(GpiThread, PortNumbersMapToDevicesThroughTheSettings)
{
    ombrix::test::freshConfigDir();
    // Number n maps to /dev/ttyS(n-1) unless the settings hold a COMn entry, and 0 gives no path;
    // only COM2 is overridden here, so 3 keeps its default.
    EXPECT_EQ(SerialPortPath(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(SerialPortPath(8), QStringLiteral("/dev/ttyS7"));
    EXPECT_TRUE(SerialPortPath(0).isEmpty());
    WriteRegistryValue(QString::fromLatin1(SerialPortsKey), QStringLiteral("COM2"), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(SerialPortPath(2), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(SerialPortPath(3), QStringLiteral("/dev/ttyS2"));
}

// ---- the device dialog's changes ----

TEST(GpiSetup, PortsClosedRenumberedAndOpened)
{
    struct Case {
        const char* name;
        bool open[2];  // before
        int number[2]; // before
        TGpiSetupChoice choice;
        bool openAfter[2];
        int numberAfter[2];
        int closes[2]; // Close calls seen by each line
    };
    // Each case traces one dialog choice. With both ports on number 3, device 2 gives way: it
    // stays closed and keeps number 1. A port that is open and then unchecked or moved is closed
    // once, while an unchanged open port is not closed. The number of an unchecked closed port (5)
    // is not taken.
    const Case cases[] = {
        {"open both", {false, false}, {1, 1}, {{true, true}, {1, 2}}, {true, true}, {1, 2}, {0, 0}},
        {"same port: device 2 gives way", {false, false}, {1, 1}, {{true, true}, {3, 3}}, {true, false}, {3, 1}, {0, 0}},
        {"device 2 on device 1's port, device 1 off", {false, false}, {1, 1}, {{false, true}, {3, 3}}, {false, true},
         {1, 3}, {0, 0}},
        {"unchecked closes", {true, true}, {1, 2}, {{false, true}, {1, 2}}, {false, true}, {1, 2}, {1, 0}},
        {"moved port reopens", {true, false}, {1, 2}, {{true, false}, {4, 2}}, {true, false}, {4, 2}, {1, 0}},
        {"unchanged stays open", {true, false}, {1, 2}, {{true, false}, {1, 5}}, {true, false}, {1, 2}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct CountingLine : FakeLine {
            int closes = 0;
            // Counts closes but still calls the base Close, so IsOpen reflects the close.
            void Close() override
            {
                ++closes;
                FakeLine::Close();
            }
        };
        std::vector<CountingLine*> lines;
        TGPIThread thread(
            [&] {
                auto line = std::make_unique<CountingLine>();
                lines.push_back(line.get());
                return line;
            },
            [](quintptr, qintptr) {});
        for (int i = 0; i < 2; ++i) {
            thread.SetPortNumber(i, c.number[i]);
            if (c.open[i]) {
                // Tag 1 marks the port as in use, as the dialog leaves it for an open port.
                thread.SetTag(i, 1);
                thread.OpenPort(i);
            }
        }
        ApplyGpiSetup(thread, c.choice);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(thread.IsPortOpen(i), c.openAfter[i]);
            // In these cases the tag afterwards is 1 exactly for the ports left open.
            EXPECT_EQ(thread.Tag(i), c.openAfter[i] ? 1 : 0);
            EXPECT_EQ(thread.PortNumber(i), c.numberAfter[i]);
            EXPECT_EQ(lines[size_t(i)]->closes, c.closes[i]);
        }
    }
}

TEST(GpiSetup, PortThatFailsToOpenStaysClosedButMarkedUsed)
{
    FakePorts ports;
    TGPIThread thread(ports.factory(), [](quintptr, qintptr) {});
    ports.lines[0]->refuseOpen = true;
    // The number and tag are stored even though the open fails, and with no port open the worker
    // stays suspended.
    ApplyGpiSetup(thread, {{true, false}, {2, 1}});
    EXPECT_FALSE(thread.IsPortOpen(0));
    EXPECT_EQ(thread.Tag(0), 1);
    EXPECT_EQ(thread.PortNumber(0), 2);
    EXPECT_TRUE(thread.Suspended());
}

// ---- the real port on a pseudo terminal ----

struct Pty {
    Pty()
    {
        // slavePath stays empty if any step fails, which every test checks before use.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slavePath = QString::fromLocal8Bit(ptsname(master));
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
    }
    QByteArray read(int size, int timeoutMs = 5000)
    {
        QByteArray got;
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        ombrix::test::waitFor([&] {
            char buffer[256];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
            return got.size() >= size;
        }, timeoutMs);
        return got;
    }
    int master = -1;
    QString slavePath;
};

TEST(SerialLine, BytesBothWaysOnAPseudoTerminal)
{
    Pty pty;
    ASSERT_FALSE(pty.slavePath.isEmpty());
    TSerialLine line;
    QByteArray received;
    line.SetDataHandler([&](const QByteArray& Bytes) { received += Bytes; });
    ASSERT_TRUE(line.Open(pty.slavePath)) << qPrintable(line.ErrorString());
    EXPECT_TRUE(line.IsOpen());

    // NUL, CR LF and 0xFF must arrive unchanged, so the line must be in raw mode.
    const QByteArray binary("\x81\x00\x0d\x0a\xff", 5);
    ASSERT_EQ(::write(pty.master, binary.constData(), size_t(binary.size())), binary.size());
    EXPECT_TRUE(waitFor([&] { return received.size() >= binary.size(); }));
    EXPECT_EQ(received, binary); // raw: no line-end translation

    EXPECT_TRUE(line.Write(QByteArray("\xC0\xFE\xFE", 3)));
    EXPECT_EQ(pty.read(3), QByteArray("\xC0\xFE\xFE", 3));

    // After Close, writes fail and the modem lines have no value; opening a path that does not
    // exist fails.
    line.Close();
    EXPECT_FALSE(line.IsOpen());
    EXPECT_FALSE(line.Write("x"));
    EXPECT_FALSE(line.ModemLines().has_value());
    EXPECT_FALSE(line.Open(QStringLiteral("/nonexistent/tty")));
}

TEST(GpiThread, CodesFromARealPortReachTheMessageBus)
{
    ombrix::test::freshConfigDir();
    Pty pty;
    ASSERT_FALSE(pty.slavePath.isEmpty());
    // Registers the pseudo terminal as COM7, so port number 7 opens it.
    WriteRegistryValue(QString::fromLatin1(SerialPortsKey), QStringLiteral("COM7"), pty.slavePath);
    std::vector<Message> seen;
    QObject context;
    // The context object ends the connection when the test returns; only messages named
    // GpiMessageName are kept.
    QObject::connect(&ombrix::MessageBus::instance(), &ombrix::MessageBus::messageReceived, &context,
                     [&](quint32, const QString& name, quintptr w, qintptr l) {
                         if (name == QLatin1String(GpiMessageName))
                             seen.emplace_back(w, l);
                     });
    // The default-constructed thread broadcasts on the message bus, which is what this test
    // listens to.
    TGPIThread thread;
    thread.SetPortNumber(0, 7);
    ASSERT_TRUE(thread.OpenPort(0));
    // The stray 0x05 is skipped, and then one plain code and one special command follow.
    ASSERT_EQ(::write(pty.master, "\x05\x81\x03\x07\x90\xFF\x02", 7), 7);
    EXPECT_TRUE(waitFor([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (std::vector<Message>{{7, 3}, {0xff0002, 0}}));
}

} // namespace
