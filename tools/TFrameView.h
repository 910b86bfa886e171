// The viewer's picture area: a checkerboard background (so transparent parts show), the frame
// scaled with nearest-neighbour sampling from the top-left corner, the frame number in a small
// unscaled box, and the crop rectangle as a rubber band whose edges, corners and inside can be
// dragged.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QRectF>
#include <QWidget>

namespace framescope {

class TFrameView : public QWidget {
    Q_OBJECT
public:
    explicit TFrameView(QWidget* parent = nullptr);

    // The view's bitmap: cleared and drawn into by the form.
    TBitmap32& ViewBitmap() { return bitmap_; }
    void SetScale(double scale);
    double Scale() const { return scale_; }
    void SetInfoText(const QString& text);
    // Inclusive frame coordinates of the rubber band.
    void SetSelection(const QRectF& rect);
    QRectF Selection() const { return selection_; }
    void SetSelectionVisible(bool visible);
    bool SelectionVisible() const { return selectionVisible_; }
    // The picture the view shows now (background, frame, info box, rubber band).
    QImage Render() const;

    static constexpr int CheckerSize = 7;
    static constexpr Color32 CheckerDark = 0xFF404040;
    static constexpr Color32 CheckerLight = 0xFF6F6F6F;

signals:
    // The user dragged the rubber band to rect (frame coordinates, not yet clamped or rounded).
    void selectionResizing(const QRectF& rect);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintInto(QPainter& painter, const QSize& size) const;
    QRectF selectionOnScreen() const;
    int hitEdges(const QPointF& pos) const;

    TBitmap32 bitmap_;
    double scale_ = 1.0;
    QString info_;
    QRectF selection_;
    bool selectionVisible_ = false;
    int dragEdges_ = 0;
    QPointF dragStart_;
    QRectF dragOrigin_;
};

} // namespace framescope
