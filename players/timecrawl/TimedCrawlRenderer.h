// One frame of a timed crawl: the visible part of the text drawn at a fractional x into two band
// bitmaps one step apart (FieldA for the even rows of the frame, FieldB for the odd rows, so each
// field of an interlaced frame shows its own position), then the band laid into a layer frame
// whose other rows keep the picture that was on the layer (or stay clear).
//
// No widgets, no layer and no thread: the player thread decides when to render and where to
// write, which keeps the motion testable on a plain buffer.
#pragma once

#include "players/timecrawl/CrawlText.h"

#include "platform/graphics/TBitmap32.h"

#include <cstdint>

class QImage;

class TimedCrawlRenderer {
public:
    // Output size (capped to a layer frame).
    TimedCrawlRenderer(int Width, int Height, bool Narrow);

    // False when no row of the band (Top, Height lines; Height 0 = one text line) lies inside an
    // output Height lines high: nothing could be shown.
    static bool BandIsValid(int Top, int Height, int OutputHeight);
    // The band from the crawl settings: Height 0 takes the style's line height; the band is held
    // inside the output and the text centred in it.
    void SetBand(int Top, int Height, const TNewFontDialog& Style);
    // The picture on the layer at the start (null or another size: the rows are cleared).
    void SetBackground(const TBitmap32* Background);
    // A new text starting at the right edge.
    void SetText(TCrawlText Text);

    // Draws the fields at the current position with Step pixels between them (0 while held) and
    // moves the text two steps left.
    void Render(float Step);
    // Drops the units that have passed the left edge.
    void ConsumeLeft();
    // Every unit has left the band.
    bool AtEnd() const { return position_ >= text_.Text.size(); }
    // The band without text, for the crawl's last frame.
    void RenderEnd();
    // The frame: band rows from the fields, the others from the background or cleared. Rows are
    // StrideBytes apart, Width pixels each.
    void WriteFrame(std::uint8_t* Frame, int StrideBytes) const;

    double X() const { return x_; }
    int Position() const { return int(position_); }
    int BandTop() const { return bandTop_; }
    int BandHeight() const { return bandHeight_; }
    int TextOffset() const { return textOffset_; }
    const TBitmap32& FieldA() const { return fieldA_; }
    const TBitmap32& FieldB() const { return fieldB_; }
    const TCrawlText& Text() const { return text_; }

private:
    void clearFields();

    int width_;
    int height_;
    bool narrow_;
    int bandTop_ = 0;
    int bandHeight_ = 1;
    int lineHeight_ = 1;
    int textOffset_ = 0;
    TBitmap32 background_;
    TBitmap32 fieldA_;
    TBitmap32 fieldB_;
    TCrawlText text_;
    qsizetype position_ = 0;   // first unit not yet gone past the left edge
    double x_ = 0;             // its left edge
};

// The render-time bar of the player window (262 x 5): dark green, olive and dark red columns
// for 0-40, 40-50 and beyond 50 ms, lit in bright colours up to Milliseconds (6 columns a ms).
QImage RenderTimeBar(double Milliseconds);
