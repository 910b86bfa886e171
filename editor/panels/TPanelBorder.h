// A panel whose edges and corners the mouse can drag to resize it, and that can itself be
// dragged by its inside when Moving is on. Which edges react depends on the borders chosen and
// on how the panel is aligned: a panel aligned to the top of its parent can only grow downwards.
#pragma once

#include <QFlags>
#include <QFrame>

namespace editor {

class TPanelBorder : public QFrame {
    Q_OBJECT
public:
    enum HitBorder {
        hBottomRight = 0x01, hBottomLeft = 0x02, hTopLeft = 0x04, hTopRight = 0x08,
        hLeft = 0x10, hRight = 0x20, hTop = 0x40, hBottom = 0x80,
    };
    Q_DECLARE_FLAGS(HitBorders, HitBorder)
    enum class Align { None, Top, Bottom, Left, Right, Client };
    // What a point of the panel does under the mouse.
    enum class Hit { Client, Caption, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };
    // Width of the sensitive margin along the edges.
    static constexpr int Margin = 5;

    explicit TPanelBorder(QWidget* parent = nullptr);

    bool Moving() const { return moving_; }
    // Only a panel that is not aligned can be moved.
    void SetMoving(bool Moving);
    HitBorders Borders() const { return borders_; }
    void SetHitBorder(HitBorders Borders) { borders_ = Borders; }
    Align Alignment() const { return align_; }
    void SetAlign(Align Alignment);

    // The hit at client point (X, Y) of a panel of the given size; signed, so points left of
    // or above the panel (a drag past the edge) are taken as they are.
    static Hit HitTest(int X, int Y, const QSize& Size, HitBorders Borders, Align Alignment, bool Moving);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool moving_ = false;
    HitBorders borders_ = HitBorders(hBottomRight) | hRight | hBottom;
    Align align_ = Align::None;
    Hit drag_ = Hit::Client;
    QPoint dragStart_;       // global position where the drag began
    QRect startGeometry_;
};

} // namespace editor

Q_DECLARE_OPERATORS_FOR_FLAGS(editor::TPanelBorder::HitBorders)
