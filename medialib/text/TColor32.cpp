/*
 * Keeps four 8-bit channels and converts them to and from three packed 32-bit forms, calling
 * OnChange only when a value really changes. The channel setters go through setChannel. SetRGBA,
 * SetColor, SetValue, SetColor32 and Assign all turn their input into the record packing and hand
 * it to setAll, so a change to several channels fires one notification. LoadFromXML uses the
 * channel setters instead, so it can notify once for each channel it changes.
 */
#include "medialib/text/TColor32.h"

#include <QDomDocument>
#include <QDomElement>

TColor32::TColor32(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
    : red_(red)
    , green_(green)
    , blue_(blue)
    , alpha_(alpha)
{
}

namespace {

// Shared by the four channel setters: writing the value a channel already holds does nothing and
// raises no notification.
void setChannel(TColor32* self, std::uint8_t& channel, std::uint8_t value)
{
    if (channel == value)
        return;
    channel = value;
    if (self->OnChange)
        self->OnChange(self);
}

} // namespace

void TColor32::SetRed(std::uint8_t value) { setChannel(this, red_, value); }
void TColor32::SetGreen(std::uint8_t value) { setChannel(this, green_, value); }
void TColor32::SetBlue(std::uint8_t value) { setChannel(this, blue_, value); }
void TColor32::SetAlpha(std::uint8_t value) { setChannel(this, alpha_, value); }

void TColor32::SetRGBA(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
{
    // Builds the record packing so that setAll can change all four channels with at most one
    // notification; (1, 2, 3, 4) gives 0x04030201.
    setAll(std::uint32_t(red) | std::uint32_t(green) << 8 | std::uint32_t(blue) << 16 | std::uint32_t(alpha) << 24);
}

std::uint32_t TColor32::GetColor() const
{
    return std::uint32_t(red_) | std::uint32_t(green_) << 8 | std::uint32_t(blue_) << 16;
}

void TColor32::SetColor(std::uint32_t windowsColor)
{
    // The top byte of windowsColor is dropped and the current alpha takes its place: 0x00336699
    // sets red 0x99, green 0x66 and blue 0x33.
    setAll((windowsColor & 0x00FFFFFFu) | std::uint32_t(alpha_) << 24);
}

std::uint32_t TColor32::GetValue() const { return GetColor() | std::uint32_t(alpha_) << 24; }

void TColor32::SetValue(std::uint32_t packed) { setAll(packed); }

std::uint32_t TColor32::GetColor32() const
{
    return std::uint32_t(blue_) | std::uint32_t(green_) << 8 | std::uint32_t(red_) << 16 | std::uint32_t(alpha_) << 24;
}

void TColor32::SetColor32(std::uint32_t argb)
{
    // Swaps red and blue and leaves green and alpha where they are: ARGB 0x80FF2010 becomes the
    // packed value 0x801020FF, which is red 0xFF, green 0x20, blue 0x10 and alpha 0x80.
    const std::uint32_t red = (argb >> 16) & 0xFF;
    const std::uint32_t blue = argb & 0xFF;
    setAll((argb & 0xFF00FF00u) | red | blue << 16);
}

void TColor32::Assign(const TColor32& other) { setAll(other.GetValue()); }

void TColor32::setAll(std::uint32_t packed)
{
    // The whole packed value is compared first, so an equal colour raises no notification
    // whichever form it came in.
    if (packed == GetValue())
        return;
    red_ = std::uint8_t(packed);
    green_ = std::uint8_t(packed >> 8);
    blue_ = std::uint8_t(packed >> 16);
    alpha_ = std::uint8_t(packed >> 24);
    if (OnChange)
        OnChange(this);
}

void TColor32::SaveToXML(QDomElement& node, const QString& elementName) const
{
    QDomElement e = node.ownerDocument().createElement(elementName);
    e.setAttribute(QStringLiteral("Red"), int(red_));
    e.setAttribute(QStringLiteral("Green"), int(green_));
    e.setAttribute(QStringLiteral("Blue"), int(blue_));
    e.setAttribute(QStringLiteral("Alpha"), int(alpha_));
    node.appendChild(e);
}

bool TColor32::LoadFromXML(const QDomElement& node, const QString& elementName, QString* error)
{
    const QDomElement e = node.firstChildElement(elementName);
    // A missing element is not an error: every channel keeps its value and the result is true.
    if (e.isNull())
        return true;
    struct Channel {
        const char* name;
        void (TColor32::*set)(std::uint8_t);
    };
    static constexpr Channel Channels[] = {{"Red", &TColor32::SetRed},
        {"Green", &TColor32::SetGreen},
        {"Blue", &TColor32::SetBlue},
        {"Alpha", &TColor32::SetAlpha}};
    bool allOk = true;
    for (const Channel& c : Channels) {
        const QString name = QString::fromLatin1(c.name);
        if (!e.hasAttribute(name))
            continue;
        const QString text = e.attribute(name);
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!ok || value < 0 || value > 255) {
            // Only the first bad attribute's message is kept; later failures still clear allOk,
            // and the channels that parsed are set anyway.
            if (error && allOk)
                *error = QStringLiteral("'%1' is not a valid %2 value of %3").arg(text, name, elementName);
            allOk = false;
            continue;
        }
        (this->*c.set)(std::uint8_t(value));
    }
    return allOk;
}
