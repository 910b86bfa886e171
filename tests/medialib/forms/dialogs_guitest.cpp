// The shared dialogs on the offscreen platform: the message box's buttons, texts, pictures,
// sizes and results, and "Select Color" editing colours, custom colours and its results. Each
// test answers the modal dialog from a timer, as a user would.
#include "support/WhenShown.h"
#include "medialib/forms/TColorForm.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/text/TNewFontDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using ombrix::test::whenShown;

// Press and release are delivered synchronously with sendEvent, so the widget has handled the
// click before this returns. The press reports the left button as held; the release reports no
// buttons.
void click(QWidget* w, QPoint pos)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// Visible buttons are collected in the fixed order Yes, No, OK, Cancel, so the joined text can be
// compared as a plain string.
QStringList shownButtons(TMessageForm* form)
{
    QStringList texts;
    for (QPushButton* b : {form->ButtonYes, form->ButtonNo, form->ButtonOk, form->ButtonCancel}) {
        if (b->isVisible())
            texts << b->text();
    }
    return texts;
}

TEST(MessageForm, ButtonsAndResults)
{
    struct Case {
        const char* name;
        int buttons;
        const char* shown;
        int press;
        int result;
    };
    // The numeric results are mrOk 1, mrCancel 2, mrYes 6 and mrNo 7. These are what
    // ShowMessageForm returns for each answer.
    const Case cases[] = {
        {"OK", mbOk, "OK", mrOk, 1},
        {"Yes of Yes/No", mbYesNo, "&Yes,&No", mrYes, 6},
        {"No of Yes/No", mbYesNo, "&Yes,&No", mrNo, 7},
        {"Yes of three", mbYesNoCancel, "&Yes,&No,&Cancel", mrYes, 6},
        {"No of three", mbYesNoCancel, "&Yes,&No,&Cancel", mrNo, 7},
        {"Cancel of three", mbYesNoCancel, "&Yes,&No,&Cancel", mrCancel, 2},
        // Boxes without a Cancel button are cancelled as closing their window cancels them.
        {"Cancel of Yes/No", mbYesNo, "&Yes,&No", mrCancel, 2},
        {"Cancel of OK", mbOk, "OK", mrCancel, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList shown;
        bool otherRefused = false;
        // The callback runs once the modal box is showing, while ShowMessageForm is still blocked.
        // It checks that this box is the only one in openForms.
        whenShown<TMessageForm>([&](TMessageForm* form) {
            ASSERT_EQ(TMessageForm::openForms().size(), 1);
            EXPECT_EQ(TMessageForm::openForms().front(), form);
            shown = shownButtons(form);
            // The box refuses an answer for a button it lacks and returns false. An OK box is
            // offered mrYes and the others mrOk, and neither may close the box.
            otherRefused = !form->answer(c.buttons == mbOk ? mrYes : mrOk);
            form->answer(c.press);
        });
        EXPECT_EQ(ShowMessageForm("Save changes?", c.buttons, "Warning"), c.result);
        EXPECT_EQ(shown.join(','), c.shown);
        EXPECT_TRUE(otherRefused);
        // Once ShowMessageForm returns, the box has left the open-forms list.
        EXPECT_TRUE(TMessageForm::openForms().isEmpty());
    }
}

TEST(MessageForm, YesAndNoAloneAreCentredPair)
{
    TMessageForm three;
    three.setup("x", mbYesNoCancel, "Warning", Qt::AlignHCenter, -1, -1);
    TMessageForm two;
    two.setup("x", mbYesNo, "Warning", Qt::AlignHCenter, -1, -1);
    // Without Cancel, the Yes and No buttons both sit 50 pixels further right than in the
    // three-button layout. Yes is the default button.
    EXPECT_EQ(two.ButtonYes->x(), three.ButtonYes->x() + 50);
    EXPECT_EQ(two.ButtonNo->x(), three.ButtonNo->x() + 50);
    EXPECT_TRUE(two.ButtonYes->isDefault());
}

TEST(MessageForm, EscapeAndClosing)
{
    struct Case {
        const char* name;
        int buttons;
        bool escape; // else the window is closed
        int result;
    };
    // What Escape means depends on the buttons: No on Yes/No and Cancel on three. Closing the
    // window gives Cancel for any buttons.
    const Case cases[] = {
        {"Escape on Yes/No is No", mbYesNo, true, mrNo},
        {"Escape on three is Cancel", mbYesNoCancel, true, mrCancel},
        {"closing Yes/No is Cancel", mbYesNo, false, mrCancel},
        {"closing OK is Cancel", mbOk, false, mrCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        whenShown<TMessageForm>([&](TMessageForm* form) {
            if (c.escape) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(form, &key);
            } else {
                form->close();
            }
        });
        EXPECT_EQ(ShowMessageForm("Text", c.buttons, "Warning"), c.result);
    }
}

// On an OK-only box Escape leaves the box showing, so the test has to answer it to end
// ShowMessageForm.
TEST(MessageForm, EscapeDoesNotCloseAnOkBox)
{
    bool stillOpen = false;
    whenShown<TMessageForm>([&](TMessageForm* form) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &key);
        stillOpen = form->isVisible();
        form->answer(mrOk);
    });
    EXPECT_EQ(ShowMessageForm("Text", mbOk, "Warning"), mrOk);
    EXPECT_TRUE(stillOpen);
}

