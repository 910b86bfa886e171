/*
 * Holds a font description in points and converts between points and 96-dpi pixels, both for the
 * negative character height and for QFont. Every setter, Assign and AssignQFont compare before
 * they write and call changed only on a real difference, so OnChange fires at most once per call.
 * AssignQFont leaves the character set and the colour alone.
 */
#include "medialib/text/TFont.h"

#include <QFont>

#include <algorithm>
#include <cmath>

namespace {

constexpr int ScreenDpi = 96;

// Rounds to nearest, halves away from zero: 10 points is 13.33 pixels, so 13; 24 points is exactly
// 32.
int pixelsFromPoints(int points) { return int(std::lround(double(points) * ScreenDpi / 72.0)); }

} // namespace

int TFont::Height() const { return -pixelsFromPoints(size_); }

void TFont::SetName(const QString& name)
{
    if (name_ == name)
        return;
    name_ = name;
    changed();
}

void TFont::SetSize(int points)
{
    if (size_ == points)
        return;
    size_ = points;
    changed();
}

// For example, a height of -32 or 32 gives 32 x 72 / 96 = 24 points.
void TFont::SetHeight(int height)
{
    // A height counts the character cell; either sign gives the same size here.
    SetSize(int(std::lround(std::abs(double(height)) * 72.0 / ScreenDpi)));
}

void TFont::SetStyle(std::uint8_t styleBits)
{
    // Bits above the four style flags are dropped before the comparison, so they can never count
    // as a change or be stored.
    styleBits &= FontStyleMask;
    if (style_ == styleBits)
        return;
    style_ = styleBits;
    changed();
}

void TFont::SetCharset(std::uint8_t charset)
{
    if (charset_ == charset)
        return;
    charset_ = charset;
    changed();
}

void TFont::SetColor(std::uint32_t windowsColor)
{
    if (color_ == windowsColor)
        return;
    color_ = windowsColor;
    changed();
}

void TFont::Assign(const TFont& other)
{
    // Self-assignment and an equal font return before any field is written, so neither notifies.
    if (&other == this || SameAs(other))
        return;
    name_ = other.name_;
    size_ = other.size_;
    style_ = other.style_;
    charset_ = other.charset_;
    color_ = other.color_;
    changed();
}

bool TFont::SameAs(const TFont& other) const
{
    return size_ == other.size_ && style_ == other.style_ && name_ == other.name_ && charset_ == other.charset_
        && color_ == other.color_;
}

QFont TFont::ToQFont() const
{
    QFont font(name_);
    // The sign of the size is ignored, and a size of 0 becomes 1 pixel after the clamp.
    font.setPixelSize(std::clamp(pixelsFromPoints(std::abs(size_)), 1, 16384));
    font.setBold(style_ & fsBold);
    font.setItalic(style_ & fsItalic);
    font.setUnderline(style_ & fsUnderline);
    font.setStrikeOut(style_ & fsStrikeOut);
    return font;
}

void TFont::AssignQFont(const QFont& font)
{
    int points = size_;
    // A pixel size is used when the QFont has one; otherwise its point size is taken as points,
    // and with neither the current size stays.
    if (font.pixelSize() > 0)
        points = int(std::lround(font.pixelSize() * 72.0 / ScreenDpi));
    else if (font.pointSizeF() > 0)
        points = int(std::lround(font.pointSizeF()));
    std::uint8_t style = 0;
    if (font.bold())
        style |= fsBold;
    if (font.italic())
        style |= fsItalic;
    if (font.underline())
        style |= fsUnderline;
    if (font.strikeOut())
        style |= fsStrikeOut;
    // An empty family keeps the current face name.
    const QString name = font.family().isEmpty() ? name_ : font.family();
    if (name == name_ && points == size_ && style == style_)
        return;
    name_ = name;
    size_ = points;
    style_ = style;
    changed();
}

void TFont::changed()
{
    if (OnChange)
        OnChange(this);
}
