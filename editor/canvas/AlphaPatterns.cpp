/*
 * Builds checkerboard tiles from a table of square sizes and two greys, and tiles a target bitmap
 * with one of them, optionally turning each tile pixel's brightness into its alpha before tiling.
 */
#include "editor/canvas/AlphaPatterns.h"

#include <algorithm>

namespace {

struct Pattern {
    int square;
    Color32 light;
    Color32 dark;
};

constexpr Pattern Patterns[AlphaPatternCount] = {
    {4, Color32Of(255, 255, 255), Color32Of(204, 204, 204)},
    {8, Color32Of(255, 255, 255), Color32Of(191, 191, 191)},
    {16, Color32Of(204, 204, 204), Color32Of(153, 153, 153)},
    {16, Color32Of(96, 96, 96), Color32Of(64, 64, 64)},
};

} // namespace

TBitmap32 AlphaPatternTile(int Index)
{
    // An out-of-range index takes the nearest pattern: 7 gives pattern 3, -1 gives pattern 0.
    const Pattern& p = Patterns[std::clamp(Index, 0, AlphaPatternCount - 1)];
    TBitmap32 tile(2 * p.square, 2 * p.square);
    for (int y = 0; y < tile.Height(); ++y)
        for (int x = 0; x < tile.Width(); ++x)
            tile.SetPixel(x, y, ((x / p.square) + (y / p.square)) % 2 ? p.dark : p.light);
    return tile;
}

void TileAlphaPattern(TBitmap32& Target, int Index, bool Grey)
{
    TBitmap32 tile = AlphaPatternTile(Index);
    if (Grey) {
        for (int y = 0; y < tile.Height(); ++y)
            for (int x = 0; x < tile.Width(); ++x) {
                const Color32 c = tile.Pixel(x, y);
                // The alpha byte is replaced and the colour kept: a grey of 204 gets alpha 204.
                const std::uint32_t mean = (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3;
                tile.SetPixel(x, y, (c & 0x00FFFFFFu) | (mean << 24));
            }
    }
    for (int y = 0; y < Target.Height(); ++y) {
        // Modulo indexing starts the pattern at the target's top-left corner.
        const Color32* row = tile.ScanLine(y % tile.Height());
        Color32* out = Target.ScanLine(y);
        for (int x = 0; x < Target.Width(); ++x)
            out[x] = row[x % tile.Width()];
    }
}
