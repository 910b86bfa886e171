// The main window driven from outside, as a station drives it: an automation client over real
// TCP, GPI messages broadcast by another process, GPI cues waiting at their question, the
// operator's keys, the keyer link against a fake control panel, and the settings that survive a
// restart of the window.
// Mouse events go through the window, as the platform delivers them.
#define QTEST_QPA_MOUSE_HANDLING
#include "medialib/forms/TMSG_Window.h"
#include "air/forms/TMainForm.h"
#include "air/remote/RemoteControl.h"
#include "air/panels/PageFileLock.h"
#include "air/panels/TLoadThread.h"
#include "air/panels/TTitlePanel.h"
#include "air/remote/TAutomationServer.h"
#include "air/sequencer/TPlayList.h"
#include "air/sequencer/TemporaryPanels.h"
#include "air/transitions/TransitionTable.h"
#include "medialib/layers/LayerQueue.h"
#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/system/Registry.h"
#include "platform/system/StoredText.h"
#include "platform/system/ThreadRules.h"
#include "players/core/TPlayerWindow.h"
#include "players/scroll/TRunScroll.h"
#include "support/BoxAnswerer.h"
#include "support/ClickPanel.h"
#include "support/LayerMixes.h"
#include "support/OutputLayers.h"
#include "support/PlacesKept.h"
#include "support/MutexHolder.h"
#include "support/Marker.h"
#include "support/LayerReader.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

using air::TMainForm;

