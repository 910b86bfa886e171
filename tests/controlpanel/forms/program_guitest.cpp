// The control panel as a program: started twice, run headless with its output written as
// pictures, fed by another process, and stopped.
#include "controlpanel/forms/ControlPanelSetup.h"
#include "controlpanel/output/TDecklinkDevice.h"
#include "controlpanel/forms/TMainForm.h"
#include "controlpanel/forms/TOutputWindow.h"
#include "medialib/layers/LayerRawAccess.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/ipc/IpcName.h"
#include "platform/ipc/MessageBus.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/system/Registry.h"
#include "platform/system/RuntimeDirectory.h"
#include "platform/output/SoftwareOutputCard.h"
#include "platform/graphics/TBitmap32.h"
#include "support/PrivateWorld.h"
#include "support/RawMapping.h"
#include "support/ShortWrites.h"
#include "support/TestEnvironment.h"
#include "support/XDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>

#include <sys/mman.h>

using controlpanel::TMainForm;

namespace {

const QString Program = QStringLiteral(OMBRIX_CONTROLPANEL_PROGRAM);

using ombrix::test::waitFor;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ombrix::RegistryKey key(QString::fromLatin1(TDecklinkDevice::RegistryKey));
        key.writeString("VideoDeviceName", QString::fromLatin1(ombrix::SoftwareOutputCard::DriverName));
        key.writeString("VideoFormatName", "PAL 720x576 25 FPS");
    }
    void TearDown() override
    {
        for (QProcess* process : {&first_, &second_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        ombrix::test::removeLayerObjects(TMainForm::LayerCount);
    }
    static void start(QProcess& process, const QString& pipeline = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        if (!pipeline.isEmpty())
            environment.insert(ombrix::SoftwareOutputCard::PipelineVariable, pipeline);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(Program, {});
        ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
    }

    QProcess first_;
    QProcess second_;
};

TEST_F(ProgramTest, RunsHeadlessShowsAnotherProcessFrameAndStopsCleanly)
{
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    const QString pattern = output.filePath("frame%05d.png");
    // Five pictures a second keeps the test short; scripts/run writes one.
    start(first_, QStringLiteral("videorate ! video/x-raw,framerate=5/1 ! videoconvert ! pngenc ! "
                                 "multifilesink location=%1").arg(pattern));

    std::unique_ptr<TMemoryLayer> layer;
    ASSERT_TRUE(waitFor([&] {
        layer = TMemoryLayer::OpenExisting("OmbrixMap", 1);
        return layer->IsValid() && TMemoryLayer::OpenExisting("OmbrixMap", ProgramLayers::Subtitle)->IsValid();
    }, 15000)) << layer->LastError().toStdString();
    EXPECT_EQ(layer->GetWidth(), 720);

    // A second start hands over and ends at once; the first keeps running.
    start(second_);
    ASSERT_TRUE(second_.waitForFinished(10000));
    EXPECT_EQ(second_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second_.exitCode(), 0);
    EXPECT_EQ(first_.state(), QProcess::Running);

    // This process is the producer: its frame comes out of the program's output.
    const QColor colour(200, 40, 120);
    TBitmap32 picture(720, 576);
    picture.Clear(Color32Of(200, 40, 120));
    LayerRawAccess::WaitFreeSlot(*layer);
    LayerRawAccess::WriteFrame(*layer, &picture);
    layer->SetOnAir(1);
    const auto shown = [&] {
        const QStringList files = QDir(output.path()).entryList({"*.png"}, QDir::Files, QDir::Name);
        for (auto it = files.rbegin(); it != files.rend() && it - files.rbegin() < 3; ++it) {
            const QImage image(output.filePath(*it));
            if (!image.isNull() && image.size() == QSize(720, 576) && image.pixelColor(360, 288) == colour)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(waitFor(shown, 15000));

    // A stop request closes like the window's Close, without a question: the set-up file is written.
    first_.terminate();
    ASSERT_TRUE(first_.waitForFinished(10000));
    EXPECT_EQ(first_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first_.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(QDir(ombrix::registryRoot()).filePath("OmbrixControlPanel.setup")));
    // The layers outlive the program for the producers that still hold them.
    EXPECT_EQ(layer->GetOnAir(), 1);
}

TEST_F(ProgramTest, StopRequestEndsEvenWhenTheSetupFileCannotBeWritten)
{
    // Headless, nobody could answer a box about the set-up file: the program logs the failure,
    // ends, and frees its single-instance mutex so it can be started again.
    const QString setupFile = QDir(ombrix::registryRoot()).filePath("OmbrixControlPanel.setup");
    ASSERT_TRUE(QDir().mkpath(setupFile));
    start(first_, QStringLiteral("fakesink"));
    ASSERT_TRUE(waitFor([] { return TMemoryLayer::OpenExisting("OmbrixMap", ProgramLayers::Subtitle)->IsValid(); }, 15000));

    first_.terminate();
    ASSERT_TRUE(first_.waitForFinished(10000)) << "still running after the stop request";
    EXPECT_EQ(first_.exitStatus(), QProcess::NormalExit);
    bool existed = true;
    int error = 0;
    auto mutex = ombrix::NamedMutex::createOrOpen("OmbrixLayerMutex", existed, error);
    ASSERT_TRUE(mutex);
    EXPECT_FALSE(existed);
    QDir(setupFile).removeRecursively();
}

// The disk fills while the program runs: at the stop its set-up file cannot land, so the one it
// had stays byte for byte (its place, its GPI ports) and the log says so; no box waits for an
// answer nobody gives.
TEST_F(ProgramTest, ASetupFileThatCannotLandAtTheStopKeepsTheOneBefore)
{
    const QByteArray before = ControlPanelSetup::Write(40, 30, 700, 500, 0, 0, 0);
    const QString setupFile = ombrix::test::writeTestFile(ombrix::registryRoot(), "OmbrixControlPanel.setup", before);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert(ombrix::SoftwareOutputCard::PipelineVariable, QStringLiteral("fakesink"));
    first_.setProcessEnvironment(environment);
    first_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    first_.setChildProcessModifier(ombrix::test::ignoreFileSizeSignal);
    first_.start(Program, {});
    ASSERT_TRUE(first_.waitForStarted(5000)) << first_.errorString().toStdString();
    ASSERT_TRUE(waitFor([] { return TMemoryLayer::OpenExisting("OmbrixMap", ProgramLayers::Subtitle)->IsValid(); }, 15000));

    ASSERT_TRUE(ombrix::test::limitFileSize(first_.processId()));
    first_.terminate();
    ASSERT_TRUE(first_.waitForFinished(10000)) << "still running after the stop request";
    EXPECT_EQ(first_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first_.exitCode(), 0);
    EXPECT_EQ(ombrix::test::fileBytes(setupFile), before);
    const QString log = QString::fromLocal8Bit(first_.readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("set-up file %1 could not be written (%2); the one before it is kept")
                                 .arg(setupFile, ombrix::test::ShortWriteError())))
        << log.toStdString();
}

TEST_F(ProgramTest, SecondStartRaisesTheRunningWindow)
{
    // This process plays the first copy: it holds the mutex and shows the window.
    bool existed = false;
    int error = 0;
    auto mutex = ombrix::NamedMutex::createOrOpen("OmbrixLayerMutex", existed, error);
    ASSERT_TRUE(mutex);
    ASSERT_FALSE(existed);
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }, 15000));
    form.showMinimized();
    form.hide();

    start(second_);
    ASSERT_TRUE(second_.waitForFinished(10000));
    EXPECT_EQ(second_.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return form.isVisible() && !form.isMinimized(); }, 15000));
    // The second copy made nothing of its own: no set-up file.
    EXPECT_FALSE(QFile::exists(QDir(ombrix::registryRoot()).filePath("OmbrixControlPanel.setup")));
}

