// The canvas: the page's layered image at output resolution, scaled and scrolled, with the
// editor's frames (safe area, crawl band, focus frame, text block: TRubberbandLayer) drawn over it
// at screen resolution and dragged by their handles. The picture comes from the page's own
// layers (CanvasCompose), so the designer sees what the page composes for air. Mouse presses go
// to the frontmost layer that takes mouse events under the pointer.
#pragma once

#include "editor/canvas/CanvasGeometry.h"
#include "platform/graphics/TBitmap32.h"

#include <QAbstractScrollArea>
#include <QRect>

class TBitmapLayer;
class TLayeredImage;
class TRubberbandLayer;

class TCanvasView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TCanvasView(QWidget* parent = nullptr);

    void SetImage(TLayeredImage* Image);
    TLayeredImage* Image() const { return image_; }

    void SetScale(const canvas::Scale& Scale);
    const canvas::Scale& Scale() const { return scale_; }
    bool Nearest() const { return canvas::UseNearest(scale_.X); }

    // A fixed picture without an image (the alpha snapshot).
    void ShowPicture(const TBitmap32& Picture);
    // The whole picture composed again, or only a dirty rectangle in image pixels (inclusive).
    void Refresh();
    void RefreshRect(const QRect& Rect);
    // The composed picture as the view shows it (image pixels).
    const TBitmap32& Picture() const { return picture_; }

    // The frame being dragged, if any (tests and the window's caret logic look at it).
    TRubberbandLayer* DraggedFrame() const { return dragged_; }

    // Viewport pixels to image pixels and back, with the scroll offsets.
    QPointF ViewToImage(const QPointF& Point) const;
    QRect ImageToView(const QRect& Rect) const;
    // The frontmost visible layer taking mouse events whose location holds Point (image pixels);
    // a frame only by its handles.
    TBitmapLayer* LayerAt(const QPointF& Point) const;

signals:
    void mouseMovedTo(int X, int Y);
    // A press on the picture, in image pixels (after any layer or frame took it).
    void pressedAt(int X, int Y, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers);
    void wheelTurned(bool Up);
    // The view itself took a new size (not its viewport, which the scroll bars change).
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBars();
    QSizeF shownSize() const;
    QPointF origin() const;

    TLayeredImage* image_ = nullptr;
    TBitmap32 picture_;
    canvas::Scale scale_;
    void paintFrame(QPainter& painter, const TRubberbandLayer& frame) const;

    QSize viewSize_;
    TRubberbandLayer* dragged_ = nullptr;
    unsigned dragEdges_ = 0;
    QRectF dragStart_;
    QPointF dragOrigin_;
};
