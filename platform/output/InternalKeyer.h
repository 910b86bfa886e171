// The software card's internal keyer: the card's graphics keyed over a black background at the
// keyer's level, as a card's own keyer lays them over its video input. With K the pixel's key
// (alpha) and L the level, both 0..255:
//
//     K' = K x L / 255                      the key at the level, rounded to nearest
//     C' = C x K' / 255                     each colour over black through that key
//
// so the picture fades towards black as the level falls, and the key that goes out with it
// (for a sink that keeps alpha) is scaled the same way. Level 255 leaves the key as it is;
// level 0 gives black with a zero key.
#pragma once

#include <cstdint>

namespace ombrix {

// One frame of width x height BGRA pixels from `from` into `to` (rows of the given bytes each);
// the two frames must not overlap.
void keyOverBlack(const std::uint8_t* from, int fromRowBytes, std::uint8_t* to, int toRowBytes, int width, int height,
                  std::uint8_t level);

} // namespace ombrix
