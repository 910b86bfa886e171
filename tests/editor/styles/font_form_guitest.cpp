// The main window's font controls: the attribute commands and size menus, the style tiles (their
// style reaching the page and its stream, and surviving a restart), "Change Attributes" with its
// question and its selected-object rules, and the colour frame editing the page's background.
#include "editor/canvas/TKursor32.h"
#include "editor/forms/TForm1.h"
#include "editor/styles/StyleSample.h"
#include "medialib/forms/TFrame1.h"
#include "editor/styles/TPaintStyle.h"
#include "medialib/forms/TColorForm.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/text/GlyphDrawing.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/system/Registry.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Replaces the edit's text by typing Text key by key, as the designer does.
void typeInto(QLineEdit* edit, const char* text)
{
    // Selecting everything first makes the first typed key replace the old text, so the edit ends
    // up holding only what this helper typed.
    edit->selectAll();
    for (const char* c = text; *c; ++c) {
        // Only digits and lowercase letters map to real keys: '2' becomes Qt::Key_0 + 2, and 'a'
        // becomes Qt::Key_A, because Qt numbers both ranges in order.
        const Qt::Key key = *c >= '0' && *c <= '9' ? Qt::Key(Qt::Key_0 + (*c - '0')) : Qt::Key(Qt::Key_A + (*c - 'a'));
        // The character also goes in as the event's text, which is what a line edit inserts; the
        // key code alone would type nothing.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(*c)));
        // sendEvent delivers each key at once, so any filter on the edit judges every key in turn;
        // the colour test below relies on this when the 'a' in "2a5" is dropped.
        QApplication::sendEvent(edit, &press);
    }
}

