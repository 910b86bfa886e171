// The playout window as an operator meets it: the option dialogs a panel's menu opens and what
// they change on air, the default text crawl of a fresh installation, the panels' on-air badges
// following what really is on the layers, and the warnings a page that cannot play gives.
#include "medialib/forms/TMSG_Window.h"
#include "air/forms/TMainForm.h"
#include "air/panels/TTitlePanel.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"
#include "platform/graphics/TBitmap32.h"
#include "platform/system/Registry.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "players/animation/TPlayAnimation.h"
#include "players/animation/TAnimatedPageRenderer.h"
#include "players/core/TPlayerWindow.h"
#include "players/crawl/CrawlSettingsRecord.h"
#include "players/crawl/TCrawlForm.h"
#include "players/tga/TRunTGAVideo.h"
#include "players/video/TVideoProp.h"
#include "support/ClickPanel.h"
#include "support/OutputLayers.h"
#include "support/TestEnvironment.h"
#include "support/WhenShown.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using air::TMainForm;

namespace {

// W and H are the output frame size in pixels: the rings are opened at this size, the pages place
// their fields inside it, and the default crawl position is derived from H.
constexpr int W = 720;
constexpr int H = 576;

using ombrix::test::clickPanel;
using ombrix::test::waitFor;
using ombrix::test::whenShown;

// Takes one frame off each layer every few milliseconds, as the control panel does, so players
// keep writing.
class Consumer {
public:
    // The thread starts as soon as the object is built and, on each pass, takes one frame from
    // every ring in OutputLayers. Each test declares it before the form, and locals are destroyed
    // in reverse order, so frames are still being taken while the form shuts down.
    Consumer()
        : thread_([this] {
              while (!stop_) {
                  for (const auto& layer : OutputLayers)
                      layer->TakeNextFrame();
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~Consumer()
    {
        // The loop checks only stop_, so without setting it first the join would wait for ever.
        stop_ = true;
        thread_.join();
    }

private:
    // The flag is atomic because the test thread writes it while the consumer thread reads it.
    std::atomic<bool> stop_ {false};
    // This member is declared after stop_, and members are initialised in declaration order, so
    // stop_ already holds false when the thread first reads it.
    std::thread thread_;
};

// Reads the alpha byte, the top 8 bits of a 32-bit pixel, at (x, y) in the frame that was written
// last to the given ring. The ring must be open, x must be below W and y below H.
std::uint8_t lastWrittenAlpha(int layerNumber, int x, int y)
{
    TMemoryLayer* layer = OutputLayers[std::size_t(layerNumber)].get();
    const int count = layer->GetFrameCount();
    // Steps back one slot from the write index and wraps around. Adding count keeps the sum from
    // going negative: with 4 frames and write index 0, (0 + 4 - 1) % 4 = 3, which is the last
    // slot.
    const int index = (layer->GetWriteIndex() + count - 1) % count;
    // Moves y rows of RowStride bytes into the frame and then reads it as 32-bit pixels, so row[x]
    // is pixel x of that row.
    const auto* row = reinterpret_cast<const std::uint32_t*>(layer->FrameAddress(index)
                                                             + std::size_t(y) * LayerLayout::RowStride);
    return std::uint8_t(row[x] >> 24);
}

// Returns the first open player whose dynamic type is T, or nullptr when there is none. If several
// match, the order of OpenPlayers decides which one is returned.
template <class T>
T* openPlayerOf()
{
    for (TPlayerWindow* player : OpenPlayers())
        if (auto* typed = dynamic_cast<T*>(player))
            return typed;
    return nullptr;
}

// Collects the label text of every visible TMSG_Window at top level. Hidden windows are skipped,
// so a warning that has closed no longer counts.
QStringList timedMessages()
{
    QStringList texts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* message = qobject_cast<TMSG_Window*>(w); message && message->isVisible())
            texts << message->Label->text();
    return texts;
}

class OperatorTest : public ::testing::Test {
protected:
    // Both players are registered once for the whole suite. TearDownTestSuite replaces them with
    // empty creators, which undoes this.
    static void SetUpTestSuite()
    {
        RegisterAnimationPlayer();
        RegisterTgaSequencePlayer();
    }
    static void TearDownTestSuite()
    {
        RegisterPlayerCreator(TPlayerKind::Animation, {});
        RegisterPlayerCreator(TPlayerKind::TgaSequence, {});
    }

    void SetUp() override
    {
        // Each test gets a fresh configuration, so values a test writes, such as DefMemory or
        // saved crawl defaults, do not reach the next test.
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(dir_.isValid());
        // A free automation port and a keyer port nobody listens on: no real program is met.
        ombrix::RegistryKey base(QString::fromLatin1(TMainForm::RegistryBase));
        base.writeInteger(QString::fromLatin1(TMainForm::AutomationPortValue), 0);
        // The server takes a free localhost port only so that its number can be written. The
        // server is destroyed when SetUp returns, which leaves that port closed.
        QTcpServer unused;
        ASSERT_TRUE(unused.listen(QHostAddress::LocalHost));
        base.writeInteger(QString::fromLatin1(TMainForm::KeyerPortValue), unused.serverPort());
        // Fresh rings for every test: what one test's players leave in a ring is no part of the
        // next test's story.
        ASSERT_TRUE(ombrix::test::openOutputLayers(W, H));
    }
    void TearDown() override
    {
        // Teardown runs in this order: warnings first, then players, then a wait of up to 5 s
        // until none is left, and the rings are closed only after that.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TMSG_Window*>(w))
                w->close();
        // Takes a copy of the list first, so the loop does not walk a list that closing players
        // may change.
        const auto left = OpenPlayers();
        for (TPlayerWindow* player : left)
            player->Close();
        waitFor([] { return OpenPlayers().empty(); }, 5000);
        CloseOutputLayers();
    }

    // Writes content to a file in the test's temporary directory and returns its path. A failed
    // open is reported but the path is still returned.
    QString text(const QString& name, const QByteArray& content = "Breaking news from the playout")
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // Saves a 64×36 picture filled with one opaque colour. QImage::save picks the format from the
    // file extension.
    QString picture(const QString& name)
    {
        QImage image(64, 36, QImage::Format_ARGB32);
        image.fill(QColor(200, 40, 40));
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // A page on layer 0 with one crawl field reading Source.
    QString crawlPage(const QString& name, const QString& source)
    {
        // Messages are switched off so that saving never stops on a dialog.
        TFailas file;
        file.ShowMessages = false;
        file.Title->OutputLayer = nullptr;
        file.Title->LayerNumber = 0;
        // The field spans the full width, from row 300 down to row 359.
        TGrafika* object = file.Title->InsertField(QRect(0, 300, W, 60), nullptr);
        object->Field()->Source = QFile::encodeName(source);
        object->Field()->Mode = 144;
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(file.SavePage(path)) << qPrintable(file.LastError());
        return path;
    }
    // A page on layer 0 with a text field over a clip.
    QString clipPage(const QString& name, const QString& clip)
    {
        TFailas file;
        file.ShowMessages = false;
        file.Title->OutputLayer = nullptr;
        file.Title->LayerNumber = 0;
        // Builds the page around a clip path that the caller may leave nonexistent;
        // APageThatCannotPlaySaysWhy relies on that.
        TGrafika* video = file.Title->InsertVideo(QPoint(0, 0), QFile::encodeName(clip));
        // QRect corners given as points are inclusive, so (0,0)–(359,287) is 360×288, which is
        // half of W×H.
        video->SetBounds(QRect(QPoint(0, 0), QPoint(359, 287)));
        // The text field is 520×40 pixels, from (100,500) to (619,539).
        file.Title->InsertField(QRect(QPoint(100, 500), QPoint(619, 539)), file.Title->FontDialog);
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(file.SavePage(path)) << qPrintable(file.LastError());
        return path;
    }

    QTemporaryDir dir_;
};

TEST_F(OperatorTest, TheOptionsOfATextPanelChangeHowItCrawlsOnAir)
{
    Consumer output;
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    TTitlePanel* panel = form.StorePanels(0).at(0);
    panel->Settings().SetFileName(text("news.txt"));
    // The panel starts with no crawl data, so the record read after the dialog can only have come
    // from the dialog.
    ASSERT_FALSE(panel->Settings().HasCrawlData());

    bool shown = false;
    // The handler is registered before the menu action is triggered, so it is already in place
    // when the dialog appears.
    whenShown<TCrawlForm>([&](TCrawlForm* dialog) {
        shown = true;
        dialog->CrawlPos->setValue(100);
        dialog->UpDown1->setValue(40);
        dialog->Speed->setValue(50);
        dialog->Loop->setChecked(false);
        dialog->btOk->click();
    });
    // Pops the menu up for this panel first, so that OptionsItem reflects a text panel.
    form.PopupMenuPopup(panel);
    ASSERT_TRUE(form.OptionsItem->isEnabled());
    form.OptionsItem->trigger();
    ASSERT_TRUE(shown) << "\"Options...\" of a text panel opens the crawl settings";
    const auto record = CrawlSettingsRecord::Parse(panel->Settings().CrawlData());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->Position, 100);
    EXPECT_EQ(record->Height, 40);
    EXPECT_EQ(record->Speed, 50);
    EXPECT_FALSE(record->Loops());

    ASSERT_TRUE(clickPanel(panel));
    TPlayAnimation* player = nullptr;
    ASSERT_TRUE(waitFor([&] {
        player = openPlayerOf<TPlayAnimation>();
        return player && player->Thread() && player->Thread()->FramesWritten >= 3;
    })) << "the text crawls on layer 0";
    EXPECT_TRUE(panel->Settings().OnAir());
    // The band of the default style (half-transparent black) lies where the dialog put it, and
    // nowhere else.
    EXPECT_NE(lastWrittenAlpha(0, W / 2, 120), 0);
    EXPECT_EQ(lastWrittenAlpha(0, W / 2, 300), 0);
    EXPECT_EQ(lastWrittenAlpha(0, W / 2, 400), 0) << "not at the line of the old default";

    // Cancel changes nothing.
    whenShown<TCrawlForm>([](TCrawlForm* dialog) {
        dialog->CrawlPos->setValue(7);
        dialog->btCancel->click();
    });
    // Opens the same crawl dialog directly, without going through the menu.
    form.EditPanelCrawlSettings(panel);
    EXPECT_EQ(CrawlSettingsRecord::Parse(panel->Settings().CrawlData())->Position, 100);

    // "Default..." in the same dialog sets what every new text item starts with, even when the
    // dialog itself is cancelled.
    whenShown<TCrawlForm>([](TCrawlForm* dialog) {
        dialog->CrawlPos->setValue(222);
        // Replaces the confirmation question with one that always answers yes, so SaveDefaults
        // goes ahead without a prompt.
        dialog->Confirm = [](const QString&) { return true; };
        dialog->SaveDefaults();
        dialog->btCancel->click();
    });
    form.EditPanelCrawlSettings(panel);
    // Panel 1 has no crawl data of its own, so clicking it must take the defaults that were just
    // saved.
    TTitlePanel* fresh = form.StorePanels(0).at(1);
    fresh->Settings().SetFileName(text("other.txt"));
    ASSERT_TRUE(clickPanel(fresh));
    const auto taken = CrawlSettingsRecord::Parse(fresh->Settings().CrawlData());
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->Position, 222);
}

TEST_F(OperatorTest, TheOptionsOfAClipPanelAreItsClipSettings)
{
    // There is no Consumer and no show here: only the dialog and the panel's settings are checked,
    // and nothing is played.
    TMainForm form;
    TTitlePanel* panel = form.StorePanels(0).at(1);
    panel->Settings().SetFileName(text("clip.mov", "not really a movie"));
    bool shown = false;
    whenShown<TVideoProp>([&](TVideoProp* dialog) {
        shown = true;
        EXPECT_EQ(dialog->udShowFrame->value(), 12) << "frame 12 until the panel has chosen one";
        dialog->cbLoop->setChecked(false);
        dialog->cbFirstFrame->setChecked(true);
        dialog->udVideoLeft->setValue(33);
        dialog->udShowFrame->setValue(5);
        dialog->btOk->click();
    });
    form.OpenPicture(panel, false);
    ASSERT_TRUE(shown) << "\"Options...\" of a clip panel opens the clip options";
    // Ticking "first frame" in the dialog shows up in the panel as Paused.
    EXPECT_FALSE(panel->Settings().Loop());
    EXPECT_TRUE(panel->Settings().Paused());
    EXPECT_EQ(panel->Settings().X(), 33);
    EXPECT_EQ(panel->Settings().ShowFrame(), 5);
}

TEST_F(OperatorTest, LoopTickedWhileASequencePlaysMakesItLoop)
{
    Consumer output;
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    // Writes clip0.png, clip1.png and clip2.png. Pointing the panel at clip0.png makes them a
    // three-frame sequence, frames 0 to 2.
    for (int n = 0; n < 3; ++n)
        picture(QStringLiteral("clip%1.png").arg(n));
    TTitlePanel* panel = form.StorePanels(0).at(3);
    panel->Settings().SetFileName(dir_.filePath("clip0.png"));
    panel->Settings().SetLoop(false);
    panel->Settings().SetLoopToEnd(false);
    // The last frame is held a while, so the play is still on when the box is ticked.
    panel->Settings().SetLastFrameTime(25);
    ASSERT_TRUE(clickPanel(panel));
    TRunTGAVideo* player = nullptr;
    ASSERT_TRUE(waitFor([&] {
        player = openPlayerOf<TRunTGAVideo>();
        return player && player->Playing();
    }));
    // The QPointer becomes null once the player window is deleted, which is how the end of the
    // sequence is detected.
    QPointer<TRunTGAVideo> window(player);
    window->Loop->setChecked(true);
    EXPECT_TRUE(panel->Settings().Loop()) << "the panel keeps the choice";

    // Three frames, the hold, and then frame 0 again instead of the end.
    bool reachedLast = false;
    bool again = false;
    EXPECT_TRUE(waitFor([&] {
        // If the window is gone, waiting stops at once; again is then still false, and the
        // expectation below fails.
        if (!window)
            return true;
        const int frame = window->FrameShown();
        // reachedLast stays true once frame 2 has been seen, and again is set only when frame 0
        // follows it.
        reachedLast = reachedLast || frame == 2;
        again = reachedLast && frame == 0;
        return again;
    }, 15000));
    EXPECT_TRUE(again) << "the sequence ended instead of looping";
    ASSERT_FALSE(window.isNull());

    // Unticked again, it ends after its pass.
    window->Loop->setChecked(false);
    EXPECT_TRUE(waitFor([&] { return window.isNull(); }, 15000)) << "the sequence ends once the loop is off";
}

TEST_F(OperatorTest, AFreshInstallationCrawlsTextsAsTheDialogsDefaults)
{
    Consumer output;
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    // Nothing has written DefMemory in this fresh configuration, so the record the panel gets is
    // the program's built-in default.
    TTitlePanel* panel = form.StorePanels(0).at(2);
    panel->Settings().SetFileName(text("fresh.txt"));
    ASSERT_TRUE(clickPanel(panel));

    const auto record = CrawlSettingsRecord::Parse(panel->Settings().CrawlData());
    ASSERT_TRUE(record.has_value()) << "the panel got the program's default record";
    EXPECT_TRUE(record->Loops());
    EXPECT_EQ(record->Speed, 30);
    // 576 × 0.6 = 345.6, which std::lround rounds to 346.
    EXPECT_EQ(record->Position, std::lround(H * 0.6));
    TPlayAnimation* player = nullptr;
    ASSERT_TRUE(waitFor([&] {
        player = openPlayerOf<TPlayAnimation>();
        return player && player->Thread() && player->Thread()->FramesWritten >= 1;
    })) << "a whole-pixel speed crawls as a page";
}

TEST_F(OperatorTest, TextPanelsWithoutTheirOwnSettingsShowTheProgramsDefaultStyle)
{
    // The record is written to the registry before the form is built, so the form finds it when it
    // starts.
    CrawlSettingsRecord record;
    TNewFontDialog red;
    // Both the top and the bottom background colours are opaque red, so the whole band is that one
    // colour.
    red.ColorBackgroundT().SetRGBA(255, 0, 0, 255);
    red.ColorBackgroundB().SetRGBA(255, 0, 0, 255);
    record.Style = red.SaveToBytes();
    record.Loop = CrawlSettingsRecord::LoopMark;
    record.Position = 200;
    record.Speed = 30;
    record.HasShowTime = true;
    record.HasHeight = true;
    ombrix::RegistryKey(QString::fromLatin1(TMainForm::RegistryBase))
        .writeBinary(QStringLiteral("DefMemory"), record.ToBytes());
    TMainForm form;
    TTitlePanel* panel = form.StorePanels(0).at(7);
    panel->Settings().SetFileName(text("short.txt", "Hi"));
    // The thumbnail is loaded asynchronously, so the test waits for ThumbnailLoaded before reading
    // pixels.
    panel->LoadImage();
    ASSERT_TRUE(waitFor([&] { return panel->ThumbnailLoaded(); }));
    const TBitmap32& picture = panel->Picture();
    // With the short text "Hi", the pixel 3 pixels in from the bottom-right corner shows the
    // background and not the text. 0xFFFF0000 is opaque red in ARGB.
    EXPECT_EQ(picture.Pixel(picture.Width() - 3, picture.Height() - 3), 0xFFFF0000u);
}

TEST_F(OperatorTest, ABadgeGoesWhenItsContentLeavesTheLayer)
{
    Consumer output;
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    TTitlePanel* logo = form.StorePanels(0).at(4);
    logo->Settings().SetFileName(picture("logo.png"));
    TTitlePanel* crawl = form.StorePanels(0).at(5);
    // Both panels target layer 0: the picture goes there by default and crawlPage sets LayerNumber
    // 0, so each one replaces the other.
    crawl->Settings().SetFileName(crawlPage("crawl.pgw", text("crawl.txt")));

    ASSERT_TRUE(clickPanel(logo));
    ASSERT_TRUE(logo->Settings().OnAir());
    // A non-zero GetOnAir shows that the picture has actually reached the ring, not just that the
    // panel was clicked.
    ASSERT_TRUE(waitFor([] { return OutputLayers[0]->GetOnAir() != 0; }));

    // A page player replaces the picture on the same layer: the picture's panel is no longer on air.
    ASSERT_TRUE(clickPanel(crawl));
    ASSERT_TRUE(waitFor([&] {
        auto* player = openPlayerOf<TPlayAnimation>();
        return player && player->Thread() && player->Thread()->FramesWritten >= 1;
    }));
    EXPECT_TRUE(crawl->Settings().OnAir());
    EXPECT_FALSE(logo->Settings().OnAir()) << "logo.png kept its badge after a page replaced it";

    // The picture again over the page: the page's player closes and its panel's badge goes.
    ASSERT_TRUE(clickPanel(logo));
    // Clicking the picture closes the page player, so the wait ends when no player is left.
    ASSERT_TRUE(waitFor([] { return OpenPlayers().empty(); }));
    // The picture follows once the layer has drained the page's last frames.
    EXPECT_TRUE(waitFor([&] { return logo->Settings().OnAir(); }));
    EXPECT_FALSE(crawl->Settings().OnAir());
}

TEST_F(OperatorTest, ATextCrawlCancelledBeforeItsStartLeavesTheTitleOnAir)
{
    Consumer output;
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    TTitlePanel* still = form.StorePanels(0).at(0);
    still->Settings().SetFileName(picture("still.png"));
    TTitlePanel* crawl = form.StorePanels(0).at(1);
    crawl->Settings().SetFileName(text("held.txt"));
    ASSERT_TRUE(clickPanel(still));
    ASSERT_TRUE(waitFor([] { return OutputLayers[0]->GetOnAir() != 0; }));

    // With "Confirm action" the crawl opens held; the operator cancels it.
    form.Query->setChecked(true);
    ASSERT_TRUE(clickPanel(crawl));
    TPlayAnimation* player = nullptr;
    ASSERT_TRUE(waitFor([&] { return (player = openPlayerOf<TPlayAnimation>()) != nullptr; }));
    // Closes the player before it has written anything, which is the operator's cancel.
    player->Close();
    ASSERT_TRUE(waitFor([] { return OpenPlayers().empty(); }));
    EXPECT_FALSE(crawl->Settings().OnAir());
    EXPECT_NE(OutputLayers[0]->GetOnAir(), 0) << "the still title went off air with a crawl that never started";
    EXPECT_TRUE(still->Settings().OnAir());

    // Started and ended, the crawl does take its layer off air.
    form.Query->setChecked(false);
    ASSERT_TRUE(clickPanel(crawl));
    ASSERT_TRUE(waitFor([&] {
        player = openPlayerOf<TPlayAnimation>();
        return player && player->Thread() && player->Thread()->FramesWritten >= 1;
    }));
    EXPECT_FALSE(still->Settings().OnAir());
    player->Close();
    ASSERT_TRUE(waitFor([] { return OpenPlayers().empty(); }));
    // Once the started crawl has ended, its layer is off air and no panel keeps a badge.
    EXPECT_TRUE(waitFor([] { return OutputLayers[0]->GetOnAir() == 0; }));
    EXPECT_FALSE(crawl->Settings().OnAir());
}

TEST_F(OperatorTest, APageThatCannotPlaySaysWhy)
{
    Consumer output;
    TMainForm form;
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.IsActivated(); }));
    struct Case {
        const char* name;
        QString page;
        QString message;
    };
    // Neither file is ever created, so each page points at a source that is missing.
    const QString gone = dir_.filePath("gone.txt");
    const QString clip = dir_.filePath("clip.avi");
    const Case cases[] = {
        {"crawl source", crawlPage("crawl.pgw", gone), QStringLiteral("Crawl source file ") + gone + " not found!"},
        {"clip", clipPage("field.pgw", clip), QStringLiteral("Video file ") + clip + " not found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases reuse panel 6, and the second file name replaces the first.
        TTitlePanel* panel = form.StorePanels(0).at(6);
        panel->Settings().SetFileName(c.page);
        ASSERT_TRUE(clickPanel(panel));
        // The expected text is compared in full. On failure, every visible warning is printed,
        // separated by '|'.
        EXPECT_TRUE(waitFor([&] { return timedMessages().contains(c.message); }))
            << qPrintable(timedMessages().join('|'));
        // The warning closes itself; the page plays on meanwhile.
        EXPECT_TRUE(waitFor([&] { return timedMessages().isEmpty(); }, 10000));
    }
}

} // namespace
