// The page's letters: typing, caret moves, line splits, deletes, block deletes, alignment and
// the line-end repair, with every letter measured as a fixed cell.
#include "medialib/text/TNewFontDialog.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"

#include <gtest/gtest.h>

namespace {

constexpr int CellW = 20;
constexpr int CellH = 30;

class Letters : public testing::Test {
protected:
    Letters()
    {
        page.MeasureChar = [](const TNewFontDialog&, char16_t, bool) { return QSize(CellW, CellH); };
    }
    // Types text at (x, y) as the editor does: each letter at the caret's place.
    void type(int x, int y, const QString& text)
    {
        for (QChar c : text) {
            page.Insert(QPoint(x, y), c.unicode());
            x += CellW;
        }
    }
    QString text() const
    {
        QString s;
        for (const TRaide* l = page.FirstChar; l; l = l->Next)
            s += l->Char == 10 ? QChar('|') : QChar(l->Char);
        return s;
    }
    TRaide* at(int index) const
    {
        TRaide* l = page.FirstChar;
        while (l && index-- > 0)
            l = l->Next;
        return l;
    }

    TTitle page;
};

} // namespace

TEST_F(Letters, TypingIntoAnEmptyPageAddsTheLetterAndALineEnd)
{
    page.Insert(QPoint(100, 50), 'A');
    EXPECT_EQ(text(), "A|");
    EXPECT_EQ(at(0)->Rect, QRect(QPoint(100, 50), QPoint(119, 79)));
    EXPECT_TRUE(at(0)->Attributes.has_value());
    EXPECT_EQ(page.CurrentChar, at(1));
    EXPECT_EQ(at(1)->Rect.topLeft(), QPoint(120, 50));
    EXPECT_FALSE(at(1)->Attributes.has_value());
    EXPECT_TRUE(page.Modified);
    type(120, 50, "BC");
    EXPECT_EQ(text(), "ABC|");
    EXPECT_EQ(at(3)->Rect.left(), 160);
}

TEST_F(Letters, InsertingShiftsOnlyItsOwnRowRightOfIt)
{
    type(100, 0, "abc");
    page.CurrentChar = nullptr;
    type(100, 100, "xyz");
    page.CurrentChar = at(1);                   // before 'b'
    page.Insert(QPoint(120, 0), 'Q');
    EXPECT_EQ(text(), "aQbc|xyz|");
    EXPECT_EQ(at(2)->Rect.left(), 140);
    EXPECT_EQ(at(3)->Rect.left(), 160);
    EXPECT_EQ(at(5)->Rect.left(), 100);         // 'x' on the next row stays
    page.CurrentChar = page.FirstChar;          // before the head
    page.Insert(QPoint(100, 0), 'H');
    EXPECT_EQ(text(), "HaQbc|xyz|");
    EXPECT_EQ(page.FirstChar->Char, u'H');
}

TEST_F(Letters, CaretMoves)
{
    type(0, 0, "ab");
    page.CurrentChar = nullptr;
    type(0, 40, "cd");                         // a b | c d |
    page.CurrentChar = at(1);
    EXPECT_TRUE(page.Right());                 // onto its own row's line end
    EXPECT_EQ(page.CurrentChar, at(2));
    EXPECT_TRUE(page.Right());                 // from a line end onto the next row's letter
    EXPECT_EQ(page.CurrentChar, at(3));
    page.CurrentChar = at(1);
    at(2)->Rect.moveTop(40);
    EXPECT_FALSE(page.Right());                // not onto a line end of another row
    at(2)->Rect.moveTop(0);
    page.CurrentChar = at(4);
    EXPECT_TRUE(page.Right());
    EXPECT_FALSE(page.Right());                // the last line end: nothing follows
    EXPECT_TRUE(page.Home());
    EXPECT_EQ(page.CurrentChar, at(3));
    EXPECT_FALSE(page.Left());                 // the previous letter is a line end
    EXPECT_TRUE(page.EndOfCurrentLine());
    EXPECT_EQ(page.CurrentChar, at(5));
    page.CurrentChar = nullptr;
    EXPECT_FALSE(page.Home());
    EXPECT_TRUE(page.EndOfLine(40));
    EXPECT_EQ(page.CurrentChar, at(5));
    page.CurrentChar = nullptr;
    EXPECT_FALSE(page.EndOfLine(77));
}

