// The "Show Title" window over a test layer: a held window plays only when started, a second start
// message during play does not start a second play, closing ends the play once (layer cleared and
// off air, end callback, window gone), a replaced window leaves the layer on air, and a text file
// becomes a one-field crawl page on the band of its crawl settings.
#include "players/animation/TPlayAnimation.h"
#include "players/animation/TAnimatedPageRenderer.h"
#include "players/crawl/CrawlSettingsRecord.h"

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "page/objects/TRoundedRectangle.h"
#include "support/LayerReader.h"
#include "support/TestEnvironment.h"

#include <QGroupBox>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

constexpr int PlayW = 720;
constexpr int PlayH = 576;

class PlayAnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer_ = TMemoryLayer::CreateOrOpen(PlayW, PlayH, 0, QStringLiteral("AnimW%1_%2_").arg(getpid()).arg(counter_++), 0);
        ASSERT_TRUE(layer_->IsValid());
    }

    // A window on a page with a clock (it never comes to rest), counting its callbacks.
    TPlayAnimation* open(bool held)
    {
        auto file = std::make_unique<TFailas>(nullptr, nullptr, layer_.get());
        file->ShowMessages = false;
        file->Title->InsertClock(QRect(100, 100, 200, 200), nullptr);
        TPlayerRequest request;
        request.FileName = QStringLiteral("clock.pgw");
        request.HeldAtStart = held;
        request.OnStartPlay = [this](TPlayerWindow*) { ++started_; };
        request.OnEndPlay = [this](QWidget*) { ++ended_; };
        return new TPlayAnimation(request, *layer_, std::move(file));
    }

    // The compositor's part: frees every slot it finds ready.
    void consume() { layer_->TakeNextFrame(); }
    bool waitConsuming(const std::function<bool()>& condition, int ms = 10000)
    {
        return ombrix::test::waitFor([&] {
            consume();
            return condition();
        }, ms);
    }

    std::unique_ptr<TMemoryLayer> layer_;
    int started_ = 0;
    int ended_ = 0;
    static inline int counter_ = 0;
};

} // namespace

TEST_F(PlayAnimationTest, AHeldWindowPlaysOnceWhateverTheStartMessages)
{
    QPointer<TPlayAnimation> window = open(true);
    // The window's first activation enables Cancel; an unheld window starts there.
    ASSERT_TRUE(ombrix::test::waitUntil("the window's first activation",
        [&] { return !window || window->ExitButton->isEnabled(); }));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Thread(), nullptr) << "held until started";
    EXPECT_EQ(started_, 0);
    window->StartHeld();
    TAnimatedPageRenderer* first = window->Thread();
    ASSERT_NE(first, nullptr);
    window->StartHeld();   // a second GPI or automation start
    EXPECT_EQ(window->Thread(), first);
    EXPECT_EQ(started_, 1);
    ASSERT_TRUE(waitConsuming([&] { return first->FramesWritten >= 3; }));
    EXPECT_EQ(layer_->GetOnAir(), 1);

    // F8: pause and move on, never a second play.
    window->PlayButtonClick();
    EXPECT_TRUE(first->Paused);
    EXPECT_EQ(window->PlayButton->text(), "Move");
    window->PlayButtonClick();
    EXPECT_FALSE(first->Paused);
    EXPECT_EQ(window->Thread(), first);

    window->Close();
    ASSERT_TRUE(waitConsuming([&] { return window.isNull(); }));
    EXPECT_EQ(ended_, 1);
    EXPECT_EQ(layer_->GetOnAir(), 0);
    EXPECT_TRUE(waitConsuming([&] { return layer_->IsCurrentFrameEmpty(); })) << "an empty last frame";
}

TEST_F(PlayAnimationTest, AReplacedWindowLeavesTheLayerToItsSuccessor)
{
    QPointer<TPlayAnimation> window = open(false);
    ASSERT_TRUE(waitConsuming([&] { return window->Thread() && window->Thread()->FramesWritten >= 3; }));
    window->Replaced = true;
    window->Close();
    window->Close();   // a release that asks twice
    ASSERT_TRUE(waitConsuming([&] { return window.isNull(); }));
    EXPECT_EQ(ended_, 1);
    EXPECT_EQ(layer_->GetOnAir(), 1);
    EXPECT_FALSE(layer_->IsCurrentFrameEmpty());
}

