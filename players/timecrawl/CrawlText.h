// The text of a timed crawl: a text file (or, when the panel allows documents, a ".docx" or ".doc"
// document) turned into one line of UTF-16 units with style marks. Line ends and other control
// characters become spaces (line feeds and byte-order marks vanish), inline colour tags start a
// new mark, and an inline picture is one 0 unit whose mark carries the loaded picture.
//
// Every unit's advance is measured once here, in the style of its mark, so the renderer never
// measures while it crawls. No widgets and no layer: it needs only the font system.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TNewFontDialog;

// A style change or an inline picture from the unit at Position on.
struct TTextStyle {
    int Position = 0;                              // index of the first unit it applies to
    std::shared_ptr<const TNewFontDialog> Style;   // never null
    QString Picture;                               // the picture file of a 0 unit, or empty
    int PictureWidth = 0;
    std::shared_ptr<const TBitmap32> Bitmap;       // the picture, loaded once (null without one)
};

struct TCrawlText {
    QString Text;                  // units; 0 = the picture of the mark at that position
    std::vector<int> Widths;       // advance of each unit in pixels
    std::vector<TTextStyle> Styles;  // by Position, the first at 0

    // Output width plus every unit's advance: the distance the text travels until its last
    // unit has left the picture.
    std::int64_t TravelWidth(int OutputWidth) const;
    // The mark in force at a unit (the last one whose Position is not beyond it).
    std::size_t StyleIndexAt(int Unit) const;
};

// Caps on what a text file can make the player hold: units (each measured and kept), marks
// (each a style copy), different pictures (each a bitmap in memory), the bytes of all pictures
// together (32 full-HD frames: far more than a crawl's logos, far less than 64 pictures of the
// largest size a picture may have) and a picture's advance.
inline constexpr int MaxCrawlUnits = 1024 * 1024;
inline constexpr int MaxCrawlMarks = 4096;
inline constexpr int MaxCrawlPictures = 64;
inline constexpr qint64 MaxCrawlPictureBytes = qint64(256) * 1024 * 1024;
inline constexpr int MaxCrawlPictureWidth = 8 * 1920;

// The characters of a file as they are decoded: documents only with AllowDocuments (else
// empty), ".txt" and any other file as text in CodePage when one-byte. False with the reason
// when the file cannot be read (the crawl then plays an empty text).
bool ReadCrawlFileText(const QString& FileName, bool AllowDocuments, int CodePage, QString& Text, QString* Error = nullptr);

// Decoded characters into units and marks, the first mark a copy of Style. A picture past the
// picture caps (MaxPictureBytes for all pictures together) is left out and logged; Warning, when
// given, gets the message about the first one left out.
TCrawlText BuildCrawlText(const QString& Decoded, const TNewFontDialog& Style, bool Narrow, QString* Warning = nullptr,
    qint64 MaxPictureBytes = MaxCrawlPictureBytes);

// The whole reading: ReadCrawlFileText in Style's code page, then BuildCrawlText. A file that
// cannot be read gives an empty text (one mark, no units).
TCrawlText ReadCrawlText(const QString& FileName, bool AllowDocuments, const TNewFontDialog& Style, bool Narrow,
    QString* Error = nullptr);

// Tenths of a pixel per field that carry the text through the picture in ShowTime seconds at 50
// fields a second, held to the speed control's 1..500; 0 when there is no show time.
int SpeedTenthsForShowTime(std::int64_t TravelWidth, int ShowTime);
