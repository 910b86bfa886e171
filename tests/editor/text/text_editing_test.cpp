// The editor's keys on the page's letters, with every letter measured as a fixed cell: caret
// moves and tab stops, typing, Enter (also on a roll), Backspace joining lines, line deletes,
// word italic and line centring.
#include "editor/text/TextEditing.h"
#include "medialib/text/TFont.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/model/TTitle.h"

#include <gtest/gtest.h>

namespace {

constexpr int CellW = 20;
constexpr int CellH = 48;
constexpr int LineH = 48;

class TextKeys : public testing::Test {
protected:
    TextKeys()
        : keys(page)
    {
        page.MeasureChar = [](const TNewFontDialog&, char16_t, bool) { return QSize(CellW, CellH); };
        keys.LineHeight = LineH;
        keys.CharStep = CellW;
        keys.OutputWidth = 720;
        keys.OutputHeight = 576;
        keys.SafeX = 20;
        keys.StoreUndo = [this] { ++undoLevels; };
    }
    // Types a row at (x, y) through the keys, as the designer would, and leaves the caret after it.
    void row(int x, int y, const QString& text)
    {
        keys.Caret = QPoint(x, y);
        keys.LocateCaret();
        keys.Type(text);
    }
    QString text() const
    {
        QString s;
        for (const TRaide* l = page.FirstChar; l; l = l->Next)
            s += l->Char == 10 ? QChar('|') : QChar(l->Char);
        return s;
    }
    const TRaide* letter(QChar c) const
    {
        for (const TRaide* l = page.FirstChar; l; l = l->Next)
            if (l->Char == c.unicode())
                return l;
        return nullptr;
    }
    void caretAt(int x, int y)
    {
        keys.Caret = QPoint(x, y);
        keys.LocateCaret();
    }

    TTitle page;
    text::TextEditing keys;
    int undoLevels = 0;
};

} // namespace

TEST_F(TextKeys, TabStops)
{
    row(300, 200, "AB");  // A at 300..319, B at 320..339, line end at 340
    const struct {
        int caretX;
        int safeX;
        int crawl;
        int expectX;
    } cases[] = {
        {250, 20, 0, 300},  // the next hundred, onto the letter standing there
        {50, 20, 0, 100},
        {10, 20, 0, 20},    // left of the margin: to the margin
        {0, 0, 0, 100},
        {300, 20, 0, 400},  // on A: one letter on (320), then the next stop
        {150, 20, 100, 200}, // a crawl scrolled by 100: page x 250 goes to page 300
    };
    for (const auto& c : cases) {
        page.SetCrawlOffset(c.crawl);
        keys.SafeX = c.safeX;
        caretAt(c.caretX, 200);
        EXPECT_TRUE(keys.Tab());
        EXPECT_EQ(keys.Caret, QPoint(c.expectX, 200)) << c.caretX << " crawl " << c.crawl;
    }
    page.SetCrawlOffset(0);

    // Past the output width a still page stops; a crawl scrolls the stop into view.
    caretAt(700, 200);
    EXPECT_FALSE(keys.Tab());
    EXPECT_EQ(keys.Caret.x(), 700);
    page.PageType = 2;
    keys.HScroll = {true, 0, 10000};
    caretAt(700, 200);
    EXPECT_TRUE(keys.Tab());
    EXPECT_EQ(page.CrawlOffset(), 800 - 719);
    EXPECT_EQ(keys.Caret.x(), 719);
}

TEST_F(TextKeys, HomeEndAndEmptySpaceSteps)
{
    row(100, 100, "ABC");
    // Home in empty space: to the margin from right of it, else to the page edge.
    caretAt(10, 300);
    keys.Home();
    EXPECT_EQ(keys.Caret, QPoint(0, 300));
    caretAt(400, 300);
    keys.Home();
    EXPECT_EQ(keys.Caret, QPoint(20, 300));
    // On a line: its first letter, End its line end.
    caretAt(140, 100);
    EXPECT_TRUE(keys.Home());
    EXPECT_EQ(keys.Caret, QPoint(100, 100));
    EXPECT_EQ(page.CurrentChar, letter('A'));
    EXPECT_TRUE(keys.End());
    EXPECT_EQ(keys.Caret, QPoint(160, 100));
    EXPECT_TRUE(page.CurrentChar->IsLineEnd());

    // Left and Right walk the letters, then 12-pixel steps in empty space, never below x 0.
    keys.Left();
    EXPECT_EQ(page.CurrentChar, letter('C'));
    EXPECT_EQ(keys.Caret.x(), 140);
    caretAt(100, 100);
    keys.Left();
    EXPECT_EQ(keys.Caret, QPoint(88, 100));
    EXPECT_EQ(page.CurrentChar, nullptr);
    caretAt(5, 100);
    keys.Left();
    EXPECT_EQ(keys.Caret.x(), 0);
    caretAt(300, 100);
    keys.Right();
    EXPECT_EQ(keys.Caret.x(), 312);

    // The right edge of a still page holds the caret, with the letter under it kept current.
    row(700, 400, "Z");
    caretAt(700, 400);
    EXPECT_FALSE(keys.Right());
    EXPECT_EQ(keys.Caret.x(), 700);
    EXPECT_EQ(page.CurrentChar, letter('Z'));
}