TEST(MessageForm, CaptionChoosesPictureAndColour)
{
    TMessageForm warning;
    warning.setup("Text", mbOk, "Warning", Qt::AlignHCenter, -1, -1);
    EXPECT_EQ(warning.windowTitle(), "Warning");
    EXPECT_FALSE(warning.WarningImage->isHidden());
    EXPECT_TRUE(warning.StopImage->isHidden());
    EXPECT_EQ(warning.palette().color(QPalette::Window), QColor(192, 220, 192));

    TMessageForm error;
    error.setup("Text", mbOk, "Error", Qt::AlignHCenter, -1, -1);
    EXPECT_EQ(error.windowTitle(), "Error");
    EXPECT_TRUE(error.WarningImage->isHidden());
    EXPECT_FALSE(error.StopImage->isHidden());
    EXPECT_EQ(error.StopImage->pos(), error.WarningImage->pos());
    EXPECT_EQ(error.palette().color(QPalette::Window), QColor(254, 201, 188));

    // The caption check is case-sensitive. "warning" does not match, so the stop picture is shown
    // instead of the warning one.
    TMessageForm lowerCase; // only the exact caption counts as a warning
    lowerCase.setup("Text", mbOk, "warning", Qt::AlignHCenter, -1, -1);
    EXPECT_FALSE(lowerCase.StopImage->isHidden());
}

TEST(MessageForm, TextSizesTheBox)
{
    TMessageForm base;
    base.setup("one", mbOk, "Warning", Qt::AlignHCenter, -1, -1);
    const QSize designed = base.size();
    // A text line as the label lays lines out: the step from one line to two.
    const QRect unbounded(0, 0, 1000, 100000);
    // The line height is taken as the step from one wrapped line to two. It therefore includes
    // leading and must be taller than a single glyph.
    const int line = base.fontMetrics().boundingRect(unbounded, Qt::TextWordWrap, "A\nA").height()
        - base.fontMetrics().boundingRect(unbounded, Qt::TextWordWrap, "A").height();
    ASSERT_GT(line, base.fontMetrics().boundingRect(QLatin1Char('A')).height());
    // A one-line text gets a leading newline, which pushes it down to the middle of the label.
    EXPECT_EQ(base.Label1->text(), "\none");

    TMessageForm two;
    two.setup("one\rtwo", mbOk, "Warning", Qt::AlignLeft, -1, -1);
    // Each "\r" becomes "\n", and a two-line text still gets the leading newline.
    EXPECT_EQ(two.Label1->text(), "\none\ntwo");
    EXPECT_TRUE(two.Label1->alignment() & Qt::AlignLeft);

    TMessageForm three;
    three.setup("1\r\n2\r\n3", mbOk, "Warning", Qt::AlignHCenter, -1, -1);
    // "\r\n" counts as one break. Three lines get no leading newline and fit the designed size
    // unchanged.
    EXPECT_EQ(three.Label1->text(), "1\n2\n3");
    EXPECT_EQ(three.size(), designed);

    TMessageForm five;
    five.setup("1\r2\r3\r4\r5", mbOk, "Warning", Qt::AlignHCenter, -1, -1);
    // Five lines are two more than the three that fit. The box and its OK button both move down by
    // exactly two line steps.
    EXPECT_EQ(five.height(), designed.height() + 2 * line);
    EXPECT_EQ(five.ButtonOk->y(), base.ButtonOk->y() + 2 * line);
    // text() gives back the caller's string with its "\r" breaks, not the label's converted text.
    EXPECT_EQ(five.text(), "1\r2\r3\r4\r5");

    // Long questions keep every line: the label is tall enough for all of them and the buttons
    // sit below the last one.
    for (int count : {4, 12, 30}) {
        SCOPED_TRACE(count);
        QStringList numbered;
        for (int i = 1; i <= count; ++i)
            numbered << QStringLiteral("Line %1 of the question").arg(i);
        TMessageForm tall;
        tall.setup(numbered.join('\r'), mbYesNo, "Warning", Qt::AlignHCenter, -1, -1);
        const QFontMetrics fm(tall.Label1->font());
        // The height needed is measured as the label lays out its text: at the label's own width,
        // centred and word-wrapped.
        const int needed = fm.boundingRect(QRect(0, 0, tall.Label1->width(), 100000),
                                           Qt::AlignHCenter | Qt::TextWordWrap, tall.Label1->text()).height();
        EXPECT_GE(tall.Label1->height(), needed);
        EXPECT_LE(tall.Label1->y() + needed, tall.ButtonYes->y());
        EXPECT_LE(tall.ButtonYes->y() + tall.ButtonYes->height(), tall.height());
    }

    const QString wide(200, QLatin1Char('W'));
    TMessageForm widened;
    widened.setup(wide, mbOk, "Warning", Qt::AlignHCenter, -1, -1);
    // The box widens by exactly the amount the unbroken line exceeds the designed label width. In
    // this test that is the advance of 200 'W's minus that width.
    const int grow = widened.fontMetrics().horizontalAdvance(wide) - base.Label1->width();
    ASSERT_GT(grow, 0);
    EXPECT_EQ(widened.width(), designed.width() + grow);
    EXPECT_EQ(widened.Label1->width(), base.Label1->width() + grow);
}

