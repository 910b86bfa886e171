#include "filters/core/FrameCopy.h"

#include "medialib/layers/TMemoryLayer.h"

#include <algorithm>
#include <cstring>

namespace L = LayerLayout;

namespace ombrix::filters {

namespace {

void copyRowOpaque32(std::uint32_t* dst, const std::uint8_t* src, int count)
{
    for (int i = 0; i < count; ++i) {
        std::uint32_t v;
        std::memcpy(&v, src + 4 * i, 4);
        dst[i] = v | 0xFF000000u;
    }
}

void copyRowOpaque24(std::uint32_t* dst, const std::uint8_t* src, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* p = src + 3 * i;
        dst[i] = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | 0xFF000000u;
    }
}

} // namespace

void CopyFrameToSlot(std::uint8_t* slot, const std::uint8_t* source, int sourceStride, int sourceWidth,
                     int sourceHeight, SourcePixels pixels, const FramePlacement& p)
{
    // The destination rectangle, in 64 bits so no position or size can overflow: [c0, c1) x [r0, r1).
    const std::int64_t usedWidth = std::max<std::int64_t>(0, std::min<std::int64_t>(p.Width, sourceWidth));
    const std::int64_t usedHeight = std::max<std::int64_t>(0, std::min<std::int64_t>(p.Height, sourceHeight));
    const int c0 = int(std::clamp<std::int64_t>(p.X, 0, L::FrameWidth));
    const int c1 = int(std::clamp<std::int64_t>(std::int64_t(p.X) + usedWidth, c0, L::FrameWidth));
    const int r0 = int(std::clamp<std::int64_t>(p.Y, 0, L::FrameHeight));
    const int r1 = int(std::clamp<std::int64_t>(std::int64_t(p.Y) + usedHeight, r0, L::FrameHeight));
    const int bytesPerPixel = pixels == SourcePixels::Bgr ? 3 : 4;

    // Clear only what the picture does not cover: a full-frame picture costs one copy, not two.
    if (r0 > 0)
        std::memset(slot, 0, std::size_t(r0) * L::RowStride);
    for (int row = r0; row < r1; ++row) {
        std::uint8_t* dstRow = slot + std::size_t(row) * L::RowStride;
        if (c0 > 0)
            std::memset(dstRow, 0, std::size_t(c0) * 4);
        if (c1 < L::FrameWidth)
            std::memset(dstRow + std::size_t(c1) * 4, 0, std::size_t(L::FrameWidth - c1) * 4);
        if (c1 == c0)
            continue;
        const std::uint8_t* srcRow = source + std::size_t(row - p.Y) * std::size_t(sourceStride)
                                     + std::size_t(c0 - p.X) * std::size_t(bytesPerPixel);
        auto* dst = reinterpret_cast<std::uint32_t*>(dstRow) + c0;
        switch (pixels) {
        case SourcePixels::Bgra:
            std::memcpy(dst, srcRow, std::size_t(c1 - c0) * 4);
            break;
        case SourcePixels::Bgrx:
            copyRowOpaque32(dst, srcRow, c1 - c0);
            break;
        case SourcePixels::Bgr:
            copyRowOpaque24(dst, srcRow, c1 - c0);
            break;
        }
    }
    if (r1 < L::FrameHeight)
        std::memset(slot + std::size_t(r1) * L::RowStride, 0, std::size_t(L::FrameHeight - r1) * L::RowStride);
}

} // namespace ombrix::filters
