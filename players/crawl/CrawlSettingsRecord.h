// How a text item crawls: the binary record a text panel keeps (and the program's default record
// for new text panels): the text style's record, loop, the band's position, the speed and,
// in newer records, a show time and the band height. Little-endian, in this order; the last two
// words are optional because older records end before them.
#pragma once

#include <QByteArray>
#include <QTime>

#include <cstdint>
#include <optional>

class TNewFontDialog;

struct CrawlSettingsRecord {
    static constexpr std::uint8_t LoopMark = 238;     // any other loop byte plays once
    // Records come from settings files and set-up XML: anything longer is refused.
    static constexpr qsizetype MaxBytes = 64 * 1024;

    QByteArray Style;             // the text style's record (TNewFontDialog::SaveToBytes)
    std::uint8_t Loop = 0;
    std::uint16_t Position = 0;   // top line of the band in output pixels
    std::uint16_t Speed = 0;      // tenths of a pixel per field
    std::uint16_t ShowTime = 0;   // seconds for the whole text; 0 = none
    std::uint16_t Height = 0;     // band height in lines; 0 = from the style
    bool HasShowTime = false;     // the record carries the show-time word
    bool HasHeight = false;       // the record carries the height word

    // The show time is a 16-bit word of seconds: 18:12:15 is the longest a record can carry.
    static constexpr int MaxShowTimeSeconds = 0xFFFF;

    bool Loops() const { return Loop == LoopMark; }
    // Seconds as the record's word; longer times are cut to the longest the word holds rather
    // than wrapped to a short one (a wrapped 20-hour crawl would race through in 6 minutes).
    static std::uint16_t ShowTimeWord(int Seconds);

    // Nothing for an empty, oversized or cut-short record (no style, or no loop, position and
    // speed after it).
    static std::optional<CrawlSettingsRecord> Parse(const QByteArray& Bytes);
    // Writers always write all six items.
    QByteArray ToBytes() const;
    // Style into a style object (its fields found are applied, the others keep their value).
    void LoadStyle(TNewFontDialog& Target) const;
};

// h x 3600 + m x 60 + s of a time of day; an invalid time is 0.
int TimeToSeconds(const QTime& Time);
// The time of day of a number of seconds (whole days are dropped, negatives are 0).
QTime SecondsToTime(int Seconds);
