// The secondary-monitor preview: frames written on another thread reach the GUI thread through the
// double buffer and are painted nearest-neighbour from the image's top-left corner; the device
// creates, fits and frees the window and feeds it from the card's preview thread.
#include "controlpanel/output/TDecklinkDevice.h"
#include "controlpanel/output/TPreviewWindowForm.h"

#include "platform/system/Registry.h"
#include "platform/output/SoftwareOutputCard.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace ombrix;
using namespace std::chrono_literals;

namespace {

using test::waitFor;

// BGRA source pixel with distinct neighbours, so a blend of two would show.
uint32_t sourcePixel(int x, int y)
{
    return 0xFF000000u | (uint32_t((x * 37) & 0xFF) << 16) | (uint32_t((y * 91) & 0xFF) << 8) |
           uint32_t(((x + y) & 1) ? 0xF0 : 0x10);
}

std::vector<uint8_t> patternFrame(int width, int height)
{
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = sourcePixel(x, y);
            std::memcpy(bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * 4, &p, 4);
        }
    }
    return bytes;
}

// Records every thread an event reached a widget on, and Qt's warnings.
class ThreadWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent*) override
    {
        std::lock_guard lock(mutex);
        threads.insert(QThread::currentThread());
        return false;
    }
    std::set<QThread*> seen()
    {
        std::lock_guard lock(mutex);
        return threads;
    }

private:
    std::mutex mutex;
    std::set<QThread*> threads;
};

std::atomic<int> qtWarnings{0};
void countWarnings(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        ++qtWarnings;
}

TEST(PreviewFit, LargestImageWithItsProportionsCentred)
{
    struct Case {
        const char* name;
        QSize window;
        int width;
        int height;
        QRect place;
    };
    const Case cases[] = {
        {"PAL 4:3 on 800x600", {800, 600}, 720, 576, {25, 0, 750, 600}},
        {"PAL 16:9 on 800x600", {800, 600}, 1024, 576, {0, 75, 800, 450}},
        {"HD on HD", {1920, 1080}, 1920, 1080, {0, 0, 1920, 1080}},
        {"PAL on HD", {1920, 1080}, 720, 576, {285, 0, 1350, 1080}},
        {"HD on 4:3", {1024, 768}, 1920, 1080, {0, 96, 1024, 576}},
        {"no image", {800, 600}, 0, 0, {}},
        {"no window", {0, 0}, 720, 576, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TPreviewWindowForm::FitImage(c.window, c.width, c.height), c.place);
    }
}

// A frame written on a worker thread is shown at four times its size, each source pixel a solid
// 4x4 block from the image's top-left corner, and no widget saw an event off the GUI thread.
TEST(PreviewWindow, FrameFromAnotherThreadIsPaintedNearestNeighbour)
{
    qtWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countWarnings);
    {
        TPreviewWindowForm window;
        ThreadWatch watch;
        window.installEventFilter(&watch);
        window.Image321->installEventFilter(&watch);
        window.show();
        const QSize screen = TPreviewWindowForm::SecondaryScreen()->geometry().size();
        ASSERT_EQ(window.size(), screen) << "the window covers the screen";
        ASSERT_EQ(window.cursor().shape(), Qt::BlankCursor);

        // A mode whose image fills the window exactly at an integral scale.
        const int width = screen.width() / 4;
        const int height = screen.height() / 4;
        ASSERT_EQ(width * 4, screen.width());
        ASSERT_EQ(height * 4, screen.height());
        window.ShowMode(width, height, width);
        EXPECT_EQ(window.Image321->geometry(), QRect(QPoint(0, 0), screen));
        EXPECT_DOUBLE_EQ(window.Image321->ScaleX(), 4.0);
        EXPECT_DOUBLE_EQ(window.Image321->ScaleY(), 4.0);

        const std::vector<uint8_t> frame = patternFrame(width, height);
        std::thread card([&] { window.CopyFrame(width, height, frame.data()); });
        card.join();

        QImage shown;
        ASSERT_TRUE(waitFor([&] {
            shown = window.Image321->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return shown.pixel(0, 0) == sourcePixel(0, 0);
        })) << "the frame reaches the screen";
        const QPoint samples[] = {{0, 0}, {1, 0}, {0, 1}, {13, 7}, {width - 1, height - 1}, {width / 2, height / 3}};
        for (const QPoint s : samples) {
            for (const QPoint d : {QPoint(0, 0), QPoint(3, 0), QPoint(0, 3), QPoint(3, 3), QPoint(1, 2)}) {
                const QPoint at = s * 4 + d;
                SCOPED_TRACE(testing::Message() << "source " << s.x() << "," << s.y() << " screen " << at.x() << ","
                                                << at.y());
                EXPECT_EQ(shown.pixel(at), sourcePixel(s.x(), s.y()));
            }
        }
        EXPECT_EQ(watch.seen(), std::set<QThread*>{QCoreApplication::instance()->thread()});
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(qtWarnings.load(), 0);
}

