// Takes through the main window on layers of this test's own: what a click puts into a layer,
// what a declined confirmation leaves alone, content whose player does not exist, releasing the
// players of a layer, the title and logo buttons, and a window that stays responsive while a
// long transition is written; a playing sequence that follows its panel; clips that cannot play.
#include "support/BoxAnswerer.h"
#include "support/ClickPanel.h"
#include "medialib/forms/TMSG_Window.h"
#include "air/forms/TMainForm.h"
#include "air/remote/RemoteControl.h"
#include "players/crawl/CrawlSettingsRecord.h"
#include "air/panels/TTitlePanel.h"
#include "players/core/TPlayerDialog.h"
#include "players/core/TPlayerWindow.h"
#include "players/tga/TRunTGAVideo.h"
#include "players/video/TRunVideo.h"
#include "medialib/pictures/PanelDecor.h"
#include "medialib/layers/LayerQueue.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "platform/system/Registry.h"
#include "platform/system/ThreadRules.h"
#include "support/LayerReader.h"
#include "support/Marker.h"
#include "support/MutexHolder.h"
#include "support/OutputLayers.h"
#include "support/RingPrint.h"
#include "support/TgaHeader.h"
#include "support/TestEnvironment.h"
#include "support/TransitionChoice.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

using air::TMainForm;

namespace {

constexpr int W = 720;
constexpr int H = 576;

// Stands in for the output: takes one frame off each layer every PaceMs, as the control panel does.
class FakeOutput {
public:
    explicit FakeOutput(int paceMs)
    {
        for (std::size_t n = 0; n < readers_.size(); ++n) {
            ombrix::test::LayerReader::Options options;
            options.PaceMs = paceMs;
            readers_[n] = std::make_unique<ombrix::test::LayerReader>(*OutputLayers[n], std::move(options));
        }
    }
    // Frames taken off the layer so far.
    std::size_t shown(int layer) const { return readers_[std::size_t(layer)]->count(); }

private:
    std::array<std::unique_ptr<ombrix::test::LayerReader>, 4> readers_;
};

// A player window that closes on request (through the event loop, as windows do) or never.
class FakePlayer : public QObject, public TPlayerWindow {
public:
    FakePlayer(TPlayerKind kind, int layer, bool closes = true)
        : kind_(kind)
        , layer_(layer)
        , closes_(closes)
    {
    }
    TPlayerKind Kind() const override { return kind_; }
    int Layer() const override { return layer_; }
    void Close() override
    {
        closeAsked = true;
        // Gone from the event loop, as a window that deletes itself.
        if (closes_)
            QMetaObject::invokeMethod(this, [this] { delete this; }, Qt::QueuedConnection);
    }
    bool closeAsked = false;

private:
    TPlayerKind kind_;
    int layer_;
    bool closes_;
};

bool isOpen(TPlayerWindow* player)
{
    const auto& open = OpenPlayers();
    return std::find(open.begin(), open.end(), player) != open.end();
}

using ombrix::test::BoxAnswerer;
using ombrix::test::chooseTransition;
using ombrix::test::clickPanel;

std::uint32_t lastWrittenPixel(int layerNumber, int x, int y)
{
    TMemoryLayer* layer = OutputLayers[std::size_t(layerNumber)].get();
    const int count = layer->GetFrameCount();
    const int index = (layer->GetWriteIndex() + count - 1) % count;
    return reinterpret_cast<const std::uint32_t*>(layer->FrameAddress(index) + std::size_t(y) * LayerLayout::RowStride)[x];
}

class TakeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ombrix::test::openOutputLayers(W, H));
    }
    static void TearDownTestSuite() { CloseOutputLayers(); }

    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(dir_.isValid());
        for (int n = 0; n < ProgramLayers::Count; ++n) {
            ASSERT_TRUE(OutputLayers[std::size_t(n)]->IsValid());
            OutputLayers[std::size_t(n)]->SetOnAir(0);
        }
        form_ = std::make_unique<TMainForm>();
        form_->Take().PlayerCloseTimeoutMs = 500;
        // The operator's window, shown and past its first activation before a panel gets a file.
        form_->show();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return form_->IsActivated(); }));
    }
    void TearDown() override
    {
        form_.reset();
        for (TPlayerKind kind : {TPlayerKind::Video, TPlayerKind::Roll, TPlayerKind::Animation,
                                 TPlayerKind::TimedTextCrawl})
            RegisterPlayerCreator(kind, {});
        const auto left = OpenPlayers();
        for (TPlayerWindow* player : left)
            delete player;
    }

    QString picture(const QString& name, QColor colour)
    {
        QImage image(W, H, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QString page(const QString& name, std::uint8_t type, QColor colour)
    {
        TFailas file;
        file.ShowMessages = false;
        file.Title->PageType = type;
        file.Title->TopFonas.SetRGBA(colour.red(), colour.green(), colour.blue(), 255);
        file.Title->BottomFonas.SetRGBA(colour.red(), colour.green(), colour.blue(), 255);
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(file.SavePage(path)) << file.LastError().toStdString();
        return path;
    }
    TTitlePanel* panel(int n, const QString& file)
    {
        TTitlePanel* p = form_->StorePanels(0).at(std::size_t(n));
        p->Settings().SetFileName(file);
        return p;
    }
    // Panel 0 with a clip whose take opens a fake video player; Seen gets the player's request.
    TTitlePanel* videoPanel(TPlayerRequest& Seen)
    {
        RegisterPlayerCreator(TPlayerKind::Video, [&Seen](const TPlayerRequest& request) {
            Seen = request;
            return new FakePlayer(request.Kind, request.Layer);
        });
        const QString clip = dir_.filePath("clip.mov");
        QFile(clip).open(QIODevice::WriteOnly);
        return panel(0, clip);
    }

    // The page takes asked for so far have finished (their pages are read away from the window)
    // and the releases have closed their players.
    bool settle()
    {
        return ombrix::test::waitFor([&] { return !form_->Take().TakesPending() && !form_->Take().Releasing(); }, 20000);
    }
    bool waitIdle(int layer)
    {
        return settle() && ombrix::test::waitFor(
            [&] { return !form_->Take().Queue().IsBusy(*OutputLayers[std::size_t(layer)]); }, 20000);
    }

    QTemporaryDir dir_;
    std::unique_ptr<TMainForm> form_;
};

TEST_F(TakeTest, ClickPutsPictureAndPageIntoTheLayerAndMovesTheOnAirMark)
{
    TTitlePanel* red = panel(0, picture("red.png", QColor(255, 0, 0)));
    TTitlePanel* blue = panel(1, page("blue.pgw", 0, QColor(0, 0, 255)));

    ASSERT_TRUE(clickPanel(red));
    ASSERT_TRUE(waitIdle(0));
    EXPECT_EQ(lastWrittenPixel(0, W / 2, H / 2), 0xFFFF0000u);
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 1);
    EXPECT_TRUE(red->Settings().OnAir());
    EXPECT_TRUE(form_->OnOff->isChecked());

    ASSERT_TRUE(clickPanel(blue));
    ASSERT_TRUE(waitIdle(0));
    EXPECT_EQ(lastWrittenPixel(0, W / 2, H / 2), 0xFF0000FFu);
    EXPECT_FALSE(red->Settings().OnAir());
    EXPECT_TRUE(blue->Settings().OnAir());
    // Nothing else was touched.
    EXPECT_EQ(OutputLayers[1]->GetOnAir(), 0);
}

