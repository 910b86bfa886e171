// Field values set by name from a name/property/value table: which fields a row reaches, what
// each property changes, and that an unchanged value or an unknown name reports no change.
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"

#include <gtest/gtest.h>

namespace {

FieldType& field(TTitle& page, const QByteArray& name)
{
    TGrafika* object = page.InsertField(QRect(10, 10, 40, 20), nullptr);
    object->Field()->Name = name;
    return *object->Field();
}

TEST(FieldUpdate, GridRowsReachEveryFieldOfTheirNameIgnoringCase)
{
    TTitle page;
    FieldType& title1 = field(page, "Title");
    FieldType& title2 = field(page, "TITLE");
    FieldType& logo = field(page, "logo");
    FieldType& other = field(page, "Other");
    other.Source = "keep";
    const QList<QStringList> grid = {
        {"Name", "Property", "Value"}, // the header row is not a field
        {"title", "textvalue", "Hello"},
        {"Logo", "PICTURE", "c:\\a.png"},
    };
    EXPECT_TRUE(page.UpdateFieldsFromGrid(grid));
    EXPECT_EQ(title1.GetText(), "Hello");
    EXPECT_EQ(title2.GetText(), "Hello");
    EXPECT_EQ(logo.PictureSource, "c:\\a.png");
    EXPECT_EQ(other.Source, "keep");
    EXPECT_TRUE(other.GetText().isEmpty() || other.GetText() != "Hello");

    // The same values again change nothing.
    EXPECT_FALSE(page.UpdateFieldsFromGrid(grid));
}

TEST(FieldUpdate, EachPropertyAndWhatIsIgnored)
{
    TTitle page;
    FieldType& f = field(page, "News");
    struct Case {
        const char* property;
        const char* value;
        bool changes;
    };
    const Case cases[] = {
        {"source", "C:\\data\\news.txt", true},
        {"Source", "C:\\data\\news.txt", false},
        {"picturevalue", "pic2.png", true},
        {"picture", "back.png", true},
        {"textvalue", "Stra\xc3\x9f" "e", true},
        {"colour", "red", false},
        {"", "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        EXPECT_EQ(page.SetFieldProperty("news", c.property, QString::fromUtf8(c.value)), c.changes);
    }
    EXPECT_EQ(f.Source, "C:\\data\\news.txt");
    EXPECT_EQ(f.PictureValue, "pic2.png");
    EXPECT_EQ(f.PictureSource, "back.png");
    EXPECT_EQ(f.GetText(), QString::fromUtf8("Stra\xc3\x9f" "e"));
    EXPECT_FALSE(page.SetFieldProperty("nobody", "textvalue", "x"));
    // Short rows are read with empty cells and change nothing on a page without such names.
    EXPECT_FALSE(page.UpdateFieldsFromGrid({{"h"}, {"News"}, {}}));
}

} // namespace