// Frames keep arriving from a thread while the window is repainted and finally freed: the newest
// frame is the one shown, and a write after the window is gone lands in the shared buffer.
TEST(PreviewWindow, NewestFrameWinsAndLateWritesAreHarmless)
{
    std::shared_ptr<TPreviewFrames> frames;
    {
        TPreviewWindowForm window;
        window.show();
        window.ShowMode(8, 6, 8);
        frames = window.Frames();
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        std::thread card([&] {
            std::vector<uint8_t> bytes(8 * 6 * 4);
            for (uint8_t value = 1; !stop; ++value) {
                std::fill(bytes.begin(), bytes.end(), value | 1);
                window.CopyFrame(8, 6, bytes.data());
                ++written;
                std::this_thread::sleep_for(1ms);
            }
        });
        EXPECT_TRUE(waitFor([&] { return written > 50; }));
        stop = true;
        card.join();
        const std::vector<uint8_t> last(8 * 6 * 4, 0x42);
        window.CopyFrame(8, 6, last.data());
        EXPECT_TRUE(waitFor([&] {
            const QImage shown = window.Image321->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return shown.pixel(0, 0) == 0xFF424242u && shown.pixel(shown.width() - 1, shown.height() - 1) == 0xFF424242u;
        }));
    }
    // A frame of another size is clipped to the bitmap instead of overrunning it.
    const std::vector<uint8_t> big(16 * 12 * 4, 0x7F);
    EXPECT_TRUE(frames->Write(16, 12, big.data()));
    EXPECT_EQ(frames->Size(), QSize(8, 6));
    EXPECT_FALSE(frames->Write(0, 12, big.data()));
    EXPECT_FALSE(frames->Write(16, 12, nullptr));
}

class DevicePreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::freshConfigDir();
        registerOutputDriver(QString::fromLatin1(SoftwareOutputCard::DriverName), [] {
            // Real time: the preview is looked at while frames flow at the mode's rate.
            return std::make_unique<SoftwareOutputCard>(std::make_shared<SteadyOutputClock>());
        });
        RegistryKey key(QString::fromLatin1(TDecklinkDevice::RegistryKey));
        key.writeString(QStringLiteral("VideoDeviceName"), QString::fromLatin1(SoftwareOutputCard::DriverName));
        key.writeString(QStringLiteral("VideoFormatName"), QStringLiteral("PAL 720x576 25 FPS"));
    }
    void TearDown() override { unregisterOutputDriver(QString::fromLatin1(SoftwareOutputCard::DriverName)); }
};

// The device's preview: the window appears fitted to the mode, the card's frames reach it through
// the preview thread, the aspect refits it, and turning it off frees it while frames flow.
TEST_F(DevicePreviewTest, CardFramesReachThePreviewWindow)
{
    TDecklinkDevice device;
    ASSERT_NE(device.Output(), nullptr);
    static constexpr uint32_t Fill = 0xFF2080E0u; // BGRA bytes E0 80 20 FF
    std::atomic<int> frames {0};
    device.OnFrame = [&frames](TDecklinkDevice* d, uint8_t* buffer) {
        const int pixels = d->GetWidth() * d->GetHeight();
        for (int i = 0; i < pixels; ++i)
            std::memcpy(buffer + size_t(i) * 4, &Fill, 4);
        ++frames;
    };
    EXPECT_EQ(device.PreviewWindow(), nullptr);

    device.SetVideoWindow(true);
    TPreviewWindowForm* window = device.PreviewWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    const QSize screen = window->size();
    EXPECT_EQ(window->Image321->geometry(), TPreviewWindowForm::FitImage(screen, 720, 576));
    EXPECT_EQ(window->Frames()->Size(), QSize(720, 576));

    const QPoint centre = window->Image321->rect().center();
    EXPECT_TRUE(waitFor([&] {
        return window->Image321->grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(centre) == Fill;
    })) << "the card's frames are shown";

    device.SetAspectRatio(true);
    ASSERT_EQ(device.PreviewWindow(), window);
    EXPECT_EQ(window->Image321->geometry(), TPreviewWindowForm::FitImage(screen, 1024, 576));
    EXPECT_DOUBLE_EQ(window->Image321->ScaleX(), window->Image321->width() / 720.0);

    device.SetVideoWindow(false);
    EXPECT_EQ(device.PreviewWindow(), nullptr);
    const int framesBefore = frames;
    EXPECT_TRUE(waitFor([&] { return frames >= framesBefore + 3; })) << "frames keep flowing with the window gone";
    EXPECT_NE(device.Output(), nullptr);

    device.SetVideoWindow(true);
    ASSERT_NE(device.PreviewWindow(), nullptr);
    device.StopOutput();
    EXPECT_EQ(device.PreviewWindow(), nullptr) << "stopping the output frees the window";
}

} // namespace
