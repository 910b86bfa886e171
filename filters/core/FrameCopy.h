// The video capture element's copy of one frame into a layer slot: plain C++, no GStreamer
// types, so it is tested on its own.
#pragma once

#include <cstdint>

namespace ombrix::filters {

// Pixel layouts the element accepts, all top row first.
enum class SourcePixels {
    Bgra,   // 4 bytes B, G, R, A: copied with its own alpha
    Bgrx,   // 4 bytes B, G, R, padding: opaque (the fourth byte carries no alpha)
    Bgr,    // 3 bytes B, G, R: opaque
};

struct FramePlacement {
    int X = 0;          // slot column of the picture's left edge; may be negative
    int Y = 0;          // slot row of the picture's top edge; may be negative
    int Width = 0;      // at most this many picture columns ...
    int Height = 0;     // ... and rows are used
};

// Where a picture of sourceWidth x sourceHeight placed by a placement lands in the slot: slot
// columns [Left, Right) and rows [Top, Bottom), clipped to the slot; empty when nothing shows.
// The picture's pixel at the rectangle's corner is (Left - X, Top - Y).
struct SlotRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool Empty() const { return Left >= Right || Top >= Bottom; }
};
SlotRect PlaceInSlot(int sourceWidth, int sourceHeight, const FramePlacement& placement);

// Makes every slot pixel outside Rect transparent (0); the pixels inside are left for the picture.
void ClearAround(std::uint8_t* slot, const SlotRect& rect);

// Writes a whole 1920 x 1080 slot: the top-left min(Width, sourceWidth) x min(Height,
// sourceHeight) of the picture lands with its corner at (X, Y), clipped to the slot; every other
// slot pixel becomes transparent (0).
void CopyFrameToSlot(std::uint8_t* slot, const std::uint8_t* source, int sourceStride, int sourceWidth,
                     int sourceHeight, SourcePixels pixels, const FramePlacement& placement);

} // namespace ombrix::filters