TEST_F(ProgramTest, WithoutXdgRuntimeDirItStartsQuietlyInAPrivateFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    // The layers' names are guarded by locks in the runtime folder: this process looks for the
    // program's layers from the folder the program falls back to, as every program does.
    const QByteArray ownFolder = qgetenv("XDG_RUNTIME_DIR");
    const QString fallback = ombrix::makeFallbackRuntimeDirectory();
    ASSERT_FALSE(fallback.isEmpty());
    qputenv("XDG_RUNTIME_DIR", fallback.toLocal8Bit());
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", ownFolder); });
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    first_.setProcessEnvironment(environment);
    first_.setProcessChannelMode(QProcess::MergedChannels);
    first_.start(Program, {});
    ASSERT_TRUE(first_.waitForStarted(5000)) << first_.errorString().toStdString();
    ASSERT_TRUE(waitFor([] { return TMemoryLayer::OpenExisting("OmbrixMap", ProgramLayers::Subtitle)->IsValid(); }, 15000))
        << "the control panel made no layers; state " << int(first_.state()) << ", it wrote: "
        << first_.readAll().toStdString();
    first_.terminate();
    ASSERT_TRUE(first_.waitForFinished(10000));
    EXPECT_EQ(first_.exitCode(), 0);
    const QString log = QString::fromLocal8Bit(first_.readAll());
    EXPECT_FALSE(log.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("runtime directory"))) << log.toStdString();
}

