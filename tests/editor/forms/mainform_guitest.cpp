// The main window's safe area: dragging one edge moves the opposite one too and the margins are
// written to the settings key at once.
#include "editor/canvas/TCanvasView.h"
#include "editor/canvas/TKursor32.h"
#include "editor/canvas/TRubberbandLayer.h"
#include "editor/forms/TForm1.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "platform/system/Registry.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

TEST(EditorMainForm, SafeAreaDragIsSymmetricAndStoredAtOnce)
{
    ombrix::test::freshConfigDir();
    TForm1 form(nullptr);     // no output layer: a 720 x 576 page
    form.LoadSettings(ParseEditorCommandLine({}));
    TRubberbandLayer* frame = form.SafeAreaFrame();
    ASSERT_EQ(frame->Location, QRectF(QPointF(20, 20), QPointF(699, 555)));

    const QRectF start = frame->Location;
    frame->Drag(canvas::DragRight, start, QPointF(10, 0));
    EXPECT_EQ(frame->Location, QRectF(QPointF(10, 20), QPointF(709, 555)));
    EXPECT_EQ(form.SafeX(), 10);
    EXPECT_EQ(form.SafeY(), 20);
    EXPECT_FALSE(form.Caret()->Visible);
    const ombrix::RegistryKey key(QString::fromLatin1(EditorSettings::Key));
    EXPECT_EQ(key.readInteger("SafeX"), 10);

    // Shrinking past the centre stops at the smallest frame round the old centre.
    frame->Drag(canvas::DragBottom | canvas::DragRight, frame->Location, QPointF(-5000, -5000));
    EXPECT_GE(frame->Location.width(), 4.0);
    EXPECT_GE(frame->Location.height(), 4.0);
    EXPECT_LE(form.SafeX(), 357);

    // Without an output layer a cut does nothing and leaves the caret as it was.
    form.Caret()->Visible = true;
    form.CutExecute();
    EXPECT_TRUE(form.Caret()->Visible);
}

TEST(EditorMainForm, PageTypeScrollBarsCrawlBandAndAlphaView)
{
    ombrix::test::freshConfigDir();
    TForm1 form(nullptr);
    form.LoadSettings(ParseEditorCommandLine({}));
    TTitle& page = *form.Failas()->Title;
    EXPECT_TRUE(form.VScroll()->isHidden());
    EXPECT_FALSE(page.Modified);

    // A roll: the vertical bar moves the page, a page down and up come back to 0.
    form.TitleTypeClick(1);
    EXPECT_EQ(page.PageType, 1);
    EXPECT_TRUE(page.Modified);
    EXPECT_FALSE(form.VScroll()->isHidden());
    form.PageKey(1);
    EXPECT_EQ(page.RollOffset(), 575);
    EXPECT_EQ(form.VHPos()->text(), "Position: 575");
    form.PageKey(-1);
    EXPECT_EQ(page.RollOffset(), 0);
    form.PageKey(2);
    EXPECT_EQ(page.RollOffset(), canvas::ScrollMax);
    page.SetSpeed(3);
    EXPECT_TRUE(form.RollTimeText().endsWith("Roll Time : 00:00:03:21")) << form.RollTimeText().toStdString();

    // A crawl without a band gets one a caret line high above the bottom margin, with an even top.
    form.TitleTypeClick(2);
    EXPECT_EQ(form.VScroll()->value(), 0);
    EXPECT_EQ(page.RollOffset(), 0); // the page goes back with the bar
    const int caretHeight = form.Caret()->LineHeight;
    EXPECT_EQ(page.CrawlTop() % 2, 0);
    EXPECT_EQ(page.CrawlBottom(), page.CrawlTop() + caretHeight);
    EXPECT_LE(page.CrawlBottom(), 576 - 20);
    EXPECT_TRUE(form.CrawlFrame()->Visible);
    EXPECT_EQ(form.TypeComboBox()->currentIndex(), 2);
    form.TitleTypeClick(0);
    EXPECT_FALSE(form.CrawlFrame()->Visible);

    // The alpha view: a grey picture of the page's alpha; RGB returns to the canvas.
    page.TopFonas.SetRGBA(10, 20, 30, 128);
    page.BottomFonas.SetRGBA(10, 20, 30, 128);
    form.Redraw1Click();
    form.show();
    form.SetAlphaExecute();
    EXPECT_TRUE(form.Canvas()->isHidden());
    EXPECT_EQ(form.AlphaView()->Picture().Pixel(300, 300), 0xFF808080u);
    form.SetRGBExecute();
    EXPECT_FALSE(form.Canvas()->isHidden());
}

} // namespace
