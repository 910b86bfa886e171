// The editor as a page designer meets it: every command is reached by the mouse or the keyboard
// through the window (QTest), never by calling the window's handlers, and each case checks the
// page, the history or the window that the designer would look at next.
#include "editor/canvas/AlphaPatterns.h"
#include "medialib/layers/ProgramLayers.h"
#include "editor/canvas/TCanvasView.h"
#include "editor/canvas/TKursor32.h"
#include "editor/canvas/TResize.h"
#include "editor/canvas/TRubberbandLayer.h"
#include "editor/dialogs/TdSetup.h"
#include "editor/files/FilesTestSupport.h"
#include "editor/forms/DesignerSupport.h"
#include "editor/forms/TForm1.h"
#include "editor/layers/TLayerManager.h"
#include "editor/panels/TPanelBorder.h"
#include "editor/styles/TPaintStyle.h"
#include "medialib/settings/VersionText.h"
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "page/model/TRaide.h"
#include "page/model/TUndo.h"
#include "players/core/TPlayerWindow.h"
#include "platform/system/Registry.h"
#include "support/LayerMixes.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

namespace {

using ombrix::test::waitFor;
using ombrix::test::waitForLayerMixes;
using namespace editor::test;

// Builds the expected tile for an alpha pattern index: the tile's raw 32-bit pixels are wrapped as
// an ARGB32 image with a stride of Width * 4 bytes, and copy() makes the image own its pixels,
// because the wrapping QImage only points into the local tile, which is destroyed on return.
QImage patternImage(int Index)
{
    const TBitmap32 tile = AlphaPatternTile(Index);
    return QImage(reinterpret_cast<const uchar*>(tile.Bits()), tile.Width(), tile.Height(), tile.Width() * 4,
                  QImage::Format_ARGB32)
        .copy();
}

// Every session test starts from freshConfigDir and an empty clipboard, so a clipboard check such
// as the Ctrl+C one cannot pass on text an earlier test left there.
class DesignerSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        QGuiApplication::clipboard()->clear();
    }
};

// ---- the Objects window

TEST_F(DesignerSession, ObjectsWindowOptionsAndDoubleClickOpenTheObjectsSettings)
{
    // The rectangle just drawn is the selected object, so its row in the Objects window is the
    // selected one and the Options button is enabled.
    Designer d;
    ASSERT_TRUE(d.drawRectangle({100, 100}, {250, 180}));
    TLayerManager* list = d.form.LayerForm()->Manager;

    // Two ways to the same dialog; each case runs only after the previous case's dialog was closed
    // by the handler.
    const struct {
        const char* how;
        std::function<void()> act;
    } cases[] = {
        {"the Options button", [&] { QTest::mouseClick(list->btProperties, Qt::LeftButton); }},
        {"a double click on the row",
         [&] {
             // The last visible direct child frame of the list's box is taken as the row; with one
             // object on the page only one row is shown.
             QFrame* row = nullptr;
             for (QFrame* f : list->Box->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
                 if (f->isVisible())
                     row = f;
             ASSERT_NE(row, nullptr);
             QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(row->width() - 10, row->height() / 2));
         }},
    };
    for (const auto& c : cases) {
        // The row of the object selected on the canvas is the selected row.
        ASSERT_TRUE(list->btProperties->isEnabled()) << c.how;
        // The handler is armed before the action because the dialog is modal: the action does not
        // return until the polling timer closes it.
        bool seen = false;
        QString title;
        whenModal(
            [&title](QWidget* dialog) {
                title = dialog->windowTitle();
                dialog->close();
            },
            &seen);
        c.act();
        // waitFor also covers an action that returns before the dialog has shown.
        EXPECT_TRUE(waitFor([&seen] { return seen; })) << c.how << ": no dialog opened";
        EXPECT_EQ(title, QStringLiteral("Size & Position")) << c.how;
    }
}

