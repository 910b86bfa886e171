#include "filters/core/FrameCopy.h"

#include "medialib/layers/LayerLayout.h"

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

SlotRect PlaceInSlot(int sourceWidth, int sourceHeight, const FramePlacement& p)
{
    // In 64 bits so no position or size can overflow.
    const std::int64_t usedWidth = std::max<std::int64_t>(0, std::min<std::int64_t>(p.Width, sourceWidth));
    const std::int64_t usedHeight = std::max<std::int64_t>(0, std::min<std::int64_t>(p.Height, sourceHeight));
    SlotRect r;
    r.Left = int(std::clamp<std::int64_t>(p.X, 0, L::FrameWidth));
    r.Right = int(std::clamp<std::int64_t>(std::int64_t(p.X) + usedWidth, r.Left, L::FrameWidth));
    r.Top = int(std::clamp<std::int64_t>(p.Y, 0, L::FrameHeight));
    r.Bottom = int(std::clamp<std::int64_t>(std::int64_t(p.Y) + usedHeight, r.Top, L::FrameHeight));
    return r;
}

void ClearAround(std::uint8_t* slot, const SlotRect& r)
{
    // Clear only what the picture does not cover: a full-frame picture costs one copy, not two.
    if (r.Top > 0)
        std::memset(slot, 0, std::size_t(r.Top) * L::RowStride);
    for (int row = r.Top; row < r.Bottom; ++row) {
        std::uint8_t* dstRow = slot + std::size_t(row) * L::RowStride;
        if (r.Left > 0)
            std::memset(dstRow, 0, std::size_t(r.Left) * 4);
        if (r.Right < L::FrameWidth)
            std::memset(dstRow + std::size_t(r.Right) * 4, 0, std::size_t(L::FrameWidth - r.Right) * 4);
    }
    if (r.Bottom < L::FrameHeight)
        std::memset(slot + std::size_t(r.Bottom) * L::RowStride, 0, std::size_t(L::FrameHeight - r.Bottom) * L::RowStride);
}

void CopyFrameToSlot(std::uint8_t* slot, const std::uint8_t* source, int sourceStride, int sourceWidth,
                     int sourceHeight, SourcePixels pixels, const FramePlacement& p)
{
    const SlotRect r = PlaceInSlot(sourceWidth, sourceHeight, p);
    const int bytesPerPixel = pixels == SourcePixels::Bgr ? 3 : 4;
    ClearAround(slot, r);
    if (r.Left == r.Right)
        return;
    for (int row = r.Top; row < r.Bottom; ++row) {
        const std::uint8_t* srcRow = source + std::size_t(row - p.Y) * std::size_t(sourceStride)
                                     + std::size_t(r.Left - p.X) * std::size_t(bytesPerPixel);
        auto* dst = reinterpret_cast<std::uint32_t*>(slot + std::size_t(row) * L::RowStride) + r.Left;
        const int count = r.Right - r.Left;
        switch (pixels) {
        case SourcePixels::Bgra:
            std::memcpy(dst, srcRow, std::size_t(count) * 4);
            break;
        case SourcePixels::Bgrx:
            copyRowOpaque32(dst, srcRow, count);
            break;
        case SourcePixels::Bgr:
            copyRowOpaque24(dst, srcRow, count);
            break;
        }
    }
}

} // namespace ombrix::filters
