// The canvas' arithmetic: the scale box, the wheel and fit, the safe-area drag, crawl bands and
// the roll time.
#include "editor/canvas/CanvasGeometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace canvas;

// Parsing ignores spaces, including inner ones ("1 00" gives 100), and clamps to the range 35 to
// 2000; junk, negative or overflowing digits fall to 35, while text with no digits at all gives no
// value.
TEST(CanvasScale, ScaleTextParsesAndClamps)
{
    const struct {
        const char* text;
        std::optional<int> percent;
    } cases[] = {
        {"100%", 100}, {"  150 %", 150}, {"5", 35}, {"9999%", 2000}, {"abc", 35}, {"-20", 35},
        {"99999999999999", 35}, {"1 00", 100}, {"", std::nullopt}, {" % ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseScalePercent(QString::fromLatin1(c.text)), c.percent);
    }
}

TEST(CanvasScale, NarrowOutputWidensAndWheelAndFitStayInRange)
{
    // At a scale of 1.0 the narrow flag widens the horizontal scale to 142%; a zero or NaN scale
    // still yields at least MinScale.
    EXPECT_EQ(ScaleText(ScalesFor(1.0, true).X), "142%");
    EXPECT_EQ(ScaleText(ScalesFor(1.0, false).X), "100%");
    EXPECT_GE(ScalesFor(0.0, false).Y, MinScale);
    EXPECT_GE(ScalesFor(std::numeric_limits<double>::quiet_NaN(), false).Y, MinScale);

    // A step from 1.0 with the flag set gives 1.05, while 16.0 with it set and 0.25 without it
    // come back unchanged.
    EXPECT_DOUBLE_EQ(WheelStep(16.0, true, false).Y, 16.0);
    EXPECT_DOUBLE_EQ(WheelStep(0.25, false, false).Y, 0.25);
    EXPECT_DOUBLE_EQ(WheelStep(1.0, true, false).Y, 1.05);

    // 1920 x 1080 into 976 x 556 (960 x 540 after the scroll bars): half size on both axes.
    const Scale hd = FitScale(976, 556, 1920, 1080, false);
    EXPECT_DOUBLE_EQ(hd.X, 0.5);
    EXPECT_DOUBLE_EQ(hd.Y, 0.5);
    // SD 16:9 fits 1024 columns, not 720.
    const Scale narrow = FitScale(1040, 2000, 720, 576, true);
    EXPECT_DOUBLE_EQ(narrow.Y, 1.0);
    EXPECT_DOUBLE_EQ(narrow.X, 1.0 / NarrowFactor);
    // A panel smaller than the scroll bars never gives a zero or negative scale.
    EXPECT_GE(FitScale(3, 3, 1920, 1080, false).Y, MinScale);

    // Nearest-neighbour resampling is used from a scale of 1.0 upward; 0.99 already switches it
    // off.
    EXPECT_TRUE(UseNearest(1.0));
    EXPECT_FALSE(UseNearest(0.99));
    // Only 720 and 1920 widths get a label, and for 720 the flag picks 16:9 or 4:3; 1280 gets an
    // empty one.
    EXPECT_EQ(AspectLabelText(720, true), "SD(16:9)");
    EXPECT_EQ(AspectLabelText(720, false), "SD(4:3)");
    EXPECT_EQ(AspectLabelText(1920, false), "HD");
    EXPECT_EQ(AspectLabelText(1280, false), "");
}

TEST(SafeArea, DragKeepsTheFrameCentred)
{
    // The default safe area is inset 20 pixels on every side, so a 720 x 576 page gives right 699
    // and bottom 555.
    const QRect old = SafeAreaRect(20, 20, 720, 576);
    EXPECT_EQ(old, QRect(QPoint(20, 20), QPoint(699, 555)));
    const struct {
        const char* name;
        QRect proposed;
        unsigned edges;
        QRect expected;
    } cases[] = {
        {"right out", QRect(QPoint(20, 20), QPoint(709, 555)), DragRight, QRect(QPoint(10, 20), QPoint(709, 555))},
        {"left in", QRect(QPoint(40, 20), QPoint(699, 555)), DragLeft, QRect(QPoint(40, 20), QPoint(679, 555))},
        {"bottom out", QRect(QPoint(20, 20), QPoint(699, 565)), DragBottom, QRect(QPoint(20, 10), QPoint(699, 565))},
        {"corner", QRect(QPoint(0, 0), QPoint(699, 555)), DragLeft | DragTop, QRect(QPoint(0, 0), QPoint(719, 575))},
        {"past the page", QRect(QPoint(20, 20), QPoint(5000, 555)), DragRight, QRect(QPoint(0, 20), QPoint(719, 555))},
        {"a move changes nothing", QRect(QPoint(60, 60), QPoint(739, 595)), DragMove, old},
    };
    // Moving one edge moves the opposite edge the other way, keeping the centre: right out by 10
    // puts left at 10, and a drag past the page is clamped to 0..719. A whole-frame move leaves
    // the rectangle as it was.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafeAreaDrag(old, c.proposed, c.edges, 720, 576), c.expected);
    }
    // Crossed edges: the frame collapses to its smallest size around the old centre.
    const QRect tiny = SafeAreaDrag(old, QRect(QPoint(20, 20), QPoint(0, 0)), DragRight | DragBottom, 720, 576);
    // The 4-pixel minimum holds on both axes, and the sum of left and right stays fixed, keeping
    // the centre.
    EXPECT_GE(tiny.width(), 4);
    EXPECT_GE(tiny.height(), 4);
    EXPECT_EQ(tiny.left() + tiny.right(), old.left() + old.right());
}

