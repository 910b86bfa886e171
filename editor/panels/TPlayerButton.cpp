/*
 * Draws a checkable button as one of five side-by-side frames of a glyph image, chosen from its
 * enabled, checked and down state plus a private pressed flag. The mouse handlers set that flag
 * only while a left press that began on an already checked, enabled button stays down with the
 * cursor inside, and changeEvent drops it on disabling. paintEvent renders into an off-screen
 * canvas through the static FrameRect and PaintFrame, which need no widget. LayerOnAirGlyph builds
 * a glyph whose frames follow the order of the Frame enum.
 */
#include "editor/panels/TPlayerButton.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace editor {

TPlayerButton::TPlayerButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
}

void TPlayerButton::SetGlyph(const QImage& Glyph)
{
    // Every later assignment keeps the glyph in 32-bit ARGB, the format PaintFrame reads pixels
    // in.
    glyph_ = Glyph.convertToFormat(QImage::Format_ARGB32);
    update();
}

void TPlayerButton::SetTransparent(bool Transparent)
{
    transparent_ = Transparent;
    update();
}

QSize TPlayerButton::sizeHint() const
{
    const QRect frame = FrameRect(glyph_.size(), FrameUp);
    // The hint is one frame's size: a 200 x 18 glyph gives 40 x 18; with no usable glyph the
    // fallback is the on-air cell's size.
    return frame.isEmpty() ? QSize(40, 18) : frame.size();
}

int TPlayerButton::FrameFor(bool Enabled, bool Latched, bool Down, bool Pressed)
{
    // Disabled wins over every other state; Down only counts when the button is not latched.
    if (!Enabled)
        return FrameDisabled;
    if (Latched)
        return Pressed ? FramePressed : FrameLatched;
    return Down ? FrameDown : FrameUp;
}

int TPlayerButton::CurrentFrame() const
{
    return FrameFor(isEnabled(), isChecked(), isDown(), pressed_);
}

QRect TPlayerButton::FrameRect(const QSize& Glyph, int Frame)
{
    // Integer division: a 203-wide glyph gives w = 40, frames 0 to 3 span 40 columns and frame 4
    // spans columns 160 to 202. A glyph 4 wide gives w = 0 and an empty rect.
    const int w = Glyph.width() / FrameCount;
    if (w <= 0 || Glyph.height() <= 0 || Frame < 0 || Frame >= FrameCount)
        return {};
    const int right = Frame == FrameCount - 1 ? Glyph.width() - 1 : (Frame + 1) * w - 1;
    return QRect(QPoint(Frame * w, 0), QPoint(right, Glyph.height() - 1));
}

void TPlayerButton::PaintFrame(QImage& Target, const QImage& Glyph, int Frame, bool Transparent)
{
    const QRect source = FrameRect(Glyph.size(), Frame);
    if (source.isEmpty() || Target.isNull())
        return;
    if (!Transparent) {
        QPainter painter(&Target);
        // The opaque path scales the frame onto the whole target, whatever its size.
        painter.drawImage(Target.rect(), Glyph, source);
        return;
    }
    // The transparent path copies pixels one to one into the target's top-left, so a target
    // smaller than the frame gets nothing.
    if (Target.width() < source.width() || Target.height() < source.height())
        return;
    const QImage glyph = Glyph.convertToFormat(QImage::Format_ARGB32);
    const QImage::Format format = Target.format();
    QImage target = Target.convertToFormat(QImage::Format_ARGB32);
    // The colour key is the frame's own top-left pixel; every pixel exactly equal to it is skipped
    // and the target keeps what it had there.
    const QRgb key = glyph.pixel(source.topLeft());
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(glyph.constScanLine(source.top() + y)) + source.left();
        // Both images are ARGB32 at this point, so each scan line can be walked as 4-byte QRgb
        // values.
        QRgb* to = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            if (from[x] != key)
                to[x] = from[x];
    }
    // The result goes back in the target's original format.
    Target = format == QImage::Format_ARGB32 ? target : target.convertToFormat(format);
}

