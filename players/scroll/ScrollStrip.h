// The moving strip of a roll or a crawl: screen 0 (what the layer showed, or the background),
// then the page's screens one output height (roll) or width (crawl) further on each, then one
// blank background screen. Four screen buffers are used as a ring so that rendering the next
// screen and copying rows into frames overlap; a frame is built by row copies from at most two
// buffers, each field from its own scroll position, so one frame moves the strip by two steps.
//
// No widgets, no layer and no thread here: the player thread decides when to prepare and where
// to write, which keeps the motion testable on a plain buffer.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <array>
#include <cstdint>
#include <functional>

class ScrollStrip {
public:
    enum class Direction { Up, Left };
    // Renders the next content screen into a bitmap of the output size.
    using Renderer = std::function<void(TBitmap32& Screen)>;

    // LastScreen: the index of the last content screen (N). Blank: the background screen shown
    // before the page when the layer was off air and after it.
    ScrollStrip(Direction Dir, int Width, int Height, int LastScreen, Renderer Render, TBitmap32 Blank);

    // Screen 0 is Current when it has the output size (the picture on air), else the background;
    // screen 1 is rendered at once.
    void Start(const TBitmap32* Current);

    // The roll's lines per field for its speed position 0..10 (clamped); the crawl's step is
    // the position itself, in pixels.
    static int RollStepForSpeed(int Position);

    // Crawl only: the rows written (clamped to the output; -1 either side = the whole frame)
    // and the page's extent in pixels, whose last column ends the crawl.
    void SetBand(int Top, int Bottom);
    void SetExtent(int Extent) { extent_ = Extent; }
    // False when the band lies wholly outside the output: nothing can be shown.
    static bool BandIsValid(int Top, int Bottom, int Height);

    // Renders one screen into the ring when one is due and a buffer is free; true when it did.
    bool PrepareNext();

    // Writes one frame (rows StrideBytes apart, Width pixels each). Held: the same position
    // again. Step: lines (roll) or pixels (crawl) per field. True once the strip has run out.
    bool WriteFrame(std::uint8_t* Frame, int StrideBytes, int Step, bool Held);

    // The position: the buffer on top and the offset into it (tests and diagnostics).
    int CurrentBuffer() const { return current_; }
    int Offset() const { return offset_; }

private:
    struct Screen {
        TBitmap32 Bitmap;
        bool Ready = false;
        bool Last = false;
    };

    Screen& buffer(int index) { return screens_[std::size_t(index & 3)]; }
    const Color32* rowAt(int StripRow) const;
    // The bitmap of an absolute screen index; past the blank screen the blank again, so the
    // last frames never show a buffer's stale earlier screen.
    const TBitmap32& screenBitmap(int Index) const;
    // The next offset Step further on, moving to the next buffer when the one after it is ready;
    // Moved tells whether the position could advance.
    int advance(int From, int Step, bool& Moved);
    bool writeRoll(std::uint8_t* Frame, int StrideBytes, int Step, bool Held);
    bool writeCrawl(std::uint8_t* Frame, int StrideBytes, int Step, bool Held);

    Direction dir_;
    int width_;
    int height_;
    int lastScreen_;
    Renderer render_;
    TBitmap32 blank_;
    std::array<Screen, 4> screens_;
    int prepared_ = 0;        // index of the last screen prepared
    bool lastPrepared_ = false;
    int current_ = 0;         // buffer on top (mod 4)
    int offset_ = 0;          // lines or pixels into it
    int bandTop_ = 0;
    int bandBottom_ = 0;
    int extent_ = 0;
};
