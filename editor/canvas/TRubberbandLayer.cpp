/*
 * HitTest turns a press point into the drag flags for whichever handles the frame allows. Drag
 * turns those flags, the start location and the mouse delta into a new location. The view calls
 * HitTest on a press and Drag on each move, and OnResizing may adjust the proposed rectangle
 * before it is stored. The subclasses only set up handles and stipple, or read and move the
 * location.
 */
#include "editor/canvas/TRubberbandLayer.h"

#include <cmath>

TRubberbandLayer::TRubberbandLayer(TLayerCollection* Collection)
    : TPlainBitmapLayer(Collection)
{
    Scaled = true;
    MouseEvents = true;
}

std::optional<unsigned> TRubberbandLayer::HitTest(const QPointF& Point, double Tolerance) const
{
    // Points up to Tolerance outside the frame still count, so an edge can be grabbed from either
    // side.
    const QRectF outer = Location.adjusted(-Tolerance, -Tolerance, Tolerance, Tolerance);
    if (!Visible || !outer.contains(Point))
        return std::nullopt;
    const bool nearLeft = std::abs(Point.x() - Location.left()) <= Tolerance;
    const bool nearRight = std::abs(Point.x() - Location.right()) <= Tolerance;
    const bool nearTop = std::abs(Point.y() - Location.top()) <= Tolerance;
    const bool nearBottom = std::abs(Point.y() - Location.bottom()) <= Tolerance;
    unsigned edges = 0;
    // When a frame is so small that both sides are near, left wins over right and top over bottom.
    if (nearLeft)
        edges |= canvas::DragLeft;
    else if (nearRight)
        edges |= canvas::DragRight;
    if (nearTop)
        edges |= canvas::DragTop;
    else if (nearBottom)
        edges |= canvas::DragBottom;
    const bool corner = (edges & (canvas::DragLeft | canvas::DragRight)) && (edges & (canvas::DragTop | canvas::DragBottom));
    if (edges) {
        // The bottom-right corner passes here whenever the frame has HandleBottomRight. Corners
        // and sides the frame does not allow fall through to the centre test.
        if (Handles & HandleBottomRight && edges == (canvas::DragRight | canvas::DragBottom))
            return edges;
        if (corner && (Handles & HandleCorners))
            return edges;
        if (!corner && (Handles & HandleSides))
            return edges;
    }
    // A point inside the frame that is not on an allowed handle still moves the frame when the
    // centre is a handle.
    if ((Handles & HandleCentre) && Location.contains(Point))
        return unsigned(canvas::DragMove);
    return std::nullopt;
}

void TRubberbandLayer::Drag(unsigned Edges, const QRectF& Start, const QPointF& Delta)
{
    QRectF proposed = Start;
    if (Edges == canvas::DragMove) {
        proposed.translate(Delta);
    } else {
        // Each moved edge stops MinWidth or MinHeight short of the opposite start edge: left 0,
        // right 10, MinWidth 1 and delta +20 give left 9.
        if (Edges & canvas::DragLeft)
            proposed.setLeft(std::min(Start.left() + Delta.x(), Start.right() - MinWidth));
        if (Edges & canvas::DragRight)
            proposed.setRight(std::max(Start.right() + Delta.x(), Start.left() + MinWidth));
        if (Edges & canvas::DragTop)
            proposed.setTop(std::min(Start.top() + Delta.y(), Start.bottom() - MinHeight));
        if (Edges & canvas::DragBottom)
            proposed.setBottom(std::max(Start.bottom() + Delta.y(), Start.top() + MinHeight));
    }
    // Proposed is passed by reference, so the callback's changes are what gets applied.
    if (OnResizing)
        OnResizing(this, Location, proposed, Edges);
    Location = proposed;
}

TResize32::TResize32(TLayerCollection* Collection)
    : TRubberbandLayer(Collection)
{
}

int TResize32::Width() const
{
    // Inclusive pixels: left 10 and right 19 give a width of 10.
    return int(std::lround(Location.right() - Location.left() + 1));
}

void TResize32::SetWidth(int Value)
{
    Location.setRight(Location.left() + Value - 1);
}

int TResize32::Height() const
{
    return int(std::lround(Location.bottom() - Location.top() + 1));
}

void TResize32::SetHeight(int Value)
{
    Location.setBottom(Location.top() + Value - 1);
}

TBlokas32::TBlokas32(TLayerCollection* Collection, const QRectF& Where)
    : TRubberbandLayer(Collection)
{
    Location = Where;
    Handles = HandleFrame | HandleCentre | HandleBottomRight;
    // A 20-entry stipple of 10 white entries followed by 10 gaps, which the view draws as a dash
    // of 10 on and 10 off.
    FrameStipple.assign(20, 0u);
    std::fill(FrameStipple.begin(), FrameStipple.begin() + 10, 0xFFFFFFFFu);
    Visible = true;
    MouseEvents = true;
}
