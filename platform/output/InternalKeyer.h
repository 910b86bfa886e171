// The software card's internal keyer: the card's graphics keyed over a black background at the
// keyer's level, as a card's own keyer lays them over its video input. With K the pixel's key
// (alpha) and L the level, both 0..255:
//
//     K' = K x L / 255                      the key at the level, rounded to nearest
//     C' = C x K' / 255                     each colour over black through that key
//
// so the picture fades towards black as the level falls. What comes out is the keyed video, as
// a card's output is: opaque (alpha 255), so a sink that lays its picture over black by alpha
// shows the same as one that drops alpha, and no sink applies the key a second time. Level 0
// gives black.
#pragma once

#include <cstdint>

namespace ombrix {

// One frame of width x height BGRA pixels from `from` into `to` (rows of the given bytes each);
// the two frames must not overlap.
void keyOverBlack(const std::uint8_t* from, int fromRowBytes, std::uint8_t* to, int toRowBytes, int width, int height,
                  std::uint8_t level);

} // namespace ombrix
