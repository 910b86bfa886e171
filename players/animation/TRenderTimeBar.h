// The render-time bar of the "Show Title" window: 5 pixels per millisecond, green up to one frame
// time (40 ms), yellow up to 48 ms, red beyond, with the time in its tooltip. It looks at the
// renderer's last frame time every 40 ms on the GUI thread and repaints only when it changed, so
// the renderer never waits for the window.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>

class QLabel;

class TRenderTimeBar : public QObject {
    Q_OBJECT
public:
    static constexpr int Width = 250;
    static constexpr int Height = 6;

    // View: the label that shows the bar (sized here); Value: the last frame time in ms.
    TRenderTimeBar(QLabel* View, std::function<double()> Value, QObject* Parent = nullptr);
    void Start() { timer_.start(); }
    void Stop() { timer_.stop(); }

    // The bar for Value milliseconds (lit columns up to round(Value x 5)).
    void Show(double Value);
    double LastShown() const { return lastShown_; }

private:
    QLabel* view_;
    std::function<double()> value_;
    QTimer timer_;
    double lastShown_ = -1;
};