// A designer's fast double click on an eye is two clicks on it: the object is switched twice.
TEST_F(DesignerSession, EveryClickOfADoubleClickOnAnEyeSwitchesTheObject)
{
    Designer d;
    TGrafika* box = d.drawRectangle({100, 100}, {250, 180});
    // The rectangle starts visible, so the first click of the steps below hides it.
    ASSERT_TRUE(box && box->Visible);
    TLayerForm* window = d.form.LayerForm();
    // The eye of the shown row, in the Objects window (the row is rebuilt by every switch).
    const auto eye = [&] {
        // Pending events are handled first, so the row rebuilt by the last switch exists before it
        // is searched.
        QCoreApplication::processEvents();
        for (QFrame* row : window->Manager->Box->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
            if (row->isVisible()) {
                // The second direct label of the shown row is taken as the eye; its centre is
                // mapped into the Objects window, because the clicks go through that window's
                // handle.
                const QList<QLabel*> labels = row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
                if (labels.size() >= 2)
                    return labels.at(1)->mapTo(window, labels.at(1)->rect().center());
            }
        ADD_FAILURE() << "no row with an eye";
        return QPoint();
    };
    // Each click toggles: visible, a click gives hidden, a double click gives shown then hidden, a
    // click gives shown, a double click gives hidden then shown, which is the expected column.
    const struct {
        const char* what;
        bool doubleClick;
        bool visible;
    } steps[] = {{"a click", false, false}, {"a double click", true, false}, {"a click", false, true},
                 {"a double click", true, true}};
    for (const auto& step : steps) {
        if (step.doubleClick)
            doubleClickAt(window->windowHandle(), eye());
        else
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, eye());
        EXPECT_EQ(box->Visible, step.visible) << step.what;
    }
    // Four switches rebuilt the row each time, yet the model still holds one row for the one
    // object.
    EXPECT_EQ(window->Manager->Model.Rows().size(), 1u);
}

// ---- the canvas menu

TEST_F(DesignerSession, RightClickOpensTheCanvasMenuOrTheObjectsOwn)
{
    Designer d;
    TGrafika* box = d.drawRectangle({300, 300}, {400, 380});
    ASSERT_TRUE(box);
    ASSERT_EQ(d.form.SelectedObject(), box);
    // Both menus are fetched before any right click, so the cases compare the very objects that
    // open.
    QMenu* canvasMenu = d.form.PopupMenu(QStringLiteral("CanvasMenu"));
    QMenu* boxMenu = d.form.PopupMenu(QStringLiteral("BoxMenu"));

    // The box spans 300..400 by 300..380, so {400, 340} is on its right edge at mid height, while
    // {100, 100} is bare canvas.
    const struct {
        const char* where;
        QPointF point;
        QMenu* expected;
        QMenu* notExpected;
    } cases[] = {
        {"empty canvas", {100, 100}, canvasMenu, boxMenu},
        {"the selected object's frame", {400, 340}, boxMenu, canvasMenu},
    };
    for (const auto& c : cases) {
        d.rightClick(c.point);
        EXPECT_TRUE(waitFor([&] { return c.expected->isVisible(); })) << c.where;
        EXPECT_FALSE(c.notExpected->isVisible()) << c.where;
        // The shown menu is closed and the box selected again, so the next case starts with the
        // box selected whatever the last right click did to the selection.
        c.expected->close();
        d.form.SelectObject(box);
    }
    QStringList items;
    // Separators are skipped and the & marks of keyboard accelerators removed before comparing
    // captions.
    for (QAction* item : canvasMenu->actions())
        if (!item->isSeparator())
            items << QString(item->text()).remove(QLatin1Char('&'));
    EXPECT_EQ(items.mid(0, 3), (QStringList {"Cut", "Copy", "Paste"}));
    EXPECT_TRUE(items.contains(QStringLiteral("Insert")));
}

// ---- a text block begun on an object

TEST_F(DesignerSession, BlockMarkedFromAnObjectIsTheOnlyThingMarked)
{
    Designer d;
    d.type(QStringLiteral("ABCDEF"));
    // The rectangle runs from y 5 to 200 over the letters' line, so a drag starting at {200, 100}
    // begins on it.
    TGrafika* box = d.drawRectangle({150, 5}, {400, 200});
    ASSERT_TRUE(box);
    const QRect boxBefore = box->Bounds();
    // Choosing the block tool drops the object selection, checked next.
    d.tool("btBlokas");
    ASSERT_EQ(d.form.SelectedObject(), nullptr);

    // The marking starts inside the rectangle and covers the letters, not the rectangle's corner.
    d.drag({200, 100}, {10, 10});
    ASSERT_NE(d.form.TextBlock(), nullptr);
    EXPECT_EQ(d.form.SelectedObject(), nullptr);
    EXPECT_FALSE(d.form.FocusFrame()->Visible);

    const int aLeft = letter(d.page(), u'A')->Rect.left();
    // Right moves the marked letters one pixel: A moves from aLeft to aLeft + 1 while the
    // rectangle's bounds stay, proving the rectangle is not part of the block.
    d.key(Qt::Key_Right);
    EXPECT_EQ(letter(d.page(), u'A')->Rect.left(), aLeft + 1);
    EXPECT_EQ(box->Bounds(), boxBefore);
    d.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ABCDEF"));
}

// ---- Enter while a pasted block waits