// Each test gets an empty settings folder and a new main window that has loaded its settings from
// an empty command line.
class FontForm : public testing::Test {
protected:
    FontForm()
    {
        // This must run before the window is built, so tiles and colours saved by an earlier test
        // cannot leak in; the tile test checks that tile 3 starts empty.
        ombrix::test::freshConfigDir();
        form = std::make_unique<TForm1>(nullptr);
        // Parsing an empty argument list gives the window its default start-up options.
        form->LoadSettings(ParseEditorCommandLine({}));
    }
    void trigger(const char* name)
    {
        // findChild searches the whole window by object name, so a menu item is found wherever it
        // sits.
        QAction* action = form->findChild<QAction*>(QString::fromLatin1(name));
        // ASSERT here leaves only this helper, not the test, so a missing action records a failure
        // and the test carries on.
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
    // Whether the item is checked; a missing item fails the test instead of crashing it.
    bool checked(const char* name)
    {
        QAction* action = form->findChild<QAction*>(QString::fromLatin1(name));
        // ADD_FAILURE records the missing item and goes on, and the line below then reports it as
        // unchecked.
        if (!action)
            ADD_FAILURE() << "no item " << name;
        return action && action->isChecked();
    }
    // The reference belongs to the current window, so after the window is rebuilt it points at the
    // new window's page.
    TTitle& page() { return *form->Failas()->Title; }
    TNewFontDialog& font() { return form->PageFont(); }
    // Answers the next message box with result as soon as it shows.
    void answerNextBox(int result)
    {
        // The timer is a child of the window, so a poll that never sees a box is deleted along
        // with the window.
        auto* poll = new QTimer(form.get());
        // It must be armed before the command that opens the box; each tick looks only at the
        // newest open message form and waits until it is visible.
        QObject::connect(poll, &QTimer::timeout, poll, [poll, result] {
            const QList<TMessageForm*> boxes = TMessageForm::openForms();
            if (!boxes.isEmpty() && boxes.last()->isVisible()) {
                boxes.last()->answer(result);
                // After one answer the poll removes itself, so later boxes are not answered by
                // mistake.
                poll->deleteLater();
            }
        });
        // The timer checks every 5 ms for as long as no visible box has been answered.
        poll->start(5);
    }

    // The window is held by a pointer so a test can destroy it and build it again, as a restart
    // does.
    std::unique_ptr<TForm1> form;
};

TEST_F(FontForm, ShadowCommandsExcludeEachOtherAndTheButtonsFollow)
{
    // Starting with Border alone shows that neither shadow command touches the border bit.
    font().SetAttributes(TAtributas::Border);
    trigger("AttribShadow");
    EXPECT_EQ(font().Attributes(), TAtributas::Border | TAtributas::Shadow);
    // Drop after Offset clears Shadow and sets Block, so the two shadow kinds never stand
    // together.
    trigger("AttribBlock");
    EXPECT_EQ(font().Attributes(), TAtributas::Border | TAtributas::Block);
    // Buttons 0, 1 and 2 follow Shadow, Block and Border, and they are updated by the command
    // itself, not only by clicks on them.
    EXPECT_FALSE(form->AttributeButton(0)->isChecked());
    EXPECT_TRUE(form->AttributeButton(1)->isChecked());
    EXPECT_TRUE(form->AttributeButton(2)->isChecked());
    // Pressing Block a second time clears it, leaving just the border.
    trigger("AttribBlock");
    EXPECT_EQ(font().Attributes(), TAtributai(TAtributas::Border));
    // The button runs the same command as the menu item.
    form->AttributeButton(2)->click();
    // Clicking button 2 removed the last bit, Border, so the attribute set is now empty.
    EXPECT_EQ(font().Attributes(), TAtributai());
    // The italic state is read first, so the test holds whatever style the page font starts with.
    const bool italic = font().Font().Style() & fsItalic;
    trigger("AttribItalic");
    EXPECT_NE(bool(font().Font().Style() & fsItalic), italic);
    EXPECT_EQ(form->AttributeButton(3)->isChecked(), !italic);
    // The preview tile shows the page font after every change.
    EXPECT_TRUE(form->PreviewTile()->Style().SameAs(font()));
}

TEST_F(FontForm, SizeMenusSetTheRightSizeAndCheckTheirItems)
{
    // Both sizes start at 2, so if a popup changes the wrong one it shows.
    font().SetBorderSize(2);
    font().SetShadowSize(2);
    // Right-clicking "Shadow Offset" and choosing 5 sets the shadow size, not the border size.
    auto* offset = form->findChild<QToolButton*>("btShadowOffset");
    auto* border = form->findChild<QToolButton*>("btBorder");
    ASSERT_TRUE(offset && border);
    // Which size changes depends on the button the popup was opened from.
    form->SizePopupClick(offset, 5);
    EXPECT_EQ(font().ShadowSize(), 5);
    EXPECT_EQ(font().BorderSize(), 2);
    form->SizePopupClick(border, 7);
    EXPECT_EQ(font().BorderSize(), 7);
    // Opening the popup checks the item for that button's current size; the item names are "N",
    // the size and "2", so N72 is size 7.
    form->SizePopupOpened(border);
    EXPECT_TRUE(checked("N72"));
    EXPECT_FALSE(checked("N52"));
    form->SizePopupOpened(offset);
    // The same items are checked again for the offset button, now for shadow size 5.
    EXPECT_TRUE(checked("N52"));

    // Opening the attributes menu takes sizes the menus cannot show back to 3; a size between
    // the items (11) checks nothing.
    font().SetBorderSize(0);
    font().SetShadowSize(11);
    // Opening the menu maps each size through the menu check: 0 is outside the shown range and
    // becomes 3, while 11 is in range and is kept.
    form->MenuAttributesClick();
    EXPECT_EQ(font().BorderSize(), 3);
    // Border items are named "N", the size and "1", so N31 is size 3.
    EXPECT_TRUE(checked("N31"));
    EXPECT_FALSE(checked("N71"));
    EXPECT_EQ(font().ShadowSize(), 11);
    // Shadow items are named "S" and the size; no item is 11, so none is checked.
    for (const char* name : {"S10", "S12", "S5"})
        EXPECT_FALSE(checked(name)) << name;
}

TEST_F(FontForm, SizeBoxTextThatIsNotANumberGives26)
{
    // Text that is not a size in the accepted range falls back to 26 points, and the box is
    // rewritten to show that value.
    form->FontSizeBox()->setEditText("huge");
    form->FontSizeBoxSelect();
    EXPECT_EQ(font().Font().Size(), 26);
    EXPECT_EQ(form->FontSizeBox()->currentText(), "26");
    // A good size goes through as typed.
    form->FontSizeBox()->setEditText("48");
    form->FontSizeBoxSelect();
    EXPECT_EQ(font().Font().Size(), 48);
}

TEST_F(FontForm, ATilesStyleReachesNewLettersAndThePageStreamAndSurvivesARestart)
{
    // Size, attribute and colour all differ from the defaults, so the saved record covers more
    // than one field.
    font().Font().SetSize(40);
    font().SetAttributes(TAtributas::Shadow);
    font().ColorForegroundT().SetRGBA(12, 34, 56, 255);
    TPaintStyle* tile = form->StyleTile(3);
    ASSERT_NE(tile, nullptr);
    // The tile is empty only because the fixture started with an empty settings folder.
    EXPECT_TRUE(tile->Empty());
    // Assigning copies the page font into the tile and gives the tile a tooltip.
    form->StyleAssign(tile);
    EXPECT_FALSE(tile->Empty());
    EXPECT_FALSE(tile->toolTip().isEmpty());
    // The style is compared as its saved bytes, which is also how letters store it.
    const QByteArray record = tile->Style().SaveToBytes();

    font().Font().SetSize(12);
    font().SetAttributes(TAtributas::Border);
    // Clicking an empty tile leaves the page font alone, so the size stays 12.
    form->StyleClick(form->StyleTile(5)); // an empty tile is ignored
    EXPECT_EQ(font().Font().Size(), 12);
    form->SetTool(1);
    // With tool 1 and nothing selected, clicking the tile copies its style into the page font.
    form->StyleClick(tile);
    EXPECT_EQ(font().SaveToBytes(), record);
    // Button 0 is checked again because the tile's Shadow attribute came back with the style.
    EXPECT_TRUE(form->AttributeButton(0)->isChecked());

    // A letter typed now takes the page font, so the page stream must hold the tile's record byte
    // for byte.
    page().Insert(QPoint(50, 50), 'A');
    QByteArray stream;
    page().SaveToStream(stream);
    EXPECT_TRUE(stream.contains(record));

    // A new window must show tile 3 with the same bytes and tile 4, never assigned, still empty;
    // the tiles outlive the window.
    form.reset();
    form = std::make_unique<TForm1>(nullptr);
    TPaintStyle* again = form->StyleTile(3);
    EXPECT_FALSE(again->Empty());
    EXPECT_EQ(again->Style().SaveToBytes(), record);
    EXPECT_TRUE(form->StyleTile(4)->Empty());
    // Clearing is stored too: after another restart tile 3 is empty.
    form->StyleClear(again);
    form.reset();
    form = std::make_unique<TForm1>(nullptr);
    EXPECT_TRUE(form->StyleTile(3)->Empty());
}

TEST_F(FontForm, ATileOnASelectedFieldDropsSizesItsAttributesDoNotUse)
{
    // A field is placed and then selected, so the tile is sent to the field and not to the page
    // font.
    TGrafika* field = page().InsertField(QRect(10, 10, 200, 60), nullptr);
    ASSERT_TRUE(field && field->Field());
    // The sizes are set but no attribute uses them, so the field's copy gets 0 for both sizes.
    font().SetBorderSize(5);
    font().SetShadowSize(4);
    font().SetAttributes(TAtributai());
    TPaintStyle* tile = form->StyleTile(1);
    form->StyleAssign(tile);
    form->SetTool(2);
    form->SelectObject(field);
    // Modified is reset so the check below sees only the effect of the tile click.
    page().Modified = false;
    form->StyleClick(tile);
    const TNewFontDialog& style = field->Field()->GetFontDialog();
    EXPECT_EQ(style.BorderSize(), 0);
    EXPECT_EQ(style.ShadowSize(), 0);
    // The font itself still reaches the field; only the unused sizes are dropped.
    EXPECT_EQ(style.Font().Size(), font().Font().Size());
    EXPECT_TRUE(page().Modified);
}

TEST_F(FontForm, ChangeAttributesAsksInTextModeAndFollowsTheSelection)
{
    // The letter is typed at size 20 and the page font then moves to 60, so applying the font
    // would change the letter.
    font().Font().SetSize(20);
    page().Insert(QPoint(50, 50), 'A');
    const QByteArray original = *page().FirstChar->Attributes;
    font().Font().SetSize(60);
    form->SetTool(1);
    page().Modified = false;

    // In tool 1 the command asks first; answering No leaves the letter and the Modified flag
    // untouched.
    answerNextBox(mrNo);
    form->Pakeisti(font());
    EXPECT_EQ(*page().FirstChar->Attributes, original);
    EXPECT_FALSE(page().Modified);

    // A selected object that is not a field: nothing changes, and no question in this tool.
    TGrafika* shape = page().InsertShape(QRect(300, 300, 50, 50), nullptr);
    // In tool 2 with a shape selected the command does nothing; no answer is armed here.
    form->SetTool(2);
    form->SelectObject(shape);
    page().Modified = false;
    form->Pakeisti(font());
    EXPECT_EQ(*page().FirstChar->Attributes, original);
    EXPECT_FALSE(page().Modified);

    // A selected field takes the style alone.
    TGrafika* field = page().InsertField(QRect(10, 200, 200, 60), nullptr);
    // A selected field takes the page font, while the letters keep their own record.
    form->SelectObject(field);
    page().Modified = false;
    form->Pakeisti(font());
    EXPECT_TRUE(field->Field()->GetFontDialog().SameAs(font()));
    EXPECT_EQ(*page().FirstChar->Attributes, original);
    EXPECT_TRUE(page().Modified);

    // "Yes" with nothing selected changes every letter.
    form->SelectObject(nullptr);
    // Back in tool 1 with nothing selected, Yes applies the font to every letter.
    form->SetTool(1);
    answerNextBox(mrYes);
    form->Pakeisti(font());
    EXPECT_EQ(*page().FirstChar->Attributes, font().SaveToBytes());
    EXPECT_TRUE(page().Modified);
}

TEST_F(FontForm, ColourFrameEditsTheScreenPairAsOneWhenItsColoursAreEqual)
{
    TFrame1* frame = form->FrameColor();
    ASSERT_NE(frame, nullptr);
    // Top and bottom get the same colour, so opening the pair shows it as one solid colour.
    page().TopFonas.SetRGBA(10, 10, 10, 255);
    page().BottomFonas.SetRGBA(10, 10, 10, 255);
    page().Modified = false;
    // Pair 4 edits the page background, since typing a channel below changes the page's colours.
    frame->SelectColorPair(4);
    EXPECT_EQ(frame->Part(), styles::PartSolid);
    QLineEdit* red = frame->ChannelEdit(styles::ChannelR);
    // The 'a' is refused, giving "25"; in Solid mode one edit writes both the top and the bottom.
    typeInto(red, "2a5");
    EXPECT_EQ(red->text(), "25");
    EXPECT_EQ(page().TopFonas.Red(), 25);
    EXPECT_EQ(page().BottomFonas.Red(), 25);
    EXPECT_TRUE(page().Modified);

    // A pair with two colours starts with the top; the foreground pair is the page font's.
    font().ColorForegroundT().SetRGBA(1, 2, 3, 255);
    font().ColorForegroundB().SetRGBA(4, 5, 6, 255);
    // The foreground colours differ, so the pair opens on the top colour.
    frame->SelectColorPair(1);
    EXPECT_EQ(frame->Part(), styles::PartTop);
    EXPECT_EQ(frame->PairTop(), &font().ColorForegroundT());
    // 300 is capped at 255 in the edit, and only the top colour changes while the bottom keeps red
    // 4.
    typeInto(red, "300");
    EXPECT_EQ(red->text(), "255");
    EXPECT_EQ(font().ColorForegroundT().Red(), 255);
    EXPECT_EQ(font().ColorForegroundB().Red(), 4);
}

TEST_F(FontForm, ColourFrameFollowsTilesSwatchesAndAlphaMode)
{
    TFrame1* frame = form->FrameColor();
    // Pair 1 is the foreground pair, the one the tile clicks below show.
    frame->SelectColorPair(1);
    // A tile whose shown pair is one colour puts the frame in Solid, else on the top colour.
    TPaintStyle* tile = form->StyleTile(7);
    // With equal top and bottom, clicking the tile switches the frame to Solid.
    font().ColorForegroundT().SetRGBA(9, 9, 9, 255);
    font().ColorForegroundB().SetRGBA(9, 9, 9, 255);
    form->StyleAssign(tile);
    form->StyleClick(tile);
    EXPECT_EQ(frame->Part(), styles::PartSolid);
    // After the bottom is changed and the tile stored again, the same click selects Top.
    font().ColorForegroundB().SetRGBA(1, 1, 1, 255);
    form->StyleAssign(tile);
    form->StyleClick(tile);
    EXPECT_EQ(frame->Part(), styles::PartTop);

    // A swatch copies its colour into the colour being edited...
    TColorForm::CustomColor(3).SetRGBA(0, 0, 255, 200);
    // The swatch's whole value, alpha 200 included, goes into the top colour; the bottom keeps red
    // 1.
    frame->Swatch(3)->click();
    EXPECT_EQ(font().ColorForegroundT().GetValue(), TColorForm::CustomColor(3).GetValue());
    EXPECT_EQ(font().ColorForegroundB().Red(), 1);
    // ...but not in alpha mode, where only the alpha channel can be edited.
    frame->ChannelButton(styles::ChannelA)->click();
    EXPECT_FALSE(frame->ChannelEdit(styles::ChannelR)->isEnabled());
    EXPECT_TRUE(frame->ChannelEdit(styles::ChannelA)->isEnabled());
    TColorForm::CustomColor(4).SetRGBA(255, 255, 0, 255);
    frame->Swatch(4)->click();
    EXPECT_EQ(font().ColorForegroundT().Red(), 0);
    typeInto(frame->ChannelEdit(styles::ChannelA), "64");
    EXPECT_EQ(font().ColorForegroundT().Alpha(), 64);
    // The arrow keys step a channel and stop at its ends.
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(frame->ChannelEdit(styles::ChannelA), &press);
    }
    EXPECT_EQ(font().ColorForegroundT().Alpha(), 65);
    // Up at 255 stays at 255.
    typeInto(frame->ChannelEdit(styles::ChannelA), "255");
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(frame->ChannelEdit(styles::ChannelA), &up);
    EXPECT_EQ(frame->ChannelEdit(styles::ChannelA)->text(), "255");
    // Blue is still the 255 from swatch 3, so the channel steps changed only the alpha.
    EXPECT_EQ(font().ColorForegroundT().Blue(), 255);
}

