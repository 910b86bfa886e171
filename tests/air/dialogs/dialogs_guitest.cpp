// The playout program's small dialogs: the mixing level's percentage, the GPI number choice that
// moves a number from one panel to another, the clip options' caption and preview frame, the
// self-closing warning's width, the set-up's exclusive boxes and the about box's year.
#include "support/BoxAnswerer.h"
#include "medialib/forms/TAboutBox.h"
#include "air/dialogs/TGPIForm.h"
#include "medialib/forms/TMSG_Window.h"
#include "air/dialogs/TTransparentForm.h"
#include "air/dialogs/TXY.h"
#include "air/dialogs/TdSetup.h"

#include "air/forms/TMainForm.h"
#include "air/panels/TTitlePanel.h"
#include "platform/system/Registry.h"
#include "medialib/forms/TMessageForm.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

using air::TMainForm;
using air::TdSetup;

namespace {

using ombrix::test::BoxAnswerer;

// Builds a title panel with no parent, so the returned pointer alone owns it, and gives it the GPI
// number; -1 is used below for a panel that holds no number.
std::unique_ptr<TTitlePanel> panel(int gpi)
{
    auto p = std::make_unique<TTitlePanel>(nullptr, 142, 107, false, 0, QString(), QString(), false, false);
    p->Settings().SetGpiNumber(gpi);
    return p;
}

TEST(Dialogs, MixingLevelPercentages)
{
    // The level runs 0..255 and is shown as a whole percent of 255: 128 gives 50 %, 255 gives 100
    // %, 3 gives 1 %, and 1 still shows 0 %.
    const std::pair<int, const char*> cases[] = {{0, "0 %"}, {128, "50 %"}, {255, "100 %"}, {1, "0 %"}, {3, "1 %"}};
    for (const auto& [level, text] : cases)
        EXPECT_EQ(TTransparentForm::LevelText(level), text) << level;

    TTransparentForm form;
    int calls = 0;
    form.OnChange = [&](std::uint8_t) { ++calls; };
    // Moving the slider itself must update Level and the label and reach OnChange once.
    form.TrackBar->setValue(128);
    EXPECT_EQ(form.Level(), 128);
    EXPECT_EQ(form.Label->text(), "50 %");
    // Setting the level it already has must not call OnChange again, so calls stays at 1.
    form.SetLevel(128);
    EXPECT_EQ(calls, 1); // no call without a change
}

TEST(Dialogs, ChoosingAHeldGpiNumberAsksAndMovesIt)
{
    // Panel a holds 5, c holds 9, and the dialog is opened for b, which holds none.
    auto a = panel(5);
    auto b = panel(-1);
    auto c = panel(9);
    const std::vector<TTitlePanel*> all = {a.get(), b.get(), c.get()};

    {
        // Declined: nothing changes.
        BoxAnswerer no(mrNo);
        // ChooseFor runs the dialog modally, so the answer comes from a timer that fires inside
        // its event loop; the dialog is found among the top-level widgets.
        QTimer::singleShot(50, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<TGPIForm*>(w)) {
                    // Number 5 is held by panel a, so clicking it asks the replace question, which
                    // the answerer declines.
                    form->NumberClick(5);
                    // A declined choice can leave the dialog open; rejecting it lets ChooseFor
                    // return.
                    if (form->isVisible())
                        form->reject();
                }
        });
        TGPIForm::ChooseFor(b.get(), all, nullptr);
        // Exactly one question is asked, and its text is recorded by the answerer.
        EXPECT_EQ(no.Texts, QStringList({"GPI in use. Replace?"}));
        EXPECT_EQ(a->Settings().GpiNumber(), 5);
        EXPECT_EQ(b->Settings().GpiNumber(), -1);
    }
    {
        BoxAnswerer yes(mrYes);
        QTimer::singleShot(50, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<TGPIForm*>(w)) {
                    // A number held by another panel is marked InUse and an unheld one Free.
                    EXPECT_EQ(form->MarkOf(9), TGPIForm::Mark::InUse);
                    EXPECT_EQ(form->MarkOf(1), TGPIForm::Mark::Free);
                    form->NumberClick(5);
                }
        });
        // With Yes, 5 is taken from a and given to b, while c keeps 9.
        EXPECT_EQ(TGPIForm::ChooseFor(b.get(), all, nullptr), QDialog::Accepted);
        EXPECT_EQ(a->Settings().GpiNumber(), -1);
        EXPECT_EQ(b->Settings().GpiNumber(), 5);
        EXPECT_EQ(c->Settings().GpiNumber(), 9);
    }
    {
        // "Clear" takes the panel's own number away; its own number is marked as such.
        QTimer::singleShot(50, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<TGPIForm*>(w)) {
                    // Number 5 is now b's own, so it gets the Own mark rather than InUse.
                    EXPECT_EQ(form->MarkOf(5), TGPIForm::Mark::Own);
                    EXPECT_TRUE(form->btClear->isEnabled());
                    form->btClear->click();
                }
        });
        // Clear ends the dialog with int(mrYes), not QDialog::Accepted, and b is left with no
        // number.
        EXPECT_EQ(TGPIForm::ChooseFor(b.get(), all, nullptr), int(mrYes));
        EXPECT_EQ(b->Settings().GpiNumber(), -1);
    }
}

