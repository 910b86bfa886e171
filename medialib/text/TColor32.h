// The colour object of text styles and colour pickers: four 8-bit channels with a change
// notification. Three 32-bit forms are in use: the packed value of style records and page files
// (bytes R, G, B, A in memory), the Windows colour (R, G, B, no alpha) and the drawing routines'
// ARGB value (Color32, alpha in the top byte). Plain data: no QObject, usable on any thread that
// owns it.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QDomElement;

// A change notification; the argument is the object that changed.
using TNotifyEvent = std::function<void(void* sender)>;

class TColor32 {
public:
    TColor32() = default;
    TColor32(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);
    // An object with its own identity (the sender of its notifications): use Assign to copy.
    TColor32(const TColor32&) = delete;
    TColor32& operator=(const TColor32&) = delete;

    std::uint8_t Red() const { return red_; }
    std::uint8_t Green() const { return green_; }
    std::uint8_t Blue() const { return blue_; }
    std::uint8_t Alpha() const { return alpha_; }
    void SetRed(std::uint8_t value);
    void SetGreen(std::uint8_t value);
    void SetBlue(std::uint8_t value);
    void SetAlpha(std::uint8_t value);
    void SetRGBA(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);

    // Red + Green x 256 + Blue x 65536; the setter keeps alpha.
    std::uint32_t GetColor() const;
    void SetColor(std::uint32_t windowsColor);
    // Red + Green x 256 + Blue x 65536 + Alpha x 16777216.
    std::uint32_t GetValue() const;
    void SetValue(std::uint32_t packed);
    // Blue + Green x 256 + Red x 65536 + Alpha x 16777216.
    std::uint32_t GetColor32() const;
    void SetColor32(std::uint32_t argb);

    void Assign(const TColor32& other);

    // Adds <elementName Red=".." Green=".." Blue=".." Alpha=".."/> to node.
    void SaveToXML(QDomElement& node, const QString& elementName) const;
    // Reads the child element elementName of node, when there is one; each attribute present
    // goes through its channel's setter, absent ones keep their channel. An attribute that is
    // not a number from 0 to 255 is skipped: the result is then false and error says which.
    bool LoadFromXML(const QDomElement& node, const QString& elementName, QString* error = nullptr);

    TNotifyEvent OnChange;

private:
    void setAll(std::uint32_t packed);

    std::uint8_t red_ = 0;
    std::uint8_t green_ = 0;
    std::uint8_t blue_ = 0;
    std::uint8_t alpha_ = 0;
};