TEST(FontFormSettings, CustomColoursComeFromTheSettingsAndSetOnesAreSaved)
{
    // The stored colour is written under key CustomColor2 before any window exists, so loading the
    // settings must bring it in.
    ombrix::test::freshConfigDir();
    ombrix::RegistryKey key(QString::fromLatin1(EditorSettings::Key));
    const TColor32 stored(11, 22, 33, 44);
    key.writeInteger("CustomColor2", qint32(stored.GetValue()));
    {
        TForm1 form(nullptr);
        form.LoadSettings(ParseEditorCommandLine({}));
        // The test polls until swatch 2 holds the stored value instead of checking just once.
        ASSERT_TRUE(ombrix::test::waitFor([&] { return TColorForm::CustomColor(2).GetValue() == stored.GetValue(); }));

        // "Set" on swatch 5 stores the colour being edited there, and the settings keep it.
        TFrame1* frame = form.FrameColor();
        frame->SelectColorPair(1);
        form.PageFont().ColorForegroundT().SetRGBA(200, 100, 50, 255);
        frame->SelectColorPart(styles::PartTop);
        // The timer is armed before the request that opens the swatch menu; when it fires it
        // triggers the first item, Set, and closes the menu.
        QTimer::singleShot(50, [] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menu->actions().first()->trigger();
                menu->close();
            }
        });
        // The right-click is simulated by sending the signal directly at point (2, 2).
        emit frame->Swatch(5)->customContextMenuRequested(QPoint(2, 2));
        // Since the frame is on Top, Set stores the top foreground colour in swatch 5.
        EXPECT_EQ(TColorForm::CustomColor(5).GetValue(), form.PageFont().ColorForegroundT().GetValue());
        form.SaveSettings();
    }
    // The values are read back after the window is gone, so SaveSettings must have written them;
    // CustomColor2 stays as it was.
    EXPECT_EQ(key.readInteger("CustomColor5"), qint32(TColor32(200, 100, 50, 255).GetValue()));
    EXPECT_EQ(key.readInteger("CustomColor2"), qint32(stored.GetValue()));
}

