/*
 * Derives bitmap limits from the output size and tests a requested bitmap against them.
 */
#include "page/model/ObjectBitmapCap.h"

#include "medialib/layers/TMemoryLayer.h"

#include <algorithm>

ObjectBitmapCap ObjectBitmapCap::ForOutput(int outputWidth, int outputHeight)
{
    // The layer's own size limits keep these far from overflow; the clamp only guards the sums.
    const qint64 w = std::clamp(outputWidth, 1, 1 << 16);
    const qint64 h = std::clamp(outputHeight, 1, 1 << 16);
    ObjectBitmapCap cap;
    // For a 1920 x 1080 output, each object may be 7680 x 4320, and a page may hold 49,766,400
    // pixels.
    cap.MaxWidth = int(w * SideFactor);
    cap.MaxHeight = int(h * SideFactor);
    cap.MaxPagePixels = w * h * PageFactor;
    return cap;
}

ObjectBitmapCap ObjectBitmapCap::Current()
{
    return ForOutput(OutputWidth(), OutputHeight());
}

bool ObjectBitmapCap::Fits(qint64 width, qint64 height, qint64 pixelsInUse, int weight) const
{
    if (width <= 0 || height <= 0)
        return true;
    if (width > MaxWidth || height > MaxHeight)
        return false;
    // A weight below 1 counts as 1, and a negative pixelsInUse counts as 0.
    return std::max<qint64>(0, pixelsInUse) + width * height * std::max(1, weight) <= MaxPagePixels;
}