TEST(MessageForm, PlacedWhereAskedOtherwiseCentred)
{
    TMessageForm placed;
    placed.setup("Text", mbOk, "Warning", Qt::AlignHCenter, 40, 30);
    // A position is used only when both coordinates are given.
    EXPECT_EQ(placed.pos(), QPoint(40, 30));

    TMessageForm centred;
    // Either coordinate being -1 centres the box on both axes in the primary screen's available
    // area, so the x of 40 is ignored. The box also stays on top.
    centred.setup("Text", mbOk, "Warning", Qt::AlignHCenter, 40, -1);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(centred.x() + centred.width() / 2, area.center().x(), 1);
    EXPECT_NEAR(centred.y() + centred.height() / 2, area.center().y(), 1);
    EXPECT_TRUE(centred.windowFlags() & Qt::WindowStaysOnTopHint);
}

// Keeps the run's custom colours as they were around a test.
class ColorFormTest : public ::testing::Test {
protected:
    // Custom colours outlive a dialog, as the test at 410 shows. They are saved here and restored
    // in TearDown so that one test's changes cannot reach the next.
    void SetUp() override
    {
        for (int i = 0; i < TColorForm::CustomColorCount; ++i)
            saved_[i] = TColorForm::CustomColor(i).GetValue();
    }
    void TearDown() override
    {
        for (int i = 0; i < TColorForm::CustomColorCount; ++i)
            TColorForm::CustomColor(i).SetValue(saved_[i]);
    }
    static std::uint32_t customValues(int i) { return TColorForm::CustomColor(i).GetValue(); }

private:
    // There is one saved value per custom slot, taken in SetUp and written back in TearDown.
    std::uint32_t saved_[TColorForm::CustomColorCount] {};
};

TEST_F(ColorFormTest, StartsWithTheRunsCustomColours)
{
    // These are the slots' starting values for the run. Slot 13 starts as 0, with every channel
    // including alpha zero.
    EXPECT_EQ(customValues(0), TColor32(255, 255, 255, 255).GetValue());
    EXPECT_EQ(customValues(1), TColor32(0, 255, 255, 255).GetValue());
    EXPECT_EQ(customValues(12), TColor32(0, 128, 0, 255).GetValue());
    EXPECT_EQ(customValues(13), 0u);
}

