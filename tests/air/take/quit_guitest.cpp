// Closing the playout window with every layer playing and nobody reading the layers (the control
// panel gone): each player's last frame cannot be shown, and the close must still end within
// three seconds, the layers released side by side rather than one after the other.
#include "SampleWriter.h"
#include "air/forms/TMainForm.h"
#include "air/panels/TTitlePanel.h"
#include "air/take/TTake.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/TMemoryLayer.h"
#include "players/animation/TPlayAnimation.h"
#include "players/core/TPlayerWindow.h"
#include "players/scroll/TRunScroll.h"
#include "players/tga/TRunTGAVideo.h"
#include "players/timecrawl/TRunTXTTimeCrawl.h"
#include "players/video/TRunVideo.h"
#include "support/OutputLayers.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using air::TMainForm;

namespace {

constexpr int W = 720;
constexpr int H = 576;
// The bound on a quit: what a service manager or an operator waits before taking the program for hung.
constexpr int QuitBoundMs = 3000;

class QuitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ombrix::test::openOutputLayers(W, H));
        RegisterScrollPlayers();
        RegisterAnimationPlayer();
        RegisterTimedCrawlPlayer();
        RegisterTgaSequencePlayer();
        RegisterVideoPlayer();
    }
    static void TearDownTestSuite()
    {
        for (TPlayerKind kind : {TPlayerKind::Roll, TPlayerKind::Crawl, TPlayerKind::Animation,
                                 TPlayerKind::TimedTextCrawl, TPlayerKind::TgaSequence, TPlayerKind::Video})
            RegisterPlayerCreator(kind, {});
        CloseOutputLayers();
    }

    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(ombrix::test::writeSamples(dir_.path()));
        for (const auto& layer : OutputLayers)
            ASSERT_TRUE(layer && layer->IsValid());
    }

    QTemporaryDir dir_;
};

TEST_F(QuitTest, TheWindowClosesWithinThreeSecondsWithAPlayerOnEveryLayerAndNobodyReading)
{
    auto form = std::make_unique<TMainForm>();
    form->show();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return form->IsActivated(); }));
    // A clock page, a page with a field and a clip, a clip, and a crawl, one on each layer.
    const std::array<QString, 4> files = {QStringLiteral("clock.pgw"), QStringLiteral("field.pgw"),
                                          QStringLiteral("clip.avi"), QStringLiteral("crawl.pgw")};
    std::array<std::uint8_t, 4> writeIndexAtTake {};
    for (int n = 0; n < 4; ++n) {
        TTitlePanel* panel = form->StorePanels(0).at(std::size_t(n));
        panel->Settings().SetFileName(dir_.filePath(files[std::size_t(n)]));
        panel->Settings().SetOutputLayer(n);
        writeIndexAtTake[std::size_t(n)] = OutputLayers[std::size_t(n)]->GetWriteIndex();
        form->Take().TakePanel(panel);
    }
    // Every player has written its layer until the ring is full: nobody takes a frame off.
    ASSERT_TRUE(ombrix::test::waitUntil("a player writing each layer", [&] {
        if (OpenPlayers().size() != 4)
            return false;
        for (std::size_t n = 0; n < std::size_t(ProgramLayers::Count); ++n) {
            TMemoryLayer& layer = *OutputLayers[n];
            if (layer.GetWriteIndex() == writeIndexAtTake[n])
                return false;
            for (int slot = 0; slot < layer.GetFrameCount(); ++slot)
                if (slot != layer.GetReadIndex() && layer.GetSlotReady(slot) == 0)
                    return false;
        }
        return true;
    }));

    QElapsedTimer timer;
    timer.start();
    // The players go first; the window closes by itself once they have.
    form->close();
    ASSERT_TRUE(ombrix::test::waitUntil("the window to close", [&] { return !form->isVisible(); }, 10000));
    form.reset();
    const qint64 quit = timer.elapsed();
    EXPECT_LT(quit, QuitBoundMs);
    EXPECT_TRUE(OpenPlayers().empty());
}

} // namespace