namespace {

using ombrix::test::clickPanel;
using ombrix::test::passMarker;
using ombrix::test::passQueuedMarker;
using ombrix::test::waitFor;
using ombrix::test::waitForLayerMix;

// A player on a layer that only notes being asked to close.
class LayerPlayer : public TPlayerWindow {
public:
    explicit LayerPlayer(int Layer, TPlayerKind Kind = TPlayerKind::Animation) : layer_(Layer), kind_(Kind) {}
    TPlayerKind Kind() const override { return kind_; }
    int Layer() const override { return layer_; }
    void Close() override { closeAsked = true; }
    bool closeAsked = false;

private:
    int layer_;
    TPlayerKind kind_;
};

class RemoteWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ombrix::test::openOutputLayers(720, 576));
    }
    static void TearDownTestSuite() { CloseOutputLayers(); }

    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(dir_.isValid());
        ombrix::RegistryKey base(QString::fromLatin1(TMainForm::RegistryBase));
        // A free automation port, and a keyer port nobody listens on, so parallel runs and a
        // real control panel on this machine never meet this window.
        base.writeInteger(QString::fromLatin1(TMainForm::AutomationPortValue), 0);
        QTcpServer unused;
        ASSERT_TRUE(unused.listen(QHostAddress::LocalHost));
        base.writeInteger(QString::fromLatin1(TMainForm::KeyerPortValue), unused.serverPort());
        ombrix::RegistryKey(QStringLiteral("\\Software\\Ombrix\\Drives")).writeString(QStringLiteral("D"), dir_.path());
        QDir(dir_.path()).mkpath(QStringLiteral("Pages/News"));
        for (const auto& layer : OutputLayers)
            layer->SetOnAir(0);
    }

    QString picture(const QString& name)
    {
        QImage image(64, 36, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // A page in D:\Pages\News with one visible text field.
    QString page(const QString& name, int layer)
    {
        TFailas file;
        file.ShowMessages = false;
        file.Title->OutputLayer = nullptr;
        file.Title->LayerNumber = std::uint8_t(layer);
        TGrafika* object = file.Title->InsertField(QRect(10, 10, 300, 60), nullptr);
        object->Field()->Name = "Title";
        object->Field()->TextVisible = 1;
        object->Field()->SetText(QStringLiteral("Headline"));
        const QString path = QDir(dir_.path()).filePath(QStringLiteral("Pages/News/") + name + QStringLiteral(".pgw"));
        EXPECT_TRUE(file.SavePage(path)) << qPrintable(file.LastError());
        return path;
    }

    // A store panel with a picture that GPI number Gpi takes. Taken behind a command under test
    // (later on the same line, the same bus, the same queue), its mark shows that the command and
    // the take it may have posted have been handled.
    TTitlePanel* markerPanel(TMainForm& form, int index, int gpi)
    {
        TTitlePanel* panel = form.StorePanels(0).at(index);
        panel->Settings().SetFileName(picture(QStringLiteral("marker%1.png").arg(gpi)));
        panel->Settings().SetGpiNumber(gpi);
        return panel;
    }

    std::unique_ptr<QTcpSocket> automationClient(TMainForm& form)
    {
        auto client = std::make_unique<QTcpSocket>();
        // The port opens once the window's start-up work is done.
        const bool open = waitFor([&] { return form.Remote().AutomationServer() != nullptr; });
        EXPECT_TRUE(open) << "the automation port never opened";
        if (!open)
            return client;
        client->connectToHost(QHostAddress::LocalHost, form.Remote().AutomationServer()->Port());
        QByteArray greeting;
        EXPECT_TRUE(waitFor([&] {
            greeting += client->readAll();
            return greeting.endsWith("\r\n");
        }));
        EXPECT_EQ(greeting, QByteArray("0\r\n"));
        return client;
    }

    // Runs a play list of one row (File with Effect) to its end, as the program runs it: its row
    // takes handed to the window's take, through hidden panels in RowPanels kept while the take
    // uses them.
    void runOneRowList(TMainForm& form, TemporaryPanels& rowPanels, const QString& file, const char* effect)
    {
        rowPanels.InUse = [&form](const TTitlePanel* panel) { return form.Take().PanelInUse(panel); };
        const QString seq = ombrix::test::writeTestFile(dir_.path(), QStringLiteral("list.seq"),
                                                        "00:00:00\t" + file.toUtf8() + "\t" + effect + "\t \r\n");
        TPlayList list(&form, &form.Take().Queue(), &rowPanels);
        list.OnTake = [&form](QObject* sender) { form.Remote().SequencerTake(sender); };
        list.show();
        ASSERT_TRUE(list.OpenFile(seq));
        bool ended = false;
        QObject::connect(&list, &TPlayList::runEnded, [&] { ended = true; });
        list.RunActionExecute();
        ASSERT_TRUE(waitFor([&] { return ended; }));
    }

    QTemporaryDir dir_;
};

TEST_F(RemoteWindowTest, AutomationTakesGpiPanelsAndPagesAndReleases)
{
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    ASSERT_TRUE(waitFor([&] { return form.Remote().AutomationServer() != nullptr; }));
    ASSERT_NE(form.Remote().AutomationServer()->Port(), 0);
    TTitlePanel* gpi5 = form.StorePanels(0).at(3);
    gpi5->Settings().SetFileName(picture("gpi5.png"));
    gpi5->Settings().SetGpiNumber(5);
    int storeTakes = 0;
    QObject::connect(&form.Take(), &TTake::stillTakeSubmitted, [&](int layer) { storeTakes += layer == 0; });

    TTitlePanel* marker = markerPanel(form, 6, 30);
    TTitlePanel* secondMarker = markerPanel(form, 7, 29);

    auto client = automationClient(form);
    client->write("LOGOabcd ON\r\nLOGO0004 ON\r\n");
    ASSERT_TRUE(waitFor([&] { return storeTakes >= 1; }));
    EXPECT_TRUE(gpi5->Settings().OnAir());
    ASSERT_TRUE(passMarker("the take of GPI 30 behind the lines", [&] { client->write("LOGO0029 ON\r\n"); },
        [&] { return marker->Settings().OnAir(); }));
    EXPECT_EQ(storeTakes, 2); // the malformed number took nothing, GPI 5 took once

    page(QStringLiteral("headline"), 2);
    // Half a line waits for its end. A second client is greeted once the server has read the
    // half line; its three lines run after anything the first client had waiting (a client's
    // line waits for at most one command of each other client, and the half line has two).
    client->write("M\\D:/Pages/News\\\\T\\7\\head");
    client->flush();
    auto second = automationClient(form);
    ASSERT_TRUE(passMarker("the take of GPI 29 by a second client",
        [&] { second->write("T\\14\\D\\\\\r\nT\\14\\D\\\\\r\nLOGO0028 ON\r\n"); },
        [&] { return secondMarker->Settings().OnAir(); }));
    EXPECT_EQ(OutputLayers[1]->GetOnAir(), 0);
    client->write("line\\B\\\\\r\n");
    ASSERT_TRUE(waitFor([&] { return OutputLayers[1]->GetOnAir() == 1; }));
    ASSERT_TRUE(waitForLayerMix(form.Take().Queue(), *OutputLayers[1], 5000));
    EXPECT_FALSE(LayerWriter::LastWrittenFrameEmpty(*OutputLayers[1]));
    EXPECT_EQ(OutputLayers[2]->GetOnAir(), 0); // the letter, not the page's own layer

    client->write("T\\14\\B\\\\\r\n");
    EXPECT_TRUE(waitFor([&] { return OutputLayers[1]->GetOnAir() == 0; }));
}

// "Title Off" clears every title layer, the program layers under the top one, and leaves the top
// layer's picture: from the window's button, from a GPI contact's clear and from an automation
// clear of no layer's letter. The pages are taken by the automation onto every program layer, and
// a player is open on the highest title layer: the button closes it with the titles, a clear takes
// one thing at a time, the player first.
TEST_F(RemoteWindowTest, TitleOffClearsEveryTitleLayerAndLeavesTheTop)
{
    page(QStringLiteral("headline"), 0);
    TMainForm form;
    form.Take().PlayerCloseTimeoutMs = 500;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    auto client = automationClient(form);
    const QByteArray topLetter(1, char('A' + ProgramLayers::Top));
    struct Case {
        const char* name;
        std::function<void()> titleOff;
        bool oneAtATime;
    };
    const Case cases[] = {
        {"the window's button", [&] { EXPECT_TRUE(clickPanel(form.OnOff)); }, false},
        {"a GPI contact's clear", [&] { form.Remote().RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::Clear)); },
         true},
        {"an automation clear", [&] { client->write("T\\14\\X\\\\\r\n"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray takes = "M\\D:/Pages/News\\\\";
        for (int n = 0; n < ProgramLayers::Count; ++n)
            takes += "T\\7\\headline\\" + QByteArray(1, char('A' + n)) + "\\\\";
        client->write(takes + "\r\n");
        ASSERT_TRUE(ombrix::test::waitUntil("a page on every program layer", [] {
            return std::all_of(OutputLayers.begin(), OutputLayers.end(), [](const auto& l) { return l->GetOnAir() == 1; });
        }));
        ASSERT_TRUE(ombrix::test::waitForLayerMixes(form.Take().Queue()));
        ASSERT_TRUE(form.OnOff->isChecked());

        auto player = std::make_unique<LayerPlayer>(ProgramLayers::TitleCount - 1);
        c.titleOff();
        ASSERT_TRUE(ombrix::test::waitUntil("the player of the highest title layer asked to close",
            [&] { return player->closeAsked; }));
        player.reset();
        ASSERT_TRUE(ombrix::test::waitUntil("the release over", [&] { return !form.Take().Releasing(); }));
        if (c.oneAtATime) {
            ASSERT_TRUE(ombrix::test::waitForLayerMixes(form.Take().Queue()));
            EXPECT_TRUE(form.OnOff->isChecked()) << "the titles went with the player";
            EXPECT_EQ(int(OutputLayers[0]->GetOnAir()), 1);
            c.titleOff();
        }
        // Layer 0 goes off air by the same loop that queues the other layers' clears.
        ASSERT_TRUE(ombrix::test::waitUntil("layer 0 off air", [] { return OutputLayers[0]->GetOnAir() == 0; }));
        ASSERT_TRUE(ombrix::test::waitForLayerMixes(form.Take().Queue()));
        for (int n = 1; n < ProgramLayers::TitleCount; ++n)
            EXPECT_EQ(int(OutputLayers[std::size_t(n)]->GetOnAir()), 0) << "title layer " << n;
        EXPECT_EQ(int(OutputLayers[ProgramLayers::Top]->GetOnAir()), 1);
        EXPECT_FALSE(LayerWriter::LastWrittenFrameEmpty(*OutputLayers[ProgramLayers::Top])) << "the top layer was cleared";
        EXPECT_FALSE(form.OnOff->isChecked());

        client->write("T\\14\\" + topLetter + "\\\\\r\n");
        ASSERT_TRUE(ombrix::test::waitUntil("the top layer released",
            [] { return OutputLayers[ProgramLayers::Top]->GetOnAir() == 0; }));
    }
}

// The automation port opens only once a take can run at once. While a thumbnail of the start is
// still being drawn (here it waits for its page file, which the test holds as a rewrite would)
// nobody can connect; once it is drawn the port answers and the first take lands.
TEST_F(RemoteWindowTest, TheAutomationPortOpensOnceTheStartsThumbnailsAreDrawn)
{
    const QString held = page(QStringLiteral("held"), 1);
    page(QStringLiteral("first"), 1);
    TMainForm form;
    TTitlePanel* panel = form.StorePanels(0).at(0);
    panel->Settings().SetFileName(held);
    auto lock = std::make_unique<PageFileLock>(held);
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    ASSERT_TRUE(waitFor([&] { return form.Take().PageReaderPrepared(); }, 20000));
    // A few of the port's checks go by, each finding the thumbnail still to draw: counted by a
    // receiver of the check's timer connected after the check, so each count follows a check.
    QTimer* check = nullptr;
    for (QTimer* timer : form.Remote().findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        if (timer->isActive() && timer->interval() == RemoteControl::AutomationStartCheckMs)
            check = timer;
    ASSERT_NE(check, nullptr) << "the port's checks have not begun";
    int checks = 0;
    QObject::connect(check, &QTimer::timeout, [&] { ++checks; });
    ASSERT_TRUE(ombrix::test::waitUntil("three checks of the port, or its opening",
        [&] { return checks >= 3 || form.Remote().AutomationServer() != nullptr; }));
    EXPECT_FALSE(TLoadThread::Idle());
    EXPECT_EQ(form.Remote().AutomationServer(), nullptr) << "the port answers while the start's work runs";

    lock.reset();
    ASSERT_TRUE(waitFor([&] { return form.Remote().AutomationServer() != nullptr; }));
    EXPECT_TRUE(TLoadThread::Idle()) << "the port opened before the thumbnails were drawn";
    EXPECT_TRUE(waitFor([&] { return panel->ThumbnailLoaded(); }));
    auto client = automationClient(form);
    client->write("M\\D:/Pages/News\\\\T\\7\\first\\B\\\\\r\n");
    EXPECT_TRUE(waitFor([&] { return OutputLayers[1]->GetOnAir() == 1; }, 10000));
}

// Start-up work that never ends (a page file on a drive that does not answer) keeps the port shut
// for AutomationStartWaitMs at most.
TEST_F(RemoteWindowTest, TheAutomationPortOpensAnywayWhenTheStartsWorkDoesNotEnd)
{
    const QString held = page(QStringLiteral("held"), 1);
    TMainForm form;
    form.StorePanels(0).at(0)->Settings().SetFileName(held);
    auto lock = std::make_unique<PageFileLock>(held);
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    ASSERT_TRUE(waitFor([&] { return form.Remote().AutomationServer() != nullptr; },
                        RemoteControl::AutomationStartWaitMs + 10000));
    EXPECT_FALSE(TLoadThread::Idle()) << "the thumbnail is still waiting for its page file";
    auto client = automationClient(form);
    EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);
    lock.reset();
    EXPECT_TRUE(TLoadThread::WaitIdle(10000));
}

// Automation systems often connect, send and close at once: what a client sent before it closed
// still goes on air, in order and from the folder that client chose.
TEST_F(RemoteWindowTest, EveryTakeOfAClientThatClosesAtOnceReachesTheLayer)
{
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    page(QStringLiteral("headline"), 0);
    QList<int> taken;
    QObject::connect(&form.Take(), &TTake::stillTakeSubmitted, [&](int layer) { taken.append(layer); });
    const auto take = [](char letter) {
        return QByteArray("M\\D:/Pages/News\\\\T\\7\\headline\\") + letter + "\\\\\r\n";
    };

    // Five clients, each sending one take and closing.
    for (char letter : {'A', 'B', 'C', 'D', 'A'}) {
        auto client = automationClient(form);
        client->write(take(letter));
        client->disconnectFromHost();
        // The program has heard of the close: what runs first between a line whose client is
        // still there and a departed client's is the turns' rule, not this test's.
        ASSERT_TRUE(waitFor([&] { return form.Remote().AutomationServer()->ClientCount() == 0; }));
    }
    ASSERT_TRUE(waitFor([&] { return taken.size() == 5; }, 10000)) << taken.size() << " of 5 takes";
    EXPECT_EQ(taken, (QList<int> {0, 1, 2, 3, 0}));
    for (int n = 0; n < 4; ++n) {
        ASSERT_TRUE(waitForLayerMix(form.Take().Queue(), *OutputLayers[std::size_t(n)], 5000));
        EXPECT_EQ(OutputLayers[std::size_t(n)]->GetOnAir(), 1) << n;
        EXPECT_FALSE(LayerWriter::LastWrittenFrameEmpty(*OutputLayers[std::size_t(n)])) << n;
    }

    // Two lines together; the client closes while the second still waits behind the first.
    taken.clear();
    auto client = automationClient(form);
    client->write(take('B') + take('C'));
    ASSERT_TRUE(waitFor([&] { return !taken.isEmpty(); }));
    client->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return taken.size() == 2; }, 10000)) << "the second line after the close";
    EXPECT_EQ(taken, (QList<int> {1, 2}));
    // A line of the closed client run twice would come before the take of a new client.
    auto next = automationClient(form);
    ASSERT_TRUE(passMarker("a new client's take", [&] { next->write(take('D')); },
        [&] { return taken.size() >= 3; }, 10000));
    EXPECT_EQ(taken, (QList<int> {1, 2, 3}));
}

