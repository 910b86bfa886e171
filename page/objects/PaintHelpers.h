// Small drawing helpers shared by the page's vector objects.
#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

#include <cmath>
#include <cstdint>

namespace ombrix::paint {

// A two-colour linear gradient over rect whose colour lines run perpendicular to the screen
// direction (dx, dy): colour 1 touches the rectangle's corner furthest against the direction,
// colour 2 the corner furthest along it, so the whole range is visible at any angle.
inline QLinearGradient linearGradientAcross(const QRectF& rect, double dx, double dy, const QColor& c1, const QColor& c2)
{
    const double half = (std::abs(rect.width() * dx) + std::abs(rect.height() * dy)) / 2;
    const QPointF centre = rect.center();
    QLinearGradient gradient(centre - QPointF(dx, dy) * half, centre + QPointF(dx, dy) * half);
    gradient.setColorAt(0, c1);
    gradient.setColorAt(1, c2);
    return gradient;
}

// ARGB with alpha in the top byte, not premultiplied.
inline QColor colorFromArgb(std::uint32_t argb)
{
    return QColor(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), int(argb >> 24));
}

constexpr double DegToRad = 3.14159265358979323846 / 180.0;

} // namespace ombrix::paint