TEST_F(TextKeys, UpDownBetweenRowsAndTheRollFollowsTheCaret)
{
    row(100, 100, "AB");
    row(100, 148, "CD");
    caretAt(120, 148);
    EXPECT_TRUE(keys.Up());
    EXPECT_EQ(page.CurrentChar, letter('B'));
    EXPECT_EQ(keys.Caret, QPoint(120, 100));
    EXPECT_TRUE(keys.Down());
    EXPECT_EQ(page.CurrentChar, letter('D'));
    // Below the last row: one caret height on in empty space.
    keys.Down();
    EXPECT_EQ(keys.Caret, QPoint(120, 196));

    // On a roll the bar moves by a caret height where the caret would leave the output.
    page.PageType = 1;
    keys.VScroll = {true, 0, 10000};
    caretAt(0, 576 - LineH);
    EXPECT_TRUE(keys.Down());
    EXPECT_EQ(page.RollOffset(), LineH);
    EXPECT_EQ(keys.Caret.y() + page.RollOffset(), 576 - LineH + 12);   // one empty step down the page
    // Up at the top scrolls back, the caret again one step up the page.
    caretAt(0, 0);
    EXPECT_TRUE(keys.Up());
    EXPECT_EQ(page.RollOffset(), 0);
    EXPECT_EQ(keys.Caret.y(), LineH - 12);
}

TEST_F(TextKeys, TypingInsertsCodePointsWithOneUndoLevel)
{
    row(100, 100, "AB");
    EXPECT_EQ(undoLevels, 1);
    EXPECT_EQ(text(), "AB|");
    EXPECT_EQ(keys.Caret, QPoint(140, 100));

    // A character beyond one UTF-16 unit is one letter, never two halves of a pair.
    caretAt(140, 100);
    EXPECT_EQ(keys.Type(QString::fromUcs4(U"\U0001F600")), text::TextEditing::Typed::LineEnd);
    EXPECT_EQ(page.LetterCount(), 4);
    EXPECT_EQ(text(), QStringLiteral("AB\uFFFD|"));

    // Control codes make no letters (no false line ends); an input method's word goes in whole.
    caretAt(100, 100);
    keys.Type(QStringLiteral("x\ny\tz"));
    EXPECT_EQ(text(), QStringLiteral("xyzAB\uFFFD|"));
    EXPECT_EQ(letter('A')->Rect.left(), 160);
    EXPECT_EQ(undoLevels, 3);

    // The right edge of a still page refuses the key and changes nothing.
    const int letters = page.LetterCount();
    caretAt(719, 300);
    EXPECT_EQ(keys.Type("Q"), text::TextEditing::Typed::Refused);
    EXPECT_EQ(page.LetterCount(), letters);
    EXPECT_EQ(keys.Type(""), text::TextEditing::Typed::Nothing);

    // A crawl goes on past the edge, half a screen at a time.
    page.PageType = 2;
    keys.HScroll = {true, 0, 10000};
    caretAt(719, 300);
    keys.Type("Q");
    EXPECT_EQ(page.CrawlOffset(), 360);
    EXPECT_EQ(keys.Caret, QPoint(739 - 360, 300));
}

TEST_F(TextKeys, EnterSplitsTheLineAndScrollsARoll)
{
    row(100, 100, "ABCD");
    caretAt(140, 100);   // on C
    EXPECT_TRUE(keys.NewLine());
    EXPECT_EQ(letter('C')->Rect.topLeft(), QPoint(20, 148));
    EXPECT_EQ(letter('D')->Rect.topLeft(), QPoint(40, 148));
    EXPECT_EQ(letter('B')->Rect.topLeft(), QPoint(120, 100));
    EXPECT_EQ(keys.Caret, QPoint(20, 148));
    EXPECT_EQ(page.CurrentChar, letter('C'));

    // In empty space the rows from the caret's down move one caret height.
    caretAt(0, 120);
    keys.NewLine();
    EXPECT_EQ(letter('C')->Rect.top(), 196);
    EXPECT_EQ(letter('A')->Rect.top(), 100);
    EXPECT_EQ(keys.Caret, QPoint(0, 168));

    // On the last visible line of a roll: half a screen + 1 on, the caret keeps its page line.
    page.PageType = 1;
    keys.VScroll = {true, 0, 10000};
    row(100, 520, "EF");
    caretAt(120, 520);
    keys.NewLine();
    EXPECT_EQ(page.RollOffset(), 576 / 2 + 1);
    EXPECT_EQ(letter('F')->Rect.top(), 568);
    EXPECT_EQ(keys.Caret.y() + page.RollOffset(), 568);
    EXPECT_EQ(page.CurrentChar, letter('F'));
}

