// The marking rectangle: a drag follows the mouse step by step and reports where it was dropped;
// paste mode follows the mouse without a button until switched off.
#include "editor/canvas/TResize.h"

#include <gtest/gtest.h>

namespace {

TEST(MarkingBlock, DragAndDropOffset)
{
    QWidget window;
    window.resize(800, 600);
    TBlokas block(&window);
    block.SetBounds(QRect(QPoint(100, 100), QPoint(199, 149)));
    EXPECT_EQ(block.GetBounds(), QRect(QPoint(100, 100), QPoint(199, 149)));
    QPoint mouse(150, 120);
    block.MousePosition = [&] { return mouse; };

    // Pressed and released without moving: nothing moved, no offset.
    block.Press();
    block.Step();
    block.Release();
    EXPECT_FALSE(block.Moved());
    EXPECT_EQ(block.DropOffset(), QPoint(0, 0));

    block.Press();
    mouse += QPoint(10, -1);
    block.Step();
    mouse += QPoint(5, -3);
    block.Step();
    block.Release();
    EXPECT_TRUE(block.Moved());
    EXPECT_EQ(block.DropOffset(), QPoint(15, -4));
    EXPECT_FALSE(block.Dragging());
}

TEST(MarkingBlock, PasteModeFollowsTheMouseUntilOff)
{
    QWidget window;
    window.resize(800, 600);
    QWidget panel(&window);
    panel.setGeometry(20, 30, 700, 500);
    TBlokas block(&panel);
    block.resize(100, 40);
    QPoint mouse(300, 200);
    block.MousePosition = [&] { return mouse; };

    block.SetPaste(true);
    EXPECT_FALSE(block.isHidden());
    EXPECT_TRUE(block.Dragging());
    // Centred on the mouse, inside the panel's coordinates.
    EXPECT_EQ(block.pos(), QPoint(300 - 20 - 50, 200 - 30 - 20));
    mouse += QPoint(7, 8);
    block.Step();
    EXPECT_EQ(block.pos(), QPoint(237, 158));

    block.SetPaste(false);
    EXPECT_TRUE(block.isHidden());
    EXPECT_FALSE(block.Dragging());
    mouse += QPoint(50, 50);
    // No timer runs any more: only a direct step could move it, and nobody makes one.
    EXPECT_EQ(block.pos(), QPoint(237, 158));
}

} // namespace
