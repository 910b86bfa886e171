// The marking rectangle laid over the canvas as a widget of the main window: pressed, it follows
// the mouse on a 10 ms timer until released, then tells how far it was dropped from where it
// started; in paste mode (TBlokas) it follows the mouse without a button, centred on it, carrying
// pasted content. The mouse is read through MousePosition so the steps run without a real mouse.
#pragma once

#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>

class TResize : public QWidget {
    Q_OBJECT
public:
    static constexpr int StepMs = 10;

    explicit TResize(QWidget* parent = nullptr);

    // The mouse relative to the main window's top-left corner.
    std::function<QPoint()> MousePosition;

    bool Moved() const { return moved_; }
    QPoint DropOffset() const { return dropOffset_; }
    QRect StartRect() const { return startRect_; }
    bool Dragging() const { return timer_.isActive(); }

    // Inclusive bounds: (left, top, left + width - 1, top + height - 1).
    QRect GetBounds() const;
    void SetBounds(const QRect& Rect);

    // The drag: a press starts it, each timer step follows the mouse, a release ends it.
    void Press();
    void Step();
    void Release();

signals:
    void released();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    QTimer timer_;
    bool moved_ = false;
    QPoint lastPoint_;
    QRect startRect_;
    QPoint dropOffset_;
};

class TBlokas : public TResize {
    Q_OBJECT
public:
    explicit TBlokas(QWidget* parent = nullptr);
    bool Paste() const { return paste_; }
    // On: the block is shown centred on the mouse and follows it; off: hidden and still.
    void SetPaste(bool On);

private:
    bool paste_ = false;
};
