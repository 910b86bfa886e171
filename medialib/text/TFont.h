// The font part of a text style: what style records and set-up files store about a font (face
// name, size in points, style bits, character set, colour), with a change notification and a
// conversion to QFont. Sizes are points at 96 dots per inch, so a style draws the same pixels on
// every screen. Plain data: no QObject, usable on any thread that owns it.
#pragma once

#include "medialib/text/TColor32.h"

#include <QString>

#include <cstdint>

class QFont;

// Font style bits, as records store them.
enum TFontStyle : std::uint8_t {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};
constexpr std::uint8_t FontStyleMask = 0x0F;

// Character-set numbers the programs use by name.
constexpr std::uint8_t ANSI_CHARSET = 0;
constexpr std::uint8_t DEFAULT_CHARSET = 1;
constexpr std::uint8_t BALTIC_CHARSET = 186;

// The system's window-text colour, the colour a font starts with. Colours with the top byte set
// name system colours rather than RGB values.
constexpr std::uint32_t clWindowText = 0xFF000008u;

class TFont {
public:
    TFont() = default;
    // An object with its own identity (the sender of its notifications): use Assign to copy.
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    const QString& Name() const { return name_; }
    int Size() const { return size_; }
    std::uint8_t Style() const { return style_; }
    std::uint8_t Charset() const { return charset_; }
    std::uint32_t Color() const { return color_; }
    // Height in pixels at 96 dpi, negative as for a character height (-Size x 96 / 72).
    int Height() const;

    // Each setter notifies when the value really changed.
    void SetName(const QString& name);
    void SetSize(int points);
    void SetHeight(int height);
    void SetStyle(std::uint8_t styleBits);
    void SetCharset(std::uint8_t charset);
    void SetColor(std::uint32_t windowsColor);

    // Copies all fields with one notification when anything changed.
    void Assign(const TFont& other);
    bool SameAs(const TFont& other) const;

    // The face, size (as pixels at 96 dpi) and style bits as a QFont.
    QFont ToQFont() const;
    // Takes face, size and style bits from a QFont (character set and colour stay); one
    // notification when anything changed.
    void AssignQFont(const QFont& font);

    TNotifyEvent OnChange;

private:
    void changed();

    QString name_ = QStringLiteral("Arial");
    int size_ = 10;
    std::uint8_t style_ = 0;
    std::uint8_t charset_ = DEFAULT_CHARSET;
    std::uint32_t color_ = clWindowText;
};
