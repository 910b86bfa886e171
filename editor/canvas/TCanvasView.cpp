/*
 * Shows a layered page image, composed into one picture, scaled and either centred or scrolled
 * inside a scroll area, and draws the editor's frames over it at screen resolution. SetImage,
 * Refresh and RefreshRect fill picture_ through ComposeCanvas. updateScrollBars sizes the scroll
 * ranges from the scaled picture, and origin() turns those ranges back into the position where
 * painting and the coordinate mapping start. A press goes to the frontmost layer that takes mouse
 * events, and a press on a frame handle records a drag. Each move recomputes that drag from the
 * press until the release clears it.
 */
#include "editor/canvas/TCanvasView.h"

#include "editor/canvas/CanvasCompose.h"
#include "editor/canvas/TRubberbandLayer.h"
#include "page/model/TLayerCollection.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

// The checkerboard behind transparent page pixels; drawn here, not taken from any artwork.
QBrush checkerBrush()
{
    // Built once on the first call and kept from then on: a 16-pixel tile with two darker 8x8
    // squares on a lighter ground, so the brush repeats as an 8-pixel checkerboard.
    static const QPixmap tile = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(QColor(204, 204, 204));
        QPainter painter(&pixmap);
        painter.fillRect(0, 0, 8, 8, QColor(153, 153, 153));
        painter.fillRect(8, 8, 8, 8, QColor(153, 153, 153));
        return pixmap;
    }();
    return QBrush(tile);
}

} // namespace

TCanvasView::TCanvasView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("Redaktorius"));
    // Tracking on both the area and its viewport makes mouseMoveEvent, and so mouseMovedTo, fire
    // without a pressed button.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // paintEvent fills its whole rectangle with the dark ground first, so Qt does not need to
    // erase the viewport before each paint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void TCanvasView::SetImage(TLayeredImage* Image)
{
    image_ = Image;
    // Composes at once, so the picture, the scroll ranges and the view follow the new image; a
    // null image empties the picture.
    Refresh();
}

void TCanvasView::SetScale(const canvas::Scale& Scale)
{
    // A non-finite scale falls back to 1, and a tiny or negative one is raised to
    // canvas::MinScale, so later divisions by the scale have no zero divisor. For example, X = 0
    // gives MinScale and X = NaN gives 1.
    scale_.X = std::isfinite(Scale.X) ? std::max(Scale.X, canvas::MinScale) : 1.0;
    scale_.Y = std::isfinite(Scale.Y) ? std::max(Scale.Y, canvas::MinScale) : 1.0;
    updateScrollBars();
    viewport()->update();
}

void TCanvasView::ShowPicture(const TBitmap32& Picture)
{
    // Dropping the image keeps Refresh, RefreshRect and the frame painting from replacing the
    // fixed picture or drawing over it.
    image_ = nullptr;
    picture_ = Picture;
    updateScrollBars();
    viewport()->update();
}

void TCanvasView::Refresh()
{
    if (image_)
        ComposeCanvas(*image_, picture_);
    else
        picture_ = TBitmap32();
    updateScrollBars();
    viewport()->update();
}

void TCanvasView::RefreshRect(const QRect& Rect)
{
    if (!image_)
        return;
    // Recomposes only Rect into picture_ and leaves the rest as the last compose left it.
    ComposeCanvasRect(*image_, Rect, picture_);
    // One more pixel round the edges: a filtered picture spreads each pixel into its neighbours.
    viewport()->update(ImageToView(Rect).adjusted(-2, -2, 2, 2));
}

QSizeF TCanvasView::shownSize() const
{
    // The picture's size times the scale, in viewport pixels: 720x576 at 0.5 gives 360x288. The
    // size stays fractional and is rounded up only where the scroll ranges are set.
    return QSizeF(picture_.Width() * scale_.X, picture_.Height() * scale_.Y);
}

QPointF TCanvasView::origin() const
{
    // A page smaller than the viewport is centred; a larger one scrolls.
    const QSizeF shown = shownSize();
    const QSize area = viewport()->size();
    // Shown width 360 in a 500-wide viewport gives x = 70; shown width 1440 with a scroll value of
    // 200 gives x = -200.
    const double x = shown.width() < area.width() ? (area.width() - shown.width()) / 2.0 : -horizontalScrollBar()->value();
    const double y = shown.height() < area.height() ? (area.height() - shown.height()) / 2.0 : -verticalScrollBar()->value();
    // Flooring puts the picture on whole viewport pixels, so ViewToImage, ImageToView and
    // paintEvent all work from the same origin.
    return QPointF(std::floor(x), std::floor(y));
}

QPointF TCanvasView::ViewToImage(const QPointF& Point) const
{
    const QPointF o = origin();
    // Inverse of ImageToView's mapping. The result is fractional and callers floor it to get a
    // pixel: origin (70,0), scale 0.5 and point (80,10) give (20,20).
    return QPointF((Point.x() - o.x()) / scale_.X, (Point.y() - o.y()) / scale_.Y);
}