TEST_F(ColorFormTest, EqualColoursOpenAsSolidAndStayEqual)
{
    TColor32 top(10, 20, 30, 40);
    TColor32 bottom(10, 20, 30, 40);
    bool solid = false;
    QString label;
    QString caption;
    whenShown<TColorForm>([&](TColorForm* form) {
        // When top and bottom are equal, the form opens with "Solid" ticked. Editing green then
        // changes both colours, so both come back as (10, 99, 30, 40).
        solid = form->Mono->isChecked();
        label = form->PreviewLabel;
        caption = form->windowTitle();
        EXPECT_EQ(form->RV->value(), 10);
        EXPECT_EQ(form->AV->value(), 40);
        form->GV->setValue(99);
        form->btOk->click();
    });
    EXPECT_TRUE(ShowColorForm(top, bottom, false, "Set Color"));
    EXPECT_TRUE(solid);
    EXPECT_EQ(label, "Solid");
    EXPECT_EQ(caption, "Set Color");
    EXPECT_EQ(top.GetValue(), TColor32(10, 99, 30, 40).GetValue());
    EXPECT_EQ(bottom.GetValue(), top.GetValue());
}

TEST_F(ColorFormTest, EditsTopAndBottomThroughThePreview)
{
    TColor32 top(1, 2, 3, 4);
    TColor32 bottom(5, 6, 7, 8);
    QString labels;
    whenShown<TColorForm>([&](TColorForm* form) {
        EXPECT_FALSE(form->Mono->isChecked());
        form->RV->setValue(100);
        // Clicking the lower part first stores R 100 into the top and then loads the bottom, which
        // is why the R field shows the bottom's 5.
        click(form->ImagePreview, QPoint(20, 70)); // commits the top, then edits the bottom
        labels += form->PreviewLabel;
        EXPECT_EQ(form->RV->value(), 5);
        form->AV->setValue(200);
        click(form->ImagePreview, QPoint(20, 10));
        labels += "," + form->PreviewLabel;
        EXPECT_EQ(form->RV->value(), 100);
        form->btOk->click();
    });
    EXPECT_TRUE(ShowColorForm(top, bottom, false, "Select Color"));
    EXPECT_EQ(labels, "Bottom,Top");
    EXPECT_EQ(top.GetValue(), TColor32(100, 2, 3, 4).GetValue());
    // Only alpha was changed while the bottom was current, so the top keeps R 100 and the bottom
    // gets alpha 200.
    EXPECT_EQ(bottom.GetValue(), TColor32(5, 6, 7, 200).GetValue());
}

TEST_F(ColorFormTest, PlaneStripAndChannelButtonsSetChannels)
{
    TColor32 top(0, 0, 0, 255);
    TColor32 bottom(9, 9, 9, 9);
    whenShown<TColorForm>([&](TColorForm* form) {
        EXPECT_TRUE(form->ButtonR->isChecked());
        EXPECT_EQ(form->ButtonA->toolTip(), "Alpha Value");
        // With R chosen, x 40 gives green 40 and y 55 gives blue 255 - 55 = 200.
        click(form->Palete, QPoint(40, 55)); // with R: x is green, y is 255 - blue
        EXPECT_EQ(form->GV->value(), 40);
        EXPECT_EQ(form->BV->value(), 200);
        // The strip's slider holds the negated channel value, so red 250 reads as -250.
        click(form->OneImage, QPoint(5, 5)); // row 5 of the strip is 250
        EXPECT_EQ(form->RV->value(), 250);
        EXPECT_EQ(form->OneColor->value(), -250);

        form->ButtonB->click();
        // Choosing B reloads the slider with the negated blue, 200.
        EXPECT_EQ(form->OneColor->value(), -200);
        // With B chosen, x 7 gives red 7 and y 255 gives green 255 - 255 = 0.
        click(form->Palete, QPoint(7, 255)); // with B: x is red, y is 255 - green
        EXPECT_EQ(form->RV->value(), 7);
        EXPECT_EQ(form->GV->value(), 0);
        // MarkerX and MarkerY are read after the repaint, so events must be processed before
        // checking them.
        QCoreApplication::processEvents(); // the plane and its marker are repainted after the change
        EXPECT_EQ(form->MarkerX, 7);
        EXPECT_EQ(form->MarkerY, 255);

        form->ButtonA->click();
        // With alpha chosen, the R field and the plane are disabled. Only the strip edits alpha,
        // and -128 on the slider means alpha 128.
        EXPECT_FALSE(form->RV->isEnabled());
        EXPECT_FALSE(form->Palete->isEnabled());
        form->OneColor->setValue(-128);
        EXPECT_EQ(form->AV->value(), 128);
        form->btOk->click();
    });
    EXPECT_TRUE(ShowColorForm(top, bottom, false, "Select Color"));
    // The result collects every edit: red 7 and green 0 from the plane, blue 200 from the first
    // plane click, and alpha 128. The bottom is untouched because it was never current.
    EXPECT_EQ(top.GetValue(), TColor32(7, 0, 200, 128).GetValue());
    EXPECT_EQ(bottom.GetValue(), TColor32(9, 9, 9, 9).GetValue());
}