// The page object a take reads its page into takes most of a second to make at the output size;
// the window's take makes it while the program starts, not in the first take an automation or
// the operator asks for.
TEST_F(TakeTest, TheTakesPageObjectIsMadeBeforeAnyTakeAsksForIt)
{
    EXPECT_TRUE(ombrix::test::waitFor([&] { return form_->Take().PageReaderPrepared(); }, 20000));
    EXPECT_FALSE(form_->Take().TakesPending());
}

TEST_F(TakeTest, DeclinedConfirmationChangesNothing)
{
    TTitlePanel* first = panel(0, picture("red.png", QColor(255, 0, 0)));
    ASSERT_TRUE(clickPanel(first));
    ASSERT_TRUE(waitIdle(0));
    const std::uint8_t writeIndex = OutputLayers[0]->GetWriteIndex();

    form_->Query->setChecked(true);
    struct Case {
        const char* name;
        QString file;
    };
    const Case cases[] = {{"picture", picture("green.png", QColor(0, 255, 0))},
                          {"page", page("green.pgw", 0, QColor(0, 255, 0))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTitlePanel* next = panel(1, c.file);
        BoxAnswerer no(mrNo);
        ASSERT_TRUE(clickPanel(next));
        ASSERT_TRUE(waitIdle(0));
        EXPECT_EQ(no.Texts, QStringList {QStringLiteral("E X E C U T E ?")});
        EXPECT_EQ(OutputLayers[0]->GetWriteIndex(), writeIndex);
        EXPECT_EQ(lastWrittenPixel(0, 10, 10), 0xFFFF0000u);
        EXPECT_TRUE(first->Settings().OnAir());
        EXPECT_FALSE(next->Settings().OnAir());
    }

    // Yes goes ahead.
    BoxAnswerer yes(mrYes);
    ASSERT_TRUE(clickPanel(form_->StorePanels(0).at(1)));
    ASSERT_TRUE(waitIdle(0));
    EXPECT_EQ(lastWrittenPixel(0, 10, 10), 0xFF00FF00u);
}

TEST_F(TakeTest, ContentWithoutAPlayerSaysSoAndStaysOffAir)
{
    struct Case {
        const char* name;
        QString file;
        QString message;
    };
    const QString clip = dir_.filePath("clip.mov");
    QFile(clip).open(QIODevice::WriteOnly);
    const QString news = dir_.filePath("line.news");
    QFile(news).open(QIODevice::WriteOnly);
    const Case cases[] = {
        {"roll page", page("roll.pgw", 1, QColor(1, 2, 3)), "Roll player is not available."},
        {"crawl page", page("crawl.pgw", 2, QColor(1, 2, 3)), "Crawl player is not available."},
        {"clip", clip, "Video player is not available."},
        {"news", news, "News player is not available."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTitlePanel* p = panel(2, c.file);
        BoxAnswerer ok(mrOk);
        ASSERT_TRUE(clickPanel(p));
        ASSERT_TRUE(settle());
        EXPECT_EQ(ok.Texts, QStringList {c.message});
        EXPECT_FALSE(p->Settings().OnAir());
        EXPECT_EQ(OutputLayers[0]->GetOnAir(), 0);
    }
}

// The self-closing notices on screen and their texts.
QStringList noticesShown()
{
    QStringList texts;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* notice = qobject_cast<TMSG_Window*>(widget); notice && notice->isVisible())
            texts << notice->Label->text();
    return texts;
}

void closeAllNotices()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* notice = qobject_cast<TMSG_Window*>(widget))
            notice->close();
}

TEST_F(TakeTest, AFailedTakeAsksNobodyUnlessTheOperatorStartedItAndBoxesNeverNest)
{
    // A page file of random bytes.
    QByteArray noise(4096, 0);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    const QString damaged = dir_.filePath("damaged.pgw");
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(noise);
    f.close();
    TTitlePanel* p = panel(0, damaged);
    p->Settings().SetGpiNumber(7);

    // Started by automation, the sequencer or GPI: logged and shown as a notice, no box.
    const QString failure = QStringLiteral("Cannot load ") + damaged;
    {
        BoxAnswerer ok(mrOk);
        const std::function<void()> starts[] = {
            [&] {
                const TTake::Unattended automation(form_->Take());
                form_->Take().TakePageFile(form_.get(), damaged, false, false, 0, 0);
            },
            [&] { form_->Remote().SequencerTake(p); },
            [&] { form_->Remote().RunPanelCommand(PanelCommand::Take(7)); },
        };
        for (const auto& start : starts) {
            closeAllNotices();
            start();
            ASSERT_TRUE(ombrix::test::waitFor([&] { return !noticesShown().isEmpty(); })) << "a notice";
            ASSERT_TRUE(settle());
            const QStringList notices = noticesShown();
            ASSERT_EQ(notices.size(), 1);
            EXPECT_TRUE(notices[0].startsWith(failure)) << qPrintable(notices[0]);
        }
        EXPECT_TRUE(ok.Texts.isEmpty()) << qPrintable(ok.Texts.join(u'|'));
        EXPECT_FALSE(p->Settings().OnAir());
        EXPECT_EQ(OutputLayers[0]->GetOnAir(), 0);

        // Repeated failures refresh the one notice rather than pile up windows.
        for (int i = 0; i < 5; ++i)
            form_->Remote().SequencerTake(p);
        ASSERT_TRUE(settle());
        EXPECT_EQ(noticesShown().size(), 1);
    }
    closeAllNotices();

    // The operator's own click gets its box. Failures while it is open become notices instead of a
    // box on top of it: another click of the operator's that fails at once (a clip without a
    // player) and an automation take of the damaged page.
    const QString clip = dir_.filePath("clip.mov");
    QFile(clip).open(QIODevice::WriteOnly);
    TTitlePanel* clipPanel = panel(1, clip);
    int mostOpen = 0;
    bool arrived = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto open = TMessageForm::openForms();
        mostOpen = std::max<int>(mostOpen, int(open.size()));
        if (open.empty())
            return;
        if (!arrived) {
            arrived = true;
            ASSERT_TRUE(clickPanel(clipPanel));
            const TTake::Unattended automation(form_->Take());
            form_->Take().TakePageFile(form_.get(), damaged, false, false, 0, 0);
            return;
        }
        for (TMessageForm* form : open)
            form->answer(mrOk);
    });
    // Should a second box open after all, this answers both so the test fails instead of hanging.
    QTimer rescue;
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        const auto open = TMessageForm::openForms();
        mostOpen = std::max<int>(mostOpen, int(open.size()));
        if (open.size() >= 2)
            for (TMessageForm* form : open)
                form->answer(mrOk);
    });
    rescue.start(20);
    watch.start(5);
    ASSERT_TRUE(clickPanel(p));
    ASSERT_TRUE(ombrix::test::waitFor([&] { return arrived; })) << "the operator's box";
    ASSERT_TRUE(settle());
    EXPECT_EQ(mostOpen, 1) << "a box opened on top of another";
    EXPECT_TRUE(TMessageForm::openForms().isEmpty());
    const QStringList notices = noticesShown();
    ASSERT_EQ(notices.size(), 1);
    // The automation's failure came last, once the operator had answered.
    EXPECT_TRUE(notices[0].startsWith(failure)) << qPrintable(notices[0]);
    EXPECT_FALSE(p->Settings().OnAir());
    EXPECT_FALSE(clipPanel->Settings().OnAir());
}