// An automation that waits for its take is never behind clients that have gone or that queued a
// lot, however it splits its work. 300 clients have each sent a folder and a take for layer B and
// closed; 100 clients still connected have each sent a folder and three takes for layer A. The
// window has read all of it and runs it when the waiting automation sends its own page for layer
// C, in one of the forms automations use: the page is on the layer within a second of the send,
// and a release sent with it takes the layer off right after. The window then closes at once,
// with the others' work still waiting.
TEST_F(RemoteWindowTest, AWaitingAutomationsPageReachesItsLayerWithinASecondBesideDepartedAndBusyClients)
{
    using Clock = std::chrono::steady_clock;
    const QByteArray folder = "M\\D:/Pages/News\\\\";
    const QByteArray departedTake = "T\\7\\headline\\B\\\\";
    const QByteArray busyTake = "T\\7\\headline\\A\\\\";
    const QByteArray release = "T\\14\\C\\\\\r\n";
    constexpr int WaitedLayer = 2;
    constexpr qint64 QuitBoundMs = 3000;
    struct Form {
        const char* name;
        // The automation's writes, each read by the window before the next is sent.
        QList<QByteArray> (*writes)(const QByteArray& folder, const QByteArray& take, const QByteArray& release);
        bool released;
    };
    const Form forms[] = {
        { "folder and take on one line",
            [](const QByteArray& f, const QByteArray& t, const QByteArray&) {
                return QList<QByteArray> { f + t + "\r\n" };
            },
            false },
        { "folder and take as two lines",
            [](const QByteArray& f, const QByteArray& t, const QByteArray&) {
                return QList<QByteArray> { f + "\r\n" + t + "\r\n" };
            },
            false },
        { "folder and take in two writes",
            [](const QByteArray& f, const QByteArray& t, const QByteArray&) {
                return QList<QByteArray> { f + "\r\n", t + "\r\n" };
            },
            false },
        { "take and release in one write",
            [](const QByteArray& f, const QByteArray& t, const QByteArray& r) {
                return QList<QByteArray> { f + t + "\r\n" + r };
            },
            true },
        { "take and release in two writes",
            [](const QByteArray& f, const QByteArray& t, const QByteArray& r) {
                return QList<QByteArray> { f + t + "\r\n", r };
            },
            true },
    };
    page(QStringLiteral("headline"), 0);
    // Each form's page is a picture of its own colour, read at its middle: a frame of it on layer
    // C is that form's take and nothing else.
    const QPoint pictureAt(100, 100);
    const QSize pictureSize(64, 36);
    const QPoint probe = pictureAt + QPoint(pictureSize.width() / 2, pictureSize.height() / 2);
    const auto colouredPage = [&](const QString& name, QRgb colour) {
        QImage image(pictureSize, QImage::Format_RGB32);
        image.fill(colour);
        const QString picturePath = dir_.filePath(name + QStringLiteral(".png"));
        EXPECT_TRUE(image.save(picturePath));
        TFailas file;
        file.ShowMessages = false;
        file.Title->OutputLayer = nullptr;
        file.Title->LayerNumber = std::uint8_t(WaitedLayer);
        EXPECT_NE(file.Title->InsertPicture(pictureAt, ombrix::unicodeToStored(picturePath)), nullptr);
        const QString path = QDir(dir_.path()).filePath(QStringLiteral("Pages/News/") + name + QStringLiteral(".pgw"));
        EXPECT_TRUE(file.SavePage(path)) << qPrintable(file.LastError());
    };

    int formNumber = 0;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const QString waitedName = QStringLiteral("waited%1").arg(++formNumber);
        const QRgb colour = qRgb(40 * formNumber, 250 - 40 * formNumber, 90);
        colouredPage(waitedName, colour);
        for (const auto& layer : OutputLayers)
            layer->SetOnAir(0);
        // The control panel's side: every layer the takes use is read.
        std::array<std::unique_ptr<ombrix::test::LayerReader>, 3> readers;
        for (std::size_t n = 0; n < readers.size(); ++n) {
            ombrix::test::LayerReader::Options options;
            options.Probes = { probe };
            readers[n] = std::make_unique<ombrix::test::LayerReader>(*OutputLayers[n], std::move(options));
        }
        ombrix::test::LayerReader& waitedReader = *readers[WaitedLayer];

        auto window = std::make_unique<TMainForm>();
        window->show();
        ASSERT_TRUE(waitFor([&] { return window->IsActivated(); }));
        int othersTaken = 0;
        QObject::connect(
            &window->Take(), &TTake::stillTakeSubmitted, [&](int layer) { othersTaken += layer != WaitedLayer; });
        auto waiting = automationClient(*window);
        TAutomationServer& server = *window->Remote().AutomationServer();

        // Each is greeted, so the window counts it among its clients until it has seen it close,
        // after its line.
        std::vector<std::unique_ptr<QTcpSocket>> departed;
        for (int n = 0; n < 300; ++n) {
            departed.push_back(automationClient(*window));
            departed.back()->write(folder + departedTake + "\r\n");
            departed.back()->disconnectFromHost();
            // The window keeps a limited number of clients: it hears of these closes as they go.
            if (n % 50 == 49) {
                ASSERT_TRUE(
                    ombrix::test::waitUntil("the departed clients' closes", [&] { return server.ClientCount() == 1; }));
            }
        }
        std::vector<std::unique_ptr<QTcpSocket>> busy;
        std::vector<ombrix::test::ReadCount> busyReads;
        for (int n = 0; n < 100; ++n) {
            busy.push_back(automationClient(*window));
            busyReads.push_back(ombrix::test::serverSideReads(server, *busy.back()));
            busy.back()->write(folder + busyTake.repeated(3) + "\r\n");
        }
        ASSERT_TRUE(ombrix::test::waitUntil("every busy client's line read", [&] {
            return std::all_of(busyReads.begin(), busyReads.end(), [](const auto& r) { return r.Count() > 0; });
        }));
        // The runner is busy with their work, most of it still waiting.
        ASSERT_TRUE(ombrix::test::waitUntil("the others' takes running", [&] { return othersTaken > 0; }));
        const int othersBefore = othersTaken;

        const QByteArray take = "T\\7\\" + waitedName.toLatin1() + "\\C\\\\";
        const QList<QByteArray> writes = form.writes(folder, take, release);
        const ombrix::test::ReadCount reads = ombrix::test::serverSideReads(server, *waiting);
        const Clock::time_point sent = Clock::now();
        for (int w = 0; w < writes.size(); ++w) {
            waiting->write(writes[w]);
            waiting->flush();
            if (w + 1 < writes.size()) {
                ASSERT_TRUE(ombrix::test::waitUntil("the write read", [&] { return reads.Count() > w; }));
            }
        }
        const auto pageFrame = [&]() -> std::optional<Clock::time_point> {
            for (const ombrix::test::LayerReader::Frame& frame : waitedReader.shown())
                if (frame.time >= sent && !frame.probes.empty() && frame.probes.front() == colour)
                    return frame.time;
            return std::nullopt;
        };
        const auto msSince = [](Clock::time_point from, Clock::time_point to) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
        };
        // Well past the bound, well short of the others' work: a take waiting behind it fails here,
        // and the next form is tried.
        const bool onLayer = waitFor([&] { return pageFrame().has_value(); }, 5000);
        EXPECT_TRUE(onLayer) << "not on its layer after 5 s; the others' takes handed on since the send: "
                             << othersTaken - othersBefore;
        const Clock::time_point shown = pageFrame().value_or(Clock::now());
        EXPECT_LT(msSince(sent, shown), 1000);
        EXPECT_LT(othersTaken, 300 + 300) << "the others' work had all run: there was nothing to wait behind";
        if (onLayer && form.released) {
            // The take's pause, then its release: off air, and nothing more of the take to write.
            TMemoryLayer& layer = *OutputLayers[WaitedLayer];
            ASSERT_TRUE(waitFor([&] { return layer.GetOnAir() == 0 && !window->Take().Queue().IsBusy(layer); }, 5000))
                << "not released after 5 s";
            EXPECT_LT(msSince(shown, Clock::now()), 1000);
        }

        // The window closes at once with the others' work still waiting.
        QElapsedTimer closing;
        closing.start();
        window->close();
        ASSERT_TRUE(ombrix::test::waitUntil(
            "the window to close", [&] { return !window->isVisible(); }, 10000));
        window.reset();
        EXPECT_LT(closing.elapsed(), QuitBoundMs);
    }
}

