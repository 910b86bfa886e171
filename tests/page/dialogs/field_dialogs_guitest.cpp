// "Field properties" and the bulk "Change" dialog on the offscreen platform: controls filled from
// a field, the effect parameter lists, the number boxes' keys, Apply writing the field, and the
// alignment buttons that may all be up.
#include "DialogUser.h"
#include "page/dialogs/FieldDialogControls.h"
#include "page/dialogs/TChangeFieldForm.h"
#include "page/dialogs/TFieldSetup.h"
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QAbstractItemView>
#include <QImage>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using ombrix::test::clickInto;
using ombrix::test::clickOn;
using ombrix::test::pressKey;
using ombrix::test::retype;
using ombrix::test::showActive;
using ombrix::test::typeKeys;

// Inserts a field whose rectangle runs from (10,20) to (109,69). QRect counts both corners, so the
// field is 100 wide and 50 high, and the checks on the bounds after Apply expect those sizes.
TGrafika* newField(TTitle& page)
{
    return page.InsertField(QRect(QPoint(10, 20), QPoint(109, 69)), nullptr);
}

TEST(FieldSetupDialog, ShowsTheFieldAndApplyWritesItBack)
{
    TTitle page;
    TGrafika* object = newField(page);
    FieldType& field = *object->Field();
    // 0x91 shows as the type Numeric, the motion Crawl and Loop ticked. The motion is set back to
    // Crawl before Apply, so the last check expects the same byte to be stored again.
    field.Mode = 0x91;
    field.OutEffect = "Mixing";
    field.OutSpeed = 7;
    // With false as the second argument the 16:9 box stays hidden; the alignment test passes true
    // and sees the box.
    TFieldSetup dialog(object, false);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Field properties"));
    EXPECT_EQ(dialog.Tipas->currentText(), QStringLiteral("Numeric"));
    EXPECT_EQ(dialog.Efektas->currentText(), QStringLiteral("Crawl"));
    EXPECT_TRUE(dialog.Loop->isChecked());
    EXPECT_FALSE(dialog.cb16x9->isVisibleTo(&dialog));
    // The stored parameter, not the list's default, is what the box shows.
    EXPECT_EQ(dialog.OutSpeed->currentText(), QStringLiteral("7"));
    // The label names what the parameter means for the chosen effect; for "Mixing" it is a time.
    EXPECT_EQ(dialog.OutSpeedLabel->text(), QStringLiteral("Time"));

    // Choosing another in-effect refills the parameter list. A wipe offers 28 choices, the last
    // being 100, and starts at 25.
    dialog.InEfeckt->setCurrentText(QStringLiteral("Wipe Up"));
    EXPECT_EQ(dialog.InSpeedLabel->text(), QStringLiteral("Time"));
    EXPECT_FALSE(dialog.InSpeed->isHidden());
    EXPECT_EQ(dialog.InSpeed->count(), 28);
    EXPECT_EQ(dialog.InSpeed->itemText(27), QStringLiteral("100"));
    EXPECT_EQ(dialog.InSpeed->currentText(), QStringLiteral("25"));
    // A cut takes no parameter, so its box hides instead of showing a value that nothing would
    // use.
    dialog.InEfeckt->setCurrentText(QStringLiteral("Cut"));
    EXPECT_TRUE(dialog.InSpeed->isHidden());

    // "w" in a time box picks "Wait"; letters are not typed, digits are. The start box shows for a
    // static field only: the motion goes to "Static" for the typing and back to "Crawl".
    ASSERT_TRUE(showActive(dialog));
    dialog.Efektas->setCurrentText(QStringLiteral("Static"));
    // retype clears the box and types the text. The box keeps the digits and drops the "x", which
    // leaves "12".
    retype(dialog.cbStartTime, QStringLiteral("12x"));
    EXPECT_EQ(dialog.cbStartTime->currentText(), QStringLiteral("12"));
    // typeKeys goes to the focused box. The "w" replaces the whole text with "Wait" instead of
    // being added to "12".
    typeKeys(QStringLiteral("w"));
    EXPECT_EQ(dialog.cbStartTime->currentText(), QStringLiteral("Wait"));
    dialog.Efektas->setCurrentText(QStringLiteral("Crawl"));

    // Each counter must reach exactly 1, which shows that one click on Apply calls each hook once.
    int before = 0, applied = 0;
    dialog.OnBeforeApply = [&] { ++before; };
    dialog.OnApplied = [&](QObject*) { ++applied; };
    // A width of 0 is not stored. Apply falls back to the default width, so the bounds checked
    // below stay 100 wide.
    dialog.WidthPosition->setValue(0);
    dialog.ChatTime->setEditText(QStringLiteral("250"));
    dialog.btApply->click();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(applied, 1);
    // StartTime got Wait from the typed "w", and InEffect got the last effect chosen, "Cut". Mode
    // is unchanged because the motion went back to Crawl.
    EXPECT_EQ(field.StartTime, FieldType::Wait);
    EXPECT_EQ(field.ShowTime, 250);
    EXPECT_EQ(field.InEffect, QByteArray("Cut"));
    EXPECT_EQ(object->BoundsWidth(), 100);
    EXPECT_EQ(field.Mode, 0x91);
}

