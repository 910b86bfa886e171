// The roll and crawl thread on a test layer with a consumer that shows each ready slot: the
// layer goes on air with the first frame and off air with an empty last frame, the end is
// reported once whether the strip ran out or the player was closed mid-play, a held player keeps
// the layer on air, and the layer's mutex is free while the next screen renders.
#include "players/scroll/TScrollThread.h"

#include "medialib/layers/TMemoryLayer.h"
#include "platform/ipc/NamedMutex.h"
#include "support/TestEnvironment.h"
#include "support/LayerReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int StripW = 720;
constexpr int StripH = 576;

using namespace std::chrono_literals;

using ombrix::test::LayerReader;

class ScrollThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer_ = TMemoryLayer::CreateOrOpen(StripW, StripH, 0, QStringLiteral("Scr%1_%2_").arg(getpid()).arg(counter_++), 0);
        ASSERT_TRUE(layer_->IsValid());
    }

    // A roll strip whose screens are solid colours 1, 2, ... so a frame's first pixel names the
    // screen at the top of the frame.
    std::unique_ptr<ScrollStrip> roll(int lastScreen, std::function<void()> onRender = {})
    {
        TBitmap32 blank(StripW, StripH);
        blank.Clear(0xFF000000);
        return std::make_unique<ScrollStrip>(ScrollStrip::Direction::Up, StripW, StripH, lastScreen,
            [this, onRender](TBitmap32& screen) {
                if (onRender)
                    onRender();
                screen.Clear(0xFF000000u | Color32(++rendered_));
            },
            std::move(blank));
    }

    std::unique_ptr<TMemoryLayer> layer_;
    std::atomic<int> rendered_ {0};
    static inline int counter_ = 0;
};

} // namespace

TEST_F(ScrollThreadTest, PlaysToTheEndWithAnEmptyLastFrameAndOffAir)
{
    LayerReader consumer(*layer_);
    std::atomic<int> ended {0};
    {
        TScrollThread thread(*layer_, roll(1), [&] { ++ended; });
        thread.Step = 24;
        thread.Start();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return thread.Finished(); }, 20000));
    }
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(layer_->GetOnAir(), 0);
    ASSERT_TRUE(ombrix::test::waitFor([&] { return !consumer.firstProbes().empty() && consumer.firstProbes().back() == 0; }));
    const std::vector<Color32> shown = consumer.firstProbes();
    // Screen 0 is the background (the layer was off air), then the page's screens in order.
    EXPECT_EQ(shown.front(), 0xFF000000u);
    EXPECT_NE(std::find(shown.begin(), shown.end(), 0xFF000002u), shown.end());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end() - 1)) << "the strip never jumps back";
}

TEST_F(ScrollThreadTest, ClosingMidPlayEndsOnceAndHeldKeepsTheLayerOnAir)
{
    LayerReader consumer(*layer_);
    std::atomic<int> ended {0};
    TScrollThread thread(*layer_, roll(50), [&] { ++ended; });
    thread.Held = true;
    thread.Step = 1;
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return consumer.firstProbes().size() >= 5; }));
    EXPECT_EQ(layer_->GetOnAir(), 1);
    for (Color32 c : consumer.firstProbes())
        EXPECT_EQ(c, 0xFF000000u) << "held at the start position";
    thread.Held = false;
    ASSERT_TRUE(ombrix::test::waitFor([&] { return consumer.firstProbes().size() >= 10; }));
    thread.Stop();
    thread.Join();
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(layer_->GetOnAir(), 0);
    EXPECT_LT(rendered_, 10) << "stopped long before the strip ran out";
}

TEST_F(ScrollThreadTest, TheLayerMutexIsFreeWhileTheNextScreenRenders)
{
    std::atomic<bool> rendering {false};
    std::atomic<bool> release {false};
    std::atomic<bool> blockNext {false};
    LayerReader consumer(*layer_);
    TScrollThread thread(*layer_, roll(20, [&] {
        if (!blockNext)
            return;
        rendering = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
    }), {});
    thread.Start();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return consumer.firstProbes().size() >= 2; }));
    blockNext = true;
    thread.Step = 24;
    ASSERT_TRUE(ombrix::test::waitFor([&] { return rendering.load(); }, 20000));
    {
        // Another program's cut takes the layer while the player renders.
        ombrix::NamedMutexLocker cut(layer_->Mutex(), 0);
        EXPECT_TRUE(cut.isLocked());
    }
    release = true;
    thread.Stop();
    thread.Join();
    EXPECT_EQ(layer_->GetOnAir(), 0);
}