TEST_F(RemoteWindowTest, ADamagedPageOverAutomationOpensNoBoxAndTheNextLineIsServed)
{
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    QByteArray noise(64 * 1024, 0);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    QFile damaged(QDir(dir_.path()).filePath(QStringLiteral("Pages/News/damaged.pgw")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(noise);
    damaged.close();
    page(QStringLiteral("headline"), 0);

    // Any box that opens is seen (and answered, so a failure cannot hang the test).
    QStringList boxes;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (TMessageForm* box : TMessageForm::openForms()) {
            boxes << box->text();
            box->answer(mrOk);
        }
    });
    watch.start(5);

    // The damaged page three times, from two connections, then a good page: each line is served.
    auto client = automationClient(form);
    client->write("M\\D:/Pages/News\\T\\7\\damaged\\A\\\\T\\7\\damaged\\A\\\\\r\n");
    auto second = automationClient(form);
    second->write("M\\D:/Pages/News\\T\\7\\damaged\\A\\\\T\\7\\headline\\C\\\\\r\n");
    ASSERT_TRUE(waitFor([&] { return OutputLayers[2]->GetOnAir() == 1; }, 10000)) << "the good page after the damaged one";
    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join(u'|'));
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 0);
    bool noticeShown = false;
    for (QWidget* widget : QApplication::topLevelWidgets())
        noticeShown |= widget->isVisible() && qobject_cast<TMSG_Window*>(widget);
    EXPECT_TRUE(noticeShown) << "the operator is told in a notice that closes itself";
}