// Keys typed into the number boxes of "Field properties" after a click into the box, and the value
// "Ok" stores: only digits and Backspace are typed, "w" or "W" picks "Wait".
TEST(FieldSetupDialog, NumberBoxesTakeOnlyDigitsAndOkStoresWhatTheyShow)
{
    // Copied into a local constant so the case table below can use it in its initialisers.
    constexpr std::int32_t Wait = FieldType::Wait;
    const struct {
        const char* box;
        const char* keys;
        // A pointer to the member of FieldType that the box writes, so one loop can check every
        // box.
        std::int32_t FieldType::*value;
        std::int32_t expected;
    } cases[] = {
        {"cbStartTime", "1o", &FieldType::StartTime, 1},
        {"cbStartTime", "x5", &FieldType::StartTime, 5},
        {"cbStartTime", "-3", &FieldType::StartTime, 3},
        {"cbStartTime", "12\b4", &FieldType::StartTime, 14},
        {"cbStartTime", "w", &FieldType::StartTime, Wait},
        {"ChatTime", "2 5", &FieldType::ShowTime, 25},
        {"ChatTime", "W", &FieldType::ShowTime, Wait},
        {"InSpeed", "3.5", &FieldType::InSpeed, 35},
        {"OutSpeed", "7k", &FieldType::OutSpeed, 7},
    };
    // Each case builds a new page, field and dialog, so a value stored by one case cannot reach
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " <- " + c.keys);
        TTitle page;
        TGrafika* object = newField(page);
        FieldType& field = *object->Field();
        // Both effects are set to "Mixing" so the speed boxes show; each case asserts its box is
        // visible before typing.
        field.InEffect = "Mixing";
        field.InSpeed = 10;
        field.OutEffect = "Mixing";
        field.OutSpeed = 10;
        TFieldSetup dialog(object, false);
        ASSERT_TRUE(showActive(dialog));
        // The box is looked up by its object name, so the table can name it as a string.
        auto* box = dialog.findChild<QComboBox*>(QString::fromLatin1(c.box));
        ASSERT_TRUE(box && box->isVisible());
        retype(box, QString::fromLatin1(c.keys));
        // Ok is clicked with the mouse rather than calling accept(), so the typed text is stored
        // the way a user's click would store it.
        clickOn(dialog.btOk, dialog.btOk->rect().center());
        ASSERT_TRUE(ombrix::test::waitUntil("the dialog to close", [&] { return !dialog.isVisible(); }));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(field.*c.value, c.expected);
    }

    // Tab still leaves a number box.
    TTitle page;
    // Sends Tab to a box that filters keys; if the filter kept Tab, focus would stay put and the
    // wait below would time out.
    TFieldSetup dialog(newField(page), false);
    ASSERT_TRUE(showActive(dialog));
    ASSERT_TRUE(clickInto(dialog.cbStartTime));
    pressKey(Qt::Key_Tab);
    EXPECT_TRUE(ombrix::test::waitFor([&] { return QApplication::focusWidget() != dialog.cbStartTime; }));
}

TEST(FieldSetupDialog, ALongTextOfSeveralLinesIsKeptWholeUnlessEdited)
{
    TTitle page;
    TGrafika* object = newField(page);
    // Two lines and then 40000 letters, long enough to show that nothing cuts or joins the text on
    // its way through the dialog.
    const QString text = QStringLiteral("first line\nsecond line\n") + QString(40000, QLatin1Char('x'));
    object->Field()->SetText(text);
    TFieldSetup dialog(object, false);
    // Apply runs before any edit and must give back the exact text, including its line breaks and
    // every letter.
    dialog.btApply->click();
    EXPECT_EQ(object->Field()->GetText(), text);

    ASSERT_TRUE(showActive(dialog));
    // Once the box is edited, Apply writes what the box shows.
    retype(dialog.edText, QStringLiteral("new"));
    dialog.btApply->click();
    EXPECT_EQ(object->Field()->GetText(), QStringLiteral("new"));
}

