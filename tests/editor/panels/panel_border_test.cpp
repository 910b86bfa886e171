// Which edge of a resizable panel the mouse grabs, by the borders chosen and the panel's
// alignment: corners only on a free panel, one edge on an aligned one, nothing filling the parent.
#include "editor/panels/TPanelBorder.h"

#include <gtest/gtest.h>

namespace {

using editor::TPanelBorder;
using Align = TPanelBorder::Align;
using Hit = TPanelBorder::Hit;

// Every border chosen, so cases that use it depend only on the alignment and the moving flag.
const TPanelBorder::HitBorders All = TPanelBorder::HitBorders(TPanelBorder::hBottomRight) | TPanelBorder::hBottomLeft
    | TPanelBorder::hTopLeft | TPanelBorder::hTopRight | TPanelBorder::hLeft | TPanelBorder::hRight
    | TPanelBorder::hTop | TPanelBorder::hBottom;
// Only the right edge, the bottom edge and the bottom-right corner, so a point near the left edge,
// such as x 2, stays Client.
const TPanelBorder::HitBorders Default = TPanelBorder::HitBorders(TPanelBorder::hBottomRight) | TPanelBorder::hRight
    | TPanelBorder::hBottom;

TEST(PanelBorder, HitTest)
{
    // The right edge is at x 199: x 195 still hits Right and x 194 does not, which pins the
    // margin's inner limit.
    const QSize size(200, 100);
    struct Case {
        const char* name;
        int x, y;
        TPanelBorder::HitBorders borders;
        Align align;
        // When set, the inside of a free panel answers Caption, so the whole panel can be dragged;
        // aligned panels keep answering Client.
        bool moving;
        Hit hit;
    };
    // A free panel reports corners. A Top-aligned panel reports only Bottom, even at its corner,
    // and nothing at all once Bottom is not chosen. Left, Right and Bottom alignments give Right,
    // Left and Top. Client alignment always answers Client. A point left of the panel, at x -10,
    // still counts as Left.
    const Case cases[] = {
        {"inside", 100, 50, All, Align::None, false, Hit::Client},
        {"inside, moving", 100, 50, All, Align::None, true, Hit::Caption},
        {"bottom-right corner", 196, 96, Default, Align::None, false, Hit::BottomRight},
        {"margin is 5 pixels", 195, 50, Default, Align::None, false, Hit::Right},
        {"one pixel further in", 194, 50, Default, Align::None, false, Hit::Client},
        {"left edge not chosen", 2, 50, Default, Align::None, false, Hit::Client},
        {"top-left corner", 0, 0, All, Align::None, false, Hit::TopLeft},
        {"top-right corner", 199, 5, All, Align::None, false, Hit::TopRight},
        {"bottom-left corner", 5, 99, All, Align::None, false, Hit::BottomLeft},
        {"edge of a moving panel", 100, 99, All, Align::None, true, Hit::Bottom},
        {"left of the panel", -10, 50, All, Align::None, false, Hit::Left},
        {"client-aligned", 199, 99, All, Align::Client, false, Hit::Client},
        {"client-aligned cannot move", 100, 50, All, Align::Client, true, Hit::Client},
        {"top-aligned corner", 199, 99, All, Align::Top, false, Hit::Bottom},
        {"top-aligned right edge", 199, 50, All, Align::Top, false, Hit::Client},
        {"top-aligned without bottom", 100, 99, Default & ~TPanelBorder::HitBorders(TPanelBorder::hBottom),
         Align::Top, false, Hit::Client},
        {"left-aligned", 199, 99, All, Align::Left, false, Hit::Right},
        {"right-aligned", 0, 50, All, Align::Right, false, Hit::Left},
        {"bottom-aligned", 100, 0, All, Align::Bottom, false, Hit::Top},
        {"aligned and moving", 100, 50, All, Align::Top, true, Hit::Client},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // HitTest is static and is given the point, the size, the chosen borders, the alignment
        // and the moving flag.
        EXPECT_EQ(TPanelBorder::HitTest(c.x, c.y, size, c.borders, c.align, c.moving), c.hit);
    }
}

} // namespace