TEST(CrawlBand, BandsStayOnThePage)
{
    const Band fresh = DefaultCrawlBand(576, 20, 40);
    // The bottom is the even top plus the 40-row height: 512 + 40 = 552.
    EXPECT_EQ(fresh.Top, 512);      // 576 - 20 - 40 - 3 = 513, made even
    EXPECT_EQ(fresh.Bottom, 552);

    const Band caret = CrawlBandFromCaret(570, 40, 576);
    EXPECT_EQ(caret.Top, 570);
    // A band reaching below the page is cut at row 575, the last one; a one-row band at that row
    // starts at 572.
    EXPECT_EQ(caret.Bottom, 575);
    const Band flat = CrawlBandFromCaret(575, 1, 576);
    EXPECT_EQ(flat.Top, 572);

    const Band tall = CrawlBandFromDialog(500, 1000, 576);
    EXPECT_EQ(tall.Top, 500);
    EXPECT_EQ(tall.Bottom, 575);
    // Negative rows from the dialog clamp to 0.
    const Band hostile = CrawlBandFromDialog(-50, -3, 576);
    EXPECT_EQ(hostile.Top, 0);
    EXPECT_EQ(hostile.Bottom, 0);
}

TEST(RollTime, TextOfTheRollTimeMessage)
{
    // The last field counts 40 ms frames: 840 ms gives 21 and 999 ms gives 24.
    EXPECT_EQ(RollTimeMs(0, 576, 3), 3840);
    EXPECT_EQ(FormatRollTime(3840), "00:00:03:21");
    EXPECT_EQ(FormatRollTime(3600000 + 61000 + 999), "01:01:01:24");
    // A speed of 0 still gives a time, 20 ms per row over the offset plus the page height.
    EXPECT_EQ(RollTimeMs(100, 1080, 0), (100 + 1080) * 20);
    EXPECT_EQ(RollTimeMessage(3, 3840), "Speed : 3\r\rRoll Time : 00:00:03:21");
    // A page key moves by a page; the bar stops at its ends.
    EXPECT_EQ(PageUpPosition(PageDownPosition(0, 1080), 1080), 0);
    EXPECT_EQ(PageDownPosition(ScrollMax, 1080), ScrollMax);
}

TEST(ColourValue, ReadOutOfOnePixel)
{
    // The pixel is read as 0xAARRGGBB: 0x80 is alpha 128, 0xFF red, 0x40 green 64, 0x01 blue.
    EXPECT_EQ(ColourValueText(0x80FF4001u),
              "Color Value :\r          R : 255          G : 64\r          B : 1          A : 128");
}

} // namespace
