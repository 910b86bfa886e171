// The playout program as a program, in this test's own IPC world: a second start raises the first,
// the program holds the thumbnail mutex while it runs and stops cleanly on a stop request (one that
// comes as it starts too, for the control panel and the editor as well), and
// with the control panel running a click on a panel reaches the output picture.
#include "air/dialogs/TdSetup.h"
#include "air/forms/TMainForm.h"
#include "air/panels/TLoadThread.h"
#include "air/panels/TTitlePanel.h"
#include "air/sequencer/SequencerFile.h"
#include "medialib/layers/LayerQueue.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/model/TFailas.h"
#include "page/model/TRaide.h"
#include "page/model/TTitle.h"
#include "platform/ipc/IpcName.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/output/SoftwareOutputCard.h"
#include "platform/system/Registry.h"
#include "support/ClickPanel.h"
#include "support/MutexHolder.h"
#include "support/OutputLayers.h"
#include "support/PendingStop.h"
#include "support/PrivateWorld.h"
#include "support/RawMapping.h"
#include "support/RingPrint.h"
#include "support/ShortWrites.h"
#include "support/TestEnvironment.h"
#include "support/XDisplay.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/mman.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

using air::TMainForm;

namespace {

const QString AirProgram = QStringLiteral(OMBRIX_AIR_PROGRAM);
const QString PanelProgram = QStringLiteral(OMBRIX_CONTROLPANEL_PROGRAM);
const QString EditorProgram = QStringLiteral(OMBRIX_EDITOR_PROGRAM);
const QString MakeSamples = QStringLiteral(OMBRIX_MAKE_SAMPLES);
const QString MakeSampleShow = QStringLiteral(OMBRIX_MAKE_SAMPLE_SHOW);

class AirProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ombrix::RegistryKey key(QStringLiteral("\\Software\\Ombrix\\DecklinkCard"));
        key.writeString("VideoDeviceName", QString::fromLatin1(ombrix::SoftwareOutputCard::DriverName));
        key.writeString("VideoFormatName", "PAL 720x576 25 FPS");
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override
    {
        for (QProcess* process : {&air_, &panel_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
        // Thumbnails still being drawn read the layers: they stop first, as the program stops
        // them when it quits.
        TLoadThread::StopAll();
        CloseOutputLayers();
        ombrix::test::removeLayerObjects(ProgramLayers::OutputCount);
    }
    // Starts Program on Platform, or on Display's X server when one is given.
    static void start(QProcess& process, const QString& program, const QString& pipeline = {},
        const QString& platform = QStringLiteral("offscreen"), const ombrix::test::XDisplay* display = nullptr)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (display)
            display->useFor(environment);
        else
            environment.insert("QT_QPA_PLATFORM", platform);
        if (!pipeline.isEmpty())
            environment.insert(ombrix::SoftwareOutputCard::PipelineVariable, pipeline);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
    }
    // Layers held here, so the program starts no control panel of its own, and a keyer port on
    // which Keyer listens and never answers (the settings folder names an automation port of the
    // test's own).
    static void holdLayersAndPorts(QTcpServer& Keyer)
    {
        ASSERT_TRUE(ombrix::test::openOutputLayers(720, 576));
        ASSERT_TRUE(Keyer.listen(QHostAddress::LocalHost));
        ombrix::RegistryKey(QString::fromLatin1(TMainForm::RegistryBase))
            .writeInteger(QString::fromLatin1(TMainForm::KeyerPortValue), Keyer.serverPort());
    }
    // Starts the playout program on Display's X server and waits for its window; Twin, this
    // program's own copy of that window, takes its size, so the places of its buttons are the
    // program's.
    void startOnDisplay(const ombrix::test::XDisplay& display, TMainForm& twin, QProcess::ProcessChannelMode channels,
        ombrix::test::XDisplay::Window& window)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        display.useFor(environment);
        air_.setProcessEnvironment(environment);
        air_.setProcessChannelMode(channels);
        air_.start(AirProgram, {});
        ASSERT_TRUE(air_.waitForStarted(5000)) << air_.errorString().toStdString();
        // The clock's pass names the window with the program's version once it runs.
        ASSERT_TRUE(ombrix::test::waitFor(
            [&] { return (window = display.findWindow(QStringLiteral("Ombrix Air. "), true)) != 0; }, 15000))
            << "no window; shown: " << display.titles().join(" | ").toStdString();
        const QSize size = display.geometry(window).size();
        twin.resize(size);
        ASSERT_TRUE(ombrix::test::waitFor([&] { return twin.size() == size; }));
        // The layout the new size asks for, before anyone reads a button's place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    QString page(const QString& name, QColor colour)
    {
        TFailas file;
        file.ShowMessages = false;
        file.Title->TopFonas.SetRGBA(colour.red(), colour.green(), colour.blue(), 255);
        file.Title->BottomFonas.SetRGBA(colour.red(), colour.green(), colour.blue(), 255);
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(file.SavePage(path)) << file.LastError().toStdString();
        return path;
    }

    QTemporaryDir dir_;
    QProcess air_;
    QProcess panel_;
};

TEST_F(AirProgramTest, SecondStartRaisesTheRunningWindow)
{
    // This process plays the first copy: it holds the instance mutex and shows the window.
    bool existed = false;
    int error = 0;
    auto mutex = ombrix::NamedMutex::createOrOpen(TMainForm::InstanceMutexName, existed, error);
    ASSERT_TRUE(mutex);
    ASSERT_FALSE(existed);
    TMainForm form;
    form.show();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return form.IsActivated(); }));
    form.showMinimized();
    form.hide();

    start(air_, AirProgram);
    ASSERT_TRUE(air_.waitForFinished(10000));
    EXPECT_EQ(air_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(air_.exitCode(), 0);
    EXPECT_TRUE(ombrix::test::waitFor([&] { return form.isVisible() && !form.isMinimized(); }, 10000));
}

