// The output on a desktop: a plain window of the control panel that the output pipeline's video
// sink draws into, so the output has a title that says what it is, a size that leaves room for
// the other windows, and a place next to the control panel instead of wherever the sink opens one.
#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

namespace controlpanel {

class TOutputWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* Title = "Ombrix Output";

    explicit TOutputWindow(QWidget* parent = nullptr);

    // The sink draws every pixel; Qt painting over it would only flicker.
    QPaintEngine* paintEngine() const override { return nullptr; }

    // The client size that shows an output of the given size at a quarter (HD) or half (SD) of
    // its size, as the control panel's "Quarter" and "Half" views do.
    static QSize ClientSizeFor(int OutputWidth, int OutputHeight, bool Aspect);
    // Where a window of the given outer size goes next to the control panel's outer rectangle:
    // right-aligned below it, above it when there is no room below, always inside Available.
    static QPoint PlaceNextTo(const QRect& Panel, QSize Outer, const QRect& Available);

protected:
    void paintEvent(QPaintEvent*) override { }
    // The output is shrunk to the window before the sink draws it.
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace controlpanel