QRect TCanvasView::ImageToView(const QRect& Rect) const
{
    const QPointF o = origin();
    const QPointF topLeft(o.x() + Rect.left() * scale_.X, o.y() + Rect.top() * scale_.Y);
    // right() and bottom() are inclusive, so +1 reaches the far edge of the last pixel.
    // toAlignedRect then rounds outward, so view pixels that are only partly covered are also
    // repainted. Example: image rectangle (10,10)-(19,19) at scale 2 with origin 0 covers view
    // pixels 20..39.
    const QPointF bottomRight(o.x() + (Rect.right() + 1) * scale_.X, o.y() + (Rect.bottom() + 1) * scale_.Y);
    return QRectF(topLeft, bottomRight).toAlignedRect();
}

TBitmapLayer* TCanvasView::LayerAt(const QPointF& Point) const
{
    if (!image_)
        return nullptr;
    const TLayerCollection& layers = image_->Layers;
    // Walks from the last index down, so a later layer in the collection is treated as the
    // frontmost.
    for (int i = layers.Count() - 1; i >= 0; --i) {
        TBitmapLayer* layer = layers.Items(i);
        // Null, hidden and mouse-deaf layers are skipped, and the press falls through to the
        // layers behind them.
        if (!layer || !layer->Visible || !layer->MouseEvents)
            continue;
        // A frame takes the press only on its handles, so objects inside it stay reachable.
        if (const auto* frame = dynamic_cast<const TRubberbandLayer*>(layer)) {
            // HandleSize is in view pixels. Dividing by the scale turns it into image pixels, so
            // handles keep their on-screen reach at any zoom: 3 at scale 0.5 gives 6 image pixels.
            if (frame->HitTest(Point, frame->HandleSize / std::max(scale_.X, canvas::MinScale)))
                return layer;
            continue;
        }
        if (layer->Location.contains(Point))
            return layer;
    }
    return nullptr;
}

void TCanvasView::updateScrollBars()
{
    const QSizeF shown = shownSize();
    const QSize area = viewport()->size();
    // Each range is how far the rounded-up picture overflows the viewport, and never below 0. A
    // 1440-wide picture in a 500-wide viewport gives 0..940, which origin() uses as the negative
    // offset.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(shown.width())) - area.width()));
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(shown.height())) - area.height()));
    // A page step of one viewport size makes trough clicks and page keys scroll one screenful.
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setPageStep(area.height());
}

void TCanvasView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // The dark ground covers the whole repainted rectangle, including the area round a page
    // smaller than the viewport and the case with no picture.
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    if (picture_.Empty())
        return;
    const QPointF o = origin();
    const QRectF shown(o, shownSize());
    painter.setClipRect(event->rect());
    // The checkers lie under the shown page and show through the picture's transparent pixels,
    // which are drawn next.
    painter.fillRect(shown, checkerBrush());
    // Smoothing depends on canvas::UseNearest for the X scale; it is switched off again before the
    // frames are drawn, so their lines stay sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !Nearest());
    // Only the part of the picture under the repainted area is scaled.
    const QRectF needed = QRectF(event->rect()).intersected(shown);
    if (!needed.isEmpty()) {
        const QRectF source(ViewToImage(needed.topLeft()), ViewToImage(needed.bottomRight()));
        // Grows the source by one image pixel on each side before clipping it to the picture, so
        // the repaint border does not cut filtered edges. The target is then built from this
        // aligned source, so source and target keep the exact scale.
        const QRect sourceAligned = source.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(picture_.BoundsRect());
        const QRectF target(o.x() + sourceAligned.left() * scale_.X, o.y() + sourceAligned.top() * scale_.Y,
                            sourceAligned.width() * scale_.X, sourceAligned.height() * scale_.Y);
        // Scales only the needed part of the picture into a target placed by the same
        // origin-plus-scale mapping that ImageToView uses.
        painter.drawImage(target, picture_.AsQImage(), sourceAligned);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!image_)
        return;
    // Frames are drawn in collection order after the picture, in view pixels, so they stay thin
    // lines at any zoom.
    for (int i = 0; i < image_->Layers.Count(); ++i) {
        if (const auto* frame = dynamic_cast<const TRubberbandLayer*>(image_->Layers.Items(i)); frame && frame->Visible)
            paintFrame(painter, *frame);
    }
}