TEST_F(DesignerSession, EnterDropsAPendingPasteWhereverTheFocusIsAndNeverSplitsTheLine)
{
    // Return and Enter both drop the pending paste as one new object, and Escape drops it with
    // none, from the page and from the scale box alike.
    const struct {
        const char* focus;
        int key;
        int objectsAdded;
    } cases[] = {
        {"KeyboardEdit", Qt::Key_Return, 1},
        {"KeyboardEdit", Qt::Key_Enter, 1},
        {"KeyboardEdit", Qt::Key_Escape, 0},
        {"ScaleCombo", Qt::Key_Return, 1},
        {"ScaleCombo", Qt::Key_Escape, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.focus) + " key " + std::to_string(c.key));
        // Each case builds its own window, so its settings start fresh too.
        ombrix::test::freshConfigDir();
        Designer d;
        d.type(QStringLiteral("ABCD"));
        TGrafika* box = d.drawRectangle({300, 300}, {400, 360});
        ASSERT_TRUE(box);
        // Ctrl+C here copies the rectangle, which is still selected after drawing; the Raides tool
        // and a click then put the caret in the text, and Ctrl+V starts a pending paste there.
        d.key(Qt::Key_C, Qt::ControlModifier);
        d.tool("Raides");
        d.click({20, 25});
        ASSERT_EQ(d.form.Tool(), 1);
        d.key(Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(d.form.PastingBlock());
        const int objects = d.page().ObjectCount();
        // The set of letter tops before the key; a split line would add a new top.
        std::set<int> tops;
        for (const TRaide* l = d.page().FirstChar; l; l = l->Next)
            tops.insert(l->Rect.top());

        // The scale box is clicked into; the page has the keyboard already.
        if (std::string(c.focus) == "ScaleCombo") {
            d.clickOn(d.form.ScaleCombo());
            ASSERT_TRUE(waitFor([&] { return d.form.ScaleCombo()->hasFocus(); }));
        }
        ASSERT_TRUE(d.form.PastingBlock());
        d.key(c.key);
        EXPECT_FALSE(d.form.PastingBlock());
        EXPECT_TRUE(d.form.PasteBlock()->isHidden());
        EXPECT_EQ(d.page().ObjectCount(), objects + c.objectsAdded);
        std::set<int> after;
        for (const TRaide* l = d.page().FirstChar; l; l = l->Next)
            after.insert(l->Rect.top());
        EXPECT_EQ(after, tops) << "the caret's line was split";
        EXPECT_EQ(letters(d.page()), QStringLiteral("ABCD"));
    }
}

// ---- crawl and roll pages

TEST_F(DesignerSession, TextBlockScrollsWithACrawlAndDeleteTakesTheMarkedLetters)
{
    // Type 2 is the crawl, whose horizontal bar scrolls the page.
    Designer d;
    d.pageType(2);
    ASSERT_EQ(d.page().PageType, 2);
    d.type(QStringLiteral("ABCDEFGHIJKLMNOP"));
    const TRaide* a = letter(d.page(), u'A');
    const TRaide* dLetter = letter(d.page(), u'D');
    d.tool("btBlokas");
    // The drag begins 3 pixels above and left of A and ends just left of D, so A, B and C are
    // marked.
    d.drag({a->Rect.left() - 3.0, a->Rect.top() - 3.0}, {dLetter->Rect.left() - 1.0, a->Rect.bottom() - 1.0});
    ASSERT_NE(d.form.TextBlock(), nullptr);
    const QRectF marked = d.form.TextBlock()->Location;

    // A click in the bar's track right of the handle scrolls a page step; the arrow keys then
    // belong to the bar.
    QScrollBar* bar = d.form.HScroll();
    // The bar gets StrongFocus so setFocus below can give it the keyboard; d.key sends keys to the
    // focused widget.
    bar->setFocusPolicy(Qt::StrongFocus);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - 30, bar->height() / 2));
    // One click in the track right of the handle is one page step, 100 here.
    ASSERT_EQ(bar->value(), 100);
    bar->setFocus();
    d.key(Qt::Key_Left);
    // Left moves the bar by one single step either way; Right then brings it back to 100.
    EXPECT_EQ(std::abs(bar->value() - 100), bar->singleStep());
    d.key(Qt::Key_Right);
    ASSERT_EQ(bar->value(), 100);

    // The block went along with its letters: a click on it keeps it, and Delete takes them.
    const QRectF block = d.form.TextBlock()->Location;
    // The block moved with the letters: scrolled 100, its rectangle sits 100 pixels further left.
    EXPECT_EQ(block, marked.translated(-100, 0));
    d.click(block.center());
    ASSERT_NE(d.form.TextBlock(), nullptr);
    d.key(Qt::Key_Delete);
    EXPECT_EQ(letters(d.page()), QStringLiteral("DEFGHIJKLMNOP"));
}

