// The external mixer link: reply lines to the device's level and black-out, the line splitting of
// the port's data, and the whole link on a pseudo terminal (requests out, replies in, close).
#include "controlpanel/output/TDecklinkDevice.h"

#include "controlpanel/links/SerialLine.h"
#include "controlpanel/links/TGPIThread.h"
#include "medialib/settings/RegistryValues.h"
#include "platform/ipc/MessageBus.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <glib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

const QString MixerDeviceKey = QString::fromLatin1(TDecklinkDevice::RegistryKey);

using ombrix::test::waitFor;

// A device on the virtual card (it never opens, so only the mixer link runs) and the "GPIMessage"
// broadcasts this process receives.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        WriteRegistryValue(MixerDeviceKey, QStringLiteral("VideoDeviceName"),
                           QString::fromLatin1(TDecklinkDevice::VirtualDeviceName));
        WriteRegistryValue(MixerDeviceKey, QStringLiteral("VideoFormatName"),
                           QStringLiteral("PAL 720x576 25 FPS"));
        QObject::connect(&ombrix::MessageBus::instance(), &ombrix::MessageBus::messageReceived, &context_,
                         [this](quint32, const QString& name, quintptr w, qintptr l) {
                             if (name == QLatin1String(GpiMessageName))
                                 messages_.emplace_back(w, l);
                         });
    }
    // Lets every broadcast sent so far arrive, then hands them over.
    std::vector<std::pair<quintptr, qintptr>> messages()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return std::exchange(messages_, {});
    }

    QObject context_;
    std::vector<std::pair<quintptr, qintptr>> messages_;
};

TEST_F(MixerTest, ReplyLinesSetLevelAndBlackOut)
{
    TDecklinkDevice device;
    struct Step {
        const char* line;
        int level;
        bool gpi;
        bool released; // broadcast the release message
    };
    const Step steps[] = {
        {"K: 128", 128, false, false},
        {"K:abc", 255, false, false},
        {"K:-4", 0, false, false},
        {"K:999", 255, false, false},
        {"K:  64  ", 64, false, false},
        {"K:", 255, false, false},
        {"K:12 34", 255, false, false},
        {"LEVEL:5 K:7", 255, false, false}, // the number is read after the first colon
        {"hello", 255, false, false},
        {"GPI0:1", 255, true, false},
        {"GPI0:1", 255, true, false},
        {"GPI0:0", 255, false, true},
        {"GPI0:0", 255, false, false}, // no change, no message
        {"GPI0:7", 255, true, false},
        {"GPI0:x", 255, false, true}, // not a digit reads as 0
        {"GPI0:", 255, false, false},
        {"gpi0:1", 255, false, false}, // case matters
        {"K: 3 GPI0:1", 255, false, false}, // the level form wins
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        device.MixerLine(QByteArray(s.line));
        EXPECT_EQ(device.ExternalLevel(), s.level);
        EXPECT_EQ(device.MixerGpi(), s.gpi);
        EXPECT_EQ(device.OutputBlack(), s.gpi);
        const auto got = messages();
        EXPECT_EQ(got.size(), s.released ? 1u : 0u);
        if (s.released && !got.empty()) {
            EXPECT_EQ(got.front(), std::make_pair(GpiReleaseCode, qintptr(0)));
        }
    }
}

TEST_F(MixerTest, DataSplitIntoLinesAtCarriageReturn)
{
    TDecklinkDevice device;
    device.MixerDataReceived("K:");
    device.MixerDataReceived("1");
    EXPECT_EQ(device.ExternalLevel(), 255); // no CR yet
    device.MixerDataReceived("2\n0\r");
    EXPECT_EQ(device.ExternalLevel(), 120); // LF ignored anywhere
    device.MixerDataReceived("\n\rK:5\rGPI0:1\r");
    EXPECT_EQ(device.ExternalLevel(), 5);
    EXPECT_TRUE(device.OutputBlack());

    // A line that outgrows the buffer is dropped whole, and the next line reads normally.
    device.MixerDataReceived("K:77" + QByteArray(100000, ' '));
    device.MixerDataReceived(QByteArray(100000, '9') + "\rK:9\r");
    EXPECT_EQ(device.ExternalLevel(), 9);
}