TEST(FieldSetupDialog, TimeLabelFollowsTheMotionAndTheSpeed)
{
    TTitle page;
    TGrafika* object = newField(page);
    object->Field()->SetText(QStringLiteral("A crawling line of text"));
    TFieldSetup dialog(object, false);
    // A field with no motion shows a plain total in frames.
    EXPECT_EQ(dialog.TimeLabel->text(), QStringLiteral("Time : 0"));
    dialog.Efektas->setCurrentText(QStringLiteral("Crawl"));
    dialog.Greitis->setCurrentIndex(0);
    const QString slow = dialog.TimeLabel->text();
    // In a crawl the label holds only a time code, such as "00:00:12:05", which is 11 characters.
    ASSERT_EQ(slow.size(), 11) << slow.toStdString();
    dialog.Greitis->setCurrentIndex(9);
    const QString fast = dialog.TimeLabel->text();
    // Same-width, zero-padded codes sort in the order of their times, so comparing the strings
    // compares the durations.
    EXPECT_LT(fast, slow);
    // Four times the text makes the crawl longer at the same speed.
    dialog.edText->setText(dialog.edText->text().repeated(4));
    EXPECT_GT(dialog.TimeLabel->text(), fast);
    dialog.Efektas->setCurrentText(QStringLiteral("Roll"));
    EXPECT_EQ(dialog.TimeLabel->text().size(), 11);
}

TEST(FieldSetupDialog, AnInlinePictureCountsItsWidthInACrawl)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("flag.png"));
    // The picture is 1000 pixels wide, so only its width shows in the crawl's time.
    QImage image(1000, 10, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(picture));
    TTitle page;
    TGrafika* object = newField(page);
    object->Field()->Mode = FieldType::ModeCrawl;
    TFieldSetup dialog(object, false);
    dialog.Greitis->setCurrentIndex(0);
    dialog.edText->setText(QStringLiteral("ab"));
    const QString plain = dialog.TimeLabel->text();
    // The path between "<" and ">" puts the picture inline between the letters "a" and "b".
    dialog.edText->setText(QStringLiteral("a<") + picture + QStringLiteral(">b"));
    const QString withPicture = dialog.TimeLabel->text();
    // 1000 pixels more at 20 ms a pixel: twenty seconds longer, give or take the frame the
    // letters' borders and the time code's rounding add.
    const auto ms = [](const QString& code) {
        // Reads "HH:MM:SS:FF" at 40 ms a frame; for example "00:00:03:21" gives 3000 + 21·40 =
        // 3840. Anything else gives -1.
        const QStringList p = code.split(QLatin1Char(':'));
        return p.size() == 4 ? p[0].toLongLong() * 3600000 + p[1].toLongLong() * 60000 + p[2].toLongLong() * 1000
                                   + p[3].toLongLong() * 40
                             : -1LL;
    };
    const qint64 longer = ms(withPicture) - ms(plain);
    EXPECT_GE(longer, 20000) << plain.toStdString() << " " << withPicture.toStdString();
    EXPECT_LE(longer, 20400) << plain.toStdString() << " " << withPicture.toStdString();
}

TEST(FieldSetupDialog, AlignmentButtonsMayAllBeUpAndAutoKerningExcludesWordWrap)
{
    TTitle page;
    TGrafika* object = newField(page);
    object->Field()->SetAlignment(1);
    TFieldSetup dialog(object, true);
    // Alignment 1 puts the center button down.
    EXPECT_TRUE(dialog.CenterAlignment->isChecked());
    dialog.RightAlignment->click();
    // A second button going down lets the first one up.
    EXPECT_FALSE(dialog.CenterAlignment->isChecked());
    EXPECT_EQ(dialog.Values().Alignment, 2);
    dialog.RightAlignment->click();
    // A second click lets Right up as well, so no button is down, which reads as 3.
    EXPECT_EQ(dialog.Values().Alignment, 3);
    // The vertical alignment is not touched by these clicks and still matches the field.
    EXPECT_EQ(dialog.Values().VAlignment, object->Field()->GetVerticalAlignment());

    dialog.WordWrap->click();
    // Auto kerning and word wrap exclude each other: ticking either one clears the other,
    // whichever is ticked first.
    dialog.cbAutoKerning->click();
    EXPECT_FALSE(dialog.WordWrap->isChecked());
    dialog.WordWrap->click();
    EXPECT_FALSE(dialog.cbAutoKerning->isChecked());
    // The dialog was built with true, so the 16:9 box shows here.
    EXPECT_TRUE(dialog.cb16x9->isVisibleTo(&dialog));
}

