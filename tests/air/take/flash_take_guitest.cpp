// The Flash window as the playout program opens it: a take of a ".swf" panel plays the movie
// into the panel's layer after releasing that layer from other players; a GPI Load cues the
// movie held (nothing reaches the layer), the next plain GPI command for the panel starts it,
// and a clear closes it, drained and off air, with the panel's on-air mark gone.
#include "air/forms/TMainForm.h"
#include "air/remote/RemoteControl.h"
#include "air/panels/TTitlePanel.h"
#include "air/remote/PanelCommand.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/TMemoryLayer.h"
#include "players/core/TPlayerWindow.h"
#include "players/flash/TFlashForm.h"
#include "players/flash/TFlashPlayer.h"
#include "support/ClickPanel.h"
#include "support/LayerReader.h"
#include "support/Marker.h"
#include "support/OutputLayers.h"
#include "support/TestEnvironment.h"
#include "support/SwfWriter.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

using air::TMainForm;

namespace {

using ombrix::test::clickPanel;
using ombrix::test::waitFor;

constexpr int W = 720;
constexpr int H = 576;
constexpr int StartMs = 40000;   // the web engine's first start on a loaded 2-core machine, with other tests
const std::vector<std::uint32_t> Palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

bool isMovieColour(std::uint32_t argb)
{
    for (std::uint32_t c : Palette)
        if (argb == (0xFF000000u | c))
            return true;
    return false;
}

// Stands in for the control panel: takes each ready frame off every layer and counts those that
// show a picture of the movie.
class MovieOutput {
public:
    MovieOutput()
    {
        for (std::size_t n = 0; n < readers_.size(); ++n) {
            ombrix::test::LayerReader::Options options;
            options.Probes = {QPoint(W / 2, H / 2)};
            options.PaceMs = 10;
            options.OnSlot = [this, n](const std::uint8_t* slot) {
                std::uint32_t c;
                std::memcpy(&c, slot + std::size_t(H / 2) * LayerLayout::RowStride + std::size_t(W / 2) * 4, 4);
                if (isMovieColour(c))
                    ++moviePictures[n];
            };
            readers_[n] = std::make_unique<ombrix::test::LayerReader>(*OutputLayers[n], std::move(options));
        }
    }
    std::array<std::atomic<int>, 4> moviePictures {};

private:
    std::array<std::unique_ptr<ombrix::test::LayerReader>, 4> readers_; // last: they stop first
};

// Any player the Flash window must push off its layer when it starts.
class OtherPlayer : public QObject, public TPlayerWindow {
public:
    explicit OtherPlayer(int layer) : layer_(layer) {}
    TPlayerKind Kind() const override { return TPlayerKind::Roll; }
    int Layer() const override { return layer_; }
    // Gone from the event loop, as a window that deletes itself.
    void Close() override { QMetaObject::invokeMethod(this, [this] { delete this; }, Qt::QueuedConnection); }

private:
    int layer_;
};

bool isOpen(TPlayerWindow* player)
{
    const auto& open = OpenPlayers();
    return std::find(open.begin(), open.end(), player) != open.end();
}

TFlashForm* openFlash()
{
    for (TPlayerWindow* player : OpenPlayers())
        if (auto* flash = dynamic_cast<TFlashForm*>(player))
            return flash;
    return nullptr;
}

class FlashTakeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ombrix::test::openOutputLayers(W, H));
        RegisterFlashPlayer();
    }
    static void TearDownTestSuite()
    {
        RegisterPlayerCreator(TPlayerKind::Flash, {});
        CloseOutputLayers();
    }

    void SetUp() override
    {
        if (!QFile::exists(TFlashPlayer::EmulatorDir() + QStringLiteral("/ruffle.js")))
            GTEST_FAIL() << "the Flash emulator is not installed in " << TFlashPlayer::EmulatorDir().toStdString();
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(dir_.isValid());
        for (const auto& layer : OutputLayers) {
            ASSERT_TRUE(layer->IsValid());
            layer->SetOnAir(0);
            layer->SetAspectRatio(0);
        }
        form_ = std::make_unique<TMainForm>();
        // The operator's window, shown and past its first activation before the panel gets its movie.
        form_->show();
        ASSERT_TRUE(waitFor([&] { return form_->IsActivated(); }));
        const QString movie = dir_.filePath(QStringLiteral("cycle.swf"));
        QFile f(movie);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(swf::colourCycleMovie(W, H, 25, 500, Palette));
        f.close();
        panel_ = form_->StorePanels(0).at(0);
        panel_->Settings().SetFileName(movie);
        panel_->Settings().SetGpiNumber(3);
    }
    void TearDown() override
    {
        // A window left by a failed test goes before the window whose take its end calls.
        for (TPlayerWindow* player : std::vector<TPlayerWindow*>(OpenPlayers()))
            delete player;
        form_.reset();
    }

    // The held window writes nothing: once what the commands posted has run, its player still has
    // no movie (so it paints nothing for the writer), and layer 0 is untouched.
    void expectNothingWritten(TFlashForm* flash, const char* when)
    {
        const std::uint8_t before = OutputLayers[0]->GetWriteIndex();
        ASSERT_TRUE(ombrix::test::passQueuedMarker("a call posted behind the command", form_.get())) << when;
        ASSERT_EQ(openFlash(), flash) << when;
        EXPECT_TRUE(flash->feFlashPlayerComp1->Movie().isEmpty()) << when << ": the held movie runs";
        EXPECT_EQ(flash->FramesWritten(), 0) << when;
        EXPECT_EQ(OutputLayers[0]->GetWriteIndex(), before) << when;
        EXPECT_EQ(OutputLayers[0]->GetOnAir(), 0) << when;
    }

    QTemporaryDir dir_;
    std::unique_ptr<TMainForm> form_;
    TTitlePanel* panel_ = nullptr;
};