TEST_F(ProgramTest, AStopSignalEndsItWhileItsCloseQuestionIsOpen)
{
    // The program shows its windows on an X server of the test's own, where the test presses the
    // window's close box as a person would and leaves the question unanswered.
    ombrix::test::XDisplay display;
    if (!display.valid())
        GTEST_SKIP() << "no X server (Xvfb) to show the program on";
    const QString setupFile = QDir(ombrix::registryRoot()).filePath("OmbrixControlPanel.setup");
    const auto sharedMemory = [] {
        return QDir(QStringLiteral("/dev/shm"))
            .entryList({ QString::fromLatin1(ombrix::test::worldPrefix()) + "*" }, QDir::Files | QDir::System);
    };
    for (const int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        QFile::remove(setupFile);
        const QStringList before = sharedMemory();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        display.useFor(environment);
        environment.insert(ombrix::SoftwareOutputCard::PipelineVariable, QStringLiteral("fakesink"));
        first_.setProcessEnvironment(environment);
        first_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first_.start(Program, {});
        ASSERT_TRUE(first_.waitForStarted(5000)) << first_.errorString().toStdString();

        ombrix::test::XDisplay::Window window = 0;
        ASSERT_TRUE(waitFor([&] { return (window = display.findWindow(TMainForm::Title, true)) != 0; }, 15000))
            << "no window; shown: " << display.titles().join(" | ").toStdString();
        display.pressCloseBox(window);
        ASSERT_TRUE(waitFor([&] { return display.findWindow(QStringLiteral("Warning"), true) != 0; }, 15000))
            << "no question; shown: " << display.titles().join(" | ").toStdString();
        // The question stays open: the program runs on.
        ASSERT_TRUE(display.answersPing(window)) << "the program does not serve its windows";
        ASSERT_EQ(first_.state(), QProcess::Running);

        QElapsedTimer timer;
        timer.start();
        ::kill(pid_t(first_.processId()), signal);
        ASSERT_TRUE(first_.waitForFinished(10000)) << "still running 10 s after the signal";
        EXPECT_LT(timer.elapsed(), 3000);
        EXPECT_EQ(first_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first_.exitCode(), 0);
        // It closed as it does without the question: its set-up written, nothing left behind.
        EXPECT_TRUE(QFile::exists(setupFile));
        EXPECT_EQ(sharedMemory(), before);
    }
}

// With the internal keyer, the output window shows what the card puts out at the mixing level:
// an opaque picture laid over black at that level, whether the window's sink lays its picture
// over black by alpha (glimagesink) or drops alpha (ximagesink). Read from the screen, as an
// operator sees it.
TEST_F(ProgramTest, TheOutputWindowShowsTheInternalKeyersLevelAsTheCardPutsItOut)
{
    ombrix::test::XDisplay display(QSize(1920, 1080));
    if (!display.valid())
        GTEST_SKIP() << "no X server (Xvfb) to show the program on";
    ombrix::RegistryKey card(QString::fromLatin1(TDecklinkDevice::RegistryKey));
    card.writeString("VideoFormatName", "1080i50");
    card.writeString("Keyer", "Internal");
    const QColor colour(200, 160, 80);
    const struct {
        const char* sink;
        int level;
        QColor shown;
    } cases[] = {
        {"glimagesink", 255, colour},
        {"glimagesink", 128, QColor(100, 80, 40)},
        {"glimagesink", 0, QColor(0, 0, 0)},
        {"ximagesink", 255, colour},
        {"ximagesink", 128, QColor(100, 80, 40)},
        {"ximagesink", 0, QColor(0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at level %2").arg(QString::fromLatin1(c.sink)).arg(c.level).toStdString());
        card.writeInteger("MixerLevel", c.level);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        display.useFor(environment);
        environment.insert(ombrix::SoftwareOutputCard::PipelineVariable,
                           QStringLiteral("videoconvert ! %1").arg(QString::fromLatin1(c.sink)));
        first_.setProcessEnvironment(environment);
        first_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first_.start(Program, {});
        ASSERT_TRUE(first_.waitForStarted(5000)) << first_.errorString().toStdString();

        std::unique_ptr<TMemoryLayer> layer;
        ASSERT_TRUE(waitFor([&] {
            layer = TMemoryLayer::OpenExisting("OmbrixMap", 1);
            return layer->IsValid() && layer->GetWidth() == 1920;
        }, 15000)) << layer->LastError().toStdString();
        TBitmap32 picture(1920, 1080);
        picture.Clear(Color32Of(std::uint8_t(colour.red()), std::uint8_t(colour.green()), std::uint8_t(colour.blue())));
        LayerRawAccess::WaitFreeSlot(*layer);
        LayerRawAccess::WriteFrame(*layer, &picture);
        layer->SetOnAir(1);

        ombrix::test::XDisplay::Window window = 0;
        ASSERT_TRUE(waitFor([&] { return (window = display.findWindow(QString::fromLatin1(controlpanel::TOutputWindow::Title), true)) != 0; }, 15000))
            << "no output window; shown: " << display.titles().join(" | ").toStdString();
        const QRect place = display.geometry(window);
        QColor seen;
        const bool shown = waitFor([&] {
            seen = QColor(display.pixelOnScreen(place.center()));
            return std::abs(seen.red() - c.shown.red()) <= 2 && std::abs(seen.green() - c.shown.green()) <= 2
                && std::abs(seen.blue() - c.shown.blue()) <= 2;
        }, 15000);
        EXPECT_TRUE(shown) << "the window shows " << seen.name().toStdString() << ", the card puts out "
                           << c.shown.name().toStdString();

        first_.terminate();
        ASSERT_TRUE(first_.waitForFinished(10000));
        layer.reset();
        ombrix::test::removeLayerObjects(TMainForm::LayerCount);
    }
}

} // namespace