TEST_F(TakeTest, PageTakesFinishAwayFromTheClickInTheOrderAskedAndBeforeWhatFollows)
{
    TTitlePanel* red = panel(0, page("red.pgw", 0, QColor(255, 0, 0)));
    TTitlePanel* green = panel(1, page("green.pgw", 0, QColor(0, 255, 0)));
    TTitlePanel* blue = panel(2, picture("blue.png", QColor(0, 0, 255)));

    // The click only asks for the take: the page is read and rendered away from the window.
    ASSERT_TRUE(clickPanel(red));
    EXPECT_TRUE(form_->Take().TakesPending());
    ASSERT_TRUE(clickPanel(green));
    ASSERT_TRUE(waitIdle(0));
    EXPECT_EQ(lastWrittenPixel(0, W / 2, H / 2), 0xFF00FF00u) << "the later page is on air";
    EXPECT_TRUE(green->Settings().OnAir());
    EXPECT_FALSE(red->Settings().OnAir());

    // A picture taken right after a page goes after it, not under it.
    ASSERT_TRUE(clickPanel(red));
    ASSERT_TRUE(clickPanel(blue));
    ASSERT_TRUE(waitIdle(0));
    EXPECT_EQ(lastWrittenPixel(0, W / 2, H / 2), 0xFF0000FFu);
    EXPECT_TRUE(blue->Settings().OnAir());
    EXPECT_FALSE(red->Settings().OnAir());

    // "Title Off" right after a page take takes off what that take put on air.
    ASSERT_TRUE(clickPanel(green));
    form_->Take().OnOffClick();
    ASSERT_TRUE(waitIdle(0));
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 0);
    EXPECT_FALSE(green->Settings().OnAir());
    EXPECT_FALSE(form_->OnOff->isChecked());
}

TEST_F(TakeTest, PlayerGetsTheTakeAndANewTakeClosesOnlyThePlayersOfItsLayer)
{
    TPlayerRequest seen;
    TTitlePanel* video = videoPanel(seen);
    video->Settings().SetGpiNumber(7);
    ASSERT_TRUE(clickPanel(video));
    ASSERT_EQ(OpenPlayers().size(), 1u);
    TPlayerWindow* player = OpenPlayers().front();
    EXPECT_EQ(seen.FileName, dir_.filePath("clip.mov"));
    EXPECT_EQ(seen.Layer, 0);
    EXPECT_EQ(seen.GpiNumber, 7);
    EXPECT_FALSE(seen.HeldAtStart);
    EXPECT_EQ(seen.Panel, video);
    EXPECT_TRUE(video->Settings().OnAir());

    auto* animation = new FakePlayer(TPlayerKind::Animation, 0);
    auto* other = new FakePlayer(TPlayerKind::Animation, 1);
    // The player starting releases the layer from everybody else but itself.
    ASSERT_TRUE(seen.OnStartPlay);
    seen.OnStartPlay(player);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(isOpen(animation));
    EXPECT_TRUE(isOpen(player));
    EXPECT_TRUE(isOpen(other));

    // A still take on layer 0 closes the clip; the player of layer 1 plays on.
    ASSERT_TRUE(clickPanel(panel(1, picture("red.png", QColor(255, 0, 0)))));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(isOpen(player));
    EXPECT_TRUE(isOpen(other));
    ASSERT_TRUE(waitIdle(0));

    // "Title Off" takes off what plays on layers 0 to 2.
    form_->OnOff->click();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(isOpen(other));
    ASSERT_TRUE(waitIdle(0));
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 0);
    EXPECT_FALSE(form_->OnOff->isChecked());
}

TEST_F(TakeTest, AClipWindowsChangesReachThePanelWhole)
{
    TPlayerRequest seen;
    TTitlePanel* video = videoPanel(seen);
    video->Settings().SetMasterAlpha(200);
    ASSERT_TRUE(clickPanel(video));
    ASSERT_EQ(OpenPlayers().size(), 1u);
    ASSERT_TRUE(seen.OnClipChanged);
    ASSERT_TRUE(seen.ReadClip);

    // Every value differs from the panel's; "Show First Frame" is one the video window stores.
    TClipSettings changed;
    ASSERT_TRUE(seen.ReadClip(changed));
    changed.X = 33;
    changed.Y = -44;
    changed.Resize = !changed.Resize;
    changed.ResizeWidth = 320;
    changed.ResizeHeight = 240;
    changed.Loop = !changed.Loop;
    changed.LoopToEnd = !changed.LoopToEnd;
    changed.Paused = !changed.Paused;
    changed.Revers = !changed.Revers;
    changed.AudioDelay = 120;
    changed.ShowFrame = 7;
    changed.LastFrameTime = 25;
    changed.Wide16x9 = !changed.Wide16x9;
    changed.LayerFlag = !changed.LayerFlag;
    changed.Mixing = !changed.Mixing;
    changed.MasterAlpha = 10; // the level has its own dialog: a window never sets it
    seen.OnClipChanged(changed);

    const TClipSettings now = video->Settings().ClipSettings();
    EXPECT_EQ(now.X, 33);
    EXPECT_EQ(now.Y, -44);
    EXPECT_EQ(now.Resize, changed.Resize);
    EXPECT_EQ(now.ResizeWidth, 320);
    EXPECT_EQ(now.ResizeHeight, 240);
    EXPECT_EQ(now.Loop, changed.Loop);
    EXPECT_EQ(now.LoopToEnd, changed.LoopToEnd);
    EXPECT_EQ(now.Paused, changed.Paused);
    EXPECT_EQ(now.Revers, changed.Revers);
    EXPECT_EQ(now.AudioDelay, 120);
    EXPECT_EQ(now.ShowFrame, 7);
    EXPECT_EQ(now.LastFrameTime, 25);
    EXPECT_EQ(now.Wide16x9, changed.Wide16x9);
    EXPECT_EQ(now.LayerFlag, changed.LayerFlag);
    EXPECT_EQ(now.Mixing, changed.Mixing);
    EXPECT_EQ(now.MasterAlpha, 200);
}