TEST_F(DesignerSession, PageKeysLeaveTheCaretOnTheLetterUnderIt)
{
    Designer d;
    // Type 1 is the roll, scrolled vertically by PageDown and PageUp.
    d.pageType(1);
    ASSERT_EQ(d.page().PageType, 1);
    d.key(Qt::Key_PageDown);
    const int scrolled = d.form.VScroll()->value();
    ASSERT_GT(scrolled, 0);
    // The click and typing happen on the scrolled view, so X and Y are placed at the scrolled
    // offset.
    d.click({100, 60});
    d.type(QStringLiteral("XY"));
    d.key(Qt::Key_Home);
    ASSERT_EQ(d.page().CurrentChar, letter(d.page(), u'X'));

    // Back at the top nothing stands under the caret: typing goes where the caret is shown.
    d.key(Qt::Key_PageUp);
    EXPECT_EQ(d.form.VScroll()->value(), 0);
    EXPECT_EQ(d.page().CurrentChar, nullptr);
    d.type(QStringLiteral("Z"));
    const TRaide* z = letter(d.page(), u'Z');
    ASSERT_TRUE(z);
    EXPECT_EQ(z->Rect.top(), d.form.Caret()->GetY());
    // With scrolled at 100, say, X's top equals Z's top plus 100: both were typed at the same
    // place on screen, at different scroll positions.
    EXPECT_EQ(letter(d.page(), u'X')->Rect.top(), z->Rect.top() + scrolled);

    // And down again the caret is on the X it left.
    d.key(Qt::Key_End);
    d.key(Qt::Key_Home);
    d.key(Qt::Key_PageDown);
    EXPECT_EQ(d.page().CurrentChar, letter(d.page(), u'X'));
}

// ---- "<----16:9"

class DesignerOnLayers : public editor::test::WithLayers {};

TEST_F(DesignerOnLayers, SqueezeTo16x9IsOneUndoStepAndKeepsTheSelection)
{
    // Aspect ratio 1 on the first output layer makes the output SD 16:9, which the squeeze button
    // needs to be shown.
    OutputLayers[0]->SetAspectRatio(1);
    ASSERT_TRUE(IsOutputSD16x9());
    Designer d(OutputLayers[0].get());
    TGrafika* box = d.drawRectangle({100, 100}, {300, 200});
    ASSERT_TRUE(box);
    const QRect before = box->Bounds();
    const int levels = d.form.Undo()->LevelCount();

    QPushButton* squeeze = nullptr;
    // The button has no other handle here, so it is found by its caption.
    for (QPushButton* b : d.form.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("<----16:9"))
            squeeze = b;
    ASSERT_TRUE(squeeze && squeeze->isVisible());
    QTest::mouseClick(squeeze, Qt::LeftButton);
    // The squeeze takes exactly one undo level, so one Ctrl+Z below restores the rectangle's
    // original bounds.
    EXPECT_EQ(d.form.Undo()->LevelCount(), levels + 1);
    EXPECT_LT(box->Bounds().width(), before.width());
    EXPECT_EQ(d.form.SelectedObject(), box);
    EXPECT_EQ(d.form.FocusFrame()->Location, box->Location);

    d.key(Qt::Key_Z, Qt::ControlModifier);
    // Undo restores the object in place: still one object, with its bounds from before the
    // squeeze.
    ASSERT_EQ(d.page().ObjectCount(), 1);
    EXPECT_EQ(d.page().Objects().front()->Bounds(), before);
}