struct MixerPty {
    MixerPty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slavePath = QString::fromLocal8Bit(ptsname(master));
    }
    ~MixerPty()
    {
        if (master >= 0)
            ::close(master);
    }
    // Reads until `size` bytes arrived, keeping the event loop running.
    QByteArray read(qsizetype size, int timeoutMs = 5000)
    {
        QByteArray got;
        waitFor(
            [&] {
                char buffer[256];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0)
                    got.append(buffer, n);
                return got.size() >= size;
            },
            timeoutMs);
        return got;
    }
    void write(const QByteArray& bytes) { ASSERT_EQ(::write(master, bytes.constData(), size_t(bytes.size())), bytes.size()); }

    int master = -1;
    QString slavePath;
};

TEST_F(MixerTest, LinkOnAPseudoTerminal)
{
    MixerPty pty;
    ASSERT_FALSE(pty.slavePath.isEmpty());
    WriteRegistryValue(QString::fromLatin1(SerialPortsKey), QStringLiteral("COM5"), pty.slavePath);
    TDecklinkDevice device;
    EXPECT_FALSE(device.IsMixerPortOpen());
    device.SetMixerComPort(5);
    ASSERT_TRUE(device.IsMixerPortOpen());

    // The requests: the level, then the output's line count (PAL is SD).
    const QByteArray request("K\r\nHD:0\n\r");
    EXPECT_EQ(pty.read(request.size() * 2), request + request);

    pty.write("K: 128\r\n");
    EXPECT_TRUE(waitFor([&] { return device.ExternalLevel() == 128; }));
    pty.write("GPI0:1\r");
    EXPECT_TRUE(waitFor([&] { return device.OutputBlack(); }));
    EXPECT_TRUE(messages().empty());
    pty.write("GPI0:0\r");
    EXPECT_TRUE(waitFor([&] { return !device.OutputBlack(); }));
    EXPECT_EQ(messages(), (std::vector<std::pair<quintptr, qintptr>>{{GpiReleaseCode, 0}}));

    // Closing the port releases the mixer's black-out; after reopening, a closed contact blacks
    // out again.
    pty.write("GPI0:1\r");
    EXPECT_TRUE(waitFor([&] { return device.OutputBlack(); }));
    device.SetMixerComPort(0);
    EXPECT_FALSE(device.IsMixerPortOpen());
    EXPECT_FALSE(device.OutputBlack());
    device.SetMixerComPort(5);
    ASSERT_TRUE(device.IsMixerPortOpen());
    pty.write("GPI0:1\r");
    EXPECT_TRUE(waitFor([&] { return device.OutputBlack(); }));
}

TEST_F(MixerTest, HighDefinitionOutputIsAnnounced)
{
    MixerPty pty;
    ASSERT_FALSE(pty.slavePath.isEmpty());
    WriteRegistryValue(QString::fromLatin1(SerialPortsKey), QStringLiteral("COM2"), pty.slavePath);
    WriteRegistryValue(MixerDeviceKey, QStringLiteral("VideoFormatName"),
                       QStringLiteral("1080i50 1920x1080 25 FPS"));
    WriteRegistryValue(MixerDeviceKey, QStringLiteral("MixerComPort"), 2);
    TDecklinkDevice device;
    ASSERT_EQ(device.GetHeight(), 1080);
    // The virtual card never opens, so the stored port opens through the setter's path only.
    device.SetMixerComPort(0);
    device.SetMixerComPort(2);
    ASSERT_TRUE(device.IsMixerPortOpen());
    EXPECT_EQ(pty.read(9), QByteArray("K\r\nHD:1\n\r"));
}

TEST_F(MixerTest, PortThatCannotOpenIsIgnored)
{
    WriteRegistryValue(QString::fromLatin1(SerialPortsKey), QStringLiteral("COM3"), QStringLiteral("/nonexistent/tty"));
    TDecklinkDevice device;
    device.SetMixerComPort(3);
    EXPECT_FALSE(device.IsMixerPortOpen());
    EXPECT_EQ(device.MixerComPort(), 3);
}

} // namespace