TEST_F(TakeTest, TextItemsCrawlTimedOrAsAPageBySpeed)
{
    std::vector<TPlayerRequest> seen;
    for (TPlayerKind kind : {TPlayerKind::TimedTextCrawl, TPlayerKind::Animation})
        RegisterPlayerCreator(kind, [&seen](const TPlayerRequest& request) {
            seen.push_back(request);
            return new FakePlayer(request.Kind, request.Layer);
        });
    const QString text = dir_.filePath("news.txt");
    QFile(text).open(QIODevice::WriteOnly);
    struct Case {
        const char* name;
        int speed;            // in the panel's record; -1: no record
        bool loop;
        TPlayerKind kind;
        int playerSpeed;
        int keptSpeed;        // what the panel keeps as its speed
    };
    const Case cases[] = {
        {"timed", 35, true, TPlayerKind::TimedTextCrawl, 35, 35},
        {"page crawl", 30, false, TPlayerKind::Animation, 3, 30},
        {"speed 0 is 30", 0, false, TPlayerKind::Animation, 3, 30},
        {"too fast is 30", 501, false, TPlayerKind::Animation, 3, 30},
        // The window's default record, filled from the crawl dialog's defaults at start.
        {"no record: the program's default", -1, true, TPlayerKind::Animation, 3, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTitlePanel* p = panel(3, text);
        if (c.speed >= 0) {
            CrawlSettingsRecord record;
            record.Style = TNewFontDialog().SaveToBytes();
            record.Loop = c.loop ? CrawlSettingsRecord::LoopMark : 0;
            record.Position = 300;
            record.Speed = std::uint16_t(c.speed);
            ASSERT_TRUE(p->Settings().SetCrawlData(record.ToBytes()));
        } else {
            p->Settings().SetCrawlData({});
        }
        seen.clear();
        ASSERT_TRUE(clickPanel(p));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].Kind, c.kind);
        EXPECT_EQ(seen[0].Speed, c.playerSpeed);
        EXPECT_EQ(p->Settings().X(), c.keptSpeed);
        EXPECT_EQ(p->Settings().Loop(), c.loop);
        EXPECT_TRUE(p->Settings().OnAir());
        EXPECT_TRUE(p->Settings().HasCrawlData());
        // The player ends: the panel's mark goes; a timed crawl keeps what the operator changed.
        p->Settings().SetX(45);
        seen[0].OnEndPlay(p);
        EXPECT_FALSE(p->Settings().OnAir());
        if (c.kind == TPlayerKind::TimedTextCrawl) {
            EXPECT_EQ(CrawlSettingsRecord::Parse(p->Settings().CrawlData())->Speed, 45);
        }
        for (TPlayerWindow* player : std::vector<TPlayerWindow*>(OpenPlayers()))
            delete player;
    }
}

TEST_F(TakeTest, AClickDuringAReleaseFollowsItInsteadOfBeingClosedByIt)
{
    RegisterPlayerCreator(TPlayerKind::Video, [](const TPlayerRequest& request) {
        return new FakePlayer(request.Kind, request.Layer);
    });
    // A player that takes a while to close, as one that stops its threads does.
    struct SlowPlayer : FakePlayer {
        SlowPlayer() : FakePlayer(TPlayerKind::Roll, 0, false) {}
        void Close() override { QTimer::singleShot(300, this, [this] { deleteLater(); }); }
    };
    new SlowPlayer;
    const QString clip = dir_.filePath("clip.mov");
    QFile(clip).open(QIODevice::WriteOnly);
    TTitlePanel* video = panel(0, clip);
    QTimer::singleShot(50, [&] { EXPECT_TRUE(clickPanel(video)); });
    form_->Take().ReleaseLayer(0, true, nullptr);
    ASSERT_TRUE(ombrix::test::waitFor(
        [] { return OpenPlayers().size() == 1 && OpenPlayers().front()->Kind() == TPlayerKind::Video; }));
    EXPECT_TRUE(video->Settings().OnAir());
}

TEST_F(TakeTest, DecliningTitleOffKeepsTheTitleButThePlayersAreGone)
{
    TTitlePanel* red = panel(0, picture("red.png", QColor(255, 0, 0)));
    ASSERT_TRUE(clickPanel(red));
    ASSERT_TRUE(waitIdle(0));
    auto* player = new FakePlayer(TPlayerKind::Animation, 1);
    auto* logoPlayer = new FakePlayer(TPlayerKind::Animation, 3);

    form_->Query->setChecked(true);
    BoxAnswerer no(mrNo);
    form_->OnOff->click();
    ASSERT_TRUE(waitIdle(0));
    EXPECT_EQ(no.Texts, QStringList {QStringLiteral("E X E C U T E ?")});
    EXPECT_FALSE(isOpen(player));
    EXPECT_TRUE(isOpen(logoPlayer));
    EXPECT_EQ(OutputLayers[0]->GetOnAir(), 1);
    EXPECT_TRUE(red->Settings().OnAir());
    EXPECT_TRUE(form_->OnOff->isChecked());
}

TEST_F(TakeTest, ReleaseMarksReplacedPagesAndGivesUpOnAPlayerThatDoesNotClose)
{
    // Watch the flag as the player is asked to close (it is gone afterwards).
    struct Watch : FakePlayer {
        Watch(int layer, bool closes, bool& replacedAtClose)
            : FakePlayer(TPlayerKind::Animation, layer, closes)
            , seen_(replacedAtClose)
        {
        }
        void Close() override
        {
            seen_ = Replaced;
            FakePlayer::Close();
        }
        bool& seen_;
    };
    bool replacedAtClose = false;
    new Watch(2, true, replacedAtClose);
    EXPECT_TRUE(form_->Take().ReleaseLayer(2, false, nullptr));
    EXPECT_TRUE(replacedAtClose);

    bool takenOffReplaced = true;
    auto* takenOff = new Watch(2, false, takenOffReplaced);
    auto* stuck = new FakePlayer(TPlayerKind::Roll, 2, false);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(form_->Take().ReleaseLayer(2, true, nullptr));
    ASSERT_TRUE(settle());
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(stuck->closeAsked);
    EXPECT_TRUE(takenOff->closeAsked);
    EXPECT_FALSE(takenOffReplaced);
    // Nothing left to close on an empty layer.
    EXPECT_FALSE(form_->Take().ReleaseLayer(1, true, nullptr));
}