// A still title's file that cannot be read (a clip named as a picture or with a clip's extension
// no player claims, a PNG cut short, a damaged page) takes nothing, however it is taken: the
// title on air stays with its frame, its panel's mark and the players of its layer, the panel is
// not marked, and the operator is told. A click gets a box; a take from automation, a GPI
// contact or the play list gets the self-closing notice and no box.
TEST_F(RemoteWindowTest, ATitleThatCannotBeReadKeepsWhatIsOnAirAndTellsTheOperatorHoweverItIsTaken)
{
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    TMemoryLayer& layer = *OutputLayers[0];
    TTitlePanel* onAir = form.StorePanels(0).at(0);
    onAir->Settings().SetFileName(picture("onair.png"));
    ASSERT_TRUE(clickPanel(onAir));
    ASSERT_TRUE(waitFor([&] { return layer.GetOnAir() == 1 && !form.Take().Queue().IsBusy(layer); }));
    const std::uint32_t onAirPixel = 0xFFC82828u;
    ASSERT_EQ(ombrix::test::lastWrittenPixel(layer, 5, 5), onAirPixel);
    ASSERT_TRUE(form.OnOff->isChecked());
    // A player on the layer too (a clip the title was cut over): it must not be closed either.
    LayerPlayer player(0, TPlayerKind::Video);

    // The bad panel, GPI 5 (automation line "LOGO0004 ON", contact 4 on the bus).
    TTitlePanel* bad = form.StorePanels(0).at(3);
    bad->Settings().SetGpiNumber(5);
    const QByteArray clipBytes = QByteArray::fromHex("0000001866747970") + QByteArray("mp42") + QByteArray(64, '\1');
    QByteArray cutShort;
    {
        QImage image(320, 240, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, (x * y) & 255));
        QBuffer buffer(&cutShort);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
        cutShort.truncate(cutShort.size() / 2);
    }
    QByteArray noise(8192, 0);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    const struct {
        const char* what;
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"a clip named as a picture", "clip.png", clipBytes},
        {"a clip no player claims", "clip.mp4", clipBytes},
        {"a PNG cut short", "cut.png", cutShort},
        {"a damaged page", "damaged.pgw", noise},
    };

    TemporaryPanels rowPanels;
    auto runList = [&](const QString& file, const char* effect) { runOneRowList(form, rowPanels, file, effect); };
    std::unique_ptr<QTcpSocket> client;
    const struct {
        const char* what;
        bool operatorsOwn; // a box, else a notice
        std::function<void(const QString& file)> take;
    } ways[] = {
        {"a click on the panel", true, [&](const QString&) { ASSERT_TRUE(clickPanel(bad)); }},
        {"an automation line", false,
         [&](const QString&) {
             if (!client)
                 client = automationClient(form);
             client->write("LOGO0004 ON\r\n");
         }},
        {"a GPI contact on the bus", false,
         [&](const QString&) {
             ASSERT_EQ(ombrix::test::runHelper(QStringLiteral("bus_helper"), {"send", "GPIMessage", "4", "0", "1"}), 0);
         }},
        {"a play-list row taking the file", false, [&](const QString& file) { runList(file, " "); }},
        {"a play-list row cutting the file", false, [&](const QString& file) { runList(file, "Cut"); }},
        {"a play-list row wiping to the file", false, [&](const QString& file) { runList(file, "Wipe Down"); }},
    };

    const auto notices = [] {
        QStringList texts;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* notice = qobject_cast<TMSG_Window*>(widget); notice && notice->isVisible())
                texts << notice->Label->text();
        return texts;
    };
    for (const auto& f : files) {
        const QString file = ombrix::test::writeTestFile(dir_.path(), QString::fromLatin1(f.name), f.bytes);
        bad->Settings().SetFileName(file);
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(f.what) + ", " + way.what);
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* notice = qobject_cast<TMSG_Window*>(widget))
                    notice->close();
            const std::uint8_t written = layer.GetWriteIndex();
            ombrix::test::LogWatch log(file);
            ombrix::test::BoxAnswerer ok(mrOk);
            way.take(file);
            // Told: in a box or a notice, naming the file.
            ASSERT_TRUE(waitFor([&] { return !ok.Texts.isEmpty() || !notices().isEmpty(); })) << "the operator is told";
            ASSERT_TRUE(waitFor([&] {
                return !form.Take().TakesPending() && !form.Take().Releasing() && !form.Take().Queue().IsBusy(layer);
            }));
            const QStringList told = way.operatorsOwn ? ok.Texts : notices();
            ASSERT_EQ(told.size(), 1) << qPrintable(ok.Texts.join(u'|') + u'|' + notices().join(u'|'));
            EXPECT_TRUE(told[0].contains(file)) << qPrintable(told[0]);
            EXPECT_EQ(log.Count(), 1) << "the log says why, once: " << qPrintable(log.Lines().join(u'|'));
            if (!way.operatorsOwn)
                EXPECT_TRUE(ok.Texts.isEmpty()) << "a box for a take nobody may be there for: " << qPrintable(ok.Texts.join(u'|'));
            // What was on air stays.
            EXPECT_EQ(layer.GetWriteIndex(), written) << "a frame was written";
            EXPECT_EQ(ombrix::test::lastWrittenPixel(layer, 5, 5), onAirPixel);
            EXPECT_EQ(layer.GetOnAir(), 1);
            EXPECT_FALSE(player.closeAsked) << "the layer's player was closed";
            EXPECT_TRUE(onAir->Settings().OnAir());
            EXPECT_TRUE(form.OnOff->isChecked());
            EXPECT_FALSE(bad->Settings().OnAir());
        }
    }
}

// A play-list row without effect takes its page as a click on a store panel would: the page is
// read away from the window, and the hidden panel that stands for the row stays until it is.
TEST_F(RemoteWindowTest, APlayListRowWithoutEffectPutsItsPageOnAir)
{
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    const QString headline = page(QStringLiteral("headline"), 0);
    TemporaryPanels rowPanels;
    ASSERT_NO_FATAL_FAILURE(runOneRowList(form, rowPanels, headline, " "));
    ASSERT_TRUE(waitFor([&] { return OutputLayers[0]->GetOnAir() == 1; })) << "the row's page on air";
    ASSERT_TRUE(waitForLayerMix(form.Take().Queue(), *OutputLayers[0], 5000));
    EXPECT_FALSE(LayerWriter::LastWrittenFrameEmpty(*OutputLayers[0]));
    // The hidden panel goes once its take is done.
    EXPECT_TRUE(waitFor([&] { rowPanels.Prune(); return rowPanels.Count() == 0; }));
}

TEST_F(RemoteWindowTest, ClearingWithoutALayerLetterTakesStillTitlesOffAir)
{
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    // Nobody is at the window to answer "E X E C U T E ?": the automation must not ask it.
    form.Query->setChecked(true);
    TTitlePanel* still = form.StorePanels(0).at(0);
    still->Settings().SetFileName(picture("still.png"));
    TTitlePanel* other = form.StorePanels(0).at(1);
    other->Settings().SetFileName(picture("other.png"));
    auto client = automationClient(form);
    const auto takeStill = [&](TTitlePanel* panel) {
        // A posted click confirmed by the operator.
        QTimer::singleShot(50, [] {
            for (TMessageForm* box : TMessageForm::openForms())
                box->answer(mrYes);
        });
        ASSERT_TRUE(clickPanel(panel));
        ASSERT_TRUE(panel->Settings().OnAir());
        ASSERT_TRUE(waitForLayerMix(form.Take().Queue(), *OutputLayers[0], 5000));
        ASSERT_EQ(OutputLayers[0]->GetOnAir(), 1);
    };

    for (const char* line : {"T\\14\\X\\\\\r\n", "T\\14\\\\\r\n"}) {
        SCOPED_TRACE(line);
        takeStill(still);
        ASSERT_TRUE(form.OnOff->isChecked());
        client->write(line);
        EXPECT_TRUE(waitFor([&] { return OutputLayers[0]->GetOnAir() == 0; })) << "the still title left on air";
        EXPECT_FALSE(still->Settings().OnAir());
        EXPECT_FALSE(form.OnOff->isChecked());
        EXPECT_TRUE(TMessageForm::openForms().empty()) << "no question for the automation";
        EXPECT_TRUE(form.Query->isChecked()) << "the box is as the operator left it";
    }

    // With a letter the layer goes, and the badge of the still title that was on it.
    takeStill(other);
    client->write("T\\14\\A\\\\\r\n");
    EXPECT_TRUE(waitFor([&] { return OutputLayers[0]->GetOnAir() == 0; }));
    EXPECT_TRUE(waitFor([&] { return !other->Settings().OnAir(); })) << "a badge for a layer off air";
}

TEST_F(RemoteWindowTest, GpiMessagesFromAnotherProgramTakeThePanelEachTime)
{
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    TTitlePanel* gpi5 = form.StorePanels(0).at(0);
    gpi5->Settings().SetFileName(picture("gpi5.png"));
    gpi5->Settings().SetGpiNumber(5);
    int takes = 0;
    QObject::connect(&form.Take(), &TTake::stillTakeSubmitted, [&](int layer) { takes += layer == 0; });

    // A contact on input 5, closing twice at once: both are takes. A GPI number past 31 by its
    // whole value (260 would be 5 by its low byte) takes nothing.
    ASSERT_EQ(ombrix::test::runHelper(QStringLiteral("bus_helper"), {"send", "GPIMessage", "260", "0", "1"}), 0);
    ASSERT_EQ(ombrix::test::runHelper(QStringLiteral("bus_helper"), {"send", "GPIMessage", "4", "0", "2"}), 0);
    EXPECT_TRUE(waitFor([&] { return takes >= 2; }));
    EXPECT_TRUE(gpi5->Settings().OnAir());
    // The bus delivers its messages in the order they were sent: a contact sent after them is
    // handled after them, and so is the take it posts.
    TTitlePanel* marker = markerPanel(form, 6, 30);
    ASSERT_TRUE(passMarker("the take of GPI 30 sent after them",
        [&] { ASSERT_EQ(ombrix::test::runHelper(QStringLiteral("bus_helper"), {"send", "GPIMessage", "29", "0", "1"}), 0); },
        [&] { return marker->Settings().OnAir(); }));
    EXPECT_EQ(takes, 3) << "two of GPI 5, one of GPI 30";
}

