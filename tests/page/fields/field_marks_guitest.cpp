// The editor's marks on a data field: the diagonal's colour follows the selection, and the name
// box appears only when the field shows its name; the page's render draws them exactly when it
// draws edit marks, and leaves the field's line list empty.
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"

#include <gtest/gtest.h>

namespace {

struct Counts {
    int green = 0, navy = 0, white = 0, black = 0;
};

Counts count(const TBitmap32& b)
{
    Counts c;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const std::uint32_t p = b.Pixel(x, y);
            c.green += p == 0xFF00FF00u;
            c.navy += p == 0xFF000080u;
            c.white += p == 0xFFFFFFFFu;
            c.black += p == 0xFF000000u;
        }
    return c;
}

} // namespace

TEST(FieldMarks, DiagonalColourAndNameBox)
{
    struct Case {
        const char* name;
        std::uint8_t selected;
        std::uint8_t showName;
        bool green, navy, nameBox;
    };
    const Case cases[] = {
        {"plain", 0, 0, false, true, false},
        {"selected", 1, 0, true, false, false},
        {"named", 0, 1, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTitle page;
        TGrafika* object = page.InsertField(QRect(QPoint(10, 10), QPoint(209, 69)), nullptr);
        ASSERT_NE(object->Field(), nullptr);
        object->Bitmap().SetSize(200, 60);
        object->SetSelected(c.selected);
        object->Bitmap().Clear(Color32(0));
        object->Field()->ShowName = c.showName;
        object->Field()->DrawEditMarks();
        const Counts n = count(object->Bitmap());
        EXPECT_EQ(n.green > 0, c.green);
        EXPECT_EQ(n.navy > 0, c.navy);
        EXPECT_GT(n.white, 0);
        EXPECT_EQ(n.black > 20, c.nameBox);
    }
}

TEST(FieldMarks, PageRenderDrawsThemWithEditMarksAndEmptiesTheLines)
{
    TTitle page;
    TGrafika* object = page.InsertField(QRect(QPoint(10, 10), QPoint(209, 89)), nullptr);
    FieldType* field = object->Field();
    ASSERT_NE(field, nullptr);
    field->SetText(QStringLiteral("first line\r\nsecond line"));

    page.Render(false, true, true, false, false);
    Counts n = count(object->Bitmap());
    EXPECT_GT(n.navy, 0) << "the diagonal";
    EXPECT_GT(n.black, 20) << "the name box";
    EXPECT_TRUE(field->RollLines.isEmpty());

    page.Render(false, false, true, false, false);
    n = count(object->Bitmap());
    EXPECT_EQ(n.navy, 0) << "no marks on air";
    EXPECT_TRUE(field->RollLines.isEmpty());
    int ink = 0;
    for (int y = 0; y < object->Bitmap().Height(); ++y)
        for (int x = 0; x < object->Bitmap().Width(); ++x)
            ink += AlphaOf(object->Bitmap().Pixel(x, y)) != 0;
    EXPECT_GT(ink, 50) << "the text itself";

    // A chat field keeps its lines between refreshes of its own; painted again and again by the
    // page they must not pile up.
    field->Mode = FieldType::ftChat;
    for (int i = 0; i < 5; ++i)
        page.Render(false, false, true, false, false);
    EXPECT_TRUE(field->RollLines.isEmpty());
}