TEST_F(AirProgramTest, RunsBesideTheControlPanelAndStopsCleanly)
{
    // Layers held by this process: the program finds them and starts no control panel of its own.
    ASSERT_TRUE(ombrix::test::openOutputLayers(720, 576));
    EXPECT_FALSE(ombrix::NamedMutex::exists("OmbrixTHM"));
    start(air_, AirProgram);
    EXPECT_TRUE(ombrix::test::waitFor([] { return ombrix::NamedMutex::exists("OmbrixTHM"); }, 15000));
    // The program takes its instance mutex just after "OmbrixTHM".
    EXPECT_TRUE(ombrix::test::waitFor([] { return ombrix::NamedMutex::exists(TMainForm::InstanceMutexName); }, 15000));
    OutputLayers[0]->SetOnAir(1);

    air_.terminate();
    ASSERT_TRUE(air_.waitForFinished(10000));
    EXPECT_EQ(air_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(air_.exitCode(), 0);
    EXPECT_FALSE(ombrix::NamedMutex::exists("OmbrixTHM"));
    // Nothing clears a layer at exit.
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 1);
}

TEST_F(AirProgramTest, AStopRequestEndsInTimeWhileAnotherProgramHoldsEveryLayer)
{
    ASSERT_TRUE(ombrix::test::openOutputLayers(720, 576));
    // An automation port of this test's own, and a keyer port nobody listens on.
    QTcpServer free;
    ASSERT_TRUE(free.listen(QHostAddress::LocalHost));
    const quint16 port = free.serverPort();
    QTcpServer keyer;
    ASSERT_TRUE(keyer.listen(QHostAddress::LocalHost));
    free.close();
    ombrix::RegistryKey base(QString::fromLatin1(TMainForm::RegistryBase));
    base.writeInteger(QString::fromLatin1(TMainForm::AutomationPortValue), port);
    base.writeInteger(QString::fromLatin1(TMainForm::KeyerPortValue), keyer.serverPort());
    page("still.pgw", QColor(30, 160, 90));

    start(air_, AirProgram);
    ASSERT_TRUE(ombrix::test::waitFor([] { return ombrix::NamedMutex::exists(TMainForm::InstanceMutexName); }, 15000));
    QTcpSocket client;
    ASSERT_TRUE(ombrix::test::waitFor(
        [&] {
            if (client.state() == QAbstractSocket::UnconnectedState)
                client.connectToHost(QHostAddress::LocalHost, port);
            return client.waitForConnected(100);
        },
        15000));

    // Another program holds every layer's mutex for far longer than the test.
    const auto holders = ombrix::test::holdLayers(QStringLiteral("OmbrixMap"), 4, 60000);
    ASSERT_FALSE(holders.empty());
    const auto before = ombrix::test::ringPrints(OutputLayers);

    // A page taken on layer D and "All Off" wait for the layers in the program's queues.
    client.write(QStringLiteral("M\\%1\\\\T\\7\\still\\D\\\\\r\n").arg(dir_.path()).toUtf8());
    client.write("LOGO0000 OFF\r\n");
    ASSERT_TRUE(client.waitForBytesWritten(5000));
    EXPECT_TRUE(ombrix::test::waitFor([] { return OutputLayers[0]->GetOutputDisabled() == 1; }, 15000))
        << "All Off did not arrive";

    QElapsedTimer timer;
    timer.start();
    air_.terminate();
    ASSERT_TRUE(air_.waitForFinished(10000));
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(air_.exitCode(), 0);
    EXPECT_EQ(ombrix::test::ringPrints(OutputLayers), before) << "a layer was written without its mutex";
}

TEST_F(AirProgramTest, AStopSignalThatComesAsAProgramStartsEndsItInOrder)
{
    // The signal waits from the program's first instant: each program takes it in before it does
    // anything else and ends as a stop ends it later, with status 0, leaving nothing held.
    ASSERT_TRUE(ombrix::test::openOutputLayers(720, 576));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    struct Case {
        const char* name;
        QString program;
        int signal;
        const char* instanceMutex; // held while it runs; nullptr: none
    };
    const Case cases[] = {
        { "playout, SIGTERM", AirProgram, SIGTERM, TMainForm::InstanceMutexName },
        { "playout, SIGINT", AirProgram, SIGINT, TMainForm::InstanceMutexName },
        { "control panel, SIGTERM", PanelProgram, SIGTERM, "OmbrixLayerMutex" },
        { "editor, SIGTERM", EditorProgram, SIGTERM, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t pid = ombrix::test::startWithStopWaiting(c.program, {}, environment, c.signal);
        ASSERT_GT(pid, 0);
        // The start itself takes its time on a loaded machine; a program that keeps the signal out
        // never ends.
        const int status = ombrix::test::waitForEnd(pid, 30000);
        ASSERT_NE(status, -1) << "still running 30 s after the start";
        EXPECT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "");
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
        if (c.instanceMutex)
            EXPECT_FALSE(ombrix::NamedMutex::exists(QString::fromLatin1(c.instanceMutex)));
    }
}