TEST_F(FontForm, ANewSizeKeepsTheCaretsBaseline)
{
    form->FontSizeBox()->setEditText("20");
    form->FontSizeBoxSelect();
    TKursor32* caret = form->Caret();
    // The ascent at size 20 is the reference that each case below is measured against.
    const int smallAscent = caret->Ascent;
    const struct {
        bool LineEnd; // the caret stands on a line end, else on nothing
    } cases[] = {{false}, {true}};
    for (const auto& c : cases) {
        form->FontSizeBox()->setEditText("20");
        form->FontSizeBoxSelect();
        // The page is cleared each round, so the two cases do not affect each other.
        page().Clear();
        if (c.LineEnd) {
            page().Insert(QPoint(100, 200), 'A');
            // The letter's Next is its line end, and the caret is placed on it at y 200.
            page().CurrentChar = page().FirstChar->Next;
            caret->MoveTo(page().CurrentChar->Rect.left(), 200);
        } else {
            page().CurrentChar = nullptr;
            caret->MoveTo(100, 200);
        }
        form->FontSizeBox()->setEditText("72");
        form->FontSizeBoxSelect();
        // The baseline, top plus ascent, stays fixed: with ascents of, say, 16 and 58 the shift is
        // -42 and the caret moves up to 158.
        const int shift = smallAscent - caret->Ascent;
        ASSERT_LT(shift, 0) << "a larger font has a larger ascent";
        EXPECT_EQ(caret->GetY(), 200 + shift);
        if (c.LineEnd) {
            // The line end moves with the caret, so its top and left match the caret.
            EXPECT_EQ(page().CurrentChar->Rect.top(), caret->GetY());
            EXPECT_EQ(caret->GetX(), page().CurrentChar->Rect.left());
        }
    }
    // On a letter the caret keeps its place and lets the letter go.
    form->FontSizeBox()->setEditText("20");
    form->FontSizeBoxSelect();
    page().Clear();
    page().Insert(QPoint(100, 200), 'A');
    // When the caret stands on a letter, a new size sets the current letter to null and leaves the
    // caret where it was.
    page().CurrentChar = page().FirstChar;
    caret->MoveTo(100, 200);
    form->FontSizeBox()->setEditText("72");
    form->FontSizeBoxSelect();
    EXPECT_EQ(page().CurrentChar, nullptr);
    EXPECT_EQ(caret->GetY(), 200);
    EXPECT_EQ(caret->GetX(), 100);
}