TEST_F(TakeTest, LogoButtonShowsAndHidesTheLastLogoWithoutTouchingTheTitles)
{
    TTitlePanel* logo = form_->LogoPanel(0);
    logo->Settings().SetFileName(picture("logo.png", QColor(10, 200, 30)));
    // Without a logo taken since start the button changes nothing.
    form_->LogoButton->click();
    ASSERT_TRUE(waitIdle(3));
    EXPECT_EQ(OutputLayers[3]->GetOnAir(), 0);
    form_->LogoButton->click();

    ASSERT_TRUE(clickPanel(logo));
    ASSERT_TRUE(waitIdle(3));
    EXPECT_EQ(lastWrittenPixel(3, 5, 5), 0xFF0AC81Eu);
    EXPECT_EQ(OutputLayers[3]->GetOnAir(), 1);
    EXPECT_TRUE(form_->LogoButton->isChecked());
    EXPECT_EQ(form_->Take().CurrentLogoPanel(), logo);

    form_->OnOff->click();       // titles off: the logo stays
    ASSERT_TRUE(waitIdle(3));
    EXPECT_EQ(OutputLayers[3]->GetOnAir(), 1);

    form_->LogoButton->click();  // up: logo off
    ASSERT_TRUE(waitIdle(3));
    EXPECT_EQ(OutputLayers[3]->GetOnAir(), 0);
    form_->LogoButton->click();  // down: the same logo again, cut
    ASSERT_TRUE(waitIdle(3));
    EXPECT_EQ(OutputLayers[3]->GetOnAir(), 1);
    EXPECT_EQ(lastWrittenPixel(3, 5, 5), 0xFF0AC81Eu);

    // Declined: the logo stays and the button still says so.
    form_->Query->setChecked(true);
    BoxAnswerer no(mrNo);
    form_->LogoButton->click();
    ASSERT_TRUE(waitIdle(3));
    EXPECT_EQ(no.Texts, QStringList {QStringLiteral("E X E C U T E ?")});
    EXPECT_TRUE(form_->LogoButton->isChecked());
    EXPECT_EQ(OutputLayers[3]->GetOnAir(), 1);
}

// A logo whose picture cannot be read takes nothing: the logo layer keeps what it shows, the
// "Logo" button says what the layer shows, and the operator is told: in a box for a click on a
// logo panel or on the button, in a notice for a panel command that takes the logo again.
TEST_F(TakeTest, ALogoThatCannotBeReadKeepsTheLogoLayerAndTellsTheOperator)
{
    TTitlePanel* logo = form_->LogoPanel(0);
    TTitlePanel* other = form_->LogoPanel(1);
    const auto damage = [&](const QString& name) {
        return ombrix::test::writeTestFile(dir_.path(), name, "not a picture");
    };
    const struct {
        const char* what;
        bool box;        // else a notice
        bool logoShown;  // what the layer and the button show afterwards
        std::function<QString()> take; // the file that cannot be read
    } ways[] = {
        {"a click on another logo panel", true, true,
         [&] {
             other->Settings().SetFileName(damage("other.png"));
             EXPECT_TRUE(clickPanel(other));
             return other->Settings().FileName();
         }},
        {"the button down again, the logo's file damaged meanwhile", true, false,
         [&] {
             EXPECT_TRUE(clickPanel(form_->LogoButton)); // up: the logo off
             EXPECT_TRUE(waitIdle(3));
             damage("logo.png");
             EXPECT_TRUE(clickPanel(form_->LogoButton)); // down: the logo again
             return logo->Settings().FileName();
         }},
        {"a panel command taking the logo again, its file damaged meanwhile", false, true,
         [&] {
             damage("logo.png");
             form_->Remote().RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::ExecuteOrRetakeLogo));
             return logo->Settings().FileName();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        closeAllNotices();
        other->Settings().SetFileName(QString());
        logo->Settings().SetFileName(picture("logo.png", QColor(10, 200, 30)));
        ASSERT_TRUE(clickPanel(logo));
        ASSERT_TRUE(waitIdle(3));
        ASSERT_EQ(lastWrittenPixel(3, 5, 5), 0xFF0AC81Eu);

        BoxAnswerer ok(mrOk);
        const QString file = way.take();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return !ok.Texts.isEmpty() || !noticesShown().isEmpty(); }))
            << "the operator is told";
        ASSERT_TRUE(waitIdle(3));
        const QStringList told = way.box ? ok.Texts : noticesShown();
        ASSERT_EQ(told.size(), 1) << qPrintable(ok.Texts.join(u'|') + u'|' + noticesShown().join(u'|'));
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("Cannot load ") + file)) << qPrintable(told[0]);
        if (!way.box)
            EXPECT_TRUE(ok.Texts.isEmpty()) << qPrintable(ok.Texts.join(u'|'));
        EXPECT_EQ(lastWrittenPixel(3, 5, 5), 0xFF0AC81Eu) << "the logo was written over";
        EXPECT_EQ(OutputLayers[3]->GetOnAir(), way.logoShown ? 1 : 0);
        EXPECT_EQ(form_->LogoButton->isChecked(), way.logoShown);
        if (way.logoShown)
            EXPECT_TRUE(logo->Settings().OnAir());
        EXPECT_FALSE(other->Settings().OnAir());
    }
}

TEST_F(TakeTest, ClosingTheWindowEndsInTimeWhileAnotherProgramHoldsEveryLayer)
{
    form_->show();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return form_->IsActivated(); }));
    TTitlePanel* logo = form_->LogoPanel(0);
    logo->Settings().SetFileName(picture("logo.png", QColor(10, 200, 30)));
    // The operator's way: Ctrl+Shift+Z puts the panels into the take mode, a click takes the logo.
    QTest::keyClick(form_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(logo->Mode(), 1);
    auto* logoButton = logo->findChild<QPushButton*>();
    ASSERT_NE(logoButton, nullptr);
    QTest::mouseClick(logoButton, Qt::LeftButton);
    ASSERT_TRUE(waitIdle(3));
    ASSERT_EQ(OutputLayers[3]->GetOnAir(), 1);
    QTest::mouseClick(form_->LogoButton, Qt::LeftButton); // up: logo off
    ASSERT_TRUE(waitIdle(3));

    // Another program holds every layer's mutex (a control panel in the middle of a write, a
    // hung peer) for far longer than the test.
    const auto holders = ombrix::test::holdLayers(QStringLiteral("OmbrixMap"), 4, 60000);
    ASSERT_FALSE(holders.empty());
    const auto before = ombrix::test::ringPrints(OutputLayers);

    // The logo cut and "All Off" are queued and wait for the layers.
    QTest::mouseClick(form_->LogoButton, Qt::LeftButton); // down: the logo again, cut
    form_->Remote().RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::AllOff));
    EXPECT_TRUE(form_->Take().Queue().IsBusy(*OutputLayers[3]));

    QElapsedTimer timer;
    timer.start();
    form_->close();
    form_.reset();
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(ombrix::test::ringPrints(OutputLayers), before) << "a layer was written without its mutex";
}