TEST_F(AirProgramTest, AStopSignalEndsItWhileTheClockQuestionIsOpen)
{
    // The program shows its window on an X server of the test's own, where the test clicks the
    // clock on air and closes the window as a person would, by its close box or by Exit, and
    // leaves the question that follows unanswered.
    ombrix::test::XDisplay display;
    if (!display.valid())
        GTEST_SKIP() << "no X server (Xvfb) to show the program on";
    // Layers held here: the program starts no control panel of its own, and the test sees the
    // clock go on air.
    QTcpServer keyer;
    ASSERT_NO_FATAL_FAILURE(holdLayersAndPorts(keyer));
    const auto onAir = [] {
        for (const auto& layer : OutputLayers)
            if (layer->GetOnAir() != 0)
                return true;
        return false;
    };
    const auto sharedMemory = [] {
        return QDir(QStringLiteral("/dev/shm"))
            .entryList({ QString::fromLatin1(ombrix::test::worldPrefix()) + "*" }, QDir::Files | QDir::System);
    };

    struct Case {
        const char* name;
        bool exitButton; // else the window's close box
        int signal;
    };
    for (const Case& c : { Case { "close box, SIGTERM", false, SIGTERM }, Case { "Exit, SIGINT", true, SIGINT } }) {
        SCOPED_TRACE(c.name);
        // The same window here shows where the buttons are at the program's window size.
        auto twin = std::make_unique<TMainForm>();
        twin->show();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return twin->IsActivated(); }));
        const QStringList before = sharedMemory();
        ombrix::test::XDisplay::Window window = 0;
        ASSERT_NO_FATAL_FAILURE(startOnDisplay(display, *twin, QProcess::ForwardedErrorChannel, window));
        const QPoint clock = twin->TimeButton->mapTo(twin.get(), twin->TimeButton->rect().center());
        const QPoint exit = twin->btExit->mapTo(twin.get(), twin->btExit->rect().center());
        twin.reset();

        display.click(window, clock);
        ASSERT_TRUE(ombrix::test::waitFor(onAir, 15000)) << "the click did not put the clock on air";
        if (c.exitButton)
            display.click(window, exit);
        else
            display.pressCloseBox(window);
        ASSERT_TRUE(ombrix::test::waitFor([&] { return display.findWindow(QStringLiteral("Warning"), true) != 0; }))
            << "no question; shown: " << display.titles().join(" | ").toStdString();
        // The question stays open: the program runs on, the clock on air.
        ASSERT_TRUE(display.answersPing(window)) << "the program does not serve its windows";
        ASSERT_EQ(air_.state(), QProcess::Running);
        ASSERT_TRUE(onAir());

        QElapsedTimer timer;
        timer.start();
        ::kill(pid_t(air_.processId()), c.signal);
        ASSERT_TRUE(air_.waitForFinished(10000)) << "still running 10 s after the signal";
        EXPECT_LT(timer.elapsed(), 3000);
        EXPECT_EQ(air_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(air_.exitCode(), 0);
        // It closed as it does without the question: the clock off air, nothing left behind.
        EXPECT_FALSE(onAir());
        EXPECT_FALSE(ombrix::NamedMutex::exists(TMainForm::InstanceMutexName));
        EXPECT_EQ(sharedMemory(), before);
    }
}

TEST_F(AirProgramTest, AStopSignalWithThePlayListsSaveQuestionOpenEndsItAndKeepsTheListBesideItsFile)
{
    // The program shows its window on an X server of the test's own; the test opens the play list
    // with its button, cuts a row with the list's keys and leaves by its Exit keys, and the
    // question about the unsaved list stays unanswered.
    ombrix::test::XDisplay display;
    if (!display.valid())
        GTEST_SKIP() << "no X server (Xvfb) to show the program on";
    QTcpServer keyer;
    ASSERT_NO_FATAL_FAILURE(holdLayersAndPorts(keyer));
    ombrix::RegistryKey base(QString::fromLatin1(TMainForm::RegistryBase));
    const QString list = dir_.filePath("show.seq");
    const SequencerRows rows = { { "00:00:05", page("one.pgw", Qt::red), "Cut", "" },
        { "00:00:05", page("two.pgw", Qt::green), "Cut", "" }, { "00:00:05", page("three.pgw", Qt::blue), "Cut", "" } };
    ASSERT_TRUE(SequencerFile::Save(list, rows));
    const SequencerFile::LoadResult original = SequencerFile::Load(list);
    ASSERT_EQ(original.Rows.size(), 3u);
    base.writeString(QStringLiteral("Sequencer"), list);
    const QByteArray saved = ombrix::test::fileBytes(list);

    // The same window here shows where the button is at the program's window size.
    auto twin = std::make_unique<TMainForm>();
    twin->show();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return twin->IsActivated(); }));
    ombrix::test::XDisplay::Window window = 0;
    ASSERT_NO_FATAL_FAILURE(startOnDisplay(display, *twin, QProcess::ForwardedOutputChannel, window));
    const QPoint button = twin->btPlayList->mapTo(twin.get(), twin->btPlayList->rect().center());
    twin.reset();

    display.click(window, button);
    ombrix::test::XDisplay::Window listWindow = 0;
    ASSERT_TRUE(ombrix::test::waitFor(
        [&] { return (listWindow = display.findWindow(QStringLiteral("Play List."), true)) != 0; }, 15000))
        << "no play list; shown: " << display.titles().join(" | ").toStdString();
    ombrix::test::waitFor([] { return false; }, 300);
    const QPoint middle = display.geometry(listWindow).center();
    // Ctrl+Shift+X cuts the first row, Alt+X leaves, and the list asks about its change.
    ASSERT_TRUE(display.typeOnScreen(middle, 'x', Qt::ControlModifier | Qt::ShiftModifier));
    ombrix::test::waitFor([] { return false; }, 300);
    ASSERT_TRUE(display.typeOnScreen(middle, 'x', Qt::AltModifier));
    ASSERT_TRUE(ombrix::test::waitFor([&] { return display.findWindow(QStringLiteral("Warning"), true) != 0; }, 15000))
        << "no question; shown: " << display.titles().join(" | ").toStdString();
    // The question stays open and the program runs on.
    ASSERT_TRUE(display.answersPing(window)) << "the program does not serve its windows";
    ASSERT_EQ(air_.state(), QProcess::Running);

    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(air_.processId()), SIGTERM);
    ombrix::test::waitFor([&] { return air_.state() == QProcess::NotRunning; }, 10000);
    ASSERT_EQ(air_.state(), QProcess::NotRunning) << "still running 10 s after the signal";
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(air_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(air_.exitCode(), 0);
    EXPECT_FALSE(ombrix::NamedMutex::exists(TMainForm::InstanceMutexName));

    // The list file is as it was saved; the cut is in the recovery copy beside it, which the log
    // names.
    EXPECT_EQ(ombrix::test::fileBytes(list), saved);
    const QString copy = dir_.filePath("show.recovery.seq");
    const SequencerFile::LoadResult recovered = SequencerFile::Load(copy);
    ASSERT_TRUE(recovered.Ok) << recovered.Error.toStdString();
    EXPECT_EQ(recovered.Rows, SequencerRows(original.Rows.begin() + 1, original.Rows.end()));
    const QString log = QString::fromLocal8Bit(air_.readAllStandardError());
    EXPECT_TRUE(log.contains(copy)) << log.toStdString();
}