TEST(ChangeFieldDialog, AlignmentEffectsAndNumberBoxes)
{
    TChangeFieldForm dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Change"));
    // The dialog starts with alignment 0; Right gives 2, and SetAlignment reads back what it set,
    // even 3.
    EXPECT_EQ(dialog.GetAlignment(), 0);
    dialog.RightAlignment->click();
    EXPECT_EQ(dialog.GetAlignment(), 2);
    dialog.SetAlignment(3);
    EXPECT_EQ(dialog.GetAlignment(), 3);
    dialog.CenterAlignmentNew->click();
    // The "New" column's buttons are separate from the old ones and are read on their own.
    EXPECT_EQ(dialog.GetAlignmentNew(), 1);

    EXPECT_GE(dialog.OutEfecktNew->findText(QStringLiteral("Cut")), 0);
    // The old out-speed box hides while the out-effect takes no parameter, and shows again with a
    // wipe's list.
    EXPECT_TRUE(dialog.OutSpeed->isHidden());
    dialog.OutEfeckt->setCurrentText(QStringLiteral("Wipe Left"));
    EXPECT_FALSE(dialog.OutSpeed->isHidden());
    EXPECT_EQ(dialog.OutSpeed->currentText(), QStringLiteral("25"));
    dialog.OutEfeckt->setCurrentText(QStringLiteral("Cut"));
    EXPECT_TRUE(dialog.OutSpeed->isHidden());

    ASSERT_TRUE(showActive(dialog));
    retype(dialog.ShowTimeNew, QStringLiteral("-1a"));
    // Unlike "Field properties", this box keeps a minus sign; only the letter is dropped.
    EXPECT_EQ(dialog.ShowTimeNew->currentText(), QStringLiteral("-1"));
    typeKeys(QStringLiteral("W"));
    EXPECT_EQ(dialog.ShowTimeNew->currentText(), QStringLiteral("Wait"));
}

// Keys typed into the number boxes of "Change" after a click into the box, with the row's change box
// ticked, and what the page's field gets after "Ok": digits, "-" and Backspace are typed, "w" or "W"
// picks "Wait".
TEST(ChangeFieldDialog, NumberBoxesTakeOnlyDigitsAndMinusAndOkGivesWhatTheyShow)
{
    // Copied into a local constant so the case table below can use it in its initialisers.
    constexpr std::int32_t Wait = FieldType::Wait;
    const struct {
        const char* box;
        // The row whose change box must be ticked before the box below takes keys.
        FieldChangeValues::Row row;
        const char* keys;
        std::int32_t FieldType::*value;
        std::int32_t expected;
    } cases[] = {
        {"cbStartTimeNew", FieldChangeValues::StartTime, "x5", &FieldType::StartTime, 5},
        {"cbStartTimeNew", FieldChangeValues::StartTime, "-1a", &FieldType::StartTime, -1},
        {"ShowTimeNew", FieldChangeValues::ShowTime, "12\b7", &FieldType::ShowTime, 17},
        {"ShowTimeNew", FieldChangeValues::ShowTime, "Wx7", &FieldType::ShowTime, Wait},
        {"ShowTimeNew", FieldChangeValues::ShowTime, "w", &FieldType::ShowTime, Wait},
        {"InSpeedNew", FieldChangeValues::InEffect, "9z", &FieldType::InSpeed, 9},
        {"OutSpeedNew", FieldChangeValues::OutEffect, "o4", &FieldType::OutSpeed, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " <- " + c.keys);
        TTitle page;
        FieldType& field = *newField(page)->Field();
        // These known values are filled into both sides of the dialog; "Mixing" makes the speed
        // boxes show.
        field.StartTime = 0;
        field.ShowTime = 75;
        field.InEffect = "Mixing";
        field.InSpeed = 10;
        field.OutEffect = "Mixing";
        field.OutSpeed = 10;
        FieldChangeValues start;
        start.FillFrom(field);
        TChangeFieldForm dialog;
        dialog.SetValues(start);
        ASSERT_TRUE(showActive(dialog));
        QCheckBox* change = dialog.Change[c.row];
        // The change box is clicked, and the test waits for the tick before looking the number box
        // up.
        clickOn(change);
        ASSERT_TRUE(ombrix::test::waitUntil("the change box ticked", [&] { return change->isChecked(); }));
        auto* box = dialog.findChild<QComboBox*>(QString::fromLatin1(c.box));
        ASSERT_TRUE(box && box->isVisible());
        retype(box, QString::fromLatin1(c.keys));
        clickOn(dialog.btOk, dialog.btOk->rect().center());
        ASSERT_TRUE(ombrix::test::waitUntil("the dialog to close", [&] { return !dialog.isVisible(); }));
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        // The dialog does not write the field itself; the values read after Ok are applied to it
        // here.
        dialog.Values().ApplyTo(field, nullptr);
        EXPECT_EQ(field.*c.value, c.expected);
    }
}

