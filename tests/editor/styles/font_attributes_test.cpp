// The attribute controls' rules: the two shadow attributes exclude each other, sizes the menus
// cannot show fall back to 3, and a size box text that is not a size gives 26 points.
#include "editor/styles/FontAttributes.h"
#include "medialib/text/FontSizes.h"

#include <gtest/gtest.h>

namespace {

enum class Press { Offset, Drop, Border };

TAtributai press(TAtributai bits, Press key)
{
    switch (key) {
    case Press::Offset: return styles::ToggleShadowOffset(bits);
    case Press::Drop: return styles::ToggleShadowDrop(bits);
    default: return styles::ToggleBorder(bits);
    }
}

TEST(FontAttributes, ShadowTogglesExcludeEachOtherAndLeaveTheRest)
{
    using A = TAtributas;
    const struct {
        TAtributai Start;
        std::vector<Press> Keys;
        TAtributai Expected;
    } cases[] = {
        {{}, {Press::Offset}, A::Shadow},
        {{}, {Press::Drop}, A::Block},
        {{}, {Press::Offset, Press::Drop}, A::Block},          // Drop after Offset: only bit 1
        {{}, {Press::Offset, Press::Drop, Press::Drop}, {}},    // Drop again clears both
        {{}, {Press::Drop, Press::Offset}, A::Shadow},
        {{}, {Press::Offset, Press::Offset}, {}},
        {A::Shadow | A::Block, {Press::Offset}, {}},           // a damaged record with both bits
        {A::Shadow | A::Block, {Press::Drop}, {}},
        {A::Border | A::Solid, {Press::Offset}, A::Border | A::Solid | A::Shadow},
        {A::Border | A::Block, {Press::Border}, A::Block},
        {A::Shadow, {Press::Border}, A::Shadow | A::Border},
    };
    for (const auto& c : cases) {
        TAtributai bits = c.Start;
        for (Press key : c.Keys)
            bits = press(bits, key);
        EXPECT_EQ(bits.toInt(), c.Expected.toInt()) << "start " << c.Start.toInt() << ", " << c.Keys.size() << " presses";
    }
}

TEST(FontAttributes, MenuSizesAndItemNames)
{
    const std::pair<int, int> sizes[] = {{0, 3}, {1, 1}, {11, 11}, {20, 20}, {21, 3}, {255, 3}, {-1, 3}};
    for (const auto& [size, shown] : sizes)
        EXPECT_EQ(styles::CheckedAttributeSize(size), shown) << size;
    EXPECT_EQ(styles::BorderSizeItemName(5), "N51");
    EXPECT_EQ(styles::BorderSizeItemName(20), "N201");
    EXPECT_EQ(styles::ShadowSizeItemName(12), "S12");
    EXPECT_EQ(styles::SizePopupItemName(10), "N102");
    // The border and popup names of one size never collide with another size's (N11 vs N1+"1").
    for (int a : FontSizes::Attribute) {
        for (int b : FontSizes::Attribute) {
            if (a != b)
                EXPECT_NE(styles::BorderSizeItemName(a), styles::SizePopupItemName(b));
        }
    }
}

TEST(FontAttributes, FontSizeText)
{
    const std::pair<const char*, int> cases[] = {{"36", 36}, {" 48 ", 48}, {"1", 1},   {"4096", 4096}, {"abc", 26},
                                                 {"", 26},   {"12pt", 26}, {"0", 26},  {"-5", 26},     {"4097", 26},
                                                 {"99999999999999999999", 26}};
    for (const auto& [text, size] : cases)
        EXPECT_EQ(styles::FontSizeFromText(QString::fromLatin1(text)), size) << text;
}

} // namespace
