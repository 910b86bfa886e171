// The text block on a page: a corner drag scales its letters' font sizes from the copy taken when
// the block was made (so dragging back restores them), moving carries letters and objects, and
// aligning lays each run of selected letters against the block's edges.
#include "editor/text/TextBlock.h"
#include "medialib/text/TFont.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"

#include <gtest/gtest.h>

namespace {

class TextBlock : public testing::Test {
protected:
    TextBlock()
    {
        // A letter is as wide as its font's size in points: sizes show in the layout.
        page.MeasureChar = [](const TNewFontDialog& Style, char16_t, bool) {
            return QSize(Style.Font().Size(), 2 * Style.Font().Size());
        };
        page.FontDialog->Font().SetSize(20);
    }
    void row(int x, int y, const QString& text)
    {
        QPoint topLeft;
        page.LocateCharAt(x, y, topLeft);
        for (QChar c : text) {
            page.Insert(QPoint(x, y), c.unicode());
            x = page.CurrentChar->Rect.left();
        }
    }
    const TRaide* letter(QChar c) const
    {
        for (const TRaide* l = page.FirstChar; l; l = l->Next)
            if (l->Char == c.unicode())
                return l;
        return nullptr;
    }
    static int size(const TRaide* l)
    {
        TNewFontDialog style;
        style.LoadFromBytes(*l->Attributes);
        return style.Font().Size();
    }

    TTitle page;
};

} // namespace

TEST_F(TextBlock, CornerDragScalesFromTheStoredCopyAndBack)
{
    row(100, 100, "AB");
    row(100, 300, "Z");             // outside the block
    text::TextBlockState block;
    const QRectF rect(QPointF(90, 90), QPointF(200, 150));
    page.SaveToStream(block.Stream);
    block.PressRect = rect;
    block.LastRight = 200;
    int undoLevels = 0;
    const auto undo = [&] { ++undoLevels; };

    // 12 pixels right: two points larger, laid out against each other.
    EXPECT_TRUE(text::ScaleBlock(page, block, rect.adjusted(0, 0, 12, 0), undo));
    EXPECT_EQ(size(letter('A')), 22);
    EXPECT_EQ(size(letter('B')), 22);
    EXPECT_EQ(size(letter('Z')), 20);
    EXPECT_EQ(letter('B')->Rect.left(), 122);
    EXPECT_EQ(letter('A')->Rect.height(), 44);
    // Further: the step counts from the press, not from the last step; one undo level in all.
    EXPECT_TRUE(text::ScaleBlock(page, block, rect.adjusted(0, 0, 26, 0), undo));
    EXPECT_EQ(size(letter('A')), 25);
    EXPECT_EQ(undoLevels, 1);
    // The same rounded edge again is no step.
    EXPECT_FALSE(text::ScaleBlock(page, block, rect.adjusted(0, 0, 26.3, 0), undo));
    // Back where it started: the sizes the block began with.
    text::ScaleBlock(page, block, rect, undo);
    EXPECT_EQ(size(letter('A')), 20);
    EXPECT_EQ(letter('B')->Rect.left(), 120);
    // Far left (from a block pressed 400 pixels wider): never below the smallest size.
    block.PressRect = rect.adjusted(0, 0, 400, 0);
    EXPECT_TRUE(text::ScaleBlock(page, block, rect.adjusted(0, 0, 1, 0), undo));
    EXPECT_EQ(size(letter('A')), text::MinBlockFontSize);
    EXPECT_EQ(undoLevels, 1);

    // A damaged copy leaves the page as it is.
    block.Stream = QByteArray("\x01\x02", 2);
    const int letters = page.LetterCount();
    EXPECT_FALSE(text::ScaleBlock(page, block, rect.adjusted(0, 0, 50, 0), undo));
    EXPECT_EQ(page.LetterCount(), letters);
}

TEST_F(TextBlock, MovingCarriesLettersAndVisibleObjectsInside)
{
    row(100, 100, "A");
    row(400, 100, "B");
    page.SetRollOffset(50);           // letters are page pixels, the block canvas pixels
    TGrafika* inside = page.InsertShape(QRect(QPoint(120, 60), QPoint(160, 90)), page.FontDialog);
    TGrafika* hidden = page.InsertShape(QRect(QPoint(130, 60), QPoint(170, 90)), page.FontDialog);
    ASSERT_TRUE(inside && hidden);
    hidden->Visible = false;
    const QRectF rect(QPointF(90, 40), QPointF(200, 80));
    EXPECT_TRUE(text::MoveBlockContent(page, rect, 10, -5));
    EXPECT_EQ(letter('A')->Rect.topLeft(), QPoint(110, 95));
    EXPECT_EQ(letter('B')->Rect.topLeft(), QPoint(400, 100));
    EXPECT_EQ(inside->Bounds().topLeft(), QPoint(130, 55));
    EXPECT_EQ(hidden->Bounds().topLeft(), QPoint(130, 60));
    EXPECT_FALSE(text::MoveBlockContent(page, rect, 0, 0));
}

TEST_F(TextBlock, AligningRunsToTheBlock)
{
    const struct {
        int mode;
        int expectA;    // where A (the first of the run "AB") lands
    } cases[] = {
        {1, 50},                          // left edge
        {3, 300 - 40},                    // B's left + width on the right edge
        {2, ((50 + 300) - (100 + 120 + 20)) / 2 + 100},
    };
    for (const auto& c : cases) {
        page.Clear();
        row(100, 100, "AB");
        const QRectF block(QPointF(50, 90), QPointF(300, 150));
        page.SelectBlock(block);
        EXPECT_TRUE(text::AlignSelectedRuns(page, c.mode, block)) << c.mode;
        EXPECT_EQ(letter('A')->Rect.left(), c.expectA) << c.mode;
        EXPECT_EQ(letter('B')->Rect.left(), c.expectA + 20) << c.mode;
        // The line end went with its run.
        EXPECT_EQ(page.CurrentChar->Rect.left(), c.expectA + 40) << c.mode;
    }
    EXPECT_FALSE(text::AlignSelectedRuns(page, 0, QRectF(0, 0, 10, 10)));
    EXPECT_EQ(text::ScaleStep(212, 200), 2);
    EXPECT_EQ(text::ScaleStep(188, 200), -2);
}