// Closing the window while players write the layers: nothing waits on the window's thread, the
// players go first (one that never answers within the take's time-out), and the window then
// closes by itself.
TEST_F(TakeTest, ClosingTheWindowEndsItsPlayersFirstThenCloses)
{
    form_->show();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return form_->IsActivated(); }));
    // Notes whether the window was still there when the player went.
    struct Watched : FakePlayer {
        Watched(int layer, bool closes, const QWidget& window, int& goneWithWindowShown)
            : FakePlayer(TPlayerKind::Animation, layer, closes)
            , window_(window)
            , gone_(goneWithWindowShown)
        {
        }
        ~Watched() override
        {
            if (window_.isVisible())
                ++gone_;
        }
        const QWidget& window_;
        int& gone_;
    };
    int goneWithWindowShown = 0;
    auto* clip = new Watched(0, true, *form_, goneWithWindowShown);
    auto* logo = new Watched(3, true, *form_, goneWithWindowShown);
    auto* stuck = new FakePlayer(TPlayerKind::Roll, 2, false);

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(form_->close()) << "the window went before its players";
    // The old close waited out the player that never answers (500 ms) right here.
    EXPECT_LT(timer.elapsed(), 400) << "the close waited on the window's thread";
    EXPECT_TRUE(form_->isVisible());
    EXPECT_TRUE(clip->closeAsked || logo->closeAsked || stuck->closeAsked);

    ASSERT_TRUE(ombrix::test::waitFor([&] { return !form_->isVisible(); }, 5000));
    EXPECT_EQ(goneWithWindowShown, 2);
    EXPECT_FALSE(isOpen(clip));
    EXPECT_FALSE(isOpen(logo));
    EXPECT_TRUE(stuck->closeAsked);
}

TEST_F(TakeTest, WindowStaysResponsiveDuringALongTransitionAndTakesQueue)
{
    FakeOutput output(40);
    chooseTransition(*form_->Transitions, QStringLiteral("Wipe Down"));
    form_->Transitions->TransitionTime->setValue(125);
    EXPECT_EQ(form_->Transitions->TransitionType, 5);

    TTitlePanel* red = panel(0, picture("red.png", QColor(255, 0, 0)));
    TTitlePanel* blue = panel(1, picture("blue.png", QColor(0, 0, 255)));
    ASSERT_TRUE(clickPanel(red));
    ASSERT_TRUE(clickPanel(blue));
    // The first wipe is 73 frames, one taken every 40 ms: a click that waited for it would come
    // back after at least 70 of them; a loaded machine that starves this thread needs seconds to
    // reach 60.
    EXPECT_LT(output.shown(0), 60u);
    EXPECT_TRUE(form_->Take().Queue().IsBusy(*OutputLayers[0]));
    bool ticked = false;
    QTimer::singleShot(50, [&] { ticked = true; });
    EXPECT_TRUE(ombrix::test::waitFor([&] { return ticked; }, 1000));

    ASSERT_TRUE(waitIdle(0));
    // The second take ran after the first, whole: the shown frame is all blue.
    {
        const ombrix::WaitOnWindowThreadAllowed waits; // the test stands in for a thread that may wait
        LayerWriter::WaitDrained(*OutputLayers[0], LayerWriter::DrainWaitMs, LayerWriter::NoStop);
    }
    const auto* shown = reinterpret_cast<const std::uint32_t*>(OutputLayers[0]->FrameAddress(OutputLayers[0]->GetReadIndex()));
    for (int y : {0, 1, H / 2, H - 2, H - 1})
        EXPECT_EQ(shown[std::size_t(y) * LayerLayout::FrameWidth + 3], 0xFF0000FFu) << "row " << y;
    EXPECT_TRUE(blue->Settings().OnAir());
    EXPECT_FALSE(red->Settings().OnAir());
}

TEST_F(TakeTest, DeletingTheMiddleStoreMovesTheLaterStoreDown)
{
    form_->New1Click();
    form_->New1Click();
    ASSERT_EQ(form_->StoreCount(), 3);
    const QString file = picture("third.png", QColor(1, 1, 1));
    form_->StorePanels(2).at(4)->Settings().SetFileName(file);
    form_->StillPages->setCurrentIndex(1);
    {
        BoxAnswerer yes(mrYes);
        form_->Delete1Click();
        EXPECT_EQ(yes.Texts.size(), 1);
    }
    ASSERT_EQ(form_->StoreCount(), 2);
    const QString base = QString::fromLatin1(TMainForm::RegistryBase);
    EXPECT_FALSE(ombrix::RegistryKey::exists(base + "\\Store2"));
    EXPECT_EQ(ombrix::RegistryKey(base + "\\Store1").readString("FileName4").value_or(QString()), file);
    TTitlePanel* moved = form_->StorePanels(1).at(4);
    EXPECT_EQ(moved->Settings().FileName(), file);
    // It saves under its new key.
    moved->Settings().SetX(12);
    EXPECT_EQ(ombrix::RegistryKey(base + "\\Store1").readInteger("X4").value_or(0), 12);
    EXPECT_EQ(ombrix::RegistryKey(base).readInteger("PageCount").value_or(0), 2);
}

} // namespace

namespace {

// An uncompressed 32-bit TGA of one colour, top-down.
bool writeSolidTga(const QString& path, int width, int height, Color32 colour)
{
    QByteArray data = ombrix::test::tgaHeader(2, width, height, 32, 0x28);
    for (int i = 0; i < width * height; ++i)
        data.append(reinterpret_cast<const char*>(&colour), 4);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

bool samePicture(const TBitmap32& a, const TBitmap32& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y))
                return false;
    return true;
}

} // namespace

