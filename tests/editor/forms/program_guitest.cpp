// The editor as a program: a page named on the command line (blanks passed as "#") opens on the
// first start, before the settings key exists, and "/C" cuts it to layer 0 at the first activation;
// a stop signal ends it at once, whatever question is open, and keeps unsaved changes beside the
// page.
#include "editor/forms/TForm1.h"
#include "editor/canvas/TCanvasView.h"
#include "editor/layers/TLayerManager.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TRaide.h"
#include "page/model/TTitle.h"
#include "platform/graphics/TBitmap32.h"
#include "platform/ipc/IpcName.h"
#include "platform/system/Registry.h"
#include "support/RawMapping.h"
#include "support/TestEnvironment.h"
#include "support/XDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <functional>

namespace {

const QString Program = QStringLiteral(OMBRIX_EDITOR_PROGRAM);
const Color32 PageColour = Color32Of(200, 40, 120);

// Reads layer 0 the way the control panel does, through its own mapping of the named ring and
// control block, so the test checks what another process sees and not the editor's objects.
class RawLayer {
public:
    RawLayer()
    {
        ring_ = map("OmbrixMap0", LayerLayout::RingBytes);
        control_ = map("OmbrixMap0Data", 4096);
    }
    ~RawLayer()
    {
        if (ring_)
            ::munmap(ring_, LayerLayout::RingBytes);
        if (control_)
            ::munmap(control_, 4096);
    }
    bool valid() const { return ring_ && control_; }
    std::uint8_t onAir() const { return control_[LayerLayout::OnAir]; }
    std::uint8_t writeIndex() const { return control_[LayerLayout::WriteIndex]; }
    // A pixel of the frame written last (the slot before the write index).
    Color32 pixel(int x, int y) const
    {
        const std::size_t slot = (writeIndex() + LayerLayout::SlotCount - 1) % LayerLayout::SlotCount;
        Color32 value;
        std::memcpy(&value, ring_ + slot * LayerLayout::SlotBytes + std::size_t(y) * LayerLayout::RowStride +
                                std::size_t(x) * 4, 4);
        return value;
    }

private:
    static std::uint8_t* map(const QString& name, std::size_t bytes)
    {
        const int fd = ::shm_open(ombrix::shmObjectName(name).c_str(), O_RDONLY, 0);
        if (fd < 0)
            return nullptr;
        void* address = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        return address == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(address);
    }
    std::uint8_t* ring_ = nullptr;
    std::uint8_t* control_ = nullptr;
};

class EditorProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(folder_.isValid());
        // The layers exist as the control panel would leave them, so the editor opens them and
        // starts no control panel of its own.
        for (int n = 0; n < ProgramLayers::Count; ++n) {
            layers_[n] = TMemoryLayer::CreateOrOpen(720, 576, 0, "OmbrixMap", std::uint8_t(n));
            ASSERT_TRUE(layers_[n]->IsValid()) << layers_[n]->LastError().toStdString();
        }
        // A page of one colour, saved under a name with a blank in it.
        pagePath_ = folder_.filePath("My Page.pgw");
        TFailas failas(nullptr, nullptr, layers_[0].get());
        failas.ShowMessages = false;
        failas.Title->TopFonas.SetRGBA(200, 40, 120, 255);
        failas.Title->BottomFonas.SetRGBA(200, 40, 120, 255);
        ASSERT_TRUE(failas.SavePage(pagePath_)) << failas.LastError().toStdString();
    }
    void TearDown() override
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
        for (auto& layer : layers_)
            layer.reset();
        ombrix::test::removeLayerObjects(ProgramLayers::Count);
    }
    QString hashedPath() const { return folder_.filePath("My#Page.pgw"); }
    // Starts the editor without a display with Arguments.
    void startOffscreen(const QStringList& Arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(Program, Arguments);
        ASSERT_TRUE(process_.waitForStarted(5000)) << process_.errorString().toStdString();
    }
    // Starts the editor without a display on Arguments and waits until layer 0, seen through
    // Raw, is on air: the first activation, which opens the Objects window, has run.
    void startOnAir(const QStringList& Arguments, const RawLayer& Raw)
    {
        ASSERT_TRUE(Raw.valid());
        ASSERT_NO_FATAL_FAILURE(startOffscreen(Arguments));
        ASSERT_TRUE(ombrix::test::waitFor([&] { return Raw.onAir() == 1; }, 15000));
    }
    // The stop request a session end sends; the editor asks nothing and ends normally.
    void stopAndExpectCleanExit()
    {
        process_.terminate();
        ASSERT_TRUE(process_.waitForFinished(10000));
        EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process_.exitCode(), 0);
    }

    QTemporaryDir folder_;
    QString pagePath_;
    std::array<std::unique_ptr<TMemoryLayer>, 4> layers_;
    QProcess process_;
};