void TCanvasView::paintFrame(QPainter& painter, const TRubberbandLayer& frame) const
{
    const QPointF o = origin();
    // The frame's location in viewport pixels, kept fractional rather than aligned, so the lines
    // sit where the edges fall.
    const QRectF shown(o.x() + frame.Location.left() * scale_.X, o.y() + frame.Location.top() * scale_.Y,
                       frame.Location.width() * scale_.X, frame.Location.height() * scale_.Y);
    if (frame.Handles & TRubberbandLayer::HandleFrame && !frame.FrameStipple.empty()) {
        // The stipple as runs of one colour: a dash pattern per colour, drawn over each other.
        const std::vector<Color32>& stipple = frame.FrameStipple;
        // Zero entries are gaps; every other colour is collected once, in the order it first
        // appears.
        const int n = int(stipple.size());
        std::vector<Color32> colours;
        for (Color32 c : stipple)
            if (c != 0 && std::find(colours.begin(), colours.end(), c) == colours.end())
                colours.push_back(c);
        for (Color32 colour : colours) {
            // The pattern for this colour begins at its first occurrence, so the dash list starts
            // with an on-run, as a QPen dash pattern does.
            const int start = int(std::find(stipple.begin(), stipple.end(), colour) - stipple.begin());
            QList<qreal> dashes;
            bool on = true;
            int run = 0;
            for (int k = 0; k < n; ++k) {
                // Counts alternating on and off runs once round the stipple, starting at start. A
                // stipple of 10 white entries followed by 10 zeros, with white starting at 0,
                // gives the runs 10, 10.
                if ((stipple[(start + k) % n] == colour) == on) {
                    ++run;
                } else {
                    dashes << run;
                    on = !on;
                    run = 1;
                }
            }
            dashes << run;
            QPen pen(QColor::fromRgba(colour));
            // A single run means this colour fills the whole stipple, so the pen stays solid.
            if (dashes.size() > 1) {
                // A QPen dash pattern takes dash and space pairs, so an odd list gets a space of
                // zero length added.
                if (dashes.size() % 2)
                    dashes << 0;
                pen.setDashPattern(dashes);
                // Shifts the pattern back by start, so the dashes fall at the stipple positions of
                // this colour along the frame. For example, start 3 with n 20 gives an offset of
                // 17.
                pen.setDashOffset((n - start) % n);
            }
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(shown);
        }
    }
    // Handle boxes are drawn only when some corner drags. The bottom-right box is always drawn in
    // that case; the other three are added only with HandleCorners.
    if (frame.HandleSize > 0 && (frame.Handles & (TRubberbandLayer::HandleCorners | TRubberbandLayer::HandleBottomRight))) {
        const double h = frame.HandleSize;
        painter.setPen(QColor::fromRgba(frame.HandleFrameColour));
        painter.setBrush(Qt::NoBrush);
        QList<QPointF> corners {shown.bottomRight()};
        if (frame.Handles & TRubberbandLayer::HandleCorners)
            corners << shown.topLeft() << shown.topRight() << shown.bottomLeft();
        for (const QPointF& corner : corners)
            painter.drawRect(QRectF(corner - QPointF(h, h), QSizeF(2 * h, 2 * h)));
    }
}

void TCanvasView::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = ViewToImage(event->position());
    TBitmapLayer* layer = LayerAt(point);
    if (auto* frame = dynamic_cast<TRubberbandLayer*>(layer); frame && event->button() == Qt::LeftButton) {
        // Only a left press on a frame handle starts a drag. The location and the point at the
        // press are kept, so every move is computed from the start rather than from the last step,
        // and rounding does not build up.
        if (const auto edges = frame->HitTest(point, frame->HandleSize / std::max(scale_.X, canvas::MinScale))) {
            dragged_ = frame;
            dragEdges_ = *edges;
            dragStart_ = frame->Location;
            dragOrigin_ = point;
        }
    }
    // Emitted for every press, whether or not a layer took it. The coordinates are floored, so
    // -0.5 becomes -1, not 0.
    emit pressedAt(int(std::floor(point.x())), int(std::floor(point.y())), event->button(), event->modifiers());
    if (layer && layer->OnMouseDown)
        layer->OnMouseDown(layer, event->button(), event->modifiers(), int(std::floor(point.x())),
                           int(std::floor(point.y())));
    QAbstractScrollArea::mousePressEvent(event);
}

void TCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = ViewToImage(event->position());
    emit mouseMovedTo(int(std::floor(point.x())), int(std::floor(point.y())));
    // The drag continues only while the left button is held. A press at (100,100) followed by a
    // move to (130,90) applies a delta of (30,-10) to dragStart_.
    if (dragged_ && (event->buttons() & Qt::LeftButton)) {
        dragged_->Drag(dragEdges_, dragStart_, point - dragOrigin_);
        // The whole viewport is repainted because the frame may have moved anywhere.
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TCanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    // Any button's release ends the drag.
    dragged_ = nullptr;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TCanvasView::wheelEvent(QWheelEvent* event)
{
    // Only the vertical wheel is reported, as a direction, with a positive delta meaning up. The
    // event is always accepted, so the scroll area itself never scrolls by the wheel.
    if (event->angleDelta().y() != 0)
        emit wheelTurned(event->angleDelta().y() > 0);
    event->accept();
}

void TCanvasView::resizeEvent(QResizeEvent* event)
{
    // The base class runs first, so the viewport already has its new size when the scroll ranges
    // are recomputed.
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    // The viewport's resizes come here too: scroll bars that appear or go shrink or grow it.
    // Only a new size of the view itself is a resize; the scale must survive its own bars.
    if (size() == viewSize_)
        return;
    viewSize_ = size();
    emit resized();
}

void TCanvasView::scrollContentsBy(int, int)
{
    // origin() reads the scroll bar values, so a scroll only needs a repaint; no pixels are moved
    // or copied.
    viewport()->update();
}