// A roll scrolled down and made a still page again: the canvas shows the letters where they go
// on air, without a redraw asked for.
TEST_F(DesignerOnLayers, NewPageTypeShowsTheUnscrolledPageAsItGoesOnAir)
{
    Designer d(OutputLayers[0].get());
    d.type(QStringLiteral("ABCD"));
    d.pageType(1);
    QScrollBar* roll = d.form.VScroll();
    ASSERT_TRUE(roll->isVisible());
    // Three clicks below the slider, a large step each.
    for (int click = 0; click < 3; ++click)
        d.clickOn(roll, QPoint(roll->width() / 2, roll->height() - 20));
    // Each click below the slider is a step of 100, so three give 300, and the page's roll offset
    // follows the bar.
    ASSERT_EQ(roll->value(), 300);
    ASSERT_EQ(d.page().RollOffset(), 300);

    d.pageType(0);
    ASSERT_FALSE(roll->isVisible());
    // The canvas as shown right after the change to a still page, before any redraw is asked for.
    const TBitmap32 shown = d.form.Canvas()->Picture();
    // What Alt+Z would show is shown already.
    d.key(Qt::Key_Z, Qt::AltModifier);
    EXPECT_TRUE(d.form.Canvas()->Picture().AsQImage() == shown.AsQImage()) << "the canvas changed on a redraw";
    // Alt+A puts the page on air; once the layer mixes settle the layer reports being on air.
    d.key(Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(waitForLayerMixes(d.form.OnAirQueue()));
    TMemoryLayer& layer = *OutputLayers[0];
    ASSERT_EQ(layer.GetOnAir(), 1);
    const int count = layer.CachedFrameCount();
    TBitmap32 aired;
    // The newest frame is the one before the write index, modulo the frame count: with 4 frames
    // and write index 0, (0 + 4 - 1) % 4 = 3; adding count first keeps the value from going below
    // zero.
    layer.ReadFrame(std::uint8_t((layer.GetWriteIndex() + count - 1) % count), aired);
    ASSERT_EQ(shown.Width(), aired.Width());
    ASSERT_EQ(shown.Height(), aired.Height());
    // Where air has a solid letter pixel, the canvas shows that pixel (the caret and the edit
    // marks may cover a few).
    int solid = 0;
    int same = 0;
    for (int y = 0; y < aired.Height(); ++y)
        for (int x = 0; x < aired.Width(); ++x)
            if ((aired.Pixel(x, y) >> 24) == 0xFF) {
                ++solid;
                same += shown.Pixel(x, y) == aired.Pixel(x, y);
            }
    EXPECT_GT(solid, 50) << "no letters went on air";
    // More than half of the solid air pixels must match on the canvas, which leaves room for the
    // caret and edit marks.
    EXPECT_GT(same, solid / 2) << "of " << solid << " solid pixels";
}

// ---- menus and keys

TEST_F(DesignerSession, TitleTypeMenuSetsThePageTypeAndShowsIt)
{
    Designer d;
    QMenu* types = d.form.findChild<QMenu*>(QStringLiteral("TitleType"));
    ASSERT_TRUE(types);
    ASSERT_EQ(types->title(), QStringLiteral("Title Type"));
    const struct {
        const char* item;
        int type;
        bool vBar, hBar;
    } cases[] = {{"Roll", 1, true, false}, {"Crawl", 2, false, true}, {"Still", 0, false, false}};
    for (const auto& c : cases) {
        // Each item is triggered directly; the page type, the type box and the bar shown for that
        // type must follow.
        menuItem(types, QString::fromLatin1(c.item))->trigger();
        EXPECT_EQ(d.page().PageType, c.type) << c.item;
        EXPECT_EQ(d.form.TypeComboBox()->currentIndex(), c.type) << c.item;
        EXPECT_EQ(d.form.VScroll()->isVisible(), c.vBar) << c.item;
        EXPECT_EQ(d.form.HScroll()->isVisible(), c.hBar) << c.item;
        // The check marks are read after aboutToShow, as when the menu opens, and only the chosen
        // item is checked.
        emit types->aboutToShow();
        for (QAction* item : types->actions())
            EXPECT_EQ(item->isChecked(), item->text() == QLatin1String(c.item)) << c.item;
    }
}

TEST_F(DesignerSession, AltBracketTakesTheCrawlBandFromTheCaret)
{
    Designer d;
    // Alt+[ on the still page changes nothing: the crawl top stays -1.
    d.click({100, 200});
    const int caretTop = d.form.Caret()->GetY();
    const int height = d.form.Caret()->LineHeight;
    // Only a crawl has a band to set.
    d.key(Qt::Key_BracketLeft, Qt::AltModifier);
    EXPECT_EQ(d.page().CrawlTop(), -1);
    d.pageType(2);
    ASSERT_NE(d.page().CrawlTop(), caretTop);
    d.key(Qt::Key_BracketLeft, Qt::AltModifier);
    EXPECT_EQ(d.page().CrawlTop(), caretTop);
    // The band is one line high from the caret: a caret top of 190 with line height 30 gives
    // 190..219.
    EXPECT_EQ(d.page().CrawlBottom(), caretTop + height - 1);
    EXPECT_EQ(d.form.CrawlFrame()->Location.top(), caretTop);
}

// The canvas' scroll bars come with a scale above the fit and shrink its view: that is no resize
// of the window, and the scale the designer chose stays.
TEST_F(DesignerSession, ScaleTypedOrTurnedAboveTheFitStays)
{
    const struct {
        const char* typed;
        const char* shown;
        double scale;
    } cases[] = {{"200", "200%", 2.0}, {"1600", "1600%", 16.0}, {"9999", "2000%", 20.0}};
    Designer d;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from the fitted scale, so every typed scale lies above the fit and
        // brings the scroll bars.
        d.fit();
        d.enterScale(QString::fromLatin1(c.typed));
        ASSERT_TRUE(d.canvasSettled());
        EXPECT_TRUE(d.form.Canvas()->horizontalScrollBar()->isVisible());
        EXPECT_EQ(d.form.ScaleCombo()->currentText(), QString::fromLatin1(c.shown));
        EXPECT_DOUBLE_EQ(d.form.Canvas()->Scale().X, c.scale);
        // Enter in the scale box gives the keyboard back to the page each time.
        EXPECT_EQ(QApplication::focusWidget(), d.form.KeyboardEdit());
    }

    d.fit();
    const double fitted = d.form.Canvas()->Scale().Y;
    d.wheel({500, 300}, true);
    ASSERT_TRUE(d.canvasSettled());
    // One wheel notch up multiplies the scale by 1.05; two give 1.1025 times the fit. The box
    // shows the rounded percentage: a fit of 0.5 gives 0.55125, shown as 55%.
    EXPECT_DOUBLE_EQ(d.form.Canvas()->Scale().Y, fitted * 1.05);
    d.wheel({500, 300}, true);
    ASSERT_TRUE(d.canvasSettled());
    EXPECT_DOUBLE_EQ(d.form.Canvas()->Scale().Y, fitted * 1.05 * 1.05);
    EXPECT_EQ(d.form.ScaleCombo()->currentText(), QString::number(std::lround(fitted * 1.05 * 1.05 * 100.0)) + QLatin1Char('%'));
}