// The disk fills while the program runs: at the stop it writes its settings one by one, none can
// land, and the settings file keeps every value byte for byte, the automation and keyer ports and
// the transition among them, so the next start listens where the station's automation connects.
TEST_F(AirProgramTest, SettingsThatCannotLandAtTheStopKeepThePortsAndTheTransition)
{
    QTcpServer keyer;
    ASSERT_NO_FATAL_FAILURE(holdLayersAndPorts(keyer));
    ombrix::RegistryKey base(QString::fromLatin1(TMainForm::RegistryBase));
    ASSERT_TRUE(base.writeInteger(QStringLiteral("Transition"), 6));
    const std::optional<qint32> automationPort = base.readInteger(QString::fromLatin1(TMainForm::AutomationPortValue));
    ASSERT_TRUE(automationPort);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    air_.setProcessEnvironment(environment);
    air_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    air_.setChildProcessModifier(ombrix::test::ignoreFileSizeSignal);
    air_.start(AirProgram, {});
    ASSERT_TRUE(air_.waitForStarted(5000)) << air_.errorString().toStdString();
    ASSERT_TRUE(ombrix::test::waitFor([] { return ombrix::NamedMutex::exists(TMainForm::InstanceMutexName); }, 15000));

    ASSERT_TRUE(ombrix::test::limitFileSize(air_.processId()));
    const QString file = QDir(ombrix::registryRoot()).filePath(QStringLiteral("Software/Ombrix/Ombrix Air.ini"));
    // From here on nothing the program writes can land.
    const QByteArray before = ombrix::test::fileBytes(file);
    air_.terminate();
    ASSERT_TRUE(air_.waitForFinished(10000)) << "still running after the stop request";
    EXPECT_EQ(air_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(air_.exitCode(), 0);

    EXPECT_EQ(ombrix::test::fileBytes(file), before);
    EXPECT_EQ(base.readInteger(QString::fromLatin1(TMainForm::AutomationPortValue)), automationPort);
    EXPECT_EQ(base.readInteger(QString::fromLatin1(TMainForm::KeyerPortValue)), qint32(keyer.serverPort()));
    EXPECT_EQ(base.readInteger(QStringLiteral("Transition")), 6);
    const QString log = QString::fromLocal8Bit(air_.readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("could not be written to %1 (%2)").arg(file, ombrix::test::ShortWriteError()))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("some settings could not be written"))) << log.toStdString();
}

TEST_F(AirProgramTest, ThumbnailsLoadAndAClickReachesTheOutputPicture)
{
    const QString pattern = dir_.filePath("frame%05d.png");
    start(panel_, PanelProgram,
          QStringLiteral("videorate ! video/x-raw,framerate=5/1 ! videoconvert ! pngenc ! multifilesink location=%1")
              .arg(pattern));
    ASSERT_TRUE(ombrix::test::waitFor([] { return TMemoryLayer::OpenExisting("OmbrixMap", ProgramLayers::Top)->IsValid(); }, 15000));
    OpenOutputLayers(0);
    ASSERT_EQ(OutputWidth(), 720);

    // A store saved by an earlier run: the panel finds its page at the first activation.
    const QColor colour(30, 160, 90);
    const QString file = page("still.pgw", colour);
    ombrix::RegistryKey(QString::fromLatin1(TMainForm::RegistryBase) + "\\Store0").writeString("FileName3", file);

    TMainForm form;
    form.show();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return form.IsActivated(); }));
    TTitlePanel* panel = form.StorePanels(0).at(3);
    EXPECT_EQ(panel->Settings().FileName(), file);
    EXPECT_TRUE(ombrix::test::waitFor([&] { return panel->ThumbnailLoaded(); }, 15000));

    ASSERT_TRUE(ombrix::test::clickPanel(panel));
    const auto shown = [&] {
        const QStringList files = QDir(dir_.path()).entryList({"frame*.png"}, QDir::Files, QDir::Name);
        for (auto it = files.rbegin(); it != files.rend() && it - files.rbegin() < 3; ++it) {
            const QImage image(dir_.filePath(*it));
            if (!image.isNull() && image.size() == QSize(720, 576) && image.pixelColor(360, 288) == colour)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(ombrix::test::waitFor(shown, 15000));
    EXPECT_TRUE(panel->Settings().OnAir());
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 1);
}

