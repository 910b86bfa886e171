// Frames laid over the page canvas: a layer with no pixels of its own whose location is drawn by
// the view as a stippled frame with handles, and dragged by its edges, corners or centre. The
// safe area, the crawl band, the object focus frame (TResize32) and the text block (TBlokas32)
// are such frames.
#pragma once

#include "editor/canvas/CanvasGeometry.h"
#include "page/model/TLayerCollection.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <vector>

class QMenu;

class TRubberbandLayer : public TPlainBitmapLayer {
public:
    enum Handle : unsigned {
        HandleFrame = 1,        // the frame itself is drawn
        HandleCorners = 2,      // all four corners drag
        HandleSides = 4,        // the four sides drag
        HandleCentre = 8,       // inside the frame moves it
        HandleBottomRight = 16, // only the bottom-right corner drags
    };

    explicit TRubberbandLayer(TLayerCollection* Collection);

    unsigned Handles = HandleFrame | HandleCorners | HandleSides | HandleCentre;
    int HandleSize = 3;                       // in view pixels
    Color32 HandleFrameColour = 0xFF000000u;
    // Repeating frame colours, one per pixel along the frame (0 = not drawn).
    std::vector<Color32> FrameStipple {0xFFFFFFFFu};
    double MinWidth = 1.0;
    double MinHeight = 1.0;
    // Called with the old and proposed locations before a drag step is applied; may change it.
    std::function<void(TRubberbandLayer*, const QRectF& Old, QRectF& Proposed, unsigned Edges)> OnResizing;

    // What a press at Point (image pixels) would drag, with Tolerance image pixels round the
    // edges: canvas::DragEdge flags, DragMove for the centre, nothing outside.
    std::optional<unsigned> HitTest(const QPointF& Point, double Tolerance) const;
    // One drag step: the start location with the dragged edges moved by Delta, kept at the
    // smallest size, offered to OnResizing and applied.
    void Drag(unsigned Edges, const QRectF& Start, const QPointF& Delta);
};

// The focus frame of the selected page object, sized in whole pixels.
class TResize32 : public TRubberbandLayer {
public:
    explicit TResize32(TLayerCollection* Collection);
    QMenu* PopupMenu = nullptr;               // not owned
    int Width() const;
    void SetWidth(int Value);                 // keeps the left edge
    int Height() const;
    void SetHeight(int Value);                // keeps the top edge
};

// The text block: marks a block of letters and keeps the main window's copy of them.
class TBlokas32 : public TRubberbandLayer {
public:
    TBlokas32(TLayerCollection* Collection, const QRectF& Where);
    QMenu* PopupMenu = nullptr;               // not owned
    double Left() const { return Location.left(); }
    void SetLeft(double X) { Location.moveLeft(X); }
    void OffsetBy(double Dx, double Dy) { Location.translate(Dx, Dy); }
    QByteArray Stream;                        // the block's page copy, owned here
    std::uint8_t State = 0;
};