TEST_F(DesignerSession, ScaleToFitReturnsToTheFittedScale)
{
    Designer d;
    d.fit();
    // The fitted caption is remembered so the later fit can be compared with it.
    const QString fitted = d.form.ScaleCombo()->currentText();
    d.enterScale(QStringLiteral("400"));
    ASSERT_TRUE(d.canvasSettled());
    ASSERT_EQ(d.form.ScaleCombo()->currentText(), QStringLiteral("400%"));
    auto* fit = d.form.findChild<QToolButton*>(QStringLiteral("ToolButton10"));
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->toolTip(), QStringLiteral("Scale to fit"));
    d.fit();
    EXPECT_EQ(d.form.ScaleCombo()->currentText(), fitted);
    EXPECT_FALSE(d.form.Canvas()->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(d.form.Canvas()->verticalScrollBar()->isVisible());
}

TEST_F(DesignerSession, LoadAtStartupIsKeptAndAltXExits)
{
    {
        Designer d;
        auto* item = d.form.findChild<QAction*>(QStringLiteral("LoadAtStartup"));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->text(), QStringLiteral("Load file at startup"));
        // With a fresh configuration the item starts checked; triggering it unchecks it.
        EXPECT_TRUE(item->isChecked());
        item->trigger();
        d.key(Qt::Key_X, Qt::AltModifier);
        EXPECT_FALSE(d.form.isVisible()) << "Alt+X did not close the window";
    }
    // The unchecked item was saved, and a new window reads it back unchecked.
    EXPECT_FALSE(EditorSettings::Load().LoadAtStartup);
    Designer again;
    EXPECT_FALSE(again.form.findChild<QAction*>(QStringLiteral("LoadAtStartup"))->isChecked());
}

TEST_F(DesignerSession, HelpMenuShowsTheKeysAndTheAboutBox)
{
    Designer d;
    QMenu* help = d.menu(QStringLiteral("&Help"));
    // Help is the last menu of the menu bar.
    EXPECT_EQ(d.form.menuBar()->actions().constLast()->menu(), help);
    QAction* about = menuItem(help, QStringLiteral("About..."));
    ASSERT_TRUE(about);
    ASSERT_TRUE(menuItem(help, QStringLiteral("Keyboard shortcuts...")));

    // F1 is the menu's "Keyboard shortcuts...".
    bool seen = false;
    QString title;
    whenModal(
        [&title](QWidget* dialog) {
            title = dialog->windowTitle();
            dialog->close();
        },
        &seen);
    d.key(Qt::Key_F1);
    // Seen is checked without waiting, because the key does not return before the dialog has run
    // and closed.
    EXPECT_TRUE(seen);
    EXPECT_EQ(title, QStringLiteral("Keyboard shortcuts"));

    seen = false;
    QString version;
    whenModal(
        [&version](QWidget* dialog) {
            // The About box is found to show the version text by a label holding exactly
            // GetVersionText(1, false).
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                if (label->text() == GetVersionText(1, false))
                    version = label->text();
            dialog->close();
        },
        &seen);
    about->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(version, GetVersionText(1, false));
}