TEST_F(FlashTakeTest, TakeOfAMoviePanelPlaysIntoItsLayerAndReleaseEndsIt)
{
    MovieOutput output;
    auto* roll = new OtherPlayer(0);
    auto* elsewhere = new OtherPlayer(1);

    ASSERT_TRUE(clickPanel(panel_));
    TFlashForm* flash = openFlash();
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->Layer(), 0);
    EXPECT_EQ(flash->GpiNumber, 3);
    EXPECT_FALSE(flash->HeldAtStart);
    EXPECT_EQ(flash->parentWidget(), panel_);
    EXPECT_TRUE(panel_->Settings().OnAir());

    // Starting, the movie pushes the other player of its layer off, and only that one.
    ASSERT_TRUE(waitFor([&] { return !isOpen(roll); }));
    EXPECT_TRUE(isOpen(elsewhere));
    ASSERT_TRUE(waitFor([&] { return output.moviePictures[0] >= 5; }, StartMs));
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 1);
    EXPECT_EQ(output.moviePictures[1], 0);

    // "Title Off" releases layers 0 to 2: the window drains its layer, takes it off air and ends
    // the panel's play.
    EXPECT_TRUE(form_->Take().ReleaseLayer(0, true, nullptr));
    ASSERT_TRUE(waitFor([] { return openFlash() == nullptr; }));
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 0);
    EXPECT_FALSE(panel_->Settings().OnAir());
    EXPECT_EQ((OutputLayers[0]->GetReadIndex() + 1) % 4, OutputLayers[0]->GetWriteIndex()) << "not drained";
    delete elsewhere;
}

TEST_F(FlashTakeTest, GpiLoadCuesTheMovieHeldAndTheNextCommandStartsIt)
{
    MovieOutput output;
    ASSERT_FALSE(form_->Query->isChecked());

    // Load takes the panel with the confirmation forced: the window opens held.
    form_->Remote().RunPanelCommand(PanelCommand::Take(3, true));
    ASSERT_TRUE(waitFor([] { return openFlash() != nullptr; }));
    TFlashForm* flash = openFlash();
    EXPECT_TRUE(flash->HeldAtStart);
    EXPECT_FALSE(flash->btStop->isHidden());
    EXPECT_TRUE(panel_->Settings().OnAir());
    // The preview gets the movie's first picture; the layer gets nothing.
    ASSERT_TRUE(waitFor([&] {
        const QImage& preview = flash->ImgView321->Picture();
        return preview.valid(W / 2, H / 2) && isMovieColour(preview.pixel(W / 2, H / 2));
    }, StartMs));
    expectNothingWritten(flash, "held");

    // A second Load finds the cued player and leaves it as it is; no second window opens.
    form_->Remote().RunPanelCommand(PanelCommand::Take(3, true));
    expectNothingWritten(flash, "after a second Load");
    EXPECT_EQ(OpenPlayers().size(), 1u);
    EXPECT_TRUE(flash->btStop->isEnabled());

    // The plain command presses "Move".
    form_->Remote().RunPanelCommand(PanelCommand::Take(3));
    ASSERT_TRUE(waitFor([&] { return output.moviePictures[0] >= 5; }, StartMs));
    EXPECT_FALSE(flash->btStop->isEnabled());
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 1);
    EXPECT_EQ(OpenPlayers().size(), 1u);

    // A clear takes the top player off: the movie ends and the panel with it.
    form_->Remote().RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::Clear));
    ASSERT_TRUE(waitFor([] { return openFlash() == nullptr; }));
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 0);
    EXPECT_FALSE(panel_->Settings().OnAir());
}

TEST_F(FlashTakeTest, ClosingAHeldMovieBeforeItsStartEndsThePlayAndWritesNothing)
{
    form_->Query->setChecked(true);
    ASSERT_TRUE(clickPanel(panel_));
    TFlashForm* flash = openFlash();
    ASSERT_NE(flash, nullptr);
    EXPECT_TRUE(flash->HeldAtStart);
    EXPECT_TRUE(panel_->Settings().OnAir());
    const std::uint8_t before = OutputLayers[0]->GetWriteIndex();

    flash->btCancel->click();
    ASSERT_TRUE(waitFor([] { return openFlash() == nullptr; }));
    EXPECT_FALSE(panel_->Settings().OnAir());
    EXPECT_EQ(OutputLayers[0]->GetWriteIndex(), before);
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 0);
}

// Without the control panel the layer may not exist: the take is told why, and no window opens.
TEST_F(FlashTakeTest, AMissingLayerRefusesTheMovieWithAReason)
{
    std::unique_ptr<TMemoryLayer> away = std::move(OutputLayers[2]);
    TPlayerRequest request;
    request.Kind = TPlayerKind::Flash;
    request.FileName = panel_->Settings().FileName();
    request.Layer = 2;
    QString error;
    EXPECT_EQ(OpenPlayer(request, &error), nullptr);
    OutputLayers[2] = std::move(away);
    EXPECT_EQ(error, QStringLiteral("Layer 2 is not available."));
    EXPECT_TRUE(OpenPlayers().empty());
}

} // namespace