TEST_F(Letters, UpAndDownFollowTheNearestRow)
{
    struct Case {
        const char* name;
        int secondRow;
        TTitle::LineStep direction;
        bool moves;
    };
    const Case cases[] = {
        {"down to the row 30 below", 30, TTitle::LineDown, true},
        {"row 40 below is farther than a 30-pixel caret", 40, TTitle::LineDown, false},
        {"up from the second row", 30, TTitle::LineUp, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page.Clear();
        type(0, 0, "abc");
        page.CurrentChar = nullptr;
        type(5, c.secondRow, "xyz");
        page.CurrentChar = c.direction == TTitle::LineUp ? at(6) : at(1);   // 'z' or 'b'
        EXPECT_EQ(page.UpDown(c.direction), c.moves);
        if (c.moves) {
            EXPECT_EQ(page.CurrentChar, c.direction == TTitle::LineUp ? at(2) : at(5));
        }
    }
}

TEST_F(Letters, LocateCharHonoursTheScrollOffsets)
{
    type(100, 100, "ab");
    page.SetCrawlOffset(50);
    page.SetRollOffset(10);
    QPoint topLeft;
    page.LocateChar(QPoint(75, 95), topLeft);  // the page point (125, 105): 'b'
    EXPECT_EQ(page.CurrentChar, at(1));
    EXPECT_EQ(topLeft, QPoint(70, 90));
    page.LocateChar(QPoint(500, 500), topLeft);
    EXPECT_EQ(page.CurrentChar, nullptr);
    EXPECT_EQ(topLeft, QPoint(500, 500));
}

TEST_F(Letters, InsertLineSplitsTheRowAtTheCaret)
{
    type(100, 0, "abcd");
    page.CurrentChar = nullptr;
    type(100, 40, "z");
    page.CurrentChar = at(2);                  // before 'c'
    page.InsertLine(40, 10);
    EXPECT_EQ(text(), "ab|cd|z|");
    EXPECT_EQ(page.CurrentChar, nullptr);
    EXPECT_EQ(at(3)->Rect.topLeft(), QPoint(10, 40));   // 'c' starts the new row at the margin
    EXPECT_EQ(at(4)->Rect.topLeft(), QPoint(30, 40));
    EXPECT_EQ(at(6)->Rect.top(), 80);                  // the row below moved down
}

TEST_F(Letters, DeleteAtALineEndClosesAGapInSteps)
{
    // 'a' with its line end at 20; on the same row 'b' 30 pixels further, which is not the line
    // end's successor in the list (a row below comes between them).
    type(0, 0, "a");
    page.CurrentChar = nullptr;
    type(0, 100, "q");
    page.CurrentChar = nullptr;
    page.Insert(QPoint(50, 0), 'b');           // a | q | b |
    TRaide* end = at(1);
    TRaide* b = at(4);
    ASSERT_EQ(end->Rect.left(), 20);
    const int expected[] = {38, 26, 20};
    for (int left : expected) {
        EXPECT_TRUE(page.Delete(QPoint(20, 0), 30, end));
        EXPECT_EQ(b->Rect.left(), left);
    }
    EXPECT_EQ(text(), "a|q|b|");
    EXPECT_TRUE(page.Delete(QPoint(20, 0), 30, end));    // now that letter itself goes
    EXPECT_EQ(text(), "a|q||");
}

TEST_F(Letters, DeleteAtALineEndFollowedByItsRow)
{
    type(0, 0, "a");
    page.CurrentChar = nullptr;
    page.Insert(QPoint(30, 0), 'b');           // a | b |: the gap of 10 closes at once
    EXPECT_TRUE(page.Delete(QPoint(20, 0), 30, at(1)));
    EXPECT_EQ(text(), "ab|");
    EXPECT_EQ(page.CurrentChar, at(1));
    EXPECT_EQ(at(1)->Rect.left(), 20);         // b takes the place of the line end
}

TEST_F(Letters, DeleteJoinsTheNextRowAndEmptiesTheText)
{
    type(0, 0, "ab");
    page.CurrentChar = nullptr;
    type(0, 30, "c");                          // a b | c |
    EXPECT_TRUE(page.Delete(QPoint(40, 0), 30, at(2)));
    EXPECT_EQ(at(3)->Rect.top(), 0);           // 'c' pulled up
    page.Clear();
    type(0, 0, "a");                           // a |
    EXPECT_FALSE(page.Delete(QPoint(20, 0), 30, at(1)));   // the last letter has no successor
    EXPECT_TRUE(page.Delete(QPoint(0, 0), 30, at(0)));
    EXPECT_EQ(page.FirstChar, nullptr);        // the lone line end went too
    EXPECT_EQ(page.CurrentChar, nullptr);
    EXPECT_FALSE(page.Delete(QPoint(0, 0), 30, nullptr));
}

TEST_F(Letters, DeleteBlockKeepsHiddenAndLockedObjects)
{
    type(10, 10, "ab");
    page.CurrentChar = nullptr;
    type(500, 500, "z");
    page.InsertShape(QRect(QPoint(20, 20), QPoint(40, 40)), nullptr);
    TGrafika* hidden = page.InsertShape(QRect(QPoint(30, 30), QPoint(40, 40)), nullptr);
    hidden->Visible = false;
    TGrafika* field = page.InsertField(QRect(QPoint(25, 25), QPoint(40, 40)), nullptr);
    // "Lock Field" sits 43 bytes plus the style record after the start of a new field's body.
    QByteArray body = field->FieldBody();
    const int styleLength = std::uint8_t(body[12]) | std::uint8_t(body[13]) << 8;
    body[43 + styleLength] = 1;
    field->SetFieldBody(body);
    ASSERT_TRUE(field->IsLocked());
    page.Modified = false;
    EXPECT_TRUE(page.DeleteBlok(QRect(QPoint(0, 0), QPoint(100, 100))));
    EXPECT_EQ(text(), "z|");
    EXPECT_EQ(page.Objects(), (QList<TGrafika*> {hidden, field}));
    EXPECT_TRUE(page.Modified);
    EXPECT_FALSE(page.DeleteBlok(QRect(QPoint(0, 0), QPoint(5, 5))));
}

TEST_F(Letters, CompareAttrib)
{
    const QByteArray forty(40, 'x');
    EXPECT_FALSE(TTitle::CompareAttrib(QByteArray(), QByteArray()));
    EXPECT_FALSE(TTitle::CompareAttrib(std::nullopt, std::nullopt));
    EXPECT_TRUE(TTitle::CompareAttrib(forty, forty));
    EXPECT_FALSE(TTitle::CompareAttrib(forty, forty + "y"));
}

TEST_F(Letters, AlignMovesEachLine)
{
    struct Case {
        int mode;
        int firstLeft;
    };
    // OutputWidth is 720 without output layers: a run from 100 to 199 is 100 wide.
    const Case cases[] = {{0, 100}, {1, 30}, {2, (720 + 100 - 199) / 2}, {3, 720 - 30 - 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        page.Clear();
        type(100, 0, "abcd");
        at(4)->Rect.setRight(199);              // the line end closes the run at 199
        page.Align(c.mode, 30);
        EXPECT_EQ(at(0)->Rect.left(), c.firstLeft);
    }
}

TEST_F(Letters, CheckTitleEndsEveryRunWithALineEnd)
{
    type(0, 0, "ab");
    at(2)->Char = 'c';                          // the line end becomes a letter: a b c
    at(2)->Rect.setRight(59);
    page.CurrentChar = nullptr;
    type(0, 50, "d");                           // d follows c on another row
    ASSERT_EQ(text(), "abcd|");
    EXPECT_TRUE(page.CheckTitle());
    EXPECT_EQ(text(), "abc|d|");
    EXPECT_EQ(at(3)->Rect, QRect(QPoint(60, 0), QPoint(60, 1)));
}

TEST_F(Letters, SelectBlockMarksLettersAndObjects)
{
    type(10, 10, "ab");
    TGrafika* inside = page.InsertShape(QRect(QPoint(15, 15), QPoint(30, 30)), nullptr);
    TGrafika* outside = page.InsertShape(QRect(QPoint(300, 300), QPoint(330, 330)), nullptr);
    page.SelectBlock(QRectF(QPointF(0, 0), QPointF(25, 100)));
    EXPECT_EQ(at(0)->Selected, 1);
    EXPECT_EQ(at(1)->Selected, 0);
    EXPECT_EQ(inside->Selected(), 1);
    EXPECT_EQ(outside->Selected(), 0);
    page.UnselectBlock();
    EXPECT_EQ(at(0)->Selected, 0);
    EXPECT_EQ(inside->Selected(), 0);
}
