// "Change Attributes" on the page's letters: which letters take the style, one undo level per
// command, and the lines packed again when letters change size.
#include "editor/styles/ChangeAttributes.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/model/TTitle.h"

#include <gtest/gtest.h>

namespace {

class ChangeAttributesTest : public testing::Test {
protected:
    ChangeAttributesTest()
    {
        // A letter is as wide as its font size and 10 pixels taller.
        page.MeasureChar = [](const TNewFontDialog& Style, char16_t, bool Narrow) {
            const int size = Style.Font().Size();
            return QSize(Narrow ? size / 2 : size, size + 10);
        };
    }
    // Letters typed at (x, y), each in its own size, then the line's end.
    void typeLine(int x, int y, const std::vector<std::pair<char16_t, int>>& letters)
    {
        page.CurrentChar = nullptr;
        bool first = true;
        for (const auto& [c, size] : letters) {
            page.FontDialog->Font().SetSize(size);
            page.Insert(QPoint(x, y), c);
            if (first) {
                first = false;
                // Later letters go before the new line end.
                page.CurrentChar = page.FirstChar;
                while (page.CurrentChar->Next)
                    page.CurrentChar = page.CurrentChar->Next;
            }
            x += size;
        }
    }
    std::vector<TRaide*> letters() const
    {
        std::vector<TRaide*> all;
        for (TRaide* l = page.FirstChar; l; l = l->Next)
            all.push_back(l);
        return all;
    }

    TTitle page;
    TNewFontDialog style;
    int undoLevels = 0;
    std::function<void()> takeUndo = [this] { ++undoLevels; };
};

TEST_F(ChangeAttributesTest, WholePageTakesTheStyleAndEveryLineIsPackedAgain)
{
    typeLine(5, 0, {{'A', 10}, {'B', 30}, {'C', 12}});
    typeLine(40, 100, {{'D', 20}, {'E', 8}});
    ASSERT_EQ(letters().size(), 7u);
    style.Font().SetSize(16);
    page.Modified = false;

    const auto result = styles::ChangeAttributes(page, style, nullptr, false, takeUndo);
    EXPECT_EQ(result.LettersChanged, 5);
    EXPECT_EQ(undoLevels, 1);
    EXPECT_TRUE(page.Modified);
    const std::vector<TRaide*> all = letters();
    const QByteArray record = style.SaveToBytes();
    // Each line starts where it started; each letter one pixel after the previous one's right
    // edge; a line end is as wide as nothing.
    const QRect expected[] = {QRect(5, 0, 16, 26),  QRect(21, 0, 16, 26),  QRect(37, 0, 16, 26), QRect(53, 0, 1, 0),
                              QRect(40, 100, 16, 26), QRect(56, 100, 16, 26), QRect(72, 100, 1, 0)};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->Rect.topLeft(), expected[i].topLeft()) << i;
        if (all[i]->IsLineEnd()) {
            EXPECT_EQ(all[i]->Rect.right(), all[i]->Rect.left()) << i;
        } else {
            EXPECT_EQ(all[i]->Rect.size(), expected[i].size()) << i;
            EXPECT_EQ(*all[i]->Attributes, record) << i;
        }
    }

    // The same style again changes nothing and takes no undo level.
    page.Modified = false;
    EXPECT_FALSE(styles::ChangeAttributes(page, style, nullptr, false, takeUndo).Changed());
    EXPECT_EQ(undoLevels, 1);
    EXPECT_FALSE(page.Modified);
}

TEST_F(ChangeAttributesTest, ABlockChangesOnlyTheLettersStartingInsideIt)
{
    typeLine(0, 0, {{'A', 10}, {'B', 10}});
    typeLine(0, 100, {{'C', 10}, {'D', 10}});
    const QRect firstLineBefore = letters()[1]->Rect;
    style.Font().SetSize(30);
    const QRectF block(QPointF(-1, 90), QPointF(300, 150));

    const auto result = styles::ChangeAttributes(page, style, &block, false, takeUndo);
    EXPECT_EQ(result.LettersChanged, 2);
    EXPECT_EQ(undoLevels, 1);
    const std::vector<TRaide*> all = letters();
    EXPECT_NE(*all[0]->Attributes, style.SaveToBytes());
    EXPECT_EQ(all[1]->Rect, firstLineBefore);
    EXPECT_EQ(*all[3]->Attributes, style.SaveToBytes());
    EXPECT_EQ(all[4]->Rect.left(), 30);
    EXPECT_EQ(all[4]->Rect.width(), 30);
}

TEST_F(ChangeAttributesTest, NarrowOutputMeasuresNarrowLetters)
{
    typeLine(0, 0, {{'A', 10}, {'B', 10}});
    style.Font().SetSize(40);
    styles::ChangeAttributes(page, style, nullptr, true, takeUndo);
    EXPECT_EQ(letters()[0]->Rect.width(), 20);
    EXPECT_EQ(letters()[1]->Rect.left(), 20);
}

TEST_F(ChangeAttributesTest, AMeasureBeyondThePageLimitsIsCapped)
{
    typeLine(0, 0, {{'A', 10}});
    page.MeasureChar = [](const TNewFontDialog&, char16_t, bool) { return QSize(1 << 30, -5); };
    style.Font().SetSize(11);
    styles::ChangeAttributes(page, style, nullptr, false, takeUndo);
    EXPECT_EQ(letters()[0]->Rect.width(), PageLimits::MaxExtent);
    EXPECT_EQ(letters()[0]->Rect.height(), 1);
}

} // namespace