TEST_F(TakeTest, APlayingSequenceFollowsItsPanelAndItsWindowKeepsThePanelsEdits)
{
    constexpr int SeqW = 64;
    constexpr int SeqH = 48;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(writeSolidTga(dir_.filePath(QStringLiteral("live_%1.tga").arg(i, 4, 10, QLatin1Char('0'))), SeqW,
                                  SeqH, Color32Of(std::uint8_t(100 + i), 0x20, 0x30, 255)));
    TTitlePanel* p = panel(0, dir_.filePath(QStringLiteral("live_0000.tga")));
    p->Settings().SetLoop(true);
    p->Settings().SetX(200);
    p->Settings().SetY(0);
    p->Settings().SetMasterAlpha(255);
    RegisterTgaSequencePlayer();
    struct Unregister {
        ~Unregister() { RegisterPlayerCreator(TPlayerKind::TgaSequence, {}); }
    } unregister;

    ombrix::test::LayerReader::Options options;
    options.Probes = {QPoint(210, 10), QPoint(610, 10), QPoint(410, 10)};
    options.PaceMs = 20;
    ombrix::test::LayerReader tap(*OutputLayers[0], std::move(options));
    const auto alphaAt = [&](std::size_t probe) {
        const auto frames = tap.shown();
        return frames.empty() ? -1 : int(frames.back().probes[probe] >> 24);
    };

    ASSERT_TRUE(clickPanel(p));
    ASSERT_TRUE(ombrix::test::waitFor([&] { return alphaAt(0) == 255; }, 10000)) << alphaAt(0);
    TRunTGAVideo* window = nullptr;
    for (TPlayerWindow* player : OpenPlayers())
        if (auto* sequence = dynamic_cast<TRunTGAVideo*>(player))
            window = sequence;
    ASSERT_NE(window, nullptr);
    const QPointer<TRunTGAVideo> alive(window);

    // "Mixing Level..." 130 and X 600 at the panel while it plays: the picture moves and fades.
    p->Settings().SetMasterAlpha(130);
    p->Settings().SetX(600);
    EXPECT_TRUE(ombrix::test::waitFor([&] { return alphaAt(0) == 0 && alphaAt(1) > 100 && alphaAt(1) < 160; }, 5000))
        << "left probe " << alphaAt(0) << ", right probe " << alphaAt(1);
    EXPECT_EQ(window->XPos->value(), 600);

    // The window's Loop goes to the panel and leaves the panel's position alone, also one set
    // just before the click.
    const QPoint onTheBox(6, window->Loop->height() / 2);
    QTest::mouseClick(window->Loop, Qt::LeftButton, {}, onTheBox);
    EXPECT_FALSE(p->Settings().Loop());
    EXPECT_EQ(p->Settings().X(), 600);
    p->Settings().SetX(400);
    QTest::mouseClick(window->Loop, Qt::LeftButton, {}, onTheBox);
    EXPECT_TRUE(p->Settings().Loop());
    EXPECT_EQ(p->Settings().X(), 400);
    EXPECT_TRUE(ombrix::test::waitFor([&] { return alphaAt(2) > 100 && alphaAt(1) == 0; }, 5000));

    QTest::mouseClick(window->ExitButton, Qt::LeftButton);
    EXPECT_TRUE(ombrix::test::waitFor([&] { return alive.isNull(); }, 10000));
}

