// The timed crawl window through the player contract on a test layer: a band outside the
// picture is reported and ends the player (end callback, settings handed back, layer untouched);
// a held crawl starts once by F8 or GPI and a close mid-play ends it once with the layer off air;
// the speed controls and the show time; the registered creator reads the panel's record.
#include "players/timecrawl/TRunTXTTimeCrawl.h"

#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"
#include "players/crawl/CrawlSettingsRecord.h"
#include "support/TestEnvironment.h"
#include "support/LayerReader.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using ombrix::test::LayerReader;
using ombrix::test::waitFor;

bool isOpen(TPlayerWindow* player)
{
    const auto& open = OpenPlayers();
    return std::find(open.begin(), open.end(), player) != open.end();
}

class RunTimeCrawlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test opens its own layer, named with the process id and a rising counter, so
        // parallel test processes and successive tests never share one; its 720-pixel width is the
        // distance the timed crawl below has to cover.
        layer_ = TMemoryLayer::CreateOrOpen(720, 576, 0, QStringLiteral("Rt%1_%2_").arg(getpid()).arg(counter_++), 0);
        ASSERT_TRUE(layer_->IsValid());
        ASSERT_TRUE(dir_.isValid());
        // The crawl text is only the path of this 40x20 block in angle brackets, so the crawl
        // content is exactly 40 pixels wide.
        QImage block(40, 20, QImage::Format_ARGB32);
        block.fill(0xFFFF0000);
        ASSERT_TRUE(block.save(dir_.filePath(QStringLiteral("block.png"))));
        QFile text(dir_.filePath(QStringLiteral("crawl.txt")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(QStringLiteral("<%1>").arg(dir_.filePath(QStringLiteral("block.png"))).toUtf8());
    }

    // Every callback only records what it gets, so tests can count the calls and prove each one
    // happens once; Owner and Panel are the same widget, so the end callback's argument can be
    // compared with &owner_.
    TPlayerRequest request()
    {
        TPlayerRequest r;
        r.Kind = TPlayerKind::TimedTextCrawl;
        r.Owner = &owner_;
        r.Panel = &owner_;
        r.FileName = dir_.filePath(QStringLiteral("crawl.txt"));
        // Speed is in tenths: 35 shows in the edit as " 3.5".
        r.Speed = 35;
        r.OnStartPlay = [this](TPlayerWindow* p) { started_.push_back(p); };
        r.OnEndPlay = [this](QWidget* owner) { ended_.push_back(owner); };
        r.OnCrawlSettings = [this](bool loop, int speed) { settings_.emplace_back(loop, speed); };
        return r;
    }

    QWidget owner_;
    std::unique_ptr<TMemoryLayer> layer_;
    QTemporaryDir dir_;
    TNewFontDialog style_;
    std::vector<TPlayerWindow*> started_;
    std::vector<QWidget*> ended_;
    std::vector<std::pair<bool, int>> settings_;
    // Shared by all fixtures, so layer names keep rising across tests in one process.
    static inline int counter_ = 0;
};

} // namespace

TEST_F(RunTimeCrawlTest, ABandOutsideThePictureIsReportedAndEndsThePlayer)
{
    const std::uint8_t written = layer_->GetWriteIndex();
    // A position of 5000 puts the band below the 576-line picture, while the other tests use 100,
    // which is inside it.
    auto* player = new TRunTXTTimeCrawl(request(), *layer_, style_, 0, 5000, 0);
    // Only pointer comparisons are made after this point, through isOpen, never calls on the
    // player.
    ASSERT_TRUE(waitFor([&] { return !isOpen(player); }));
    ASSERT_EQ(ended_.size(), 1u) << "the panel's on-air mark is cleared";
    EXPECT_EQ(ended_.front(), &owner_);
    ASSERT_EQ(settings_.size(), 1u);
    EXPECT_EQ(settings_.front().second, 35) << "the panel keeps its speed";
    EXPECT_TRUE(started_.empty());
    EXPECT_EQ(layer_->GetOnAir(), 0);
    EXPECT_EQ(layer_->GetWriteIndex(), written) << "nothing was written";
    // Every open message form is answered, so none is left for a later test; at least one must
    // mention the crawl band.
    bool told = false;
    for (TMessageForm* box : TMessageForm::openForms()) {
        told = told || box->text().contains(QStringLiteral("crawl band"));
        box->answer(mrOk);
    }
    EXPECT_TRUE(told);
}