TEST(Dialogs, ClearingANumberFreesItForEveryPanel)
{
    TGPIForm form;
    QList<int> cleared;
    form.OnClear = [&](int n) { cleared << n; };
    form.SetMark(7, TGPIForm::Mark::InUse);
    // Clearing a number that is already Free must not call OnClear, so only 7 is recorded.
    form.ClearNumber(8); // free already: nothing to clear
    form.ClearNumber(7);
    EXPECT_EQ(cleared, QList<int>({7}));
    EXPECT_EQ(form.MarkOf(7), TGPIForm::Mark::Free);
    // Marks outside 1..32 are ignored, so 33 still reads as Free.
    form.SetMark(0, TGPIForm::Mark::InUse); // outside 1..32: not marked
    form.SetMark(33, TGPIForm::Mark::InUse);
    EXPECT_EQ(form.MarkOf(33), TGPIForm::Mark::Free);
}

TEST(Dialogs, SetupWithNeitherButtonHidesEveryPanelsButtonAndTheGpiButtons)
{
    // Stored settings start empty, so the registry value read below is the one this setup writes.
    ombrix::test::freshConfigDir();
    TMainForm form;
    form.FormActivate();
    // StorePanels(0) below needs at least one store.
    if (form.StoreCount() == 0)
        form.AddStore();
    QTimer::singleShot(50, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* setup = qobject_cast<TdSetup*>(w)) {
                // Clearing both Load and Take gives panel mode 2, which has no button.
                setup->Load->setChecked(false);
                setup->Take->setChecked(false);
                setup->btShow->setChecked(false);
                setup->accept();
            }
    });
    // btSetupClick runs the setup dialog modally, then applies its mode to every store panel and
    // to the logo panels.
    form.btSetupClick();
    EXPECT_FALSE(form.GpiButtonsVisible);
    for (TTitlePanel* p : form.StorePanels(0))
        EXPECT_EQ(p->Mode(), 2);
    EXPECT_EQ(form.LogoPanel(0)->Mode(), 2);
    EXPECT_FALSE(ombrix::RegistryKey(QString::fromLatin1(TMainForm::RegistryBase)).readInteger("GPIBtnShow"));

    QTimer::singleShot(50, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* setup = qobject_cast<TdSetup*>(w)) {
                // The dialog opens with the mode that was last applied.
                EXPECT_EQ(setup->PanelMode(), 2);
                setup->btTake->click();
                setup->btShow->setChecked(true);
                setup->accept();
            }
    });
    form.btSetupClick();
    EXPECT_TRUE(form.GpiButtonsVisible);
    EXPECT_EQ(form.StorePanels(0).front()->Mode(), 1);
    EXPECT_TRUE(ombrix::RegistryKey(QString::fromLatin1(TMainForm::RegistryBase)).readInteger("GPIBtnShow"));
}

