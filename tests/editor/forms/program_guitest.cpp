// The editor as a program: a page named on the command line (blanks passed as "#") opens on the
// first start, before the settings key exists, and "/C" cuts it to layer 0 at the first activation.
#include "editor/forms/TForm1.h"
#include "editor/canvas/TCanvasView.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/graphics/TBitmap32.h"
#include "platform/ipc/IpcName.h"
#include "platform/system/Registry.h"
#include "support/RawMapping.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
        for (int n = 0; n < 4; ++n) {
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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(Program, {"/c", hashedPath()});
    ASSERT_TRUE(process_.waitForStarted(5000)) << process_.errorString().toStdString();

    RawLayer raw;
    ASSERT_TRUE(raw.valid());
    EXPECT_TRUE(ombrix::test::waitFor([&] { return raw.onAir() == 1 && raw.pixel(360, 288) == PageColour; }, 15000))
         << "on air " << int(raw.onAir()) << ", write index " << int(raw.writeIndex()) << ", pixel " << std::hex << raw.pixel(360, 288);
    EXPECT_EQ(raw.pixel(719, 575), PageColour);
    // The caret stands at the safe-area corner on the canvas, never on air.
    EXPECT_EQ(raw.pixel(22, 20), PageColour);

    process_.terminate();
    ASSERT_TRUE(process_.waitForFinished(10000));
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0);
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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(Program, {"/c", clockPage});
    ASSERT_TRUE(process_.waitForStarted(5000)) << process_.errorString().toStdString();
    RawLayer raw;
    ASSERT_TRUE(raw.valid());
    ASSERT_TRUE(ombrix::test::waitFor([&] { return raw.onAir() == 1; }, 15000));

    // The stop signal asks nothing: the player ends its play, then the program exits.
    process_.terminate();
    ASSERT_TRUE(process_.waitForFinished(10000));
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0);
    EXPECT_EQ(raw.onAir(), 0) << "the player did not end its play";
}

} // namespace
