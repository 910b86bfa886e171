// The colour frame's arithmetic: what a channel edit keeps, the palette's two-channel mapping and
// the preview's parts and rows.
#include "medialib/forms/ColorFrameLogic.h"
#include "medialib/text/TColor32.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorFrameLogic, ChannelEditKeepsDigitsAndCapsAt255)
{
    // Non-digits are dropped rather than ending the text: "2a5" keeps "25". Any value above 255
    // becomes "255", even with a leading zero ("0300") or too many digits to fit an int. A value
    // that is in range keeps its leading zero ("099"). Text with no digits gives an empty string.
    const std::pair<const char*, const char*> cases[] = {{"2a5", "25"}, {"300", "255"}, {"255", "255"}, {"256", "255"},
                                                         {"abc", ""},   {"", ""},       {"0", "0"},     {"099", "099"},
                                                         {"0300", "255"}, {"12345678901234567890", "255"}};
    for (const auto& [typed, kept] : cases)
        EXPECT_EQ(styles::FilterChannelText(QString::fromLatin1(typed)), QString::fromLatin1(kept)) << typed;
}

TEST(ColorFrameLogic, PaletteMapsTwoChannelsBothWays)
{
    // R chosen: x is green, y is blue counting down from 255; the chosen channel fills red.
    EXPECT_EQ(styles::PalettePixel(styles::ChannelR, 10, 0, 77), qRgb(77, 20, 255));
    // Each palette coordinate is doubled into a channel value. With G chosen, x 10 gives red 20, y
    // 1 gives blue 255 - 2 = 253, and green takes the chosen value 77.
    EXPECT_EQ(styles::PalettePixel(styles::ChannelG, 10, 1, 77), qRgb(20, 77, 253));
    // With B chosen, x 127 gives red 254 and y 127 gives green 255 - 254 = 1, so the far end of
    // each axis stays inside 0..255.
    EXPECT_EQ(styles::PalettePixel(styles::ChannelB, 127, 127, 77), qRgb(254, 1, 77));
    int x = 0;
    int y = 0;
    // Points off the plane are clamped. x -3 gives 0, and y 500 would give 255 - 1000, which
    // clamps to 0.
    styles::PaletteChannels(QPoint(-3, 500), x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // 64 doubled is 128, and 255 - 2 x 10 = 235.
    styles::PaletteChannels(QPoint(64, 10), x, y);
    EXPECT_EQ(x, 128);
    EXPECT_EQ(y, 235);
    // This is the reverse of the previous mapping: with R chosen, green 128 and blue 235 lead back
    // to the point (64, 10).
    EXPECT_EQ(styles::PalettePoint(styles::ChannelR, 0, 128, 235), QPoint(64, 10));
    for (int c : {styles::ChannelR, styles::ChannelG, styles::ChannelB})
        EXPECT_NE(styles::PaletteXChannel(c), styles::PaletteYChannel(c));
}

TEST(ColorFrameLogic, PreviewPartsAndRows)
{
    // The preview is 107 rows tall here. Row 10 falls in the top part, row 53 in the solid middle
    // and row 100 in the bottom part.
    EXPECT_EQ(styles::PartAtPreviewY(10, 107), styles::PartTop);
    EXPECT_EQ(styles::PartAtPreviewY(53, 107), styles::PartSolid);
    EXPECT_EQ(styles::PartAtPreviewY(100, 107), styles::PartBottom);
    // For a height of 108 the labels sit at a sixth (18), five sixths (90) and half (54) of the
    // height.
    EXPECT_EQ(styles::LabelRow(styles::PartTop, 108), 18);
    EXPECT_EQ(styles::LabelRow(styles::PartBottom, 108), 90);
    EXPECT_EQ(styles::LabelRow(styles::PartSolid, 108), 54);
    const TColor32 top(0, 100, 200, 255);
    const TColor32 bottom(200, 100, 0, 0);
    // Row 0 of 11 is the top colour and row 10 is the bottom. Row 5 is halfway, so (0+200)/2 and
    // (200+0)/2 both give 100. A null bottom leaves every row the top colour.
    EXPECT_EQ(styles::PreviewRowColour(top, &bottom, 0, 11), qRgb(0, 100, 200));
    EXPECT_EQ(styles::PreviewRowColour(top, &bottom, 10, 11), qRgb(200, 100, 0));
    EXPECT_EQ(styles::PreviewRowColour(top, &bottom, 5, 11), qRgb(100, 100, 100));
    EXPECT_EQ(styles::PreviewRowColour(top, nullptr, 10, 11), qRgb(0, 100, 200));
}

} // namespace