TEST_F(AirProgramTest, TheSampleShowFillsTheFirstStoreWithPagesThatGoOnAir)
{
    ASSERT_TRUE(ombrix::test::openOutputLayers(720, 576));
    // The helpers write into this test's settings folder, which they inherit.
    for (const QString& program : {MakeSamples, MakeSampleShow}) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, {dir_.path()});
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0) << program.toStdString();
    }

    TMainForm form;
    form.show();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return form.IsActivated(); }));
    const auto panels = form.StorePanels(0);
    EXPECT_EQ(panels[0]->Settings().FileName(), dir_.filePath("text.pgw"));
    EXPECT_EQ(panels[1]->Settings().FileName(), dir_.filePath("headline.pgw"));
    EXPECT_TRUE(ombrix::test::waitFor([&] { return panels[1]->ThumbnailLoaded(); }, 15000));

    // The headline's field shows the text beside it: white letters on the black band.
    ASSERT_TRUE(ombrix::test::clickPanel(panels[1]));
    // The page is read away from the window; then its transition is written.
    ASSERT_TRUE(ombrix::test::waitFor([&] { return !form.Take().TakesPending(); }, 15000));
    ASSERT_TRUE(ombrix::test::waitFor([&] { return !form.Take().Queue().IsBusy(*OutputLayers[0]); }, 15000));
    TMemoryLayer* layer = OutputLayers[0].get();
    const int index = (layer->GetWriteIndex() + layer->GetFrameCount() - 1) % layer->GetFrameCount();
    int white = 0;
    for (int y = 455; y <= 505; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(layer->FrameAddress(index) + std::size_t(y) * 7680);
        for (int x = 60; x <= 659; ++x)
            white += (row[x] & 0xFFFFFFu) == 0xFFFFFFu;
    }
    EXPECT_GT(white, 100);
    // Outside the band the page is transparent.
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(layer->FrameAddress(index))[10] >> 24, 0u);
    EXPECT_TRUE(panels[1]->Settings().OnAir());

    // A second run leaves a store in use as it is.
    ombrix::RegistryKey(QString::fromLatin1(TMainForm::RegistryBase) + "\\Store0").writeString("FileName0", "mine.pgw");
    QProcess again;
    again.start(MakeSampleShow, {dir_.path()});
    ASSERT_TRUE(again.waitForFinished(30000));
    EXPECT_EQ(ombrix::RegistryKey(QString::fromLatin1(TMainForm::RegistryBase) + "\\Store0")
                  .readString("FileName0")
                  .value_or(QString()),
              QStringLiteral("mine.pgw"));
}

// The sample show fills the first store before the playout program first starts; that start is
// still a first start: every panel shows its GPI button and Setup has "GPI Button Show" ticked.
TEST_F(AirProgramTest, TheSampleShowStartsWithTheGpiButtonsShownAsAFirstStartDoes)
{
    ASSERT_TRUE(ombrix::test::openOutputLayers(720, 576));
    for (const QString& program : { MakeSamples, MakeSampleShow }) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, { dir_.path() });
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0) << program.toStdString();
    }

    TMainForm form;
    form.show();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return form.IsActivated(); }));
    const auto panels = form.StorePanels(0);
    ASSERT_EQ(panels[0]->Settings().FileName(), dir_.filePath("text.pgw"));
    const auto gpiButton = [](TTitlePanel* panel) -> QPushButton* {
        for (QPushButton* button : panel->findChildren<QPushButton*>())
            if (button->toolTip() == QLatin1String("GPI"))
                return button;
        return nullptr;
    };
    for (TTitlePanel* panel : { panels[0], panels[1], panels[24], form.LogoPanel(0) }) {
        ASSERT_TRUE(gpiButton(panel));
        EXPECT_TRUE(panel->Settings().GpiButtonVisible());
        EXPECT_TRUE(gpiButton(panel)->isVisible());
    }
    EXPECT_TRUE(form.GpiButtonsVisible);

    // Setup shows the box ticked; Cancel leaves it so.
    bool seen = false;
    bool ticked = false;
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* setup = qobject_cast<air::TdSetup*>(w); setup && setup->isVisible()) {
                seen = true;
                ticked = setup->btShow->isChecked();
                QTest::keyClick(setup, Qt::Key_Escape);
            }
    });
    QTest::mouseClick(form.btSetup, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(ticked);
}

