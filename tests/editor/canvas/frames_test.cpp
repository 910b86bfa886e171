// The canvas frames: what a press on them drags, how a drag step moves their edges, and the
// whole-pixel sizes of the focus frame.
#include "editor/canvas/TRubberbandLayer.h"

#include <gtest/gtest.h>

namespace {

using namespace canvas;

// Tests the canvas frame layers through their public calls alone. HitTest maps a press point,
// within a tolerance, to a set of edge flags or to no hit. Drag applies an offset to a start
// rectangle under minimum sizes and passes the proposal through the OnResizing callback. The
// whole-pixel accessors of the focus and block frames size and move them.
TEST(Frames, PressesHitHandlesByTheFrameKind)
{
    TLayerCollection layers;
    auto* frame = layers.Add<TRubberbandLayer>();
    frame->Location = QRectF(100, 100, 200, 100);   // to (300, 200)
    auto* block = layers.Add<TBlokas32>(QRectF(100, 100, 200, 100));
    // The block column differs from the frame's: a press just inside its left side moves it, one
    // just outside its top-left corner misses, and its bottom-right corner still resizes.
    const struct {
        const char* name;
        QPointF point;
        std::optional<unsigned> frameHit;
        std::optional<unsigned> blockHit;
    } cases[] = {
        {"inside", {200, 150}, unsigned(DragMove), unsigned(DragMove)},
        {"left side", {101, 150}, unsigned(DragLeft), unsigned(DragMove)},
        {"top-left corner", {99, 98}, unsigned(DragLeft | DragTop), std::nullopt},
        {"bottom-right corner", {301, 201}, unsigned(DragRight | DragBottom), unsigned(DragRight | DragBottom)},
        {"outside", {400, 150}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frame->HitTest(c.point, 3), c.frameHit);
        EXPECT_EQ(block->HitTest(c.point, 3), c.blockHit);
    }
    frame->Visible = false;
    EXPECT_EQ(frame->HitTest(QPointF(200, 150), 3), std::nullopt);
}

TEST(Frames, DragStepsKeepTheSmallestSizeAndAskTheOwner)
{
    TLayerCollection layers;
    auto* frame = layers.Add<TRubberbandLayer>();
    frame->MinWidth = 10;
    frame->MinHeight = 10;
    const QRectF start(100, 100, 200, 100);
    frame->Location = start;
    // Each Drag works from the start rectangle, not the last result. Moving the left edge by 500
    // would pass the right edge at 300, so it stops at 290 to keep MinWidth 10, and the y offset
    // is ignored.
    frame->Drag(DragLeft, start, QPointF(500, 7));
    EXPECT_EQ(frame->Location, QRectF(QPointF(290, 100), QPointF(300, 200)));
    frame->Drag(DragMove, start, QPointF(-15, 4));
    EXPECT_EQ(frame->Location, QRectF(85, 104, 200, 100));

    // The owner may correct the step, as the safe area keeps its centre.
    frame->OnResizing = [](TRubberbandLayer*, const QRectF& old, QRectF& proposed, unsigned edges) {
        EXPECT_EQ(edges, unsigned(DragRight));
        // Mirrors the right edge's step onto the left: right goes from 300 to 310, so left goes
        // from 100 to 90.
        proposed.setLeft(old.left() - (proposed.right() - old.right()));
    };
    frame->Location = start;
    frame->Drag(DragRight, start, QPointF(10, 0));
    EXPECT_EQ(frame->Location, QRectF(QPointF(90, 100), QPointF(310, 200)));
}

TEST(Frames, FocusFrameSizesInWholePixels)
{
    TLayerCollection layers;
    auto* focus = layers.Add<TResize32>();
    focus->Location = QRectF(QPointF(10.0, 5.0), QPointF(109.0, 54.0));
    // Width and Height count pixels inclusively: 109 - 10 + 1 = 100, so SetWidth(50) puts the
    // right edge at 59.
    EXPECT_EQ(focus->Width(), 100);
    EXPECT_EQ(focus->Height(), 50);
    focus->SetWidth(50);
    EXPECT_DOUBLE_EQ(focus->Location.right(), 59.0);
    EXPECT_DOUBLE_EQ(focus->Location.left(), 10.0);
    focus->SetHeight(1);
    EXPECT_DOUBLE_EQ(focus->Location.bottom(), 5.0);

    auto* block = layers.Add<TBlokas32>(QRectF(10, 10, 40, 20));
    block->SetLeft(100);
    EXPECT_EQ(block->Location, QRectF(100, 10, 40, 20));
    block->OffsetBy(-5, 3);
    EXPECT_EQ(block->Location, QRectF(95, 13, 40, 20));
    EXPECT_EQ(block->FrameStipple.size(), 20u);
    EXPECT_EQ(block->State, 0);
}

} // namespace
