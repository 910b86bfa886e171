// Whole-page canvas operations: the roll's lowest edge, the squeeze to SD 16:9, the alpha picture.
#include "editor/canvas/CanvasGeometry.h"
#include "editor/canvas/PageConversions.h"
#include "page/model/TGrafika.h"
#include "page/model/TRaide.h"
#include "page/model/TTitle.h"
#include "page/objects/TClock.h"

#include <gtest/gtest.h>

namespace {

// Letters of a fixed size, so the layout does not depend on the fonts installed.
void fixedLetters(TTitle& page)
{
    page.MeasureChar = [](const TNewFontDialog&, char16_t, bool) { return QSize(40, 50); };
}

TEST(PageConversions, LowestBottomAndRollTime)
{
    TTitle page;
    fixedLetters(page);
    EXPECT_EQ(LowestBottom(page), 0);
    // An empty roll at speed 3 on a 576-line output.
    EXPECT_EQ(canvas::FormatRollTime(canvas::RollTimeMs(LowestBottom(page), 576, 3)), "00:00:03:21");

    page.Insert(QPoint(100, 300), u'A');
    EXPECT_GE(LowestBottom(page), 300);
    TGrafika* clock = page.InsertClock(QRect(QPoint(10, 10), QPoint(109, 899)), nullptr);
    ASSERT_TRUE(clock);
    EXPECT_EQ(LowestBottom(page), 899);
}

TEST(PageConversions, SqueezeToSD16x9KeepsHeightsAndCentresClocks)
{
    TTitle page;
    fixedLetters(page);
    page.Insert(QPoint(1000, 300), u'A');
    const QRect before = page.FirstChar->Rect;
    TGrafika* clock = page.InsertClock(QRect(QPoint(1024, 100), QPoint(1223, 299)), nullptr);
    ASSERT_TRUE(clock && clock->Clock());

    ConvertToSD16x9(page);
    const QRect after = page.FirstChar->Rect;
    EXPECT_EQ(after.left(), 703);                                       // round(1000 x 0.703125)
    EXPECT_EQ(after.right(), 703 + std::lround((before.width()) * 0.703125));
    EXPECT_EQ(after.top(), before.top());
    EXPECT_EQ(after.bottom(), before.bottom());
    EXPECT_EQ(clock->Bounds(), QRect(QPoint(720, 100), QPoint(720 + 141 - 1, 299)));   // 200 x 0.703125 = 140.6
    EXPECT_EQ(clock->Clock()->CentreX, 70);
    EXPECT_EQ(clock->Clock()->CentreY, 100);
}

TEST(PageConversions, AlphaBecomesGrey)
{
    TBitmap32 picture(3, 1);
    picture.SetPixel(0, 0, Color32Of(255, 0, 0, 0));
    picture.SetPixel(1, 0, Color32Of(1, 2, 3, 128));
    picture.SetPixel(2, 0, Color32Of(9, 9, 9, 255));
    TBitmap32 grey;
    AlphaToGrey(picture, grey);
    // Opaque grey levels: black where the picture is transparent.
    EXPECT_EQ(grey.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(grey.Pixel(1, 0), 0xFF808080u);
    EXPECT_EQ(grey.Pixel(2, 0), 0xFFFFFFFFu);
}

} // namespace