TEST(StyleTileSample, RealFontFitsTheTileAndHugeTilesStayBounded)
{
    TNewFontDialog style;
    style.Font().SetName(QStringLiteral("DejaVu Sans"));
    style.SetAttributes(TAtributas::Border);
    // The fit is the largest size whose 'A' measures under 42 high; the next two checks show that
    // one size more reaches 42.
    const int size = styles::FitSampleSize(42, style);
    ASSERT_GT(size, 10);
    TNewFontDialog sample;
    sample.AssignStyle(&style);
    sample.Font().SetSize(size);
    EXPECT_LT(MeasureStyledChar(sample, QChar(u'A'), false).Height, 42);
    sample.Font().SetSize(size + 1);
    EXPECT_GE(MeasureStyledChar(sample, QChar(u'A'), false).Height, 42);
    // A huge tile is capped at MaxSampleSize minus 1.
    EXPECT_EQ(styles::FitSampleSize(1 << 24, style), styles::MaxSampleSize - 1);

    // The sample is drawn: the letter's face colour appears over the pattern.
    style.ColorForegroundT().SetRGBA(255, 0, 0, 255);
    style.ColorForegroundB().SetRGBA(255, 0, 0, 255);
    // The white pattern means any pure red pixel can only come from the letter's face.
    QImage pattern(8, 8, QImage::Format_ARGB32);
    pattern.fill(Qt::white);
    const QImage picture = styles::RenderStyleSample(style, QSize(42, 42), pattern, true);
    int red = 0;
    for (int y = 0; y < 42; ++y)
        for (int x = 0; x < 42; ++x)
            red += picture.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_GT(red, 20);
}