TEST_F(ColorFormTest, CancelKeepsColoursAndCustomColours)
{
    TColor32 top(1, 2, 3, 4);
    TColor32 bottom(5, 6, 7, 8);
    whenShown<TColorForm>([&](TColorForm* form) {
        form->RV->setValue(77);
        // The first action of a custom swatch is "Set". Cancel throws that away as well, so slot 3
        // keeps its starting value.
        form->CC[3]->actions().front()->trigger(); // "Set"
        form->btCancel->click();
    });
    EXPECT_FALSE(ShowColorForm(top, bottom, false, "Select Color"));
    EXPECT_EQ(top.GetValue(), TColor32(1, 2, 3, 4).GetValue());
    EXPECT_EQ(bottom.GetValue(), TColor32(5, 6, 7, 8).GetValue());
    EXPECT_EQ(customValues(3), TColor32(0, 0, 255, 255).GetValue());
}

TEST_F(ColorFormTest, CustomColourSetIsOfferedByTheNextDialog)
{
    TColor32 top(1, 2, 3, 4);
    TColor32 bottom(5, 6, 7, 8);
    whenShown<TColorForm>([&](TColorForm* form) {
        form->RV->setValue(11);
        form->AV->setValue(22);
        EXPECT_EQ(form->CC[5]->actions().front()->text(), "Set");
        // "Set" stores the colour being edited: R 11 and alpha 22, with green and blue still 2 and
        // 3 from the top. The slot survives into the next dialog.
        form->CC[5]->actions().front()->trigger();
        form->btOk->click();
    });
    ASSERT_TRUE(ShowColorForm(top, bottom, false, "Select Color"));
    EXPECT_EQ(customValues(5), TColor32(11, 2, 3, 22).GetValue());

    TColor32 other(0, 0, 0, 0);
    TColor32 otherBottom(1, 1, 1, 1);
    whenShown<TColorForm>([&](TColorForm* form) {
        // Clicking the swatch loads its colour into the current top, which OK then returns.
        form->CC[5]->click();
        form->btOk->click();
    });
    ASSERT_TRUE(ShowColorForm(other, otherBottom, false, "Select Color"));
    EXPECT_EQ(other.GetValue(), TColor32(11, 2, 3, 22).GetValue());
}

TEST_F(ColorFormTest, TickingSolidCopiesTheTop)
{
    TColor32 top(1, 2, 3, 4);
    TColor32 bottom(5, 6, 7, 8);
    whenShown<TColorForm>([&](TColorForm* form) {
        form->RV->setValue(50);
        // Ticking "Solid" copies the top into the bottom. After that, a click on the lower part
        // leaves the top as the colour being edited.
        form->Mono->click();
        EXPECT_EQ(form->PreviewLabel, "Solid");
        click(form->ImagePreview, QPoint(20, 80)); // with "Solid" the top stays current
        EXPECT_EQ(form->CurrentColor, &form->TopColor);
        form->btOk->click();
    });
    ASSERT_TRUE(ShowColorForm(top, bottom, false, "Select Color"));
    EXPECT_EQ(top.GetValue(), TColor32(50, 2, 3, 4).GetValue());
    EXPECT_EQ(bottom.GetValue(), top.GetValue());
}

TEST_F(ColorFormTest, SolidOnlyHidesSolidAndGivesOneColour)
{
    TColor32 top(1, 2, 3, 4);
    TColor32 bottom(5, 6, 7, 8);
    bool hidden = false;
    whenShown<TColorForm>([&](TColorForm* form) {
        // With solidOnly, the "Solid" box is hidden and the bottom is returned equal to the top.
        hidden = form->Mono->isHidden();
        form->BV->setValue(33);
        form->btOk->click();
    });
    ASSERT_TRUE(ShowColorForm(top, bottom, true, "Select Color"));
    EXPECT_TRUE(hidden);
    EXPECT_EQ(top.GetValue(), TColor32(1, 2, 33, 4).GetValue());
    EXPECT_EQ(bottom.GetValue(), top.GetValue());
}