TEST_F(RunTimeCrawlTest, HeldStartsOnceAndClosingMidPlayEndsOnce)
{
    // The reader takes the frames the crawl writes once it is started.
    LayerReader consumer(*layer_);
    TPlayerRequest r = request();
    r.HeldAtStart = true;
    r.Loop = true;
    const std::uint8_t written = layer_->GetWriteIndex();
    auto* player = new TRunTXTTimeCrawl(r, *layer_, style_, 0, 100, 0);
    EXPECT_TRUE(player->IsHeld());
    EXPECT_EQ(player->btStop1->text(), QStringLiteral("Move (F8)"));
    EXPECT_TRUE(player->Loop->isVisibleTo(player));
    EXPECT_FALSE(player->ShowTimeLabel->isVisibleTo(player));
    // A wrong first frame would be written before the thread comes to wait for the start.
    ASSERT_TRUE(ombrix::test::waitUntil("the crawl waiting for its start", [&] { return player->WaitsForStart(); }));
    EXPECT_EQ(layer_->GetOnAir(), 0) << "a held crawl writes nothing before its start";
    EXPECT_EQ(layer_->GetWriteIndex(), written) << "a held crawl writes nothing before its start";

    // StartHeld fires the start callback; after that F8 toggles between held and moving, and two
    // presses come back to moving without asking for the layer again.
    player->StartHeld();
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_.front(), player);
    EXPECT_EQ(player->btStop1->text(), QStringLiteral("Stop (F8)"));
    player->Keys.StopMove->trigger();
    EXPECT_TRUE(player->IsHeld());
    player->Keys.StopMove->trigger();
    EXPECT_FALSE(player->IsHeld());
    EXPECT_EQ(started_.size(), 1u) << "the layer is asked for once";
    ASSERT_TRUE(waitFor([&] { return layer_->GetOnAir() == 1; }));

    // These changes, loop off and speed 123, are what the settings callback must hand back at
    // close.
    player->Loop->setChecked(false);
    player->HSpeed1->setValue(123);
    // A second Close while the first is still ending must not produce a second end or settings
    // call.
    player->Close();
    player->Close();
    ASSERT_TRUE(waitFor([&] { return !isOpen(player); }));
    EXPECT_EQ(ended_.size(), 1u);
    ASSERT_EQ(settings_.size(), 1u);
    EXPECT_EQ(settings_.front(), std::make_pair(false, 123)) << "loop and speed go back to the panel";
    EXPECT_EQ(layer_->GetOnAir(), 0);
}

TEST_F(RunTimeCrawlTest, SpeedControlsAndShowTime)
{
    TPlayerRequest r = request();
    r.HeldAtStart = true;
    auto* player = new TRunTXTTimeCrawl(r, *layer_, style_, 0, 100, 0);
    EXPECT_EQ(player->HSpeed1->value(), 35);
    EXPECT_EQ(player->Edit->text(), QStringLiteral(" 3.5"));
    // 35 goes to 40; the key and SpeedDown10 together take 20 off.
    player->SpeedUp10->trigger();
    EXPECT_EQ(player->HSpeed1->value(), 40);
    player->Keys.SpeedDown->trigger();
    player->SpeedDown10->trigger();
    EXPECT_EQ(player->HSpeed1->value(), 20);
    struct Typed {
        const char* text;
        int speed;
    };
    // A rejected entry leaves the last accepted value. "12.3" gives 123; "99", "-1" and "x" each
    // keep 123; "0.1" gives 1.
    for (const Typed& t : {Typed {"12.3", 123}, Typed {"99", 123}, Typed {"-1", 123}, Typed {"x", 123}, Typed {"0.1", 1}}) {
        player->Edit->setText(QString::fromLatin1(t.text));
        emit player->Edit->editingFinished();
        EXPECT_EQ(player->HSpeed1->value(), t.speed) << t.text;
    }
    player->Close();
    ASSERT_TRUE(waitFor([&] { return !isOpen(player); }));

    // 10 s for 720 + 40 pixels: 1.52 pixels per field, 15 tenths.
    auto* timed = new TRunTXTTimeCrawl(r, *layer_, style_, 10, 100, 0);
    // The show-time arguments hide the loop box and show the label.
    EXPECT_EQ(timed->ShowTimeLabel->text(), QStringLiteral("Show Time : 10 sec"));
    EXPECT_FALSE(timed->Loop->isVisibleTo(timed));
    // The adjusted speed is polled rather than read at once after construction.
    ASSERT_TRUE(waitFor([&] { return timed->HSpeed1->value() == 15; }));
    timed->Close();
    ASSERT_TRUE(waitFor([&] { return !isOpen(timed); }));
}

TEST_F(RunTimeCrawlTest, TheRegisteredCreatorTakesThePanelsRecord)
{
    // Registering makes OpenPlayer build this player for TimedTextCrawl. The layer is moved into
    // OutputLayers[1] so the creator finds it by r.Layer, and it is moved back at the end.
    RegisterTimedCrawlPlayer();
    LayerReader consumer(*layer_);
    OutputLayers[1] = std::move(layer_);
    CrawlSettingsRecord record;
    // The creator reads the whole record from CrawlData; ShowTime() returning 4 shows it used the
    // record's show time.
    record.Style = style_.SaveToBytes();
    record.Position = 50;
    record.Speed = 35;
    record.ShowTime = 4;
    record.HasShowTime = true;
    record.HasHeight = true;
    TPlayerRequest r = request();
    r.Layer = 1;
    r.CrawlData = record.ToBytes();
    QString error;
    auto* player = dynamic_cast<TRunTXTTimeCrawl*>(OpenPlayer(r, &error));
    ASSERT_NE(player, nullptr) << error.toStdString();
    EXPECT_EQ(player->ShowTime(), 4);
    EXPECT_EQ(player->Layer(), 1);
    // With a 4-second show time the crawl ends by itself; 30 s leaves room for a slow machine.
    EXPECT_TRUE(waitFor([&] { return !isOpen(player); }, 30000)) << "plays to its end";
    EXPECT_EQ(ended_.size(), 1u);
    layer_ = std::move(OutputLayers[1]);
    // Clearing the creator stops OpenPlayer from building this player in tests that run later.
    RegisterPlayerCreator(TPlayerKind::TimedTextCrawl, {});
}