TEST_F(RemoteWindowTest, PanelCommandsClearOneThingAtATimeAndAllOff)
{
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    TTitlePanel* logo = form.LogoPanel(0);
    logo->Settings().SetFileName(picture("logo.png"));
    ASSERT_TRUE(clickPanel(logo));
    ASSERT_TRUE(waitFor([&] { return OutputLayers[3]->GetOnAir() == 1; }));
    EXPECT_TRUE(form.LogoButton->isChecked());

    // Nothing but the logo: the clear takes the logo off.
    form.Remote().RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::Clear));
    EXPECT_FALSE(form.LogoButton->isChecked());
    EXPECT_TRUE(waitFor([&] { return OutputLayers[3]->GetOnAir() == 0; }));

    // Execute without a player or a question: the logo on the button is taken again.
    form.LogoButton->setChecked(true);
    form.Remote().RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::ExecuteOrRetakeLogo));
    EXPECT_TRUE(waitFor([&] { return OutputLayers[3]->GetOnAir() == 1; }));

    // All Off queues its clears on the layers' queues: the output is black at once, and each
    // layer is cleared and off air once its queue has run.
    form.Remote().RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::AllOff));
    for (int n = 0; n < 4; ++n) {
        ASSERT_TRUE(waitForLayerMix(form.Take().Queue(), *OutputLayers[std::size_t(n)], 5000));
        EXPECT_TRUE(waitFor([&] { return OutputLayers[std::size_t(n)]->GetOnAir() == 0; })) << n;
        EXPECT_TRUE(LayerWriter::LastWrittenFrameEmpty(*OutputLayers[std::size_t(n)])) << n;
    }
    EXPECT_TRUE(waitFor([&] { return OutputLayers[0]->GetOutputDisabled() == 0; }));
    EXPECT_FALSE(form.LogoButton->isChecked());
}

TEST_F(RemoteWindowTest, AllOffWhileAnotherProgramHoldsTheLayerKeepsTheWindowAndClearsOnceFree)
{
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    TTitlePanel* logo = form.LogoPanel(0);
    logo->Settings().SetFileName(picture("logo.png"));
    logo->Settings().SetOutputLayer(0);
    ASSERT_TRUE(clickPanel(logo));
    ASSERT_TRUE(waitFor([&] { return OutputLayers[0]->GetOnAir() == 1; }));
    ASSERT_TRUE(waitForLayerMix(form.Take().Queue(), *OutputLayers[0], 5000));

    ombrix::test::MutexHolder holder(QStringLiteral("OmbrixMap"), 0, 4000);
    ASSERT_TRUE(holder.waitHeld());
    QElapsedTimer held;
    held.start();
    QElapsedTimer timer;
    timer.start();
    form.Remote().RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::AllOff));
    // The command queues the clears and returns; the window goes on handling events meanwhile.
    EXPECT_LT(timer.elapsed(), 1000);
    bool ticked = false;
    QTimer::singleShot(50, [&] { ticked = true; });
    EXPECT_TRUE(waitFor([&] { return ticked; }, 1000));
    EXPECT_LT(held.elapsed(), 2000) << "the window waited for the other program";
    EXPECT_EQ(OutputLayers[0]->GetOutputDisabled(), 1) << "the output is black while the layers are cleared";

    ASSERT_TRUE(holder.waitReleased());
    EXPECT_TRUE(waitFor([&] { return OutputLayers[0]->GetOnAir() == 0 && OutputLayers[0]->GetOutputDisabled() == 0; },
                        10000));
    ASSERT_TRUE(waitForLayerMix(form.Take().Queue(), *OutputLayers[0], 5000));
    EXPECT_TRUE(LayerWriter::LastWrittenFrameEmpty(*OutputLayers[0]));
}

// An open player as the commands see it: its GPI number, and whether it was started.
class HeldPlayer : public TPlayerWindow {
public:
    HeldPlayer(int Gpi, TPlayerKind Kind = TPlayerKind::Animation)
        : kind_(Kind)
    {
        GpiNumber = Gpi;
        HeldAtStart = true;
    }
    TPlayerKind Kind() const override { return kind_; }
    int Layer() const override { return 1; }
    void Close() override { ++closes; }
    void StartHeld() override { ++starts; }
    int starts = 0;
    int closes = 0;

private:
    TPlayerKind kind_;
};

TEST_F(RemoteWindowTest, GpiCommandsStartHeldPlayers)
{
    TMainForm form;
    TTitlePanel* gpi3 = form.StorePanels(0).at(0);
    gpi3->Settings().SetFileName(picture("gpi3.png"));
    gpi3->Settings().SetGpiNumber(3);
    int takes = 0;
    QObject::connect(&form.Take(), &TTake::stillTakeSubmitted, [&](int) { ++takes; });
    HeldPlayer player(3);
    HeldPlayer news(4, TPlayerKind::News);

    // Load: the player is cued already and stays as it is; the panel is not taken either.
    form.Remote().RunPanelCommand(PanelCommand::Take(3, true));
    // A start is posted to the window's queue: a call posted behind the command runs after it.
    ASSERT_TRUE(passQueuedMarker("a call posted behind the load", &form));
    EXPECT_EQ(player.starts, 0);
    form.Remote().RunPanelCommand(PanelCommand::Take(3));
    EXPECT_TRUE(waitFor([&] { return player.starts == 1; }));
    // A news window is found but has nothing to start.
    form.Remote().RunPanelCommand(PanelCommand::Take(4));
    ASSERT_TRUE(passQueuedMarker("a call posted behind the command", &form));
    EXPECT_EQ(news.starts, 0);
    EXPECT_EQ(takes, 0);

    // A roll is not looked for: its panel's GPI takes the panel again.
    HeldPlayer roll(8, TPlayerKind::Roll);
    TTitlePanel* gpi8 = form.StorePanels(0).at(1);
    gpi8->Settings().SetFileName(picture("gpi8.png"));
    gpi8->Settings().SetGpiNumber(8);
    form.Remote().RunPanelCommand(PanelCommand::Take(8));
    EXPECT_TRUE(waitFor([&] { return takes == 1; }));

    form.Remote().RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::Execute));
    EXPECT_TRUE(waitFor([&] { return player.starts == 2; }));
    ASSERT_TRUE(passQueuedMarker("a call posted behind the execute", &form));
    EXPECT_EQ(news.starts, 0);
    EXPECT_EQ(roll.starts, 0);
}

