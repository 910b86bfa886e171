// The on-air digital clock or timer: its style, box on the output, format, mode, start time,
// background and layer; one prepared picture (glyph) per digit and for the colon, the x position
// of every character of the format, and its settings under a registry key. The clock thread and
// the clock set-up dialog draw the clock from these glyphs.
//
// Coordinates are output pixels. Building glyphs measures and draws with the font system, so it
// needs a QGuiApplication; without one every glyph is empty and only the style's border and
// shadow sizes give the cells a width. Plain data owned by one thread.
#pragma once

#include "medialib/layers/ProgramLayers.h"
#include "medialib/text/TNewFontDialog.h"
#include "platform/graphics/TBitmap32.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TMemoryLayer;

// Format tokens and text: see FormatClockText below.
class TClockTimer {
public:
    static constexpr int GlyphCount = 11; // "0" to "9", then ":"
    static constexpr int ColonGlyph = 10;
    // Boxes are kept to this many pixels a side: the box comes from settings files and sizes
    // the clock's bitmap.
    static constexpr int MaxBoxSide = 4096;

    TClockTimer();
    ~TClockTimer();
    TClockTimer(const TClockTimer&) = delete;
    TClockTimer& operator=(const TClockTimer&) = delete;

    // Called after every successful LoadFromRegistry.
    std::function<void(TClockTimer&)> OnLoad;

    std::uint8_t OnAir = 0;
    QString RegistryKey;
    std::int32_t ColonWidth = 0;
    std::int32_t DigitWidth = 0;
    // "yyyy.mm.dd hh:mm:ss" (the time left out at midnight); a date-time above 0 makes the clock
    // count from it.
    QString StartTime;
    QString Background;
    std::unique_ptr<TBitmap32> BackgroundPicture; // null without a picture
    TBitmap32 ClockBitmap;
    // The box, corners inclusive.
    std::int32_t Left = 500;
    std::int32_t Top = 30;
    std::int32_t Right = 685;
    std::int32_t Bottom = 115;
    // Added to a glyph row to give its row in the box.
    std::int32_t GlyphOffset = 0;
    TNewFontDialog Style;
    // The text last drawn; empty forces a complete drawing.
    QString LastText;
    // Frames numbered in a second by the "FF" token: the output's rate, set by the clock's owner.
    int FramesPerSecond = 25;
    std::uint8_t TimerMode = 0; // 0 clock, 1 timer
    std::uint8_t TimerStop = 1;
    std::uint8_t TimerRevers = 0;
    QString Format = QStringLiteral("hh:mm:ss");
    QString TimerTime = QStringLiteral("00:00:00");
    // Number of the program layer the clock is drawn into.
    std::uint8_t LayerNumber = ProgramLayers::Top;
    // Glyphs[0..9] the digits, Glyphs[10] the colon; box-high, DigitWidth (colon: ColonWidth) wide.
    std::array<TBitmap32, GlyphCount> Glyphs;
    // Positions[k]: x of character k of the shown text relative to the box's left;
    // Positions[length] the box width.
    std::vector<std::int32_t> Positions;

    int BoxWidth() const { return Right - Left + 1; }
    int BoxHeight() const { return Bottom - Top + 1; }
    // The output layer of LayerNumber; null when the program's layers are not open.
    TMemoryLayer* Layer() const;

    void BuildGlyphs();
    void LayoutPositions();

    // Reads the values present under Key (a key of the machine root); false when the key cannot
    // be opened or reading fails. Rebuilds the glyphs and calls OnLoad on success.
    bool LoadFromRegistry(const QString& key);
    bool Reload() { return RegistryKey.isEmpty() ? false : LoadFromRegistry(RegistryKey); }
    // Writes every setting under Key (created when missing); nothing for an empty key.
    void SaveToRegistry(const QString& key) const;

    // The style's background colours as packed values.
    std::uint32_t GetBackgroundTop() const;
    std::uint32_t GetBackgroundBottom() const;

    // StartTime as a date-time; 0 when it does not parse.
    double GetStartTime() const;
    void SetStartTime(double value);

private:
    void clampBox();
};

// Text of a time for a clock format. "^!" in Format counts down from 24:00:01; tokens (matched
// regardless of case) are replaced by numbers of their own width: DDD/DD days, HHH/H9 total
// hours, HH hour, @H hour of 12, MMM/M9 minutes of the day, MM minute, SSS seconds of the hour,
// SS second, ZZZ/ZZ/Z milliseconds to 3/2/1 digits, FF frame within the second (PerSecond frames
// a second: 25, 30 for 29.97, 50). A token written in lower case (or with "9" or "@") pads with
// zeros, in upper case with blanks. Negative times show as 0.
QString FormatClockText(const QString& format, bool countDown, double time, int PerSecond = 25);

// The format as FormatClockText shows it: without the count-down mark "^!" and the first "^".
// Both the text and the character positions follow this form.
QString ClockDisplayFormat(const QString& format, bool* countDown = nullptr);

namespace ombrix {
// Date-time of "yyyy.mm.dd" optionally followed by blanks and "hh:mm" or "hh:mm:ss"; false when
// text is not such a date-time.
bool parseClockDateTime(const QString& text, double& value);
// Time of "hh:mm" or "hh:mm:ss" (hours below 24); false when text is not such a time.
bool parseClockTime(const QString& text, double& value);
// "hh:mm:ss" of the time of day of value.
QString clockTimeText(double value);
} // namespace ombrix
