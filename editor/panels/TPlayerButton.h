// The painted on-air toggle: a checkable button that shows one of five frames of its glyph
// instead of a caption. The frames follow the button's state (up, disabled, down, latched)
// and a fifth shows a latched button while the mouse holds it down with the cursor inside, so
// the operator sees that letting go releases the layer.
#pragma once

#include <QAbstractButton>
#include <QImage>

namespace editor {

class TPlayerButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Frame { FrameUp = 0, FrameDisabled = 1, FrameDown = 2, FrameLatched = 3, FramePressed = 4 };
    static constexpr int FrameCount = 5;

    explicit TPlayerButton(QWidget* parent = nullptr);

    // Five frames side by side, each a fifth of the width.
    void SetGlyph(const QImage& Glyph);
    const QImage& Glyph() const { return glyph_; }
    // Transparent: only the frame's pixels that differ from its top-left pixel are drawn, at the
    // frame's own size; otherwise the frame is stretched over the whole button.
    void SetTransparent(bool Transparent);
    bool Transparent() const { return transparent_; }
    // The left button holds the latched button down with the cursor inside.
    bool Pressed() const { return pressed_; }
    int CurrentFrame() const;

    // The frame for a state. Down: the mouse holds an unlatched button down.
    static int FrameFor(bool Enabled, bool Latched, bool Down, bool Pressed);
    // Columns of frame k: k x w to (k + 1) x w - 1 with w = glyph width / 5; the last frame runs
    // to the glyph's last column. Empty for a glyph narrower than five columns.
    static QRect FrameRect(const QSize& Glyph, int Frame);
    // Paints frame Frame of Glyph onto Target by the rules above.
    static void PaintFrame(QImage& Target, const QImage& Glyph, int Frame, bool Transparent);
    // The layer panels' on-air glyph: five frames of 40 x 18 reading "On Air".
    static QImage LayerOnAirGlyph();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setPressed(bool pressed);

    QImage glyph_;
    bool transparent_ = false;
    bool pressed_ = false;
    bool holding_ = false;   // the left button went down on the latched button
};

} // namespace editor
