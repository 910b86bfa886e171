// A rubber band over a preview: a frame with handles that the mouse moves (inside) or resizes
// (edges and corners). Its rectangle is in the preview's pixels; the owner scales it to its own
// units. Used where a box on the output is placed by hand, as the on-air clock's.
#pragma once

#include <QRect>
#include <QWidget>

class TBoxBand : public QWidget {
    Q_OBJECT
public:
    static constexpr int HandleSize = 5;
    static constexpr int MinSide = 8;

    explicit TBoxBand(QWidget* parent);

    // Set by every drag step, cleared by a press.
    bool Changed = false;

    // The drag of Edges (Qt::Edges, none to move) by Delta from Start: the rectangle the band
    // takes, at least MinSide a side. Exposed so the geometry is tested without a mouse.
    static QRect Dragged(const QRect& Start, Qt::Edges Edges, const QPoint& Delta);
    // What a press at Point (band coordinates) drags: edges within HandleSize, none inside.
    Qt::Edges HitTest(const QPoint& Point) const;

signals:
    // Each drag step with the new rectangle; MoveOnly when the size stayed.
    void resizing(const QRect& Rect, bool MoveOnly);
    void pressed(Qt::MouseButton Button, const QPoint& GlobalPos);
    void released();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool dragging_ = false;
    Qt::Edges edges_;
    QRect start_;
    QPoint pressAt_;
};
