/*
 * Draws a strip filled from the left in proportion to a position over a total, reports clicks as
 * an x and the strip's width, and turns frame counts into seconds and tenths.
 */
#include "players/video/TProgressStrip.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

TProgressStrip::TProgressStrip(QWidget* Parent) : QWidget(Parent)
{
    setMinimumHeight(10);
}

void TProgressStrip::SetProgress(int Position, int Total)
{
    // Repaints only when a value changed.
    if (Position == position_ && Total == total_)
        return;
    position_ = Position;
    total_ = Total;
    update();
}

int TProgressStrip::FilledWidth(int Width, int Position, int Total)
{
    if (Total <= 0 || Width <= 0)
        return 0;
    // The clamp fills the whole strip for a position past the end and none for a negative one; 50
    // of 200 over 300 columns gives 75.
    const double fraction = std::clamp(double(Position) / double(Total), 0.0, 1.0);
    return int(std::lround(Width * fraction));
}

void TProgressStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(0x7FFFFFFFu));
    painter.fillRect(QRect(0, 0, FilledWidth(width(), position_, total_), height()), QColor::fromRgba(0xFF007F00u));
}

void TProgressStrip::mousePressEvent(QMouseEvent* event)
{
    emit clicked(int(event->position().x()), width());
}

QString ShowTimeText(int Frames, const TFrameRate& Rate)
{
    const std::int64_t r = std::max(Frames, 0);
    const bool valid = Rate.Frames > 0 && Rate.Seconds > 0;
    // Without a valid rate it counts 25 frames a second: 37 frames give 370 / 25 = 14 tenths, "
    // 1.4 sec".
    const std::int64_t tenths = valid ? r * 10 * Rate.Seconds / Rate.Frames : r * 10 / 25;
    return QStringLiteral(" %1.%2 sec").arg(tenths / 10).arg(tenths % 10);
}