TEST_F(EditorProgramTest, PageFromTheCommandLineOpensWithoutASettingsKey)
{
    ASSERT_FALSE(ombrix::RegistryKey::exists(QString::fromLatin1(EditorSettings::Key)));
    TForm1 form(layers_[0].get());
    EXPECT_FALSE(form.LoadSettings(ParseEditorCommandLine({"EDIT", hashedPath()})));
    form.show();

    EXPECT_EQ(form.Failas()->FileName, pagePath_);
    EXPECT_TRUE(form.windowTitle().startsWith("Ombrix Editor. Version "));
    EXPECT_TRUE(form.windowTitle().endsWith("     " + pagePath_)) << form.windowTitle().toStdString();
    // The canvas shows the page's own picture.
    const TBitmap32& picture = form.Canvas()->Picture();
    ASSERT_EQ(picture.Width(), 720);
    EXPECT_EQ(picture.Pixel(360, 288), PageColour);
    EXPECT_EQ(picture.Pixel(0, 575), PageColour);
    // Without "/C" nothing goes to air.
    QCoreApplication::processEvents();
    EXPECT_EQ(layers_[0]->GetOnAir(), 0);

    // An unnamed page says so in the caption.
    TForm1 untitled(layers_[0].get());
    untitled.LoadSettings(ParseEditorCommandLine({"untitled"}));
    EXPECT_TRUE(untitled.windowTitle().endsWith("     Untitled"));
}

TEST_F(EditorProgramTest, CutAtStartPutsThePageOnLayerZeroAndStopRequestSavesSettings)
{
    startOffscreen({"/c", hashedPath()});
    if (HasFatalFailure())
        return;

    RawLayer raw;
    ASSERT_TRUE(raw.valid());
    EXPECT_TRUE(ombrix::test::waitFor([&] { return raw.onAir() == 1 && raw.pixel(360, 288) == PageColour; }, 15000))
         << "on air " << int(raw.onAir()) << ", write index " << int(raw.writeIndex()) << ", pixel " << std::hex << raw.pixel(360, 288);
    EXPECT_EQ(raw.pixel(719, 575), PageColour);
    // The caret stands at the safe-area corner on the canvas, never on air.
    EXPECT_EQ(raw.pixel(22, 20), PageColour);

    ASSERT_NO_FATAL_FAILURE(stopAndExpectCleanExit());
    const ombrix::RegistryKey key(QString::fromLatin1(EditorSettings::Key));
    EXPECT_EQ(key.readString("TitleFile"), pagePath_);
    // Nothing clears a layer at exit: the page stays on air.
    EXPECT_EQ(raw.onAir(), 1);
}

TEST_F(EditorProgramTest, StopRequestWithAPlayerOnAirEndsItAndExitsCleanly)
{
    // A page with a clock plays through its player, whose thread writes the layer every frame.
    const QString clockPage = folder_.filePath("clock.pgw");
    {
        TFailas failas(nullptr, nullptr, layers_[0].get());
        failas.ShowMessages = false;
        TGrafika* field = failas.Title->InsertField(QRect(10, 10, 200, 40), nullptr);
        ASSERT_TRUE(field && field->Field());
        field->Field()->Source = "^hh:mm:ss";
        ASSERT_TRUE(failas.SavePage(clockPage)) << failas.LastError().toStdString();
    }
    RawLayer raw;
    ASSERT_NO_FATAL_FAILURE(startOnAir({"/c", clockPage}, raw));

    // The stop signal asks nothing: the player ends its play, then the program exits.
    ASSERT_NO_FATAL_FAILURE(stopAndExpectCleanExit());
    EXPECT_EQ(raw.onAir(), 0) << "the player did not end its play";
}

