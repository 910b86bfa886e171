/*
 * Paints the render-time bar into a label: the constructor draws an empty bar, and a 40 ms timer,
 * once Start runs it, reads the value function and redraws through Show.
 */
#include "players/animation/TRenderTimeBar.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <cmath>

namespace {

// Dark under-colours and the lit colours of the three ranges.
QRgb darkColour(int x) { return x < 200 ? 0xFF008000u : x < 240 ? 0xFF808000u : 0xFF800000u; }
QRgb litColour(int x) { return x < 200 ? 0xFF00FF00u : x < 240 ? 0xFFFFFF00u : 0xFFFF0000u; }

} // namespace

TRenderTimeBar::TRenderTimeBar(QLabel* View, std::function<double()> Value, QObject* Parent)
    : QObject(Parent)
    , view_(View)
    , value_(std::move(Value))
{
    view_->setFixedSize(Width, Height);
    Show(0);
    timer_.setInterval(40);
    connect(&timer_, &QTimer::timeout, this, [this] {
        const double value = value_ ? value_() : 0;
        // A hidden or unchanged bar is not repainted; since a hidden bar does not update
        // lastShown_, the first visible tick with a new value repaints it.
        if (value != lastShown_ && view_->isVisible())
            Show(value);
    });
}

void TRenderTimeBar::Show(double Value)
{
    lastShown_ = Value;
    // At 40 ms, lit is 200, so columns 1 to 200 light (x - 1 < lit): green through column 199,
    // yellow at 200.
    const int lit = int(std::nearbyint(Value * 5));
    QImage bar(Width, Height, QImage::Format_ARGB32);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const bool frame = x == 0 || y == 0 || x == Width - 1 || y == Height - 1;
            bar.setPixel(x, y, frame ? 0xFF000000u : x - 1 < lit ? litColour(x) : darkColour(x));
        }
    }
    view_->setPixmap(QPixmap::fromImage(bar));
    view_->setToolTip(QStringLiteral("%1 ms").arg(std::lround(Value)));
}