// A GPI cue of a still page: Load leaves the take waiting at its question, the next GPI command
// cancels that question (the page never goes on air), and Execute answers the new one with Yes.
// The question runs its own modal loop, so the commands are given from a timer inside it; every
// step has a deadline, after which whatever box is left is closed so the test cannot hang.
TEST_F(RemoteWindowTest, LoadCuesAStillPageTheNextCommandCancelsItAndExecuteTakesIt)
{
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    ASSERT_FALSE(form.Query->isChecked());
    TTitlePanel* first = form.StorePanels(0).at(0);
    first->Settings().SetFileName(page(QStringLiteral("cue"), 0));
    first->Settings().SetGpiNumber(5);
    TTitlePanel* second = form.StorePanels(0).at(1);
    second->Settings().SetFileName(picture("second.png"));
    second->Settings().SetGpiNumber(6);
    int takes = 0;
    QObject::connect(&form.Take(), &TTake::stillTakeSubmitted, [&](int) { ++takes; });

    // Each new question gets the next command; a question still open after its command was
    // given is what a command that cannot cancel it leaves behind.
    QStringList questions;
    int step = 0;
    int leftOpen = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        for (TMessageForm* box : TMessageForm::openForms()) {
            if (clock.elapsed() > 10000) {
                ++leftOpen;
                box->done(mrNo);
                continue;
            }
            if (box->property("answered").toBool())
                continue;
            box->setProperty("answered", true);
            questions << box->text();
            ++step;
            if (step == 1) {
                EXPECT_EQ(takes, 0) << "the cue went on air before its Execute";
                form.Remote().RunPanelCommand(PanelCommand::Take(6, true));
            } else {
                form.Remote().RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::Execute));
            }
        }
    });
    driver.start(20);

    form.Remote().RunPanelCommand(PanelCommand::Take(5, true));
    ASSERT_TRUE(waitFor([&] { return takes >= 1 || clock.elapsed() > 11000; }, 12000));
    EXPECT_EQ(questions, QStringList({QStringLiteral("E X E C U T E ?"), QStringLiteral("E X E C U T E ?")}));
    EXPECT_EQ(leftOpen, 0);
    EXPECT_EQ(takes, 1);
    EXPECT_TRUE(second->Settings().OnAir());
    EXPECT_FALSE(first->Settings().OnAir());
    ASSERT_TRUE(waitForLayerMix(form.Take().Queue(), *OutputLayers[0], 5000));
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 1);
    EXPECT_TRUE(TMessageForm::openForms().isEmpty());

    // A plain command takes without asking (after whatever the cue's commands posted has run).
    ASSERT_TRUE(passQueuedMarker("a call posted behind the cue's commands", &form));
    form.Remote().RunPanelCommand(PanelCommand::Take(5));
    EXPECT_TRUE(waitFor([&] { return takes == 2; }));
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(first->Settings().OnAir());
}

// A Load for a page that plays in a player window opens the player held instead of asking; a
// roll is not looked for by GPI, so the next plain command for its panel plays the page anew,
// and the new roll starting pushes the held one off the layer.
TEST_F(RemoteWindowTest, LoadOpensAPlayerPageHeldAndTheNextCommandPlaysItAnew)
{
    RegisterScrollPlayers();
    const auto unregister = qScopeGuard([] { RegisterPlayerCreator(TPlayerKind::Roll, {}); });
    TMainForm form;
    TFailas roll;
    roll.ShowMessages = false;
    roll.Title->PageType = 1;
    const QString file = dir_.filePath(QStringLiteral("roll.pgw"));
    ASSERT_TRUE(roll.SavePage(file)) << roll.LastError().toStdString();
    TTitlePanel* panel = form.StorePanels(0).at(0);
    panel->Settings().SetFileName(file);
    panel->Settings().SetGpiNumber(7);
    const auto onlyPlayer = []() -> QObject* {
        return OpenPlayers().size() == 1 ? dynamic_cast<QObject*>(OpenPlayers().front()) : nullptr;
    };

    form.Remote().RunPanelCommand(PanelCommand::Take(7, true));
    ASSERT_TRUE(waitFor([&] { return onlyPlayer() != nullptr; }));
    QPointer<QObject> cued = onlyPlayer();
    EXPECT_EQ(OpenPlayers().front()->Kind(), TPlayerKind::Roll);
    EXPECT_TRUE(OpenPlayers().front()->HeldAtStart);
    EXPECT_TRUE(TMessageForm::openForms().isEmpty());

    form.Remote().RunPanelCommand(PanelCommand::Take(7));
    ASSERT_TRUE(waitFor([&] { return cued.isNull() && onlyPlayer() != nullptr; }));
    EXPECT_FALSE(OpenPlayers().front()->HeldAtStart);

    form.Remote().RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::Clear));
    EXPECT_TRUE(waitFor([] { return OpenPlayers().empty(); }));
}

// The window's keys, pressed as the operator presses them: on the focused control of the active
// window, so a key reaches its action through the shortcut map.
TEST_F(RemoteWindowTest, KeysTakeAPanelTakeTheTitleOffCyclePanelModesAndFocusTheStores)
{
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    form.activateWindow();
    ASSERT_TRUE(waitFor([&] { return form.isActiveWindow(); }));
    const auto press = [&form](int key, Qt::KeyboardModifiers modifiers) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &event);
    };
    TTitlePanel* panel = form.StorePanels(0).at(2);
    panel->Settings().SetFileName(picture("keys.png"));
    int takes = 0;
    QObject::connect(&form.Take(), &TTake::stillTakeSubmitted, [&](int) { ++takes; });

    // Alt+A takes a panel only from the panel's own button.
    form.StillPages->currentWidget()->setFocus();
    press(Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(passQueuedMarker("a call posted behind the key", &form));
    EXPECT_EQ(takes, 0);
    auto* button = panel->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    button->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), button);
    press(Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return takes == 1; }));
    EXPECT_TRUE(panel->Settings().OnAir());
    EXPECT_TRUE(form.OnOff->isChecked());
    ASSERT_TRUE(waitForLayerMix(form.Take().Queue(), *OutputLayers[0], 5000));
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 1);

    // Alt+G: "Title Off".
    press(Qt::Key_G, Qt::AltModifier);
    EXPECT_FALSE(form.OnOff->isChecked());
    EXPECT_FALSE(panel->Settings().OnAir());
    EXPECT_TRUE(waitFor([&] { return OutputLayers[0]->GetOnAir() == 0; }));

    // Ctrl+Shift+Z steps every store and logo panel to the logo's mode + 1, round three modes.
    std::vector<TTitlePanel*> all = form.StorePanels(0);
    for (TTitlePanel* logo : form.LogoPanels)
        if (logo)
            all.push_back(logo);
    form.StorePanels(0).at(5)->SetMode(2);   // a panel out of step follows the logo's
    for (int expected : {1, 2, 0}) {
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        for (TTitlePanel* p : all)
            ASSERT_EQ(p->Mode(), expected);
    }

    // Ctrl+Home and Ctrl+End bring the focus back to the stores.
    for (int key : {int(Qt::Key_Home), int(Qt::Key_End)}) {
        form.Query->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), form.Query);
        press(key, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), form.StillPages->currentWidget()) << key;
    }
}