// A run without a display lays its windows out on a screen nobody sees: it stores no place of
// its own window nor of the Objects window, and leaves the places stored under a desktop as they
// were; the other settings are saved as ever.
TEST_F(EditorProgramTest, ARunWithoutADisplayLeavesTheStoredPlacesOfItsWindows)
{
    const QString objectsKey = QString::fromLatin1(TLayerForm::PlacementKey);
    const char* const editorPlace[] = {"WindowLeft", "WindowTop", "WindowWidth", "WindowHeight"};
    const char* const objectsPlace[] = {"Left", "Top", "Width", "Height"};
    const auto runOffscreen = [&] {
        // The cut of the run before left the page on air.
        layers_[0]->SetOnAir(0);
        RawLayer raw;
        ASSERT_NO_FATAL_FAILURE(startOnAir({"/c", hashedPath()}, raw));
        ASSERT_NO_FATAL_FAILURE(stopAndExpectCleanExit());
    };

    runOffscreen();
    if (HasFatalFailure())
        return;
    {
        const ombrix::RegistryKey editor(QString::fromLatin1(EditorSettings::Key));
        EXPECT_EQ(editor.readString("TitleFile"), pagePath_);
        for (const char* name : editorPlace)
            EXPECT_FALSE(editor.readInteger(QString::fromLatin1(name))) << name;
        EXPECT_FALSE(ombrix::RegistryKey::exists(objectsKey));
    }

    // Places stored under a desktop.
    const int stored[] = {700, 30, 1100, 800};
    {
        ombrix::RegistryKey editor(QString::fromLatin1(EditorSettings::Key));
        ombrix::RegistryKey objects(objectsKey);
        for (int n = 0; n < 4; ++n) {
            editor.writeInteger(QString::fromLatin1(editorPlace[n]), stored[n]);
            objects.writeInteger(QString::fromLatin1(objectsPlace[n]), 400 + n);
        }
    }
    runOffscreen();
    if (HasFatalFailure())
        return;
    const ombrix::RegistryKey editor(QString::fromLatin1(EditorSettings::Key));
    const ombrix::RegistryKey objects(objectsKey);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(editor.readInteger(QString::fromLatin1(editorPlace[n])), stored[n]) << editorPlace[n];
        EXPECT_EQ(objects.readInteger(QString::fromLatin1(objectsPlace[n])), 400 + n) << objectsPlace[n];
    }
}

TEST_F(EditorProgramTest, AStopSignalWithTheSaveQuestionOpenEndsItAndKeepsTheChangesBesideThePage)
{
    // The editor shows its window on an X server of the test's own, where the test types as a
    // person does: a letter into the page, then F4 (open another page), whose question about the
    // unsaved letter stays unanswered.
    ombrix::test::XDisplay display;
    if (!display.valid())
        GTEST_SKIP() << "no X server (Xvfb) to show the program on";
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray saved = contents(pagePath_);
    ASSERT_FALSE(saved.isEmpty());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    display.useFor(environment);
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process_.start(Program, {hashedPath()});
    ASSERT_TRUE(process_.waitForStarted(5000)) << process_.errorString().toStdString();

    ombrix::test::XDisplay::Window window = 0;
    ASSERT_TRUE(ombrix::test::waitFor(
        [&] { return (window = display.findWindow(QStringLiteral("Ombrix Editor. "), true)) != 0; }, 15000))
        << "no window; shown: " << display.titles().join(" | ").toStdString();
    // Over the page, clear of the Objects window that opens beside it.
    const QRect place = display.geometry(window);
    const QPoint middle = place.topLeft() + QPoint(place.width() / 5, place.height() / 3);
    // A click on the page makes the editor's window the one the keys go to (the Objects window
    // opened after it), and puts the caret there.
    ASSERT_TRUE(display.clickOnScreen(middle));
    ombrix::test::waitFor([] { return false; }, 300);
    ASSERT_TRUE(display.typeOnScreen(middle, 'x'));
    // Once the letter is in, F4 asks first; a page that did not change would go straight to the
    // file dialog.
    ombrix::test::waitFor([] { return false; }, 300);
    ASSERT_TRUE(display.typeOnScreen(middle, 0xffc1));
    ASSERT_TRUE(ombrix::test::waitFor([&] { return display.findWindow(QStringLiteral("Warning"), true) != 0; }, 15000))
        << "no question; shown: " << display.titles().join(" | ").toStdString();
    // The question stays open and the program runs on.
    ASSERT_TRUE(display.answersPing(window)) << "the program does not serve its windows";
    ASSERT_EQ(process_.state(), QProcess::Running);

    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(process_.processId()), SIGTERM);
    // The Open dialog the question stood before never shows: the interrupted action ends there.
    QStringList seen;
    ombrix::test::waitFor([&] {
        seen += display.titles();
        return process_.state() == QProcess::NotRunning;
    }, 10000);
    ASSERT_EQ(process_.state(), QProcess::NotRunning) << "still running 10 s after the signal";
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0);
    seen.removeDuplicates();
    for (const QString& title : seen)
        EXPECT_FALSE(title.startsWith("Open")) << "shown after the signal: " << title.toStdString();

    // The page file is as it was saved; the letter is in the recovery copy beside it, which the
    // log names.
    EXPECT_EQ(contents(pagePath_), saved);
    const QString copy = folder_.filePath("My Page.recovery.pgw");
    TFailas recovered;
    recovered.ShowMessages = false;
    ASSERT_TRUE(recovered.LoadPage(copy)) << recovered.LastError().toStdString();
    bool typed = false;
    for (const TRaide* letter = recovered.Title->FirstChar; letter; letter = letter->Next)
        typed = typed || letter->Char == u'x';
    EXPECT_TRUE(typed) << "the typed letter is not in the recovery copy";
    const QString log = QString::fromLocal8Bit(process_.readAllStandardError());
    EXPECT_TRUE(log.contains(copy)) << log.toStdString();
}

} // namespace
