// The focus frame's arithmetic: Ctrl and Shift resizing, the new clock's rectangle, and which
// popup menu goes with a kind.
#include "editor/canvas/CanvasGeometry.h"
#include "editor/objects/FocusFrameGeometry.h"

#include <gtest/gtest.h>

namespace {

// Takes inclusive corners, so rect(100, 100, 199, 149) is 100 wide and 50 high, the way the page's
// objects keep their bounds.
QRect rect(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r, b));
}

TEST(FocusFrameGeometry, ClockStandsCentredBetweenTheSafeMargins)
{
    // Worked HD case: the side is 1080 - 2 × 54 = 972, and the left edge is (1920 - 972) / 2 =
    // 474, so the right edge is 474 + 972 - 1 = 1445.
    const struct {
        int width, height, safeY;
        bool sd16x9;
        QRect expected;
    } cases[] = {
        // a = round(535 x 0.703125) = 376: round on a screen that stretches pixels sideways.
        {720, 576, 20, true, rect(172, 20, 547, 555)},
        {720, 576, 20, false, rect(92, 20, 627, 555)},
        {1920, 1080, 54, false, rect(474, 54, 1445, 1025)},
        // Margins that pass the middle still give a rectangle the right way up.
        {720, 576, 400, false, rect(359, 287, 360, 288)},
    };
    // The streamed fields name the failing case, since a bare rectangle mismatch would not show
    // which row broke.
    for (const auto& c : cases)
        EXPECT_EQ(objects::ClockRect(c.width, c.height, c.safeY, c.sd16x9), c.expected)
            << c.width << "x" << c.height << " safeY " << c.safeY << " sd16x9 " << c.sd16x9;
}

TEST(FocusFrameGeometry, ShiftAndCtrlShapeTheRightAndBottomHandles)
{
    const QRect old = rect(100, 100, 199, 149); // 100 x 50
    // Both handles at once, so the keys may shape width from height or height from width, picked
    // by the larger part of the drag.
    const unsigned corner = canvas::DragRight | canvas::DragBottom;
    // Worked numbers: from 100 x 50, a drag to 140 x 60 is +40 across and +10 down, so Ctrl keeps
    // 2:1 and gives 140 x 70. A drag to 110 x 150 is mostly down, so the width becomes 2 × 150 =
    // 300. Shift on SD 16:9 gives 140 / 0.703125 = 199.1, which is 199.
    const struct {
        const char* what;
        QRect proposed;
        unsigned edges;
        Qt::KeyboardModifiers keys;
        bool sd16x9;
        QSize expected;
    } cases[] = {
        {"no key: as dragged", rect(100, 100, 239, 159), corner, Qt::NoModifier, false, {140, 60}},
        {"shift, mostly sideways, HD: square", rect(100, 100, 239, 159), corner, Qt::ShiftModifier, false, {140, 140}},
        {"shift, mostly sideways, SD 16:9: height = width / 0.703125", rect(100, 100, 239, 159), corner,
         Qt::ShiftModifier, true, {140, 199}},
        {"shift, mostly down, SD 16:9: width = height x 0.703125", rect(100, 100, 209, 249), corner,
         Qt::ShiftModifier, true, {105, 150}},
        {"ctrl, mostly sideways: old ratio 1:2", rect(100, 100, 239, 159), corner, Qt::ControlModifier, false, {140, 70}},
        {"ctrl, mostly down: width follows", rect(100, 100, 209, 249), corner, Qt::ControlModifier, false, {300, 150}},
        {"ctrl wins over shift", rect(100, 100, 239, 159), corner, Qt::ControlModifier | Qt::ShiftModifier, false, {140, 70}},
        {"right side alone, shift", rect(100, 100, 179, 149), canvas::DragRight, Qt::ShiftModifier, false, {80, 80}},
        {"bottom side alone, ctrl", rect(100, 100, 199, 199), canvas::DragBottom, Qt::ControlModifier, false, {200, 100}},
        {"left handle ignores the keys", rect(60, 100, 199, 149), canvas::DragLeft, Qt::ShiftModifier, false, {140, 50}},
        {"top-left corner ignores the keys", rect(90, 80, 199, 149), canvas::DragLeft | canvas::DragTop,
         Qt::ControlModifier, false, {110, 70}},
    };
    // Besides the size, the top-left corner must stay where the proposal put it: the keys only
    // ever move the right and bottom edges.
    for (const auto& c : cases) {
        const QRect result = objects::FocusResize(old, c.proposed, c.edges, c.keys, c.sd16x9);
        EXPECT_EQ(result.size(), c.expected) << c.what;
        EXPECT_EQ(result.topLeft(), c.proposed.topLeft()) << c.what;
    }
}

TEST(FocusFrameGeometry, DegenerateRectanglesStayAtLeastOnePixel)
{
    // A zero-sized old frame or a drag far past the opposite edge never divides by zero or
    // gives a negative side.
    const QRect empty(QPoint(10, 10), QSize(0, 0));
    // Both keys are tried on SD 16:9, where Shift divides by 0.703125 and Ctrl divides by the old
    // side.
    for (const auto keys : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        const QRect result = objects::FocusResize(empty, rect(10, 10, 5, 5), canvas::DragRight | canvas::DragBottom,
                                                  keys, true);
        EXPECT_GE(result.width(), 1);
        EXPECT_GE(result.height(), 1);
    }
    // An old frame 1 wide and 10000 high gives a 10000:1 ratio. Ctrl applied to a width of about
    // two million would overflow an int, so the result must stay bounded.
    const QRect tall = objects::FocusResize(rect(0, 0, 0, 9999), rect(0, 0, 2000000, 9999),
                                            canvas::DragRight, Qt::ControlModifier, false);
    EXPECT_LE(tall.height(), 1 << 15);
}

TEST(FocusFrameGeometry, LocationAndInclusiveRectangleRoundTrip)
{
    const QRect r = rect(-5, 7, 94, 56);
    // LocationOf turns inclusive edges into a width: 94 - (-5) + 1 = 100. InclusiveRect takes that
    // 1 back off.
    EXPECT_EQ(objects::LocationOf(r), QRectF(-5, 7, 100, 50));
    EXPECT_EQ(objects::InclusiveRect(objects::LocationOf(r)), r);
}

TEST(FocusFrameGeometry, PopupMenuByKind)
{
    const struct {
        int kind;
        const char* menu;
    } cases[] = {{1, "ObjectsMenu"}, {2, "BoxMenu"}, {3, "VideoMenu"}, {4, "ClockMenu"},
                 {5, "FieldMenu"}, {6, "BoxMenu"}, {0, ""}, {7, ""}, {-1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(objects::PopupMenuName(c.kind), QString::fromLatin1(c.menu)) << c.kind;
}

} // namespace
