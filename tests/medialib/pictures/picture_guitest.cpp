// The failure picture's caption: drawn in the band, naming the file without its folder. Needs
// the font database, hence a GUI application.
#include "medialib/pictures/PictureLoader.h"

#include <gtest/gtest.h>

namespace {

constexpr int BandHeight = 16;

// Pixels in the band that are darker than the white background: the caption's ink.
int inkInBand(const TBitmap32& bitmap, int fromX = 0)
{
    int ink = 0;
    for (int y = 0; y < BandHeight; ++y) {
        for (int x = fromX; x < bitmap.Width(); ++x)
            ink += GreenOf(bitmap.Pixel(x, y)) < 128;
    }
    return ink;
}

TEST(FailureCaption, NamesTheFileInTheBand)
{
    TBitmap32 a;
    TBitmap32 b;
    TBitmap32 c;
    DrawImageLoadFailure(-1, -1, a, QStringLiteral("C:\\Logos\\station.png"));
    DrawImageLoadFailure(-1, -1, b, QStringLiteral("/srv/pictures/WWWWWWWW.png"));
    DrawImageLoadFailure(-1, -1, c, QStringLiteral("/other/folder/station.png"));
    ASSERT_EQ(a.Width(), 240);
    EXPECT_GT(inkInBand(a), 100);
    // Black on the white band, opaque throughout; nothing dark below it.
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const Color32 p = a.Pixel(x, y);
            if (y < BandHeight) {
                ASSERT_EQ(AlphaOf(p), 255) << x << "," << y;
            } else if (AlphaOf(p) != 0) {
                ASSERT_EQ(p, Color32Of(255, 255, 255, 255)) << x << "," << y;
            }
        }
    }
    // The fixed words come first and match; the names differ after them; the folder is not shown.
    EXPECT_TRUE(std::equal(a.Bits(), a.Bits() + a.Width() * BandHeight, c.Bits()));
    EXPECT_FALSE(std::equal(a.Bits(), a.Bits() + a.Width() * BandHeight, b.Bits()));
    EXPECT_GT(inkInBand(b, 140), inkInBand(a, 140));
}

} // namespace