TEST_F(PlayAnimationTest, ATextFileCrawlsInTheBandOfItsSettings)
{
    CrawlSettingsRecord record;
    record.Style = TNewFontDialog().SaveToBytes();
    record.Position = 500;
    record.Height = 40;
    record.HasHeight = true;
    record.Loop = CrawlSettingsRecord::LoopMark;
    std::unique_ptr<TFailas> page = BuildTextCrawlPage(QStringLiteral("/news/today.txt"), record.ToBytes(), 3, *layer_);
    ASSERT_TRUE(page && page->Title);
    const QList<TGrafika*> objects = page->Title->Objects();
    // The default style's background is half-transparent black: a square band lies under the text.
    ASSERT_EQ(objects.size(), 2);
    const TGrafika* bandObject = objects.first();
    ASSERT_NE(bandObject->Rectangle(), nullptr) << "the band is drawn under the field";
    EXPECT_EQ(bandObject->Bounds(), QRect(QPoint(-2, 500), QPoint(PlayW + 1, 540)));
    EXPECT_EQ(bandObject->Rectangle()->GetCornerRadius(), 0);
    const FieldType* field = objects.last()->Field();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(objects.last()->Bounds(), QRect(QPoint(-2, 500), QPoint(PlayW + 1, 540)));
    EXPECT_EQ(field->Source, "/news/today.txt");
    EXPECT_EQ(field->Mode, 144) << "crawl and loop";
    EXPECT_EQ(field->GetVerticalAlignment(), 2);
    // The field steps its speed byte + 1 pixels per field: speed 3 moves 3, as the crawl player.
    EXPECT_EQ(field->Speed + 1, 3);

    // A transparent background: the text alone.
    TNewFontDialog clear;
    clear.ColorBackgroundT().SetAlpha(0);
    record.Style = clear.SaveToBytes();
    page = BuildTextCrawlPage(QStringLiteral("t.txt"), record.ToBytes(), 3, *layer_);
    ASSERT_EQ(page->Title->Objects().size(), 1);
    EXPECT_NE(page->Title->Objects().first()->Field(), nullptr);

    // Without settings: position 400, a band of the style's line height, no loop.
    page = BuildTextCrawlPage(QStringLiteral("t.txt"), QByteArray(), 3, *layer_);
    ASSERT_FALSE(page->Title->Objects().isEmpty());
    EXPECT_EQ(page->Title->Objects().last()->Bounds().top(), 400);
    EXPECT_EQ(page->Title->Objects().last()->Field()->Mode, 128);
}

TEST_F(PlayAnimationTest, TheTimerPanelDrivesTheTimerFields)
{
    auto file = std::make_unique<TFailas>(nullptr, nullptr, layer_.get());
    file->ShowMessages = false;
    TGrafika* object = file->Title->InsertField(QRect(40, 40, 300, 100), nullptr);
    ASSERT_TRUE(object && object->Field());
    object->Field()->Source = "@TIMER{00:10:00}(mm:ss)";
    object->Field()->TextVisible = 0;
    TPlayerRequest request;
    request.FileName = QStringLiteral("timer.pgw");
    request.OnEndPlay = [this](QWidget*) { ++ended_; };
    QPointer<TPlayAnimation> window = new TPlayAnimation(request, *layer_, std::move(file));
    ASSERT_TRUE(waitConsuming([&] { return window->Thread() && window->TimeButton->text() == "10:00"; }));
    EXPECT_FALSE(window->GroupBox1->isHidden());
    EXPECT_FALSE(window->TimeButton->isChecked()) << "the field's own visibility";
    EXPECT_EQ(object->Field()->TextVisible, 0);
    EXPECT_TRUE(window->TimersHalted);

    window->TimerRunButton->click();
    EXPECT_FALSE(window->TimersHalted);
    ASSERT_TRUE(waitConsuming([&] { return window->TimeButton->text() == "09:59"; }, 5000)) << "counts down";
    window->TimerStopButton->click();
    EXPECT_TRUE(window->TimersHalted);
    EXPECT_EQ(window->TimerStopButton->toolTip(), "Move");
    window->Close();
    ASSERT_TRUE(waitConsuming([&] { return window.isNull(); }));
    EXPECT_EQ(ended_, 1);
}