// A second run of the sample makers keeps every file the first one wrote as the user left it,
// whatever the user did to it, and writes again only what the user deleted.
TEST_F(AirProgramTest, TheSampleMakersKeepEditedFilesAndRewriteOnlyDeletedOnes)
{
    const auto runMakers = [&] {
        for (const QString& program : { MakeSamples, MakeSampleShow }) {
            QProcess process;
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(program, { dir_.path(), QStringLiteral("720x576") });
            ASSERT_TRUE(process.waitForFinished(60000));
            ASSERT_EQ(process.exitCode(), 0) << program.toStdString();
        }
    };
    runMakers();
    if (HasFatalFailure())
        return;
    const QDir folder(dir_.path());
    const QStringList made = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const char* name : { "headline.txt", "headline.pgw", "text.pgw", "picture.pgw", "logo.png",
             "logo.matte.png", "clip.avi", "field.pgw", "crawl.pgw", "samples.seq" })
        ASSERT_TRUE(made.contains(QLatin1String(name))) << name;

    // What a user does to the files between two starts.
    struct Edit {
        const char* file;
        bool deleted;
        QByteArray content;
    };
    const Edit edits[] = {
        { "headline.txt", false, "My own headline\r\n" },
        { "headline.pgw", false, "a page saved from the editor" },
        { "text.pgw", false, "another page" },
        { "clock.pgw", false, "my own clock" },
        { "samples.seq", false, "00:00:05\tmine.pgw\tCut\t \r\n" },
        { "clip.avi", false, QByteArray() }, // an empty file is the user's too
        { "picture.pgw", true, {} },
        { "logo.matte.png", true, {} },
    };
    QMap<QString, QByteArray> before;
    for (const QString& name : made) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        before[name] = file.readAll();
    }
    for (const Edit& e : edits) {
        const QString path = folder.filePath(QLatin1String(e.file));
        if (e.deleted) {
            ASSERT_TRUE(QFile::remove(path));
            continue;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(e.content);
        before[QLatin1String(e.file)] = e.content;
    }

    runMakers();
    if (HasFatalFailure())
        return;
    // Nothing more and nothing less than the first run made: no temporary file is left behind.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden, QDir::Name), made);
    for (const QString& name : made) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // A deleted file comes back as the first run made it; every other one is as the user left it.
        EXPECT_EQ(file.readAll(), before[name]);
    }
}

// Where each program put its window when it closed: the playout's settings and the control
// panel's set-up file.
QRect savedAirPlace()
{
    const ombrix::RegistryKey key(QString::fromLatin1(TMainForm::RegistryBase));
    return QRect(key.readInteger("Left").value_or(-1), key.readInteger("Top").value_or(-1),
        key.readInteger("ClientWidth").value_or(0), key.readInteger("ClientHeight").value_or(0));
}

QString panelSetupFile()
{
    return QDir(ombrix::registryRoot()).filePath(QStringLiteral("OmbrixControlPanel.setup"));
}