TEST(ChangeFieldDialog, WipesAndSplitsAreDrawnByFamilyWithAnArrow)
{
    const struct {
        const char* name;
        const char* text;
        int icon;
    } cases[] = {{"Wipe Left", "Wipe", 0}, {"Wipe Down", "Wipe", 3}, {"Split Horizontal In", "Split", 1},
                 {"Split Vertical In", "Split", 3}, {"Mixing", "Mixing", -1}, {"Cut", "Cut", -1}};
    for (const auto& c : cases) {
        // The look gives the family name to draw and an arrow index, with -1 for an effect that
        // has no arrow.
        const fielddialogs::EffectItemLook look = fielddialogs::LookOfEffect(QString::fromLatin1(c.name));
        EXPECT_EQ(look.Text, QString::fromLatin1(c.text)) << c.name;
        EXPECT_EQ(look.Icon, c.icon) << c.name;
    }
    // The list keeps the stored names as its items, whatever it draws.
    TChangeFieldForm dialog;
    dialog.OutEfeckt->setCurrentText(QStringLiteral("Wipe Left"));
    // The item keeps its stored name, so the values read from the list hold "Wipe Left" and not
    // the drawn "Wipe".
    EXPECT_EQ(dialog.Values().Old.OutEffect, QByteArray("Wipe Left"));
    QAbstractItemView* view = dialog.OutEfeckt->view();
    view->resize(200, 400);
    QPixmap pixmap(view->size());
    // Rendering the opened list runs the drawing of every item, icons included.
    view->render(&pixmap);
    EXPECT_FALSE(pixmap.isNull());
}

TEST(ChangeFieldDialog, ValuesRoundTripThroughTheControls)
{
    TTitle page;
    TGrafika* object = newField(page);
    FieldType& field = *object->Field();
    field.Source = "scores.dbf";
    field.InEffect = "Mixing";
    field.InSpeed = 12;
    field.ShowTime = 75;
    field.Locked = 1;
    // Alignment 3 stands for no button down, and it must survive the trip through the buttons.
    field.SetAlignment(3);
    FieldChangeValues start;
    start.FillFrom(field);
    // The flags are set on single rows so the read-back can show they stay on those rows only.
    start.Compare[FieldChangeValues::Source] = true;
    start.Change[FieldChangeValues::Locked] = true;
    start.Selected = true;
    TChangeFieldForm dialog;
    dialog.SetValues(start);
    const FieldChangeValues read = dialog.Values();
    // FillFrom fills both sides, so the old and the new columns must read the same.
    for (const FieldChangeValues::Side* side : {&read.Old, &read.New}) {
        EXPECT_EQ(side->Source, QStringLiteral("scores.dbf"));
        EXPECT_EQ(side->InEffect, QByteArray("Mixing"));
        EXPECT_EQ(side->InSpeed, QStringLiteral("12"));
        EXPECT_EQ(side->ShowTime, QStringLiteral("75"));
        // OutEffect was never set on the field, and both sides show it as "Off".
        EXPECT_EQ(side->OutEffect, QByteArray("Off"));
        EXPECT_TRUE(side->Locked);
        EXPECT_EQ(side->Alignment, 3);
    }
    EXPECT_TRUE(read.Compare[FieldChangeValues::Source]);
    EXPECT_FALSE(read.Compare[FieldChangeValues::Locked]);
    EXPECT_TRUE(read.Change[FieldChangeValues::Locked]);
    EXPECT_TRUE(read.Selected);
    // Unchanged values match the field they came from.
    EXPECT_TRUE(read.Matches(field));
}

} // namespace