TEST_F(DesignerOnLayers, ClosingWithTheClockOnAirAsksFirst)
{
    Designer d(OutputLayers[0].get());
    // A field whose source is a clock format; Alt+L then starts a clock player for the page.
    TGrafika* field = d.page().InsertField(QRect(10, 10, 200, 40), nullptr);
    ASSERT_TRUE(field && field->Field());
    field->Field()->Source = "^hh:mm:ss";
    d.key(Qt::Key_L, Qt::AltModifier);
    ASSERT_NE(d.form.ClockPlayer(), nullptr);
    {
        // The box answerer replies No to the message box and records its text; with No the window
        // stays open.
        editor::test::BoxAnswerer no(mrNo);
        d.key(Qt::Key_X, Qt::AltModifier);
        EXPECT_EQ(no.Texts, QStringList {"Clock on Air !\rContinue?"});
    }
    EXPECT_TRUE(d.form.isVisible());
    // Alt+L again stops the clock, and the open players list empties once the player has gone.
    d.key(Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(d.form.ClockPlayer(), nullptr);
    EXPECT_TRUE(waitFor([] { return OpenPlayers().empty(); }));
    // The page is marked unchanged before the window is destroyed at the end of the test.
    d.page().Modified = false;
}

// ---- the safe area

TEST_F(DesignerSession, TypingGoesOnRightAfterTheSafeAreaIsDragged)
{
    Designer d;
    d.type(QStringLiteral("A"));
    const QRectF frame = d.form.SafeAreaFrame()->Location;
    const double y = frame.center().y();
    // The drag starts on the frame's right edge at mid height and moves it 10 pixels right, giving
    // a safe X of 10.
    d.drag({frame.right(), y}, {frame.right() + 10, y});
    ASSERT_EQ(d.form.SafeX(), 10) << "the frame was not dragged";
    // The caret is still shown after the drag, and B goes right after A.
    EXPECT_TRUE(d.form.Caret()->Visible);
    d.type(QStringLiteral("B"));
    EXPECT_EQ(letters(d.page()), QStringLiteral("AB"));
}

// ---- smaller things

TEST_F(DesignerOnLayers, CurrentLayerBoxNamesTheLayers)
{
    const QStringList names {"Main", "Logo", "Lower third", "Ticker"};
    // Each program layer is named before the window is built; the layer box lists the names in
    // layer order.
    for (int n = 0; n < ProgramLayers::Count; ++n)
        OutputLayers[std::size_t(n)]->SetLayerName(names[n]);
    Designer d(OutputLayers[0].get());
    QStringList shown;
    for (int i = 0; i < d.form.LayerCombo()->count(); ++i)
        shown << d.form.LayerCombo()->itemText(i);
    EXPECT_EQ(shown, names);
}

TEST_F(DesignerSession, StyleTilesShowThePatternChosenInSetup)
{
    {
        // The pattern index is written under the editor settings key before the window exists, and
        // the key is closed at the end of the scope.
        ombrix::RegistryKey key(QString::fromLatin1(EditorSettings::Key));
        ASSERT_TRUE(key.writeInteger(QStringLiteral("AlphaPattern"), 1));
    }
    Designer d;
    TPaintStyle* tile = d.form.StyleTile(1);
    ASSERT_TRUE(tile && tile->Pattern);
    EXPECT_EQ(*tile->Pattern, patternImage(1));
    EXPECT_EQ(*d.form.PreviewTile()->Pattern, patternImage(1));

    bool seen = false;
    whenModal(
        [](QWidget* dialog) {
            auto* setup = qobject_cast<TdSetup*>(dialog);
            ASSERT_TRUE(setup);
            // In Setup the pattern spin box is set to 3 and accepted; the tiles, including tile 17
            // and the preview, then show pattern 3.
            setup->udVideoPattern->setValue(3);
            setup->accept();
        },
        &seen);
    menuItem(d.menu(QStringLiteral("&Options")), QStringLiteral("Setup..."))->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(*d.form.StyleTile(17)->Pattern, patternImage(3));
    EXPECT_EQ(*d.form.PreviewTile()->Pattern, patternImage(3));
}

TEST_F(DesignerSession, CanvasAreaIsSizedByDraggingItsCorner)
{
    Designer d;
    auto* area = d.form.findChild<editor::TPanelBorder*>(QStringLiteral("Panele"));
    ASSERT_TRUE(area);
    // The border panel holds the canvas, so sizing it sizes the canvas by the same amount.
    ASSERT_TRUE(area->isAncestorOf(d.form.Canvas()));
    const QSize before = area->size();
    const QSize canvasBefore = d.form.Canvas()->size();
    d.fit();
    const int fittedBefore = d.form.ScaleCombo()->currentText().remove(QLatin1Char('%')).toInt();

    // The press is 2 pixels inside the panel's bottom-right corner, and the move in two steps
    // drags it 200 by 150 inward.
    const QPoint corner = area->mapTo(&d.form, QPoint(area->width() - 2, area->height() - 2));
    QTest::mousePress(d.form.windowHandle(), Qt::LeftButton, Qt::NoModifier, corner);
    QTest::mouseMove(d.form.windowHandle(), corner - QPoint(100, 75));
    QTest::mouseMove(d.form.windowHandle(), corner - QPoint(200, 150));
    QTest::mouseRelease(d.form.windowHandle(), Qt::LeftButton, Qt::NoModifier, corner - QPoint(200, 150));
    ASSERT_TRUE(d.canvasSettled());
    EXPECT_EQ(area->size(), before - QSize(200, 150));
    EXPECT_EQ(d.form.Canvas()->size(), canvasBefore - QSize(200, 150));
    // The page is fitted into the smaller canvas.
    EXPECT_LT(d.form.ScaleCombo()->currentText().remove(QLatin1Char('%')).toInt(), fittedBefore);

    // A bigger window keeps the designer's size.
    const QSize window = d.form.size() + QSize(50, 50);
    // The window grows by 50 by 50; the area keeps the size dragged for it instead of growing.
    d.form.resize(window);
    ASSERT_TRUE(waitFor([&] { return d.form.centralWidget()->size().height() > 0 && d.form.size() == window; }));
    ASSERT_TRUE(d.canvasSettled());
    EXPECT_EQ(area->size(), before - QSize(200, 150));
}

TEST_F(DesignerSession, InsertToolWithNothingChosenMarksABlock)
{
    Designer d;
    d.type(QStringLiteral("AB"));
    d.tool("Objektai");
    // Objektai is tool 3, and an insert tag of 0 means no object was chosen, so the drag marks a
    // block and inserts nothing.
    ASSERT_EQ(d.form.Tool(), 3);
    ASSERT_EQ(d.form.InsertTag(), 0);
    d.drag({10, 10}, {200, 120});
    EXPECT_NE(d.form.TextBlock(), nullptr);
    EXPECT_EQ(d.page().ObjectCount(), 0);
}

// ---- undo levels

TEST_F(DesignerSession, CommandsThatChangeNothingTakeNoUndoLevel)
{
    const struct {
        const char* what;
        // before puts the page in a state, then act runs the command; only the levels added by act
        // are counted.
        std::function<void(Designer&)> before;
        std::function<void(Designer&)> act;
        int levelsAdded;
    } cases[] = {
        {"Delete in empty space", [](Designer&) {}, [](Designer& d) { d.key(Qt::Key_Delete); }, 0},
        {"Delete on a letter",
         [](Designer& d) {
             d.type(QStringLiteral("AB"));
             d.key(Qt::Key_Home);
         },
         [](Designer& d) { d.key(Qt::Key_Delete); }, 1},
        {"Backspace at the page's left edge", [](Designer& d) { d.click({0, 100}); },
         [](Designer& d) { d.key(Qt::Key_Backspace); }, 0},
        {"Center Line on a centred line",
         [](Designer& d) {
             d.type(QStringLiteral("AB"));
             d.key(Qt::Key_Home);
             // Alt+N centres the caret's line, so the second Alt+N finds it centred already and
             // takes no level.
             d.key(Qt::Key_N, Qt::AltModifier);
         },
         [](Designer& d) { d.key(Qt::Key_N, Qt::AltModifier); }, 0},
        {"All Center on a centred page",
         [](Designer& d) {
             d.type(QStringLiteral("AB"));
             // Ctrl+Alt+N centres the whole page; a second one changes nothing, while one on a
             // line off centre takes one level.
             d.key(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
         },
         [](Designer& d) { d.key(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier); }, 0},
        {"All Center on a line off centre", [](Designer& d) { d.type(QStringLiteral("AB")); },
         [](Designer& d) { d.key(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier); }, 1},
        {"Delete on a block of empty page",
         [](Designer& d) {
             d.tool("btBlokas");
             d.drag({300, 300}, {400, 400});
             ASSERT_NE(d.form.TextBlock(), nullptr);
         },
         [](Designer& d) { d.key(Qt::Key_Delete); }, 0},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh configuration and its own window, so no case sees another's undo
        // levels.
        ombrix::test::freshConfigDir();
        Designer d;
        c.before(d);
        // Levels are counted after before has run, so its typing and centring are not counted.
        const int levels = d.form.Undo()->LevelCount();
        c.act(d);
        EXPECT_EQ(d.form.Undo()->LevelCount(), levels + c.levelsAdded) << c.what;
    }
}

} // namespace