TEST_F(TextKeys, BackspaceDeletesAndJoinsLines)
{
    row(20, 100, "AB");
    row(0, 148, "CD");
    row(0, 300, "E");
    // Before a letter: the letter before goes and the caret takes its place.
    caretAt(40, 100);
    EXPECT_TRUE(keys.Backspace());
    EXPECT_EQ(text().left(2), "B|");
    EXPECT_EQ(keys.Caret, QPoint(20, 100));

    // At the left edge: the line continues the one above, the rows below close up.
    caretAt(0, 148);
    EXPECT_TRUE(keys.Backspace());
    EXPECT_EQ(letter('C')->Rect.topLeft(), QPoint(40, 100));
    EXPECT_EQ(letter('D')->Rect.topLeft(), QPoint(60, 100));
    EXPECT_EQ(letter('E')->Rect.top(), 300 - 48);
    EXPECT_EQ(keys.Caret, QPoint(40, 100));
    EXPECT_EQ(page.CurrentChar, letter('C'));
    int ends = 0;
    for (const TRaide* l = page.FirstChar; l; l = l->Next)
        ends += l->Rect.top() == 100 && l->IsLineEnd();
    EXPECT_EQ(ends, 1);

    // A line below an empty area is pulled up by the distance the caret moved (one empty step).
    caretAt(0, 252);
    EXPECT_TRUE(keys.Backspace());
    EXPECT_EQ(keys.Caret.y(), 240);
    EXPECT_EQ(letter('E')->Rect.top(), 240);

    // Right of the edge in empty space Backspace is a step left.
    caretAt(30, 400);
    keys.Backspace();
    EXPECT_EQ(keys.Caret, QPoint(18, 400));
}

TEST_F(TextKeys, DeleteLineAndDeleteKeyWithoutALetter)
{
    row(20, 100, "AB");
    row(20, 148, "CD");
    row(20, 196, "EF");
    caretAt(40, 148);
    EXPECT_TRUE(keys.DeleteLine());
    EXPECT_EQ(letter('C'), nullptr);
    EXPECT_EQ(letter('E')->Rect.top(), 148);
    EXPECT_EQ(keys.Caret, QPoint(20, 148));
    EXPECT_EQ(page.CurrentChar, letter('E'));

    // In empty space above a row the rows below close up by the gap.
    caretAt(300, 120);
    EXPECT_TRUE(keys.DeleteLine());
    EXPECT_EQ(letter('E')->Rect.top(), 120);
    EXPECT_EQ(letter('A')->Rect.top(), 100);
    // Nothing below: nothing happens, no undo level.
    const int levels = undoLevels;
    caretAt(300, 500);
    EXPECT_FALSE(keys.DeleteLine());
    EXPECT_EQ(undoLevels, levels);

    // Keys without a letter under the caret change nothing.
    caretAt(600, 500);
    EXPECT_FALSE(keys.Delete());
    EXPECT_FALSE(keys.WordItalic());
    EXPECT_FALSE(keys.CentreCurrentLine());
    EXPECT_EQ(undoLevels, levels);
}

TEST_F(TextKeys, WordItalicTurnsOverOneWord)
{
    row(20, 100, "AB CD");
    caretAt(80, 100);   // on C
    EXPECT_TRUE(keys.WordItalic());
    const auto italic = [](const TRaide* l) {
        TNewFontDialog style;
        style.LoadFromBytes(*l->Attributes);
        return (style.Font().Style() & fsItalic) != 0;
    };
    EXPECT_TRUE(italic(letter('C')));
    EXPECT_TRUE(italic(letter('D')));
    EXPECT_FALSE(italic(letter('B')));
    EXPECT_TRUE(page.FontDialog->Font().Style() & fsItalic);
    EXPECT_TRUE(keys.WordItalic());
    EXPECT_FALSE(italic(letter('D')));
    // A blank is no word.
    caretAt(60, 100);
    EXPECT_FALSE(keys.WordItalic());
}

TEST_F(TextKeys, CentringLines)
{
    row(0, 100, "ABCD");   // 0..79 and the line end at 80
    row(500, 200, "EF");
    EXPECT_TRUE(keys.CentreLine(100));
    EXPECT_EQ(letter('A')->Rect.left(), (720 - 80) / 2);
    EXPECT_FALSE(keys.CentreLine(100));     // already centred
    EXPECT_FALSE(keys.CentreLine(999));     // no such row
    const int levels = undoLevels;
    EXPECT_TRUE(keys.CentreAllLines());
    EXPECT_EQ(undoLevels, levels + 1);
    EXPECT_EQ(letter('E')->Rect.left(), (720 - 40) / 2);
    int top = -1;
    EXPECT_TRUE(keys.NextLineTop(100, top));
    EXPECT_EQ(top, 200);
    EXPECT_FALSE(keys.NextLineTop(200, top));
}

TEST_F(TextKeys, NudgeMovesTheLetterWithTheCaret)
{
    row(100, 100, "A");
    caretAt(100, 100);
    EXPECT_TRUE(keys.Nudge(1, 0));
    EXPECT_EQ(letter('A')->Rect.topLeft(), QPoint(101, 100));
    EXPECT_TRUE(page.Modified);
    caretAt(0, 0);
    page.Modified = false;
    EXPECT_FALSE(keys.Nudge(-1, 0));
    EXPECT_FALSE(page.Modified);
}
