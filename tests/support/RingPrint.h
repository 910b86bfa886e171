// A fingerprint of everything a frame writer changes in a layer: the pixels of every slot's
// active area, the ready flags and the write index. Equal before and after means nothing was
// written, by any process.
#pragma once

#include "medialib/layers/TMemoryLayer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <cstring>

namespace ombrix::test {

inline std::uint64_t ringPrint(const TMemoryLayer& layer)
{
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](std::uint64_t value) { h = (h ^ value) * 1099511628211ull; };
    const int count = layer.CachedFrameCount();
    for (int slot = 0; slot < count; ++slot) {
        mix(layer.GetSlotReady(slot));
        const std::uint8_t* base = layer.FrameAddress(slot);
        for (int y = 0; base && y < layer.GetHeight(); ++y) {
            const std::uint8_t* row = base + std::size_t(y) * LayerLayout::RowStride;
            for (int x = 0; x < layer.GetWidth(); x += 2) {
                std::uint64_t pixels = 0;
                std::memcpy(&pixels, row + std::size_t(x) * 4, 8);
                mix(pixels);
            }
        }
    }
    mix(layer.GetWriteIndex());
    return h;
}

// The prints of a program's four output layers.
inline std::array<std::uint64_t, 4> ringPrints(const std::array<std::unique_ptr<TMemoryLayer>, 4>& layers)
{
    std::array<std::uint64_t, 4> prints {};
    for (std::size_t n = 0; n < layers.size(); ++n)
        prints[n] = layers[n] ? ringPrint(*layers[n]) : 0;
    return prints;
}

} // namespace ombrix::test