TEST(CharacterMap, ShownOnlyWhenAProgramIsOnThePath)
{
    ombrix::test::freshConfigDir();
    QTemporaryDir bin;
    const QByteArray oldPath = qgetenv("PATH");
    // PATH points only at the empty folder, so no program is found and the menu item starts
    // hidden.
    qputenv("PATH", bin.path().toLocal8Bit());
    {
        TForm1 form(nullptr);
        QAction* item = form.findChild<QAction*>("CharacterMap");
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->isVisible());
        QFile program(bin.filePath("gucharmap"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\nexit 0\n");
        program.close();
        // The script gets owner execute permission so it is a runnable program on the path.
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The check runs again when the Font menu is about to show, so the item appears without
        // building a new window.
        emit form.EditorMenu("F&ont")->aboutToShow();
        EXPECT_TRUE(item->isVisible());
    }
    qputenv("PATH", oldPath);
}

TEST(StyleTile, LoadsGoodFilesRefusesBadOnesAndPaintsBlankWhenEmpty)
{
    QTemporaryDir dir;
    TPaintStyle tile;
    const QImage pattern(8, 8, QImage::Format_ARGB32);
    tile.Pattern = &pattern;
    const QByteArray before = tile.Style().SaveToBytes();

    const QString bad = dir.filePath("bad.sti");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A megabyte of 0xFF bytes is refused; the tile stays empty and its style bytes are unchanged.
    file.write(QByteArray(1 << 20, '\xFF'));
    file.close();
    QString error;
    EXPECT_FALSE(tile.LoadStyle(bad, &error));
    EXPECT_TRUE(tile.Empty());
    EXPECT_EQ(tile.Style().SaveToBytes(), before);

    const QString good = dir.filePath("font.sti");
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::WriteOnly));
    // A file holding only a size loads, sets that size and records the file as the tile's name.
    goodFile.write("[Font]\r\nSize=18\r\n");
    goodFile.close();
    ASSERT_TRUE(tile.LoadStyle(good));
    EXPECT_FALSE(tile.Empty());
    EXPECT_EQ(tile.StyleName, good);
    EXPECT_EQ(tile.Style().Font().Size(), 18);
    // The file dialog starts from the absolute path of the loaded file.
    EXPECT_EQ(tile.DialogStartPath(false), QFileInfo(good).absoluteFilePath());

    tile.SetEmpty(true);
    EXPECT_TRUE(tile.StyleName.isEmpty());
    EXPECT_TRUE(tile.toolTip().isEmpty());
    const QImage blank = tile.grab().toImage();
    // When empty, the tile paints silver inside, with white at column 0 and grey at column 41.
    EXPECT_EQ(blank.pixel(20, 20), qRgb(192, 192, 192));
    EXPECT_EQ(blank.pixel(0, 20), qRgb(255, 255, 255));
    EXPECT_EQ(blank.pixel(41, 20), qRgb(128, 128, 128));
}

} // namespace