QImage TPlayerButton::LayerOnAirGlyph()
{
    constexpr int W = 40;
    constexpr int H = 18;
    // Five 40 x 18 cells side by side, 200 x 18 in all, on a transparent background.
    QImage glyph(W * FrameCount, H, QImage::Format_ARGB32);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);   // 8 pt
    font.setBold(true);
    painter.setFont(font);
    struct Look {
        QColor face, text, edge;
    };
    // Up, disabled, down, latched (on air), latched and held.
    const Look looks[FrameCount] = {
        {QColor(0xD4, 0xD0, 0xC8), QColor(0x00, 0x00, 0x00), QColor(0x80, 0x80, 0x80)},
        {QColor(0xE0, 0xDE, 0xDA), QColor(0xA0, 0xA0, 0xA0), QColor(0xB0, 0xB0, 0xB0)},
        {QColor(0xA8, 0xA4, 0x9C), QColor(0x00, 0x00, 0x00), QColor(0x40, 0x40, 0x40)},
        {QColor(0xFF, 0x00, 0x00), QColor(0xFF, 0xFF, 0xFF), QColor(0x80, 0x00, 0x00)},
        {QColor(0xA0, 0x00, 0x00), QColor(0xFF, 0xFF, 0xFF), QColor(0x40, 0x00, 0x00)},
    };
    for (int k = 0; k < FrameCount; ++k) {
        const QRect cell(k * W, 0, W, H);
        painter.fillRect(cell, looks[k].face);
        painter.setPen(looks[k].edge);
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
        painter.setPen(looks[k].text);
        // Frames from FrameDown on (down, latched, latched and held) shift the text one pixel
        // right and down so the face looks pushed in; up and disabled keep it centred.
        painter.drawText(cell.translated(k >= FrameDown ? 1 : 0, k >= FrameDown ? 1 : 0), Qt::AlignCenter,
                         QStringLiteral("On Air"));
    }
    return glyph;
}

void TPlayerButton::paintEvent(QPaintEvent*)
{
    // A fresh QImage holds uninitialised memory, and the transparent path leaves uncovered pixels
    // untouched, so the canvas is cleared first.
    QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    PaintFrame(canvas, glyph_, CurrentFrame(), transparent_);
    QPainter(this).drawImage(0, 0, canvas);
}

void TPlayerButton::setPressed(bool pressed)
{
    // Mouse moves call this on every event; repainting only on a real change keeps moves cheap.
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    update();
}

void TPlayerButton::mousePressEvent(QMouseEvent* event)
{
    // Holding starts only on a button already latched; an unlatched button shows its press through
    // isDown and FrameDown instead.
    if (event->button() == Qt::LeftButton && isChecked() && isEnabled()) {
        holding_ = true;
        setPressed(true);
    }
    QAbstractButton::mousePressEvent(event);
}

void TPlayerButton::mouseMoveEvent(QMouseEvent* event)
{
    if (holding_ && (event->buttons() & Qt::LeftButton) && isChecked()) {
        const QPoint p = event->position().toPoint();
        // Half-open test: x from 0 to width - 1. Leaving the button shows FrameLatched, coming
        // back shows FramePressed.
        setPressed(p.x() >= 0 && p.x() < width() && p.y() >= 0 && p.y() < height());
    }
    QAbstractButton::mouseMoveEvent(event);
}

void TPlayerButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Cleared before the base class handles the release, which may emit clicked and change the
        // checked state.
        holding_ = false;
        setPressed(false);
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void TPlayerButton::changeEvent(QEvent* event)
{
    // The checked state survives disabling, so enabling shows the frame it had before.
    if (event->type() == QEvent::EnabledChange) {
        // Without this, a button disabled while held could show FramePressed again once enabled,
        // with no mouse held.
        if (!isEnabled()) {
            holding_ = false;
            pressed_ = false;
        }
        update();
    }
    QAbstractButton::changeEvent(event);
}

} // namespace editor