QRect savedPanelPlace()
{
    QFile file(panelSetupFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const auto value = [&](const char* name) {
        const QRegularExpression element(QStringLiteral("<%1>(-?\\d+)</%1>").arg(QLatin1String(name)));
        const QRegularExpressionMatch match = element.match(text);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    return QRect(value("Left"), value("Top"), value("Width"), value("Height"));
}

std::string text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Where a window of Display whose title begins with Title (shown by the process Pid, when given)
// has settled: the same place for a second; empty when it did not within 40 s.
QRect settledWindow(const ombrix::test::XDisplay& Display, const QString& Title, qint64 Pid = 0)
{
    const auto find = [&] {
        const auto windows = Display.mappedWindows();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if (it->title.startsWith(Title) && (Pid == 0 || it->pid == Pid))
                return it->id;
        return ombrix::test::XDisplay::Window(0);
    };
    QRect place;
    int same = 0;
    QElapsedTimer timer;
    timer.start();
    while (same < 10 && timer.elapsed() < 40000) {
        QTest::qWait(100);
        const auto window = find();
        const QRect now = window ? Display.geometry(window) : QRect();
        same = !now.isEmpty() && now == place ? same + 1 : 0;
        place = now;
    }
    EXPECT_GE(same, 10) << Title.toStdString() << " did not settle; shown: " << Display.titles().join(" | ").toStdString();
    return same >= 10 ? place : QRect();
}

// The show's first start on a full-HD desktop: the control panel, the playout window, the editor
// and its Objects window each lie whole on the screen. The control panel and the Objects window
// stay on top, so they lie over no other window; the editor has no room beside the playout window
// and lies over its lower right part, not over its top left.
TEST_F(AirProgramTest, AFirstStartOnAFullHdDesktopLaysTheWindowsSideBySide)
{
    ombrix::test::XDisplay display(QSize(1920, 1080));
    if (!display.valid())
        GTEST_SKIP() << "no X server (Xvfb) to show the programs on";
    ombrix::RegistryKey(QStringLiteral("\\Software\\Ombrix\\DecklinkCard")).writeString("VideoFormatName", "1080i50");
    const QRect screen(0, 0, 1920, 1080);
    QProcess editor;
    start(panel_, PanelProgram, {}, {}, &display);
    ASSERT_TRUE(ombrix::test::waitFor([] { return TMemoryLayer::OpenExisting("OmbrixMap", ProgramLayers::Top)->IsValid(); }, 15000))
        << "the control panel made no layers";
    // Its caption names the version once the first activation has placed it.
    const QRect panel = settledWindow(display, QStringLiteral("Ombrix Control Panel. "));
    ASSERT_FALSE(panel.isEmpty());
    start(air_, AirProgram, {}, {}, &display);
    const QRect air = settledWindow(display, QStringLiteral("Ombrix Air. "));
    ASSERT_FALSE(air.isEmpty());
    start(editor, EditorProgram, {}, {}, &display);
    const QRect editorPlace = settledWindow(display, QStringLiteral("Ombrix Editor. "));
    const QRect objects = settledWindow(display, QStringLiteral("Objects"));
    ASSERT_FALSE(editorPlace.isEmpty() || objects.isEmpty());

    const std::pair<const char*, QRect> windows[] = {
        {"control panel", panel}, {"playout", air}, {"editor", editorPlace}, {"Objects", objects}};
    for (std::size_t n = 0; n < std::size(windows); ++n) {
        EXPECT_TRUE(screen.contains(windows[n].second)) << windows[n].first << " " << text(windows[n].second);
        for (std::size_t m = n + 1; m < std::size(windows); ++m)
            if (n != 1 || m != 2)
                EXPECT_FALSE(windows[n].second.intersects(windows[m].second))
                    << windows[n].first << " " << text(windows[n].second) << ", " << windows[m].first << " "
                    << text(windows[m].second);
    }
    const QRect hidden = air.intersected(editorPlace);
    EXPECT_FALSE(editorPlace.contains(air.topLeft())) << text(editorPlace);
    EXPECT_LT(2 * qint64(hidden.width()) * hidden.height(), qint64(air.width()) * air.height()) << text(editorPlace);
    // The control panel's quarter view, not the half one that would cover the playout window.
    EXPECT_LE(panel.width(), 1920 - air.width());
    editor.terminate();
    EXPECT_TRUE(editor.waitForFinished(10000));
}

// A second show on the same desktop, with an IPC prefix and a settings folder of its own, sees none
// of the first show's notes; its control panel and playout window still open clear of the first
// show's, which run beside them, on a desktop with room for both.
TEST_F(AirProgramTest, ASecondShowOpensItsWindowsClearOfTheFirstShows)
{
    const QRect screen(0, 0, 2560, 1440);
    ombrix::test::XDisplay display(screen.size());
    if (!display.valid())
        GTEST_SKIP() << "no X server (Xvfb) to show the programs on";
    // Each show has keyer and automation ports of its own, as the README's second show has: every
    // test settings folder names its own.
    start(panel_, PanelProgram, {}, {}, &display);
    ASSERT_TRUE(ombrix::test::waitFor([] { return TMemoryLayer::OpenExisting("OmbrixMap", ProgramLayers::Top)->IsValid(); }, 15000))
        << "the control panel made no layers";
    const QRect panel = settledWindow(display, QStringLiteral("Ombrix Control Panel. "), panel_.processId());
    start(air_, AirProgram, {}, {}, &display);
    const QRect air = settledWindow(display, QStringLiteral("Ombrix Air. "), air_.processId());
    ASSERT_FALSE(panel.isEmpty() || air.isEmpty());

    // The second show: settings of its own, written before its first start.
    ombrix::test::freshConfigDir();
    {
        ombrix::RegistryKey key(QStringLiteral("\\Software\\Ombrix\\DecklinkCard"));
        key.writeString("VideoDeviceName", QString::fromLatin1(ombrix::SoftwareOutputCard::DriverName));
        key.writeString("VideoFormatName", "PAL 720x576 25 FPS");
    }
    QProcessEnvironment second = QProcessEnvironment::systemEnvironment();
    display.useFor(second);
    // Inside this test's world, so its traces go with it.
    second.insert(QStringLiteral("OMBRIX_IPC_PREFIX"), QString::fromLatin1(ombrix::test::worldPrefix()) + QStringLiteral("second_"));
    QProcess secondPanel;
    QProcess secondAir;
    const auto stop = qScopeGuard([&] {
        for (QProcess* process : {&secondAir, &secondPanel}) {
            process->terminate();
            if (!process->waitForFinished(10000))
                process->kill();
            process->waitForFinished(5000);
        }
    });
    for (QProcess* process : {&secondPanel, &secondAir}) {
        process->setProcessEnvironment(second);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(process == &secondPanel ? PanelProgram : AirProgram, {});
        ASSERT_TRUE(process->waitForStarted(5000)) << process->errorString().toStdString();
        const QRect place = settledWindow(display,
            process == &secondPanel ? QStringLiteral("Ombrix Control Panel. ") : QStringLiteral("Ombrix Air. "),
            process->processId());
        ASSERT_FALSE(place.isEmpty());
        const char* what = process == &secondPanel ? "the second control panel" : "the second playout window";
        EXPECT_TRUE(screen.contains(place)) << what << " " << text(place);
        EXPECT_FALSE(place.intersects(panel)) << what << " " << text(place) << ", the first control panel " << text(panel);
        EXPECT_FALSE(place.intersects(air)) << what << " " << text(place) << ", the first playout window " << text(air);
    }
}

// The places the operator left the editor and its Objects window in win over the first places.
TEST_F(AirProgramTest, TheEditorOpensWhereItWasLeft)
{
    ombrix::test::XDisplay display(QSize(1920, 1080));
    if (!display.valid())
        GTEST_SKIP() << "no X server (Xvfb) to show the programs on";
    ASSERT_TRUE(ombrix::test::openOutputLayers(720, 576));
    const QRect editorLeft(900, 300, 1000, 720);
    const QRect objectsLeft(40, 700, 300, 200);
    {
        ombrix::RegistryKey key(QStringLiteral("\\Software\\Ombrix\\Editor"));
        key.writeInteger("WindowLeft", editorLeft.left());
        key.writeInteger("WindowTop", editorLeft.top());
        key.writeInteger("WindowWidth", editorLeft.width());
        key.writeInteger("WindowHeight", editorLeft.height());
        ombrix::RegistryKey objects(QStringLiteral("\\Software\\Ombrix\\Editor\\LayerManager"));
        objects.writeInteger("Left", objectsLeft.left());
        objects.writeInteger("Top", objectsLeft.top());
        objects.writeInteger("Width", objectsLeft.width());
        objects.writeInteger("Height", objectsLeft.height());
    }
    QProcess editor;
    start(editor, EditorProgram, {}, {}, &display);
    EXPECT_EQ(settledWindow(display, QStringLiteral("Ombrix Editor. ")), editorLeft);
    EXPECT_EQ(settledWindow(display, QStringLiteral("Objects")), objectsLeft);
    editor.terminate();
    EXPECT_TRUE(editor.waitForFinished(10000));
}

// The show run without a display (the README's no-display mode) lays its windows out on a screen
// nobody sees: neither program stores a place, nor notes where its window lay, and places stored
// under a desktop stay as they were.
TEST_F(AirProgramTest, ARunWithoutADisplayChangesNoStoredPlace)
{
    const auto runShow = [&] {
        // The automation port opens once the first activation, which places the window, is done:
        // its greeting is the marker. The settings folder's port of the test's own, so no other
        // program greets.
        const std::optional<qint32> port = ombrix::RegistryKey(QString::fromLatin1(TMainForm::RegistryBase))
                                               .readInteger(QString::fromLatin1(TMainForm::AutomationPortValue));
        ASSERT_TRUE(port);
        start(panel_, PanelProgram);
        ASSERT_TRUE(ombrix::test::waitFor([] { return TMemoryLayer::OpenExisting("OmbrixMap", ProgramLayers::Top)->IsValid(); }, 15000))
            << "the control panel made no layers";
        start(air_, AirProgram);
        ASSERT_TRUE(
            ombrix::test::waitFor([] { return ombrix::NamedMutex::exists(TMainForm::InstanceMutexName); }, 15000))
            << "the playout program did not start";
        QTcpSocket automation;
        QByteArray greeting;
        ASSERT_TRUE(ombrix::test::waitUntil("the automation port's greeting", [&] {
            if (automation.state() == QAbstractSocket::UnconnectedState)
                automation.connectToHost(QHostAddress::LocalHost, quint16(*port));
            greeting += automation.readAll();
            return greeting.endsWith("\r\n");
        }));
        automation.abort();
        for (QProcess* process : {&air_, &panel_}) {
            process->terminate();
            ASSERT_TRUE(process->waitForFinished(15000));
            ASSERT_EQ(process->exitCode(), 0);
        }
    };
    const QString notes = QStringLiteral("\\Software\\Ombrix\\Main Windows");

    runShow();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(QFile::exists(panelSetupFile()));
    EXPECT_EQ(savedPanelPlace(), QRect(-1, -1, -1, -1));
    EXPECT_EQ(savedAirPlace(), QRect(-1, -1, 0, 0));
    EXPECT_FALSE(ombrix::RegistryKey::exists(notes));

    const QRect panel(1400, 0, 500, 400);
    const QRect air(0, 0, 1100, 900);
    {
        QFile file(panelSetupFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?><Application Name=\"Ombrix Control Panel\"><Setup>"
                   "<Left>1400</Left><Top>0</Top><Width>500</Width><Height>400</Height><WindowState>0</WindowState>"
                   "</Setup></Application>");
        ombrix::RegistryKey key(QString::fromLatin1(TMainForm::RegistryBase));
        key.writeInteger("Left", air.left());
        key.writeInteger("Top", air.top());
        key.writeInteger("ClientWidth", air.width());
        key.writeInteger("ClientHeight", air.height());
    }
    runShow();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(savedPanelPlace(), panel);
    EXPECT_EQ(savedAirPlace(), air);
    EXPECT_FALSE(ombrix::RegistryKey::exists(notes));
}

// The show's pages for a full-HD output: the lower third sits at the bottom of the picture, and
// the letters are set one after the other at the widths of their font, not in fixed cells.
TEST_F(AirProgramTest, TheSampleShowFitsAFullHdOutput)
{
    ASSERT_TRUE(ombrix::test::openOutputLayers(1920, 1080));
    for (const QString& program : { MakeSamples, MakeSampleShow }) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, { dir_.path(), QStringLiteral("1920x1080") });
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0) << program.toStdString();
    }

    TFailas text;
    text.ShowMessages = false;
    ASSERT_TRUE(text.LoadPage(dir_.filePath("text.pgw"))) << text.LastError().toStdString();
    QString letters;
    QList<int> widths;
    for (const TRaide* l = text.Title->FirstChar; l && letters.size() < 6; l = l->Next) {
        if (l->IsLineEnd())
            break;
        if (l->Next && !l->Next->IsLineEnd())
            EXPECT_EQ(l->Next->Rect.left(), l->Rect.right() + 1) << "after " << char(l->Char);
        letters += QChar(l->Char);
        widths.append(l->Rect.width());
    }
    ASSERT_EQ(letters, QStringLiteral("Ombrix"));
    // "m" is wider than "i" in any proportional font.
    EXPECT_GT(widths[1], widths[4]) << "letters in fixed cells";
    // The first line starts in the lower half of the picture, as on the 576-line page.
    EXPECT_GT(text.Title->FirstChar->Rect.top(), 540);

    TMainForm form;
    form.show();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return form.IsActivated(); }));
    const auto panels = form.StorePanels(0);
    ASSERT_EQ(panels[1]->Settings().FileName(), dir_.filePath("headline.pgw"));
    ASSERT_TRUE(ombrix::test::clickPanel(panels[1]));
    // The page is read and rendered away from the window first, then its cut is queued.
    ASSERT_TRUE(ombrix::test::waitFor(
        [&] { return !form.Take().TakesPending() && !form.Take().Queue().IsBusy(*OutputLayers[0]); }, 15000));
    TMemoryLayer* layer = OutputLayers[0].get();
    const int index = (layer->GetWriteIndex() + layer->GetFrameCount() - 1) % layer->GetFrameCount();
    // White letters on the band in the bottom fifth of the picture, nothing above it.
    int white = 0;
    int whiteAbove = 0;
    for (int y = 0; y < 1080; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(layer->FrameAddress(index) + std::size_t(y) * 7680);
        for (int x = 0; x < 1920; ++x) {
            if ((row[x] & 0xFFFFFFu) == 0xFFFFFFu)
                ++(y >= 820 ? white : whiteAbove);
        }
    }
    EXPECT_GT(white, 500);
    EXPECT_EQ(whiteAbove, 0);
}

} // namespace