TEST_F(ColorFormTest, PreviewFormTellsTheCallerEveryCommit)
{
    // In this packing red is the second byte from the top: 0x11 shows as RV. Setting it to 0x99
    // turns 0x80112233 into 0x80992233.
    Color32 top = 0x80112233;
    Color32 bottom = 0xFF445566;
    std::vector<std::uint32_t> seen;
    auto handler = [&](void* sender) { seen.push_back(static_cast<TColor32*>(sender)->GetColor32()); };
    whenShown<TColorForm>([&](TColorForm* form) {
        EXPECT_EQ(form->RV->value(), 0x11);
        form->RV->setValue(0x99);
        // The click commits the top, which calls the handler with the committed TColor32. Across
        // the click and OK the handler runs exactly once.
        click(form->ImagePreview, QPoint(20, 70));
        form->btOk->click();
    });
    ASSERT_TRUE(ShowColorFormWithPreview(top, bottom, false, handler, "Set Rectangle Color"));
    EXPECT_EQ(top, 0x80992233u);
    EXPECT_EQ(bottom, 0xFF445566u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front(), 0x80992233u);

    Color32 keptTop = 1;
    Color32 keptBottom = 2;
    whenShown<TColorForm>([](TColorForm* form) { form->btCancel->click(); });
    // Cancel leaves both values untouched, and a null handler is accepted.
    EXPECT_FALSE(ShowColorFormWithPreview(keptTop, keptBottom, false, nullptr, "Set Rectangle Color"));
    EXPECT_EQ(keptTop, 1u);
    EXPECT_EQ(keptBottom, 2u);
}

TEST_F(ColorFormTest, PreviewPaintsTheGradient)
{
    TColorForm form;
    TColor32 top(0, 0, 0, 255);
    TColor32 bottom(200, 100, 0, 255);
    form.setup(top, bottom, false, "Select Color");
    const QImage& preview = form.ImagePreview->Image;
    // The preview is 43 by 88 pixels. Row 87 is round(200 x 87 / 88) = 198 red and round(100 x 87
    // / 88) = 99 green. Row 44 is exactly half: 100 and 50.
    EXPECT_EQ(preview.size(), QSize(43, 88));
    EXPECT_EQ(QColor(preview.pixel(40, 87)), QColor(198, 99, 0)); // round(200 / 88 x 87)
    EXPECT_EQ(QColor(preview.pixel(40, 44)), QColor(100, 50, 0));
    EXPECT_EQ(form.Palete->Image.size(), QSize(256, 256));
}

TEST(FontStyle, ListsTheCharacterSetsOfTheFace)
{
    TNewFontDialog style;
    style.ListCharSets();
    // Character sets are listed as numbers in text form, with no repeats: removeDuplicates removes
    // nothing. A face that does not exist lists none.
    EXPECT_TRUE(style.CharSet().contains("0"));
    EXPECT_TRUE(style.CharSet().contains("186"));
    EXPECT_EQ(style.CharSet().removeDuplicates(), 0);

    style.Font().SetName("No Such Face Anywhere");
    style.ListCharSets();
    EXPECT_TRUE(style.CharSet().isEmpty());
}

TEST(FontStyle, ExecuteTakesTheChosenFontAndApply)
{
    TNewFontDialog style;
    int applied = 0;
    style.OnApply = [&](void* sender) {
        EXPECT_EQ(sender, &style);
        ++applied;
    };
    whenShown<QFontDialog>([&](QFontDialog* dialog) {
        QFont chosen(QStringLiteral("DejaVu Serif"));
        chosen.setPointSize(30);
        chosen.setItalic(true);
        dialog->setCurrentFont(chosen);
        // Pressing the dialog's Apply button calls OnApply with the TNewFontDialog as sender,
        // before the dialog is accepted.
        QPushButton* apply = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply);
        ASSERT_NE(apply, nullptr);
        apply->click();
        dialog->accept();
    });
    // Accepting makes Execute return true and copies the name, size and italic style of the chosen
    // font.
    EXPECT_TRUE(style.Execute());
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(style.Font().Name(), "DejaVu Serif");
    EXPECT_EQ(style.Font().Size(), 30);
    EXPECT_TRUE(style.Font().Style() & fsItalic);
    EXPECT_EQ(style.Font().Charset(), BALTIC_CHARSET);

    // Rejecting makes Execute return false.
    whenShown<QFontDialog>([](QFontDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(style.Execute());
}

} // namespace
