// How large a page object's bitmap may be. A page file can give an object any rectangle up to the
// reader's limits (32768 x 32768, 4 GiB of pixels), and every object kind paints into a bitmap of
// its rectangle's size; on a station that runs all day one such page must not take the machine's
// memory. So every bitmap a page object makes is checked here first, in proportion to the output:
// no object wider or taller than a few outputs (rolls and crawls need more than one), and all
// object bitmaps of one page together no more than a fixed number of output frames. An object
// whose bitmap does not fit is drawn as nothing.
#pragma once

#include <QtGlobal>

struct ObjectBitmapCap {
    // An object's bitmap is at most this many output widths wide and output heights tall.
    static constexpr int SideFactor = 4;
    // All object bitmaps of one page together hold at most this many output frames of pixels.
    static constexpr int PageFactor = 24;

    int MaxWidth = 0;
    int MaxHeight = 0;
    qint64 MaxPagePixels = 0;

    // The cap for an output of the given size (sizes below 1 count as 1).
    static ObjectBitmapCap ForOutput(int outputWidth, int outputHeight);
    // The cap for the current output (OutputWidth x OutputHeight).
    static ObjectBitmapCap Current();

    // True when a bitmap of width x height pixels may be made while the page's other objects
    // already hold pixelsInUse; weight counts an object that keeps several bitmaps of its size
    // (a data field) that many times against the page. Empty sizes always fit.
    bool Fits(qint64 width, qint64 height, qint64 pixelsInUse = 0, int weight = 1) const;
};
