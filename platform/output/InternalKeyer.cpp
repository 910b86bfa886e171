/*
 * Keys one frame pixel by pixel: the pixel's alpha is scaled by the level to give the key, each
 * colour channel is scaled by that key, and alpha is written as 255.
 */
#include "platform/output/InternalKeyer.h"

#include "platform/graphics/MergeKernels.h"

#include <cstddef>

namespace ombrix {

void keyOverBlack(const std::uint8_t* from, int fromRowBytes, std::uint8_t* to, int toRowBytes, int width, int height,
                  std::uint8_t level)
{
    const std::uint32_t l = level;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = from + std::size_t(y) * std::size_t(fromRowBytes);
        std::uint8_t* out = to + std::size_t(y) * std::size_t(toRowBytes);
        // Plain byte arithmetic: GCC vectorises the row at -O3.
        for (int x = 0; x < width; ++x) {
            // With level 255 the key is the alpha itself; with alpha 128 and level 128 it is about
            // 64, so a blue of 200 comes out near 50.
            const std::uint32_t key = mergeDiv255(std::uint32_t(in[4 * x + 3]) * l);
            out[4 * x + 0] = std::uint8_t(mergeDiv255(std::uint32_t(in[4 * x + 0]) * key));
            out[4 * x + 1] = std::uint8_t(mergeDiv255(std::uint32_t(in[4 * x + 1]) * key));
            out[4 * x + 2] = std::uint8_t(mergeDiv255(std::uint32_t(in[4 * x + 2]) * key));
            out[4 * x + 3] = 0xFF;
        }
    }
}

} // namespace ombrix