TEST_F(TakeTest, AClipThatCannotPlaySaysSoAndItsPanelSaysItCannotBeShown)
{
    RegisterTgaSequencePlayer();
    RegisterVideoPlayer();
    struct Unregister {
        ~Unregister() { RegisterPlayerCreator(TPlayerKind::TgaSequence, {}); }
    } unregister;
    TBitmap32 loading(160, 120);
    DrawLoadingPicture(loading);
    const struct Case {
        const char* name;
        const char* file;
        QByteArray bytes;
    } cases[] = {
        {"a broken avi", "broken.avi", QByteArray("RIFF\x10\0\0\0AVI LIST", 16) + QByteArray(4000, 'x')},
        {"a broken mov", "broken.mov", QByteArray("\0\0\0\x14" "ftypqt  ", 12) + QByteArray(4000, 'x')},
        {"an avi that is no clip at all", "text.avi", QByteArray("just some text\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir_.filePath(QString::fromLatin1(c.file));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        TTitlePanel* p = panel(3, file);
        TBitmap32 failed(p->Picture().Width(), p->Picture().Height());
        DrawFailedPicture(failed);
        p->LoadImage();
        EXPECT_TRUE(ombrix::test::waitFor([&] { return samePicture(p->Picture(), failed); }, 20000))
            << "the panel still says " << (samePicture(p->Picture(), loading) ? "\"Loading...\"" : "something else");

        ASSERT_TRUE(clickPanel(p));
        const QString expected = QStringLiteral("Clip %1 cannot be played: ").arg(QString::fromLatin1(c.file));
        EXPECT_TRUE(ombrix::test::waitFor([&] {
            const QStringList notices = noticesShown();
            return std::any_of(notices.begin(), notices.end(), [&](const QString& t) { return t.startsWith(expected); });
        }, 20000)) << noticesShown().join(u'|').toStdString();
        EXPECT_TRUE(ombrix::test::waitFor([] { return OpenPlayers().empty(); }, 20000)) << "the player closes";
        EXPECT_TRUE(ombrix::test::waitFor([&] { return !p->Settings().OnAir(); }, 5000));
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* notice = qobject_cast<TMSG_Window*>(widget))
                notice->close();
        EXPECT_TRUE(ombrix::test::waitFor([] { return noticesShown().isEmpty(); }, 5000));
    }
}

namespace {

// Stands a layer that could not be opened in for program layer N while it lives (a layer the
// shared memory refused at start-up), and puts the real one back after.
class UnopenedLayer {
public:
    explicit UnopenedLayer(int n)
        : n_(std::size_t(n))
        , real_(std::move(OutputLayers[n_]))
    {
        OutputLayers[n_] = TMemoryLayer::OpenExisting(QStringLiteral("NoSuchMap"), std::uint8_t(n));
    }
    ~UnopenedLayer() { OutputLayers[n_] = std::move(real_); }
    UnopenedLayer(const UnopenedLayer&) = delete;
    UnopenedLayer& operator=(const UnopenedLayer&) = delete;

private:
    std::size_t n_;
    std::unique_ptr<TMemoryLayer> real_;
};

// Notes every notice the take gives, and shows it as before.
void recordNotices(TTake& take, QStringList& told)
{
    take.ShowNotice = [shown = take.ShowNotice, &told](const QString& text) {
        told << text;
        if (shown)
            shown(text);
    };
}

} // namespace

// A take whose picture does not reach its layer says so once, in a notice and never in a box,
// with the layer and the reason, whoever started it; a take that lands says nothing.
TEST_F(TakeTest, ATakeThatDoesNotReachAirSaysSoOnceWithTheLayerAndTheReason)
{
    QStringList told;
    recordNotices(form_->Take(), told);
    struct Case {
        const char* name;
        int layer;
        int cutTime;         // frames of the cross-fade; 0 a hard cut
        bool held;           // another program keeps the layer's mutex
        bool opened;
        bool unattended;
        QString expected;    // the one notice; empty: none
    };
    const Case cases[] = {
        {"a cut that lands", 1, 0, false, true, false, {}},
        {"a cross-fade that lands", 1, 2, false, true, true, {}},
        {"a cross-fade while another program keeps the layer", 0, 2, true, true, false,
         "Layer 0: the take did not reach air: another writer kept the layer busy"},
        {"the same started by automation", 0, 2, true, true, true,
         "Layer 0: the take did not reach air: another writer kept the layer busy"},
        {"a layer that could not be opened", 2, 0, false, false, false,
         "Layer 2: the take did not reach air: the layer is not open"},
    };
    BoxAnswerer ok(mrOk);
    TTitlePanel* p = panel(0, picture("red.png", QColor(255, 0, 0)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeAllNotices();
        told.clear();
        form_->Transitions->CutTime->setValue(c.cutTime);
        p->Settings().SetOutputLayer(c.layer);
        std::unique_ptr<ombrix::test::MutexHolder> holder;
        if (c.held) {
            holder = std::make_unique<ombrix::test::MutexHolder>(QStringLiteral("OmbrixMap"), c.layer, 20000);
            ASSERT_TRUE(holder->waitHeld());
        }
        std::optional<UnopenedLayer> unopened;
        if (!c.opened)
            unopened.emplace(c.layer);
        TMemoryLayer* target = OutputLayers[std::size_t(c.layer)].get();
        bool finished = false;
        const auto connection = QObject::connect(&form_->Take().Queue(), &LayerQueue::JobFinished,
                                                 [&](TMemoryLayer* layer) { finished = finished || layer == target; });
        if (c.unattended) {
            form_->Remote().SequencerTake(p);
        } else {
            ASSERT_TRUE(clickPanel(p));
        }
        // The take has ended on the layer's queue (a layer not open has no queue to wait for).
        ASSERT_TRUE(settle());
        if (c.opened)
            ASSERT_TRUE(ombrix::test::waitFor([&] { return finished; }, 20000));
        QObject::disconnect(connection);
        EXPECT_EQ(told.join(u'|').toStdString(), c.expected.toStdString());
        EXPECT_EQ(noticesShown().join(u'|').toStdString(), c.expected.toStdString());
    }
    EXPECT_TRUE(ok.Texts.isEmpty()) << qPrintable(ok.Texts.join(u'|'));
}

// "All Off" names the layers it could not clear in one notice once every clear has ended, and
// brings the output back all the same; with every layer cleared it says nothing.
TEST_F(TakeTest, AllOffNamesTheLayersItCouldNotClearInOneNotice)
{
    QStringList told;
    recordNotices(form_->Take(), told);
    BoxAnswerer ok(mrOk);
    const auto allOff = [&] {
        form_->Remote().RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::AllOff));
        // The output comes back once the last clear has ended.
        return ombrix::test::waitFor([] { return OutputLayers[0]->GetOutputDisabled() == 0; }, 20000)
            && settle();
    };

    ASSERT_TRUE(allOff());
    EXPECT_EQ(told.join(u'|').toStdString(), "");

    {
        const UnopenedLayer one(1);
        const UnopenedLayer three(3);
        ASSERT_TRUE(allOff());
    }
    EXPECT_EQ(told.join(u'|').toStdString(), "Layer 1: the All Off clear did not reach air: the layer is not open\n"
                                              "Layer 3: the All Off clear did not reach air: the layer is not open");
    EXPECT_EQ(noticesShown(), told);
    EXPECT_TRUE(ok.Texts.isEmpty()) << qPrintable(ok.Texts.join(u'|'));
}

namespace {

// A clip window as the take opens it: it begins on the next turn of the event loop, and asked to
// close it goes on writing its last frames for a while before its end is reported.
class SlowlyClosingClip : public TPlayerDialog {
public:
    static constexpr int CloseMs = 150;

    explicit SlowlyClosingClip(const TPlayerRequest& Request)
        : TPlayerDialog(nullptr, {})
        , layer_(Request.Layer)
        , owner_(Request.Owner)
    {
        GpiNumber = Request.GpiNumber;
        OnStartPlay = Request.OnStartPlay;
        OnEndPlay = Request.OnEndPlay;
        QTimer::singleShot(0, this, [this] { StartPlay([this] { playing = true; }); });
    }
    TPlayerKind Kind() const override { return TPlayerKind::Video; }
    int Layer() const override { return layer_; }
    bool playing = false;

protected:
    bool StopPlay() override
    {
        QTimer::singleShot(CloseMs, this, [this] { PostPlayEnded(); });
        return true;
    }
    QWidget* EndOwner() const override { return owner_; }

private:
    int layer_;
    QPointer<QWidget> owner_;
};

} // namespace

TEST_F(TakeTest, AGpiTakeRightAfterAReleaseTakesTheClipPanelAgain)
{
    // Each GPI take opens a clip window of its own; the release before it leaves the last one
    // closing, which must not swallow the take.
    std::vector<QPointer<SlowlyClosingClip>> opened;
    RegisterPlayerCreator(TPlayerKind::Video, [&opened](const TPlayerRequest& request) {
        opened.emplace_back(new SlowlyClosingClip(request));
        return opened.back().data();
    });
    const QString clip = dir_.filePath("clip.mov");
    QFile(clip).open(QIODevice::WriteOnly);
    panel(0, clip)->Settings().SetGpiNumber(7);
    const auto playingNow = [&](std::size_t count) {
        return opened.size() == count && opened.back() && opened.back()->playing && !opened.back()->IsClosing();
    };

    form_->Remote().RunPanelCommand(PanelCommand::Take(7));
    ASSERT_TRUE(ombrix::test::waitFor([&] { return playingNow(1); }));
    for (int n = 0; n < 15; ++n) {
        // 0 to 98 ms after the release: all within the old window's close.
        const int afterMs = n * 7;
        SCOPED_TRACE(afterMs);
        form_->Remote().RunPanelCommand(PanelCommand::Of(PanelCommand::Kind::Clear));
        ASSERT_TRUE(opened.back() && opened.back()->IsClosing()) << "the release closes the clip";
        QTimer::singleShot(afterMs, form_.get(), [this] { form_->Remote().RunPanelCommand(PanelCommand::Take(7)); });
        ASSERT_TRUE(ombrix::test::waitFor([&] { return playingNow(std::size_t(n) + 2); }, 5000))
            << "the take after the release did not open the clip again (" << opened.size() << " opened)";
    }
}
