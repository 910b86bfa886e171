// Panel sizes and places of the main window for the three output formats, and the resize rule.
#include "air/forms/StoreLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(StoreLayout, PanelAndStoreSizePerOutputFormat)
{
    struct Case {
        const char* name;
        int width;
        int height;
        bool sd16x9;
        QSize panel;
        QSize store;
    };
    const Case cases[] = {
        {"HD", 1920, 1080, false, {179, 104}, {905, 550}},
        {"SD 16:9", 720, 576, true, {179, 104}, {905, 550}},
        {"SD 4:3", 720, 576, false, {152, 123}, {770, 645}},
        // The 16:9 flag only counts on an SD output.
        {"HD with the flag", 1920, 1080, true, {179, 104}, {905, 550}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSize panel = StoreLayout::PanelSize(c.width, c.height, c.sd16x9);
        EXPECT_EQ(panel, c.panel);
        EXPECT_EQ(StoreLayout::StoreAreaSize(panel), c.store);
    }
}

TEST(StoreLayout, StorePanelsFiveByFiveLogoPanelsTwoColumnsPerTab)
{
    const QSize panel(179, 104);
    EXPECT_EQ(StoreLayout::StorePanelPos(0, panel), QPoint(1, 2));
    EXPECT_EQ(StoreLayout::StorePanelPos(4, panel), QPoint(4 * 179 + 1, 2));
    EXPECT_EQ(StoreLayout::StorePanelPos(5, panel), QPoint(1, 104 + 2));
    EXPECT_EQ(StoreLayout::StorePanelPos(24, panel), QPoint(4 * 179 + 1, 4 * 104 + 2));

    // Logo panels fill a column of five before the second column, and every tab starts again.
    EXPECT_EQ(StoreLayout::LogoPanelPos(0, panel), QPoint(1, 2));
    EXPECT_EQ(StoreLayout::LogoPanelPos(4, panel), QPoint(1, 4 * 104 + 2));
    EXPECT_EQ(StoreLayout::LogoPanelPos(5, panel), QPoint(179 + 1, 2));
    EXPECT_EQ(StoreLayout::LogoPanelPos(10, panel), QPoint(1, 2));
    EXPECT_EQ(StoreLayout::LogoPanelPos(39, panel), QPoint(179 + 1, 4 * 104 + 2));
    EXPECT_EQ(StoreLayout::LogoPanelTab(9), 0);
    EXPECT_EQ(StoreLayout::LogoPanelTab(10), 1);
    EXPECT_EQ(StoreLayout::LogoPanelTab(39), 3);
}

TEST(StoreLayout, ResizeGrowsBothSidesByTheTighterOne)
{
    const QSize panel(179, 104);
    // The store area that the panels were made for: nothing changes.
    EXPECT_EQ(StoreLayout::ResizeGrow({905, 550}, panel), 0);
    // Wider only: the height holds the panels back.
    EXPECT_EQ(StoreLayout::ResizeGrow({1905, 550}, panel), 0);
    // Both larger: the height allows 20 more, the width 21.
    EXPECT_EQ(StoreLayout::ResizeGrow({1010, 650}, panel), 20);
    // Narrower: the panels shrink.
    EXPECT_EQ(StoreLayout::ResizeGrow({645, 554}, panel), -52);
}

} // namespace