// The keyboard reaches a panel as the mouse does: Tab walks onto its button, the focus shows,
// and Alt+A takes the panel; a click on the button gives it the focus as well.
TEST_F(RemoteWindowTest, TabAndAClickPutTheFocusOnAPanelButtonAndAltATakesThatPanel)
{
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    form.activateWindow();
    ASSERT_TRUE(waitFor([&] { return form.isActiveWindow(); }));
    const auto key = [&form](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
        QTest::keyClick(target, Qt::Key(code), modifiers);
    };
    TTitlePanel* panel = form.StorePanels(0).at(2);
    panel->Settings().SetFileName(picture("tab.png"));
    auto* button = panel->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    int takes = 0;
    QObject::connect(&form.Take(), &TTake::stillTakeSubmitted, [&](int) { ++takes; });

    // Every control of the window is a Tab stop before it; far fewer than 500.
    for (int presses = 0; QApplication::focusWidget() != button && presses < 500; ++presses)
        key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button) << "Tab never reached the panel's button";
    const QImage focused = button->grab().toImage();
    key(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), button);
    EXPECT_NE(button->grab().toImage(), focused) << "the focus is not shown";
    key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), button);
    key(Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return takes == 1; })) << "Alt+A took nothing";
    EXPECT_TRUE(panel->Settings().OnAir());

    // In the take mode (Ctrl+Shift+Z) a click on another panel's button takes it and leaves the
    // focus there, so Alt+A takes it again.
    TTitlePanel* other = form.StorePanels(0).at(4);
    other->Settings().SetFileName(picture("click.png"));
    auto* otherButton = other->findChild<QPushButton*>();
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(other->Mode(), 1);
    QTest::mouseClick(otherButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return takes == 2; }));
    EXPECT_TRUE(other->Settings().OnAir());
    EXPECT_EQ(QApplication::focusWidget(), otherButton);
    key(Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return takes == 3; })) << "Alt+A after the click";
    EXPECT_TRUE(other->Settings().OnAir());
}

TEST_F(RemoteWindowTest, KeyerLinkLearnsSendsAndRestoresTheType)
{
    QTcpServer panel;
    ASSERT_TRUE(panel.listen(QHostAddress::LocalHost));
    ombrix::RegistryKey(QString::fromLatin1(TMainForm::RegistryBase))
        .writeInteger(QString::fromLatin1(TMainForm::KeyerPortValue), panel.serverPort());
    QByteArray received;
    QTcpSocket* peer = nullptr;
    auto form = std::make_unique<TMainForm>();
    EXPECT_EQ(form->KeyerStatus->text(), QStringLiteral("DefaultKey - Unknown"));
    ASSERT_TRUE(waitFor([&] { return panel.hasPendingConnections(); }));
    peer = panel.nextPendingConnection();
    peer->write("KeyerType : External\r\n");
    ASSERT_TRUE(waitFor([&] { return form->KeyerDefault == 2; }));
    EXPECT_EQ(form->KeyerStatus->text(), QStringLiteral("DefaultKey - External"));

    form->show();
    ASSERT_TRUE(waitFor([&] { return form->IsActivated(); }));
    TTitlePanel* internal = form->StorePanels(0).at(0);
    internal->Settings().SetFileName(picture("key.png"));
    internal->Settings().SetKeyType(1);
    ASSERT_TRUE(clickPanel(internal));
    EXPECT_TRUE(waitFor([&] {
        received += peer->readAll();
        return received.size() >= 22;
    }));
    EXPECT_EQ(received, QByteArray("KeyerType : Internal\r\n"));

    // At exit the control panel gets back the type it had.
    form.reset();
    EXPECT_TRUE(waitFor([&] {
        received += peer->readAll();
        return received.size() >= 44 || peer->state() != QAbstractSocket::ConnectedState;
    }));
    received += peer->readAll();
    EXPECT_EQ(received, QByteArray("KeyerType : Internal\r\nKeyerType : External\r\n"));
}

// Another program holds the automation port when the playout starts: the status line says so
// until the port is free, and then the port listens without a restart.
TEST_F(RemoteWindowTest, AnAutomationPortAnotherProgramHoldsIsShownAndTriedAgainUntilItListens)
{
    auto holder = std::make_unique<QTcpServer>();
    ASSERT_TRUE(holder->listen(QHostAddress::Any, 0));
    const quint16 port = holder->serverPort();
    ombrix::RegistryKey(QString::fromLatin1(TMainForm::RegistryBase))
        .writeInteger(QString::fromLatin1(TMainForm::AutomationPortValue), port);
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    const QString busy = QStringLiteral("Automation port %1 busy - trying again").arg(port);
    ASSERT_TRUE(ombrix::test::waitUntil("the status line saying the port is busy",
        [&] { return form.AutomationStatus->text() == busy; }));
    EXPECT_TRUE(form.AutomationStatus->isVisible());
    EXPECT_EQ(form.Remote().AutomationServer(), nullptr);

    holder.reset();
    auto client = automationClient(form);
    EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(form.Remote().AutomationServer()->Port(), port);
    EXPECT_EQ(form.AutomationStatus->text(), QString());
}

TEST_F(RemoteWindowTest, SettingsSurviveARestart)
{
    ombrix::test::PlacesKept kept; // as on a desktop, where the window's size is stored
    {
        TMainForm form;
        EXPECT_FALSE(form.Query->isChecked());
        EXPECT_TRUE(form.Transitions->rbCut->isChecked());
        form.Query->setChecked(true);
        form.show();
        ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
        // The operator picks Mosaic with the mouse, on its round button (the row is wider than
        // its button and text).
        QRadioButton* mosaic = form.Transitions->SizedRadio(Transition::Mosaic);
        QTest::mouseClick(mosaic, Qt::LeftButton, {}, QPoint(6, mosaic->height() / 2));
        ASSERT_TRUE(waitFor([&] { return form.Transitions->TransitionType == 2; }));
        form.Transitions->SizeBox(Transition::Mosaic)->setValue(32);
        form.Transitions->CutTime->setValue(7);
        form.New1Click();
        form.resize(1200, 800);
    }
    TMainForm again;
    EXPECT_TRUE(again.Query->isChecked());
    EXPECT_TRUE(again.Transitions->SizedRadio(Transition::Mosaic)->isChecked());
    EXPECT_EQ(again.Transitions->TransitionType, 2);
    EXPECT_EQ(again.Transitions->SizeBox(Transition::Mosaic)->value(), 32);
    EXPECT_EQ(again.Transitions->CutTime->value(), 7);
    EXPECT_EQ(again.StoreCount(), 2);
    EXPECT_EQ(again.size(), QSize(1200, 800));
}

TEST_F(RemoteWindowTest, SetupFilesCarryAStoreAndBadFilesChangeNothing)
{
    TMainForm form;
    form.StillPages->setTabText(0, QStringLiteral("News"));
    TTitlePanel* source = form.StorePanels(0).at(7);
    const QString file = picture("carried.png");
    source->Settings().SetFileName(file);
    source->Settings().SetGpiNumber(9);
    const QString setup = dir_.filePath(QStringLiteral("store.xml"));
    ASSERT_TRUE(form.SaveStoresXml(setup, 0));

    ASSERT_TRUE(form.LoadStoresXml(setup));
    ASSERT_EQ(form.StoreCount(), 2);
    EXPECT_EQ(form.StillPages->tabText(1), QStringLiteral("News"));
    EXPECT_EQ(form.StillPages->currentIndex(), 1);
    TTitlePanel* loaded = nullptr;
    for (TTitlePanel* panel : form.StorePanels(1))
        if (panel->Settings().FileName() == file)
            loaded = panel;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Settings().GpiNumber(), 9);
    EXPECT_EQ(loaded->pos(), source->pos());

    // A broken file is refused whole; its warning is answered as the operator would.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        for (TMessageForm* box : TMessageForm::openForms())
            box->answer(mrOk);
    });
    answer.start(50);
    for (const QByteArray& bytes : {QByteArray("<Application Name=\"Ombrix Air Setup\"><Setup><Sheet"),
                                    QByteArray("<Application Name=\"Other\"><Setup/></Application>")}) {
        const QString bad = dir_.filePath(QStringLiteral("bad.xml"));
        QFile out(bad);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        EXPECT_FALSE(form.LoadStoresXml(bad));
        EXPECT_EQ(form.StoreCount(), 2);
    }
}

} // namespace
