// The raw frame writers of a layer, without the mutex and without the writer's rule that a frame
// never goes over one not yet shown. The layer writer builds on them; tests use them to play
// another program's writer (one that ignores the mutex, or fills a ring nobody reads). Producers
// of this system write through LayerWriter instead.
#pragma once

#include "medialib/layers/TMemoryLayer.h"

struct LayerRawAccess {
    static void PublishSlot(TMemoryLayer& Layer) { Layer.PublishSlot(); }
    // Waits at most FrameCount frames; the write that follows goes in either way.
    static void WaitFreeSlot(TMemoryLayer& Layer) { Layer.WaitFreeSlot(); }
    static void WaitDrained(TMemoryLayer& Layer) { Layer.WaitDrained(); }
    // Copy into the write slot and publish it: the top-left of the bitmap (null: transparent), a
    // bitmap placed at (X, Y) on Colour, or Colour over the whole slot.
    static void WriteFrame(TMemoryLayer& Layer, const TBitmap32* Bitmap) { Layer.WriteFrame(Bitmap); }
    static void WriteFrameAt(TMemoryLayer& Layer, int X, int Y, const TBitmap32* Bitmap, std::uint32_t Colour)
    {
        Layer.WriteFrameAt(X, Y, Bitmap, Colour);
    }
    static void FillFrame(TMemoryLayer& Layer, std::uint32_t Colour) { Layer.FillFrame(Colour); }
};
