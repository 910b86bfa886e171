// The control panel's main window in this process on the offscreen platform: the layers it
// creates, its commands, its set-up file and its view of the layers.
#include "controlpanel/forms/ControlPanelSetup.h"
#include "controlpanel/output/TDecklinkDevice.h"
#include "controlpanel/links/TGPIThread.h"
#include "controlpanel/links/TKeyerServer.h"
#include "controlpanel/forms/TMainForm.h"
#include "medialib/layers/LayerRawAccess.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/forms/TMessageForm.h"
#include "platform/ipc/IpcName.h"
#include "platform/ipc/MessageBus.h"
#include "platform/system/Registry.h"
#include "platform/ipc/SharedMemory.h"
#include "platform/output/SoftwareOutputCard.h"
#include "platform/graphics/TBitmap32.h"
#include "support/PlacesKept.h"
#include "support/RawMapping.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHostAddress>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>

#include <sys/mman.h>

#include <cstring>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using controlpanel::TMainForm;

namespace {

using ombrix::test::waitFor;

// A layer's control block as raw bytes, read through a mapping of our own.
QByteArray controlBlock(int number)
{
    int error = 0;
    auto memory = ombrix::SharedMemory::open(QStringLiteral("OmbrixMap%1Data").arg(number), error);
    if (!memory || !memory->map(LayerLayout::ControlBytes))
        return {};
    return QByteArray(static_cast<const char*>(memory->data()), int(LayerLayout::ControlBytes));
}

std::vector<QByteArray> controlBlocks()
{
    std::vector<QByteArray> blocks;
    for (int n = 0; n < TMainForm::LayerCount; ++n)
        blocks.push_back(controlBlock(n));
    return blocks;
}

// Offsets where two sets of blocks differ, as "layer:offset".
std::vector<std::string> differences(const std::vector<QByteArray>& a, const std::vector<QByteArray>& b)
{
    std::vector<std::string> list;
    for (std::size_t n = 0; n < a.size(); ++n) {
        for (int i = 0; i < a[n].size() && i < b[n].size(); ++i) {
            if (a[n][i] != b[n][i])
                list.push_back(std::to_string(n) + ":" + std::to_string(i));
        }
    }
    return list;
}

QAction* actionWithShortcut(TMainForm& form, const QKeySequence& key)
{
    for (QAction* action : form.actions()) {
        if (action->shortcut() == key)
            return action;
    }
    return nullptr;
}

void click(QWidget* widget)
{
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

// Watches the close order: once armed, the output card's destruction marks the device as gone,
// and a GPI poll after that means the worker could still reach a freed device.
std::atomic<bool> watchCard {false};
std::atomic<bool> cardGone {false};
std::atomic<int> polls {0};
std::atomic<int> pollsAfterCardGone {0};

class WatchedCard : public ombrix::SoftwareOutputCard {
public:
    ~WatchedCard() override
    {
        if (!watchCard)
            return;
        cardGone = true;
        // A worker that is still running polls every 10 ms: give it the chance to show itself.
        const int seen = polls.load();
        for (int i = 0; i < 40 && polls.load() == seen; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

class PolledLine : public ISerialLine {
public:
    bool Open(const QString&) override { return open_ = true; }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    std::optional<uint8_t> ModemLines() override
    {
        ++polls;
        if (cardGone)
            ++pollsAfterCardGone;
        return uint8_t(0x0f); // every line asserted: all contacts open
    }
    bool Write(const QByteArray&) override { return open_; }

private:
    std::atomic<bool> open_ {false};
};

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ombrix::registerOutputDriver(QString::fromLatin1(ombrix::SoftwareOutputCard::DriverName), [] {
            auto card = std::make_unique<ombrix::SoftwareOutputCard>();
            card->setFrameTapDepth(8);
            return card;
        });
        SelectMode("PAL 720x576 25 FPS");
    }
    void TearDown() override
    {
        ombrix::unregisterOutputDriver(QString::fromLatin1(ombrix::SoftwareOutputCard::DriverName));
        ombrix::test::removeLayerObjects(TMainForm::LayerCount);
    }
    static void SelectMode(const QString& format)
    {
        ombrix::RegistryKey key(QString::fromLatin1(TDecklinkDevice::RegistryKey));
        key.writeString("VideoDeviceName", QString::fromLatin1(ombrix::SoftwareOutputCard::DriverName));
        key.writeString("VideoFormatName", format);
    }
    static std::unique_ptr<TMainForm> activatedForm()
    {
        auto form = std::make_unique<TMainForm>();
        form->show();
        EXPECT_TRUE(waitFor([&] { return form->IsActivated(); }, 10000));
        return form;
    }
    // The set-up file's placement entries, in their order.
    static std::vector<TSetupEntry> storedPlacement()
    {
        TControlPanelSetup setup;
        QFile in(ControlPanelSetup::ConfigFileName());
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_TRUE(ControlPanelSetup::Read(in.readAll(), setup).ok);
        std::vector<TSetupEntry> placement;
        for (const TSetupEntry& entry : setup.Entries)
            if (ControlPanelSetup::IsPlacement(entry.Name))
                placement.push_back(entry);
        return placement;
    }
    // The window is on a desktop unless a test says otherwise.
    std::optional<ombrix::test::PlacesKept> kept_ {std::in_place};
};

TEST_F(MainFormTest, CreatesFiveLayersAtTheOutputSize)
{
    const struct {
        const char* format;
        int width;
        int height;
        const char* label;
    } modes[] = {
        {"PAL 720x576 25 FPS", 720, 576, "SD(4:3)"},
        {"1080i50 1920x1080 25 FPS", 1920, 1080, "HD"},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.format);
        SelectMode(mode.format);
        auto form = activatedForm();
        ASSERT_TRUE(form->Device);
        ASSERT_TRUE(form->Device->IsOutputOpen()) << form->Device->OutputStatus().toStdString();
        EXPECT_EQ(form->FrameWidth, mode.width);
        EXPECT_EQ(form->AspectRatioLabel->text(), mode.label);
        for (int n = 0; n < TMainForm::LayerCount; ++n) {
            // The program layers by their number, the one past them the subtitle layer.
            const bool programLayer = ProgramLayers::isValid(n);
            const QString name = programLayer ? QString("Layer%1").arg(n) : QString("Subtitle");
            SCOPED_TRACE(n);
            auto layer = TMemoryLayer::OpenExisting("OmbrixMap", std::uint8_t(n));
            ASSERT_TRUE(layer->IsValid()) << layer->LastError().toStdString();
            EXPECT_EQ(layer->GetWidth(), mode.width);
            EXPECT_EQ(layer->GetHeight(), mode.height);
            EXPECT_EQ(layer->GetLayerName(), name);
            EXPECT_EQ(layer->GetShortName(), programLayer ? QString("L%1").arg(n) : QString("S"));
            EXPECT_EQ(layer->GetLayerEnabled(), programLayer ? 1 : 0);
            EXPECT_EQ(layer->GetOnAir(), 0);
            EXPECT_EQ(layer->GetAlphaOutput(), 1);
            EXPECT_EQ(layer->GetOutputDisabled(), 0);
            EXPECT_EQ(layer->GetFrameCount(), 4);
            EXPECT_EQ(layer->GetAudioDevice(), form->Device->AudioDeviceName());
            EXPECT_EQ(form->LayerPanel[std::size_t(n)]->text(), name);
            EXPECT_EQ(form->LayerPanel[std::size_t(n)]->isVisible(), programLayer);
        }
        form.reset();
        TearDown();
    }
}

TEST_F(MainFormTest, LayersMadeEarlierKeepTheirSizeUntilTheDeviceChanges)
{
    // A playout program came first and made its layers at 1920 x 1080; the card runs PAL.
    std::vector<std::unique_ptr<TMemoryLayer>> early;
    for (int n = 0; n < ProgramLayers::Count; ++n)
        early.push_back(TMemoryLayer::CreateOrOpen(1920, 1080, 0, "OmbrixMap", std::uint8_t(n)));
    early[2]->SetLayerName("News");
    auto form = activatedForm();
    EXPECT_EQ(form->Layers[0]->GetWidth(), 1920);
    EXPECT_EQ(form->Layers[4]->GetWidth(), 720);
    EXPECT_EQ(form->LayerPanel[2]->text(), "News");

    form->AfterChangeDevice(form->Device.get());
    for (int n = 0; n < TMainForm::LayerCount; ++n) {
        EXPECT_EQ(form->Layers[std::size_t(n)]->GetWidth(), 720) << n;
        EXPECT_EQ(form->Layers[std::size_t(n)]->GetHeight(), 576) << n;
    }
}

TEST_F(MainFormTest, OutputSwitchAndPanelClickChangeOnlyTheirBytes)
{
    auto form = activatedForm();
    QAction* f9 = actionWithShortcut(*form, QKeySequence(Qt::Key_F9));
    ASSERT_NE(f9, nullptr);
    EXPECT_EQ(f9->text(), "Disable Output");

    // F9 toggles layer 0's flag and copies it into the other four.
    auto before = controlBlocks();
    f9->trigger();
    auto after = controlBlocks();
    const std::vector<std::string> disabledBytes = {"0:9", "1:9", "2:9", "3:9", "4:9"};
    EXPECT_EQ(differences(before, after), disabledBytes);
    EXPECT_EQ(after[3][LayerLayout::OutputDisabled], 1);
    EXPECT_EQ(f9->text(), "Enable Output");
    EXPECT_TRUE(waitFor([&] { return form->Image32->OutputDisabledVisible(); }, 10000));

    // Layer 0 is the reference: a stray flag on another layer follows it.
    auto layer3 = TMemoryLayer::OpenExisting("OmbrixMap", 3);
    layer3->SetOutputDisabled(0);
    f9->trigger();
    for (const QByteArray& block : controlBlocks())
        EXPECT_EQ(block[LayerLayout::OutputDisabled], 0);
    EXPECT_EQ(f9->text(), "Disable Output");

    // A click on a panel takes only that layer off air.
    std::vector<std::unique_ptr<TMemoryLayer>> layers;
    for (int n = 0; n < TMainForm::LayerCount; ++n) {
        layers.push_back(TMemoryLayer::OpenExisting("OmbrixMap", std::uint8_t(n)));
        layers.back()->SetOnAir(1);
    }
    before = controlBlocks();
    click(form->LayerPanel[2]);
    after = controlBlocks();
    EXPECT_EQ(differences(before, after), std::vector<std::string> {"2:0"});
    EXPECT_EQ(after[2][LayerLayout::OnAir], 0);
}

TEST_F(MainFormTest, ClearButtonEmptiesTheLayerAndTakesItOffAir)
{
    auto form = activatedForm();
    auto layer = TMemoryLayer::OpenExisting("OmbrixMap", 2);
    TBitmap32 picture(720, 576);
    picture.Clear(Color32Of(1, 2, 3));
    LayerRawAccess::WaitFreeSlot(*layer);
    LayerRawAccess::WriteFrame(*layer, &picture);
    layer->SetOnAir(1);
    ASSERT_TRUE(waitFor([&] { return !layer->IsCurrentFrameEmpty(); }, 10000));
    form->ButtonClearClick(2);
    EXPECT_EQ(layer->GetOnAir(), 0);
    // The transparent frame reaches the reader at the next output frame.
    EXPECT_TRUE(waitFor([&] { return layer->IsCurrentFrameEmpty(); }, 10000));
}

TEST_F(MainFormTest, ClearDuringACrawlWaitsForTheWriterAndLeavesNoTornFrame)
{
    auto form = activatedForm();
    QTest::keyClick(form.get(), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier); // "Debug Frame"
    QPushButton* clear = form->ButtonClear[2];
    ASSERT_TRUE(clear->isVisible());
    auto layer = TMemoryLayer::OpenExisting("OmbrixMap", 2);

    // A crawl's thread: one colour a frame, painted row by row while the output reads the layer.
    // Each frame is checked once painted: a row changed meanwhile is another writer's, a torn frame.
    std::atomic<bool> stop {false};
    std::atomic<int> written {0};
    std::atomic<int> torn {0};
    std::thread crawl([&] {
        for (std::uint32_t k = 1; !stop; ++k) {
            const std::uint32_t colour = 0xFF000000u | ((k * 0x050301u) & 0xFFFFFFu) | 1u;
            const LayerWriteResult result = LayerWriter::Offer(
                *layer,
                [&](std::uint8_t* slot) {
                    for (int y = 0; y < 576; ++y) {
                        auto* row = reinterpret_cast<std::uint32_t*>(slot + std::size_t(y) * LayerLayout::RowStride);
                        std::fill(row, row + 720, colour);
                        if (y % 48 == 0) // a paint that takes a good part of a frame
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    for (int y = 0; y < 576; ++y) {
                        const auto* row
                            = reinterpret_cast<const std::uint32_t*>(slot + std::size_t(y) * LayerLayout::RowStride);
                        if (row[0] != colour || row[719] != colour) {
                            ++torn;
                            break;
                        }
                    }
                },
                LayerWriter::SlotWaitMs, &stop);
            if (result == LayerWriteResult::Written) {
                ++written;
                layer->SetOnAir(1);
            }
        }
    });
    bool moving = true;
    for (int click = 0; click < 8 && moving; ++click) {
        const int before = written;
        moving = waitFor([&] { return written > before + 3; }, 10000);
        QTest::mouseClick(clear, Qt::LeftButton);
    }
    stop = true;
    crawl.join();
    EXPECT_TRUE(moving) << "the crawl could not write the layer any more";
    // The clears run in order: once the last one is shown, every one before it went in.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return layer->IsCurrentFrameEmpty(); }, 10000));
    // Only the clear's own complaint counts: tests running beside this one may hold the keyer
    // port, which the status line reports too.
    EXPECT_FALSE(form->StatusText().contains(QStringLiteral("another writer keeps the layer busy")))
        << form->StatusText().toStdString();
    EXPECT_EQ(torn, 0);
}

TEST_F(MainFormTest, LayerOnAirShowsInTheOutputAndOnItsPanel)
{
    auto form = activatedForm();
    auto* card = dynamic_cast<ombrix::SoftwareOutputCard*>(form->Device->Output());
    ASSERT_NE(card, nullptr);
    auto layer = TMemoryLayer::OpenExisting("OmbrixMap", 1);
    const Color32 colour = Color32Of(30, 160, 90);
    TBitmap32 picture(720, 576);
    picture.Clear(colour);
    LayerRawAccess::WaitFreeSlot(*layer);
    LayerRawAccess::WriteFrame(*layer, &picture);
    layer->SetOnAir(1);

    const auto shows = [&] {
        for (const auto& frame : card->tappedFrames()) {
            Color32 pixel = 0;
            if (frame.width == 720 && frame.pixels.size() >= 4 * 720 * 576) {
                std::memcpy(&pixel, frame.pixels.constData() + (300 * 720 + 400) * 4, 4);
                if (pixel == colour)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(waitFor(shows, 10000));
    // On air with its key: the panel turns red with white letters and the tray state follows.
    EXPECT_TRUE(waitFor([&] {
        return form->LayerPanel[1]->palette().color(QPalette::Window) == QColor(255, 0, 0) && form->TrayRed;
    }, 10000));
    EXPECT_EQ(form->LayerPanel[1]->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(form->LayerPanel[0]->palette().color(QPalette::Window), QColor(0xC0, 0xDC, 0xC0));
    EXPECT_TRUE(form->windowTitle().startsWith("Ombrix Control Panel. Version "));
}

TEST_F(MainFormTest, SetupFileKeepsThePlacement)
{
    {
        auto form = activatedForm();
        form->move(37, 41);
        form->resize(800, 700);
    }
    const QString file = ControlPanelSetup::ConfigFileName();
    ASSERT_TRUE(QFile::exists(file));
    TControlPanelSetup setup;
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(ControlPanelSetup::Read(in.readAll(), setup).ok);
    in.close();

    auto form = activatedForm();
    EXPECT_EQ(form->pos(), QPoint(37, 41));
    EXPECT_EQ(form->size(), QSize(800, 700));
}

TEST_F(MainFormTest, SetupFileEdgeCasesAndHostileFiles)
{
    const QRect monitor = QGuiApplication::primaryScreen()->geometry();
    const auto write = [](const QByteArray& bytes) {
        QFile out(ControlPanelSetup::ConfigFileName());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    // Neither a minimised start nor a window off the screen comes back.
    // Each element is checked against the screen as it is applied, so the size comes first here.
    write("<?xml version=\"1.0\"?><Application Name=\"Ombrix Control Panel\"><Setup><Width>300</Width>"
          "<Height>200</Height><Left>20</Left><Top>" + QByteArray::number(monitor.height() + 5000) +
          "</Top><WindowState>1</WindowState></Setup></Application>");
    {
        TMainForm form;
        EXPECT_FALSE(form.windowState() & Qt::WindowMinimized);
        EXPECT_EQ(form.size(), QSize(300, 200));
        EXPECT_EQ(form.y(), (monitor.height() - form.frameGeometry().height()) / 2);
        EXPECT_EQ(form.x(), 20);
    }
    QFile::remove(ControlPanelSetup::ConfigFileName());
    const QSize untouched = TMainForm().size();
    const QByteArray hostile[] = {
        "<Application Name=\"Ombrix Control Panel\"><Setup><Width>-100</Width><Height>99999999999</Height>",
        QByteArray(70000, '<'),
        "<Application Name=\"Other\"><Setup><Width>321</Width></Setup></Application>",
    };
    for (const QByteArray& bytes : hostile) {
        SCOPED_TRACE(bytes.left(60).toStdString());
        write(bytes);
        TMainForm form;
        EXPECT_EQ(form.size(), untouched);
    }
}

TEST_F(MainFormTest, SetupFileChoosesTheGpiDevicesAtActivation)
{
    QFile out(ControlPanelSetup::ConfigFileName());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(ControlPanelSetup::Write(10, 10, 400, 300, 0, 3, 0));
    out.close();
    auto form = activatedForm();
    ASSERT_TRUE(form->GpiThread);
    // Device 1 is used on port 3 (whether the port could be opened here or not); device 2 is absent
    // from the file and stays unused.
    EXPECT_EQ(form->GpiThread->Tag(0), 1);
    EXPECT_EQ(form->GpiThread->PortNumber(0), 3);
    EXPECT_EQ(form->GpiThread->Tag(1), 0);
    const bool open = form->GpiThread->IsPortOpen(0);
    form.reset();
    // Only an open port is recorded.
    QFile in(ControlPanelSetup::ConfigFileName());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll().contains("<GPIDevice1>3</GPIDevice1>"), open);
}

TEST_F(MainFormTest, CloseStopsTheGpiWorkerBeforeTheDeviceGoes)
{
    ombrix::registerOutputDriver(QString::fromLatin1(ombrix::SoftwareOutputCard::DriverName),
                                 [] { return std::make_unique<WatchedCard>(); });
    auto form = activatedForm();
    form->GpiThread = std::make_unique<TGPIThread>([] { return std::make_unique<PolledLine>(); },
                                                   [](quintptr, qintptr) {});
    form->GpiThread->SetDevice(form->Device.get());
    ASSERT_TRUE(form->GpiThread->OpenPort(0));
    ASSERT_TRUE(waitFor([] { return polls.load() > 2; }, 10000));

    watchCard = true;
    form.reset();
    watchCard = false;
    EXPECT_TRUE(cardGone);
    EXPECT_EQ(pollsAfterCardGone.load(), 0);
    // The port was still open when the set-up file was written, so it is remembered.
    QFile in(ControlPanelSetup::ConfigFileName());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_TRUE(in.readAll().contains("<GPIDevice1>1</GPIDevice1>"));
}

TEST_F(MainFormTest, AnUnwritableSetupFileAtExitIsLoggedWithoutABox)
{
    // A folder where the file belongs: the file cannot be written. The set-up is written at exit,
    // where no box waits for an answer, whether the operator closes or a signal or the end of the
    // session does: the log says it.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        logged << text;
    });
    ASSERT_TRUE(QDir().mkpath(ControlPanelSetup::ConfigFileName()));
    for (const bool endSession : {true, false}) {
        SCOPED_TRACE(endSession ? "session end" : "operator");
        logged.clear();
        auto form = activatedForm();
        QString asked;
        // Answers a box if one comes up, so a failing run ends instead of hanging.
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, [&asked] {
            for (TMessageForm* box : TMessageForm::openForms()) {
                asked = box->text();
                box->answer(mrOk);
            }
        });
        watchdog.start(50);
        if (endSession)
            form->EndSession();
        form.reset();
        EXPECT_TRUE(asked.isEmpty()) << asked.toStdString();
        EXPECT_TRUE(logged.join('\n').contains(ControlPanelSetup::ConfigFileName())) << logged.join('\n').toStdString();
    }
    qInstallMessageHandler(previous);
    QDir(ControlPanelSetup::ConfigFileName()).removeRecursively();
}

TEST_F(MainFormTest, CloseAsksOnlyWhileTheWindowIsVisible)
{
    auto form = activatedForm();
    QString asked;
    bool looked = false;    // the answer's time has come, box or not
    const auto answerWith = [&asked, &looked](int result) {
        looked = false;
        QTimer::singleShot(50, [&asked, &looked, result] {
            looked = true;
            const QList<TMessageForm*> boxes = TMessageForm::openForms();
            if (boxes.isEmpty())
                return;
            asked = boxes.last()->windowTitle() + ": " + boxes.last()->text();
            boxes.last()->answer(result);
        });
    };
    answerWith(mrNo);
    form->btCloseClick();
    EXPECT_EQ(asked, "Warning: Close Ombrix Control Panel program?");
    EXPECT_TRUE(form->isVisible());

    // Hidden in the tray it closes at once.
    asked.clear();
    answerWith(mrNo);
    form->hide();
    form->btCloseClick();
    ASSERT_TRUE(waitFor([&] { return looked; }, 10000));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, EveryKeyHasOneOwnerWithTheDebugPanelShown)
{
    // Two owners of one key make Qt run neither, so each key may be taken once: by an action's
    // shortcut or by the mnemonic of a button the user can see.
    auto form = activatedForm();
    form->ActionDebugExecute();
    ASSERT_TRUE(form->GroupBox1->isVisible());
    std::map<QString, QStringList> owners;
    for (QAction* action : form->actions()) {
        if (!action->shortcut().isEmpty())
            owners[action->shortcut().toString()] << "action " + action->text();
    }
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(button->text());
        if (button->isVisible() && !mnemonic.isEmpty())
            owners[mnemonic.toString()] << "button " + button->text();
    }
    for (const auto& [key, list] : owners)
        EXPECT_EQ(list.size(), 1) << key.toStdString() << ": " << list.join(", ").toStdString();
    ASSERT_TRUE(owners.count("Alt+S"));
    EXPECT_EQ(owners["Alt+S"], QStringList {"action Device &Settings "});
}

TEST_F(MainFormTest, DeviceSettingsWindowIsKeptUntilClosed)
{
    auto form = activatedForm();
    form->ActionDeviceExecute();
    ASSERT_TRUE(form->SetupForm);
    QWidget* first = form->SetupForm;
    EXPECT_TRUE(first->isVisible());
    // Beside the main window, never over it.
    EXPECT_FALSE(first->frameGeometry().intersects(form->frameGeometry()));
    form->ActionDeviceExecute();
    EXPECT_EQ(form->SetupForm.data(), first);
    first->close();
    EXPECT_TRUE(waitFor([&] { return form->SetupForm.isNull(); }, 10000));
    // A window left open goes with the main window.
    form->ActionDeviceExecute();
    ASSERT_TRUE(form->SetupForm);
    QPointer<QWidget> open = form->SetupForm;
    form.reset();
    EXPECT_TRUE(open.isNull());
}

TEST_F(MainFormTest, SecondStartMessageBringsTheWindowBack)
{
    auto form = activatedForm();
    form->hide();
    ASSERT_TRUE(ombrix::MessageBus::PostBroadcast("OmbrixLayer"));
    EXPECT_TRUE(waitFor([&] { return form->isVisible() && !form->isMinimized(); }, 10000));
    // Other messages leave it alone. The test's own receiver was connected after the window's:
    // once it has the message, the window has had it too.
    form->hide();
    bool received = false;
    const QMetaObject::Connection receiver = QObject::connect(&ombrix::MessageBus::instance(),
        &ombrix::MessageBus::messageReceived, [&](quint32, const QString& name) { received = received || name == "GPIMessage"; });
    ASSERT_TRUE(ombrix::MessageBus::PostBroadcast("GPIMessage", 1, 0));
    EXPECT_TRUE(ombrix::test::waitUntil("the message received", [&] { return received; }));
    QObject::disconnect(receiver);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, KeyerPortIsASettingAndASecondCopyOnItSaysSoInItsStatusLine)
{
    // A port nobody listens on now.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    ombrix::RegistryKey(QString::fromLatin1(TKeyerServer::PortKey))
        .writeInteger(QString::fromLatin1(TKeyerServer::PortValue), port);

    auto first = activatedForm();
    ASSERT_TRUE(first->ServerSocket);
    EXPECT_TRUE(first->ServerSocket->IsListening());
    EXPECT_EQ(first->ServerSocket->Port(), port);
    EXPECT_TRUE(first->StatusText().isEmpty()) << qPrintable(first->StatusText());

    // A second copy with the same setting cannot listen: it keeps running and says why where the
    // operator looks.
    auto second = activatedForm();
    ASSERT_TRUE(second->ServerSocket);
    EXPECT_FALSE(second->ServerSocket->IsListening());
    const QString status = second->StatusText();
    EXPECT_TRUE(status.contains(QString::number(port))) << qPrintable(status);
    EXPECT_TRUE(status.contains(QStringLiteral("KeyerPort"))) << qPrintable(status);
    EXPECT_TRUE(first->ServerSocket->IsListening());
}

// An output that goes nowhere anyone sees (the stored default, a fake sink) is named in the status
// line, beside whatever else the line says; an output to a file is not.
TEST_F(MainFormTest, TheStatusLineSaysWhenTheOutputIsShownNowhere)
{
    struct Case {
        const char* name;
        const char* pipeline; // nullptr: the stored default
        bool noted;
    };
    const Case cases[] = {
        {"the default", nullptr, true},
        {"a fake sink of the user's", "videoconvert ! fakesink", true},
        {"a file", "videoconvert ! filesink location=/dev/null", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ombrix::RegistryKey card(QString::fromLatin1(ombrix::SoftwareOutputCard::SettingsKey));
        if (c.pipeline)
            card.writeString(QString::fromLatin1(ombrix::SoftwareOutputCard::PipelineValue), QString::fromLatin1(c.pipeline));
        else
            card.deleteValue(QString::fromLatin1(ombrix::SoftwareOutputCard::PipelineValue));
        auto form = activatedForm();
        ASSERT_TRUE(form->Device->IsOutputOpen());
        // The form's own refreshes, which show the note again, have run: the marker is a black
        // output, which the same refresh shows in the view.
        form->Device->SetOutputBlack(true);
        ASSERT_TRUE(ombrix::test::waitUntil("a refresh behind the black output", [&] { return form->Image32->OutputDisabledVisible(); }));
        auto* bar = form->findChild<QStatusBar*>();
        auto* note = bar ? bar->findChild<QLabel*>(QStringLiteral("OutputNote")) : nullptr;
        const bool shown = note && note->isVisible();
        EXPECT_EQ(shown, c.noted);
        if (c.noted && shown) {
            EXPECT_TRUE(note->text().startsWith(QStringLiteral("The output is not shown"))) << note->text().toStdString();
            EXPECT_TRUE(note->text().contains(QStringLiteral("OutputPipeline"))) << note->text().toStdString();
        }
    }
}

TEST_F(MainFormTest, KeyerPortOutsideThePortRangeFallsBackToTheUsualOne)
{
    for (const int stored : { 0, -5, 70000 }) {
        ombrix::RegistryKey(QString::fromLatin1(TKeyerServer::PortKey))
            .writeInteger(QString::fromLatin1(TKeyerServer::PortValue), stored);
        EXPECT_EQ(TKeyerServer::PortSetting(), TKeyerServer::DefaultPort) << stored;
    }
    ombrix::RegistryKey(QString::fromLatin1(TKeyerServer::PortKey))
        .deleteValue(QString::fromLatin1(TKeyerServer::PortValue));
    EXPECT_EQ(TKeyerServer::PortSetting(), TKeyerServer::DefaultPort);
}

TEST_F(MainFormTest, FirstStartTakesTheSmallViewAtTheTopRightAndLaterStartsTheSavedPlace)
{
    ASSERT_FALSE(QFile::exists(ControlPanelSetup::ConfigFileName()));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    {
        auto form = activatedForm();
        // PAL: "Zoom   1:2 Half", so the window leaves room for the playout window beside it.
        EXPECT_EQ(form->Image32->width(), 360);
        // At the right edge, with room for a border the window manager may not have reported.
        EXPECT_LE(form->frameGeometry().right(), available.right());
        EXPECT_GE(form->frameGeometry().right(), available.right() - 16);
        EXPECT_EQ(form->frameGeometry().top(), available.top());
        EXPECT_TRUE(available.contains(form->frameGeometry()));
        form->move(available.left() + 15, available.top() + 25);
    }
    auto form = activatedForm();
    EXPECT_EQ(form->pos(), QPoint(available.left() + 15, available.top() + 25));
}

TEST_F(MainFormTest, WithoutADisplayTheStoredPlaceStays)
{
    kept_.reset();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Nothing stored: nothing is stored after the run either, so the next start under a desktop
    // is a first start.
    {
        auto form = activatedForm();
        form->move(available.left() + 15, available.top() + 25);
    }
    EXPECT_TRUE(storedPlacement().empty());

    // A place stored under a desktop stays as it was.
    {
        QFile out(ControlPanelSetup::ConfigFileName());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(ControlPanelSetup::Write(1500, 40, 400, 300, 2, 0, 0));
    }
    {
        auto form = activatedForm();
        form->showNormal();
        form->move(available.left() + 15, available.top() + 25);
        form->resize(500, 400);
    }
    const std::vector<TSetupEntry> placement = storedPlacement();
    ASSERT_EQ(placement.size(), 5u);
    const std::pair<const char*, int> expected[] = {{"Left", 1500}, {"Top", 40}, {"Width", 400}, {"Height", 300},
        {"WindowState", 2}};
    for (std::size_t n = 0; n < placement.size(); ++n) {
        EXPECT_EQ(placement[n].Name, QLatin1String(expected[n].first));
        EXPECT_EQ(placement[n].Value, expected[n].second) << expected[n].first;
    }
}

// A stored place hand-edited or left on a monitor that is gone: a place right of or below the
// monitor is centred on it (as the set-up file has always been read), one that is still off every
// screen gives way to the first place, the top right corner.
TEST_F(MainFormTest, AStoredPlaceNoScreenShowsGivesWayToTheFirstPlace)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect monitor = QGuiApplication::primaryScreen()->geometry();
    const QSize size(300, 200);
    const struct Case {
        const char* What;
        QPoint Stored;
        std::optional<QPoint> Expected; // none: the first place
    } cases[] = {
        {"on the screen", available.topLeft() + QPoint(60, 40), available.topLeft() + QPoint(60, 40)},
        {"Left=5000: centred across", QPoint(5000, 40), QPoint(-1, 40)},
        {"Top=4000: centred down", QPoint(60, 4000), QPoint(60, -1)},
        {"Left=-5000", QPoint(-5000, 40), std::nullopt},
        {"Top=-2000", QPoint(60, -2000), std::nullopt},
        {"Left=6000, Top=-3000", QPoint(6000, -3000), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        {
            QFile out(ControlPanelSetup::ConfigFileName());
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(ControlPanelSetup::Write(c.Stored.x(), c.Stored.y(), size.width(), size.height(), 0, 0, 0));
        }
        auto form = activatedForm();
        const QRect frame = form->frameGeometry();
        if (!c.Expected) {
            EXPECT_EQ(frame.top(), available.top());
            EXPECT_GE(frame.right(), available.right() - 16);
            EXPECT_TRUE(available.contains(frame));
            continue;
        }
        // -1: centred on the monitor.
        const QPoint expected(c.Expected->x() < 0 ? (monitor.width() - frame.width()) / 2 : c.Expected->x(),
            c.Expected->y() < 0 ? (monitor.height() - frame.height()) / 2 : c.Expected->y());
        EXPECT_EQ(form->pos(), expected);
    }
}

TEST_F(MainFormTest, AStoredPlaceUnderAnotherMainWindowGivesWayToTheFirstPlace)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint stored = available.topLeft() + QPoint(20, 20);
    {
        QFile out(ControlPanelSetup::ConfigFileName());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(ControlPanelSetup::Write(stored.x(), stored.y(), 300, 200, 0, 0, 0));
    }
    const QString playout = QString::fromLatin1(ombrix::WindowPlaces::Playout);
    // The playout window was last seen over the stored place: the control panel takes the top
    // right corner, as at a first start.
    ombrix::WindowPlaces::Note(playout, QRect(available.topLeft(), QSize(available.width() * 3 / 4, available.height())));
    {
        auto form = activatedForm();
        EXPECT_EQ(form->frameGeometry().top(), available.top());
        EXPECT_GE(form->frameGeometry().right(), available.right() - 16);
        EXPECT_TRUE(available.contains(form->frameGeometry()));
    }
    // Seen elsewhere, it leaves the stored place to the control panel.
    ombrix::WindowPlaces::Note(playout, QRect(available.topLeft() + QPoint(400, 0), QSize(300, 300)));
    {
        QFile out(ControlPanelSetup::ConfigFileName());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(ControlPanelSetup::Write(stored.x(), stored.y(), 300, 200, 0, 0, 0));
    }
    auto form = activatedForm();
    EXPECT_EQ(form->pos(), stored);
}

} // namespace