TEST(Dialogs, ClipOptionsCaptionAndPreviewFrame)
{
    // With true, the trailing sequence digits are dropped along with the extension; with false, as
    // for news2024, only the extension goes.
    EXPECT_EQ(TXY::CaptionFor("C:\\Clips\\clip0001.tga", true), "Options - clip");
    EXPECT_EQ(TXY::SequenceDigits("C:\\Clips\\clip0001.tga"), 4);
    EXPECT_EQ(TXY::FrameFromFileName("/x/clip0137.tga", 4), 137);
    EXPECT_EQ(TXY::FrameFromFileName("/x/clipabcd.tga", 4), 0);
    // A ten-digit name still gives 8, so the digit count is capped at 8.
    EXPECT_EQ(TXY::SequenceDigits("/x/1234567890.png"), 8);
    EXPECT_EQ(TXY::CaptionFor("/x/news2024.avi", false), "Options - news2024");

    auto p = panel(-1);
    p->Settings().SetFileName("/x/clip0001.tga");
    p->Settings().SetX(30);
    p->Settings().SetMixing(true);
    // With a 720-pixel-wide output, the X box reaches down to -720.
    TXY dialog(nullptr, 720, 576);
    dialog.Setup(p.get(), true);
    EXPECT_EQ(dialog.windowTitle(), "Options - clip");
    EXPECT_EQ(dialog.X->minimum(), -720);
    // The panel mixes, so Opaque starts cleared; checking it turns Mixing off at Apply.
    EXPECT_FALSE(dialog.cbOpaque->isChecked());
    // The frame is read from the name's last 4 digits, so clip0137 gives 137.
    dialog.PreviewFrameChosen("/x/clip0137.tga");
    EXPECT_EQ(dialog.udShowFrame->value(), 137);
    dialog.cbOpaque->setChecked(true);
    // The spin box holds -5000 to its minimum of -720, which Apply then stores.
    dialog.X->setValue(-5000); // held to the range
    dialog.Apply(p.get());
    EXPECT_EQ(p->Settings().ShowFrame(), 137);
    EXPECT_FALSE(p->Settings().Mixing());
    EXPECT_EQ(p->Settings().X(), -720);
}

TEST(Dialogs, TimedWarningWidthAndClose)
{
    // The width is the label's width plus 40, but never less than 200: 100 and 160 give 200, while
    // 300 gives 340.
    EXPECT_EQ(TMSG_Window::ClientWidthFor(100), 200);
    EXPECT_EQ(TMSG_Window::ClientWidthFor(160), 200);
    EXPECT_EQ(TMSG_Window::ClientWidthFor(300), 340);

    // The window says its text under "Warning" and closes itself, as accepted, when its time is
    // up. A window that never closes is rejected by the guard instead of hanging the test.
    TMSG_Window window(QStringLiteral("Page not found"), 100);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Warning"));
    EXPECT_EQ(window.Label->text(), QStringLiteral("Page not found"));
    EXPECT_EQ(window.width(), TMSG_Window::ClientWidthFor(window.Label->width()));
    bool guardFired = false;
    QTimer guard;
    guard.setSingleShot(true);
    // If the window has not closed itself within DefaultWaitMs, the guard closes whatever modal is
    // open, so exec returns instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guardFired = true;
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    guard.start(ombrix::test::DefaultWaitMs);
    // The window closes itself after its 100 ms, and exec then reports Accepted.
    EXPECT_EQ(window.exec(), QDialog::Accepted);
    EXPECT_FALSE(guardFired) << "the warning did not close itself";

    // The helper shows the same window modally and returns once it has closed itself.
    ShowTimedMessage("Page not found", 100);
    EXPECT_FALSE(guardFired) << "the timed message did not close itself";
    // No modal window may be left open once the helper returns.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Its time is held to 1 ms .. 10 minutes.
    for (const auto& [asked, held] : {std::pair {0, 1}, std::pair {-5, 1}, std::pair {700000, 600000}}) {
        // Both 0 and -5 are raised to 1 ms, and 700000 is cut to 600000, which is ten minutes.
        TMSG_Window bounded(QStringLiteral("x"), asked);
        const auto* timer = bounded.findChild<QTimer*>();
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->interval(), held) << asked;
    }
}

TEST(Dialogs, SetupBoxesExcludeEachOtherAndAboutShowsTheYear)
{
    TdSetup setup;
    // Clicking Take from mode 0 clears Load and gives mode 1; a second click clears Take as well.
    setup.SetPanelMode(0);
    EXPECT_EQ(setup.PanelMode(), 0);
    setup.btTake->click();
    EXPECT_TRUE(setup.Take->isChecked());
    EXPECT_FALSE(setup.Load->isChecked());
    EXPECT_EQ(setup.PanelMode(), 1);
    setup.btTake->click();
    EXPECT_EQ(setup.PanelMode(), 2); // both clear: no button

    TAboutBox about;
    EXPECT_TRUE(about.Copyright->text().contains(QString::number(QDate::currentDate().year())));
    EXPECT_FALSE(about.Copyright->text().contains("xxxx"));
}

} // namespace
