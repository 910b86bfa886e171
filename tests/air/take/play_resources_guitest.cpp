// A day on air is thousands of plays: taking a clip or a page that plays one, then releasing its
// layer, must give back every descriptor and every decoded picture it took. Each content is taken
// and released fifty times; after the first plays (the libraries' own one-time set-up) the
// process's open descriptors and resident memory stay where they were.
#include "SampleWriter.h"
#include "support/OutputLayers.h"
#include "support/ProcessResources.h"
#include "air/forms/TMainForm.h"
#include "air/panels/TTitlePanel.h"
#include "air/take/TTake.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/TMemoryLayer.h"
#include "players/animation/TPlayAnimation.h"
#include "players/core/TPlayerWindow.h"
#include "players/tga/TRunTGAVideo.h"
#include "support/LayerReader.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

using air::TMainForm;

namespace {

constexpr int W = 720;
constexpr int H = 576;
constexpr int LayerNumber = 1;
constexpr int Plays = 50;
// Plays before the level is taken: caches, thread pools and the first plugin loads settle.
constexpr int WarmUpPlays = 5;
// What the remaining plays may add in all. A leak of one descriptor every few plays, or of one
// decoded picture per play, goes past these.
constexpr int DescriptorSlack = 8;
constexpr double MemorySlackMb = 40.0;

using ombrix::test::openDescriptors;
using ombrix::test::residentMb;

class PlayResourcesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ombrix::test::openOutputLayers(W, H));
        RegisterTgaSequencePlayer();
        RegisterAnimationPlayer();
    }
    static void TearDownTestSuite()
    {
        RegisterPlayerCreator(TPlayerKind::TgaSequence, {});
        RegisterPlayerCreator(TPlayerKind::Animation, {});
        CloseOutputLayers();
    }

    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(ombrix::test::writeSamples(dir_.path()));
        layer_ = OutputLayers[LayerNumber].get();
        ASSERT_TRUE(layer_ && layer_->IsValid());
        form_ = std::make_unique<TMainForm>();
    }
    void TearDown() override { form_.reset(); }

    // Takes the panel holding File, waits for its first frames on the output and releases the
    // layer again, until its player has gone.
    void play(const QString& file)
    {
        TTitlePanel* panel = form_->StorePanels(0).at(0);
        panel->Settings().SetFileName(file);
        panel->Settings().SetOutputLayer(LayerNumber);
        ombrix::test::LayerReader output(*layer_);
        const std::size_t before = output.count();
        form_->Take().TakePanel(panel);
        ASSERT_TRUE(ombrix::test::waitFor([&] { return !OpenPlayers().empty() && output.count() >= before + 3; }, 20000))
            << QFileInfo(file).fileName().toStdString() << " showed no frames";
        form_->Take().ReleaseLayer(LayerNumber, true, nullptr);
        ASSERT_TRUE(ombrix::test::waitFor(
            [&] { return !form_->Take().Releasing() && OpenPlayers().empty(); }, 20000))
            << "the player did not close";
    }

    void playsGiveEverythingBack(const QString& file)
    {
        ASSERT_TRUE(QFileInfo::exists(file));
        int descriptors = 0;
        double memory = 0.0;
        for (int n = 1; n <= Plays; ++n) {
            SCOPED_TRACE("play " + std::to_string(n));
            ASSERT_NO_FATAL_FAILURE(play(file));
            if (n == WarmUpPlays) {
                descriptors = openDescriptors();
                memory = residentMb();
            }
        }
        const int descriptorsAfter = openDescriptors();
        const double memoryAfter = residentMb();
        EXPECT_LE(descriptorsAfter - descriptors, DescriptorSlack)
            << descriptors << " descriptors open after " << WarmUpPlays << " plays, " << descriptorsAfter << " after "
            << Plays;
        EXPECT_LE(memoryAfter - memory, MemorySlackMb)
            << memory << " MB resident after " << WarmUpPlays << " plays, " << memoryAfter << " MB after " << Plays;
    }

    QTemporaryDir dir_;
    TMemoryLayer* layer_ = nullptr;
    std::unique_ptr<TMainForm> form_;
};

TEST_F(PlayResourcesTest, AClipTakenAndReleasedFiftyTimesGivesBackItsDescriptorsAndMemory)
{
    playsGiveEverythingBack(dir_.filePath(QStringLiteral("clip.avi")));
}

TEST_F(PlayResourcesTest, APagePlayingAClipTakenAndReleasedFiftyTimesGivesBackItsDescriptorsAndMemory)
{
    playsGiveEverythingBack(dir_.filePath(QStringLiteral("field.pgw")));
}

} // namespace
