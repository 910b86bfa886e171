// TBitmap32: the blend and merge arithmetic against double-precision references, drawing and
// filling with clipping against per-pixel references, stretching at small sizes, and the QImage
// wrap.
#include "platform/graphics/TBitmap32.h"
#include "platform/graphics/MergeKernels.h"
#include "support/KernelReport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>

namespace {

// Reads byte i of a pixel, with byte 0 the lowest and byte 3 the alpha byte (the merge reference
// puts alpha at bit 24); for example channel(0x80123456, 1) is 0x34.
int channel(Color32 c, int i)
{
    return int((c >> (8 * i)) & 0xFFu);
}

// Random pixels from a fixed seed.
TBitmap32 noise(int w, int h, unsigned seed)
{
    // Fills row by row from one generator, so the same size and seed always give identical pixels;
    // tests rely on this to rebuild a bitmap by calling noise again with the same seed.
    TBitmap32 b(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(rng()));
    return b;
}

bool samePixels(const TBitmap32& a, const TBitmap32& b)
{
    // The size check comes first, so std::equal never reads past b; Bits() is read as Width x
    // Height contiguous pixels.
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::equal(a.Bits(), a.Bits() + std::size_t(a.Width()) * std::size_t(a.Height()), b.Bits());
}

// D + (S - D) x Fa / 255, rounded.
int blendRef(int s, int d, int fa)
{
    // For example s 255, d 0 and Fa 128 give 128.0, so 128; s 0, d 255 and Fa 128 give 127.0, so
    // 127.
    return int(std::lround(d + (s - d) * fa / 255.0));
}

TEST(BitmapBlend, ExactForEverySourceDestinationAndAlpha)
{
    // One line holds every (s, d) pair; each colour channel carries s, so every channel of every
    // pair is checked at each Fa. The alpha channel is the same arithmetic with s = Fa.
    std::vector<Color32> src(65536);
    // Both lines are rebuilt for each Fa because BlendLine overwrites dst in place.
    std::vector<Color32> dst(65536);
    int failures = 0;
    // Stops after ten reported mismatches; the inner break leaves only the pixel loop, and this
    // condition then ends the Fa loop.
    for (int fa = 0; fa < 256 && failures < 10; ++fa) {
        for (int i = 0; i < 65536; ++i) {
            // The low byte of i is s and the high byte is d, so the 65536 pixels cover every pair
            // exactly once.
            const int s = i & 0xFF;
            const int d = i >> 8;
            // The second channel carries 255 - s over 255 - d, so each pair is also checked with
            // the sign of S - D reversed; the source alpha carries Fa, which makes it the blend
            // factor.
            src[std::size_t(i)] = Color32Of(std::uint8_t(s), std::uint8_t(255 - s), std::uint8_t(s), std::uint8_t(fa));
            // The destination alpha is d, so the expected alpha is blendRef(Fa, d, Fa).
            dst[std::size_t(i)] = Color32Of(std::uint8_t(d), std::uint8_t(255 - d), std::uint8_t(d), std::uint8_t(d));
        }
        BlendLine(src.data(), dst.data(), 65536);
        for (int i = 0; i < 65536; ++i) {
            const int s = i & 0xFF;
            const int d = i >> 8;
            const Color32 want = Color32Of(std::uint8_t(blendRef(s, d, fa)), std::uint8_t(blendRef(255 - s, 255 - d, fa)),
                                           std::uint8_t(blendRef(s, d, fa)), std::uint8_t(blendRef(fa, d, fa)));
            const Color32 got = dst[std::size_t(i)];
            // BlendReg is given a freshly built destination because dst already holds the line
            // kernel's result; both the line kernel and the single-pixel form must give the same
            // reference bytes.
            if (got != want || BlendReg(src[std::size_t(i)], Color32Of(d, 255 - d, d, d)) != want) {
                ADD_FAILURE() << "s " << s << " d " << d << " fa " << fa << ": want " << std::hex << want << " got "
                              << got;
                if (++failures >= 10)
                    break;
            }
        }
    }
}

TEST(BitmapBlend, MasterAlphaScalesSourceAlphaExactly)
{
    // Fa = round(Sa x M / 255) for every Sa and M, seen through a channel going 0 -> 255.
    std::vector<Color32> src(256);
    std::vector<Color32> dst(256);
    for (int m = 0; m < 256; ++m) {
        for (int sa = 0; sa < 256; ++sa) {
            // Only the source alpha changes along the line; the colours stay fixed so the effect
            // of Fa is seen in every channel.
            src[std::size_t(sa)] = Color32Of(255, 0, 200, std::uint8_t(sa));
            dst[std::size_t(sa)] = Color32Of(0, 255, 10, 40);
        }
        BlendLineEx(src.data(), dst.data(), 256, std::uint8_t(m));
        for (int sa = 0; sa < 256; ++sa) {
            // For example Sa 128 and M 128 give 64.25, so Fa is 64, and the first channel becomes
            // blendRef(255, 0, 64) = 64.
            const int fa = int(std::lround(sa * m / 255.0));
            const Color32 want = Color32Of(std::uint8_t(blendRef(255, 0, fa)), std::uint8_t(blendRef(0, 255, fa)),
                                           std::uint8_t(blendRef(200, 10, fa)), std::uint8_t(blendRef(sa, 40, fa)));
            // ASSERT ends the test at the first wrong pixel, so a broken kernel does not flood the
            // output with 65536 failures.
            ASSERT_EQ(dst[std::size_t(sa)], want) << "sa " << sa << " m " << m;
            ASSERT_EQ(BlendRegEx(src[std::size_t(sa)], Color32Of(0, 255, 10, 40), std::uint8_t(m)), want);
        }
    }
}

// The merge reference in doubles.
Color32 mergeRef(Color32 s, Color32 d, double fa)
{
    // A zero factor returns the destination unchanged, alpha included; with Fa above zero, ra is
    // at least Fa, so the division below never sees zero.
    if (fa == 0)
        return d;
    const double da = AlphaOf(d);
    // ra is the combined coverage: Fa 128 over Da 255 gives 255, and 128 over 128 gives 256 -
    // 64.25 = 191.75, which rounds to 192.
    const double ra = fa + da - fa * da / 255.0;
    Color32 r = Color32(std::lround(ra)) << 24;
    for (int i = 0; i < 3; ++i) {
        // Each colour is the source weighted by Fa plus the destination weighted by the share it
        // keeps, Da x (255 - Fa) / 255, all divided by ra; for half red 0x80FF0000 over half blue
        // 0x800000FF this gives about 170 red and 85 blue.
        const double c = (channel(s, i) * fa + channel(d, i) * da * (255.0 - fa) / 255.0) / ra;
        r |= Color32(std::lround(c)) << (8 * i);
    }
    return r;
}

void expectNear(Color32 got, Color32 want, int tolerance, const char* what)
{
    // Reports once per pixel, at the first channel that is off by more than the tolerance.
    for (int i = 0; i < 4; ++i)
        if (std::abs(channel(got, i) - channel(want, i)) > tolerance) {
            ADD_FAILURE() << what << ": want " << std::hex << want << " got " << got;
            return;
        }
}

TEST(BitmapMerge, MatchesReference)
{
    struct Case {
        const char* name;
        Color32 s;
        Color32 d;
        // A zero here means no exact check, so a case whose exact result is 0x00000000 can only be
        // checked against the reference.
        Color32 exact;   // 0 when only the reference applies
    };
    const Case cases[] = {
        {"transparent source keeps destination", 0x00FF00FF, 0x80123456, 0x80123456},
        {"transparent over transparent keeps destination", 0x00FFFFFF, 0x00102030, 0x00102030},
        {"opaque source replaces", 0xFF102030, 0x80FFFFFF, 0xFF102030},
        {"transparent destination takes the source", 0x80102030, 0x00FFFFFF, 0x80102030},
        {"half over opaque", 0x80FF0000, 0xFF0000FF, 0},
        {"half over half", 0x80FF0000, 0x800000FF, 0},
        {"faint over faint", 0x01FFFFFF, 0x01000000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Color32 got = MergeReg(c.s, c.d);
        if (c.exact) {
            EXPECT_EQ(got, c.exact) << std::hex << got;
        }
        // Every case, exact or not, must also stay within one of the double-precision reference.
        expectNear(got, mergeRef(c.s, c.d, AlphaOf(c.s)), 1, c.name);
    }

    // Every source and destination alpha over random colours, through the line kernels.
    std::mt19937 rng(7);
    std::vector<Color32> src(65536);
    std::vector<Color32> dst(65536);
    std::vector<Color32> orig(65536);
    for (int i = 0; i < 65536; ++i) {
        // The source alpha is the low byte of i and the destination alpha the high byte, so all
        // 65536 alpha pairs meet random colours; orig keeps the destination that MergeLine
        // overwrites.
        src[std::size_t(i)] = (Color32(i & 0xFF) << 24) | (rng() & 0xFFFFFF);
        dst[std::size_t(i)] = orig[std::size_t(i)] = (Color32(i >> 8) << 24) | (rng() & 0xFFFFFF);
    }
    // Where either alpha is 0 or 255 the quotient is reached exactly (a transparent or opaque
    // source, a graphic over an empty or a solid picture); elsewhere within one.
    auto tolerance = [](double fa, int i) {
        // Da is read back from the index the same way the destination alpha was built.
        const int da = (i >> 8) & 0xFF;
        return fa == 0 || fa == 255 || da == 0 || da == 255 ? 0 : 1;
    };
    MergeLine(src.data(), dst.data(), 65536);
    for (int i = 0; i < 65536; ++i)
        expectNear(dst[std::size_t(i)], mergeRef(src[std::size_t(i)], orig[std::size_t(i)], i & 0xFF), tolerance(i & 0xFF, i),
                   "MergeLine");

    // M 0 must leave every pixel as it was, since the reference returns d for Fa 0; with M 1, Fa
    // is 1 only where Sa is at least 128; with M 254 and Sa 255, Fa is 254.
    for (int m : {0, 1, 128, 254}) {
        SCOPED_TRACE(m);
        // Restores the untouched destinations before each pass, because MergeLineEx writes in
        // place.
        dst = orig;
        MergeLineEx(src.data(), dst.data(), 65536, std::uint8_t(m));
        for (int i = 0; i < 65536; ++i) {
            // Fa is rounded the same way as in the blend test, so both paths share one scaling
            // rule.
            const double fa = std::lround((i & 0xFF) * m / 255.0);
            expectNear(dst[std::size_t(i)], mergeRef(src[std::size_t(i)], orig[std::size_t(i)], fa), tolerance(fa, i),
                       "MergeLineEx");
        }
    }
}

// The vector kernels must give the scalar pixel's bytes: a page merged on one machine looks the
// same on another. Every source and destination alpha pair, at full and reduced master alpha, on a
// length that leaves a tail for the scalar pixel.
TEST(BitmapMerge, VectorKernelsGiveTheScalarBytes)
{
    std::mt19937 rng(11);
    const int count = 65536 + 13;
    std::vector<Color32> src(count);
    std::vector<Color32> orig(count);
    for (int i = 0; i < count; ++i) {
        src[std::size_t(i)] = (Color32(i & 0xFF) << 24) | (rng() & 0xFFFFFF);
        // The mask makes the last 13 indices wrap back to destination alpha 0, since i >> 8 is 256
        // there.
        orig[std::size_t(i)] = (Color32((i >> 8) & 0xFF) << 24) | (rng() & 0xFFFFFF);
    }
    const struct {
        const char* name;
        ombrix::MergeLineFunction kernel;
    } kernels[] = {
        {"sse2", ombrix::mergeLineSse2()}, {"avx2", ombrix::mergeLineAvx2()}, {"avx512", ombrix::mergeLineAvx512()}};
    // Gets the kernel table and a test that a kernel is present (non-null), so the run can show
    // which kernels were checked.
    ombrix::test::reportKernels(kernels, [](const auto& k) { return k.kernel != nullptr; });
    for (const auto& k : kernels) {
        if (!k.kernel)
            continue;   // the processor has not got it; the other kernels still run
        for (const std::uint32_t master : {255u, 200u, 1u, 0u}) {
            SCOPED_TRACE(std::string(k.name) + " at master alpha " + std::to_string(master));
            std::vector<Color32> dst = orig;
            // A kernel returns how many pixels it merged; the pixels after that count are left for
            // the scalar pixel to finish.
            const int done = k.kernel(src.data(), dst.data(), count, master);
            ASSERT_GT(done, 0);
            ASSERT_LE(done, count);
            for (int i = 0; i < done; ++i) {
                // The kernel is compared byte for byte with the scalar functions, not with the
                // reference, so a vector result may not differ from the scalar one even by the
                // rounding that the reference allows.
                const Color32 expected =
                    master == 255 ? MergeReg(src[std::size_t(i)], orig[std::size_t(i)])
                                  : MergeRegEx(src[std::size_t(i)], orig[std::size_t(i)], std::uint8_t(master));
                ASSERT_EQ(dst[std::size_t(i)], expected) << std::hex << src[std::size_t(i)] << " over " << orig[std::size_t(i)];
            }
            // Pixels after the reported count must still hold the original destination.
            for (int i = done; i < count; ++i)
                ASSERT_EQ(dst[std::size_t(i)], orig[std::size_t(i)]) << "a kernel wrote past the pixels it reported";
        }
    }
}

TEST(Bitmap, SizeAndPixelAccess)
{
    TBitmap32 b(3, 2);
    // Three by two pixels at four bytes each is 24 bytes.
    EXPECT_EQ(b.ByteSize(), 24u);
    b.Clear(0x11223344);
    // Setting the size it already has keeps the content; the 2x3 resize after it starts from zero.
    b.SetSize(3, 2);
    EXPECT_EQ(b.Pixel(2, 1), 0x11223344u) << "the same size keeps the pixels";
    b.SetSize(2, 3);
    EXPECT_EQ(b.Pixel(1, 2), 0u) << "a new size starts transparent";
    // Each of these lies outside the 2x3 bitmap (x -1, x 2 and y 3), so the checked setters must
    // ignore them and the checked getters must return 0 there.
    b.SetPixelS(-1, 0, 5);
    b.SetPixelS(2, 0, 5);
    b.SetPixelS(0, 3, 5);
    EXPECT_EQ(b.PixelS(-1, 0), 0u);
    EXPECT_EQ(b.PixelS(1, 3), 0u);
    EXPECT_TRUE(std::all_of(b.Bits(), b.Bits() + 6, [](Color32 p) { return p == 0; }));
    // A zero or negative width or height gives an empty bitmap with zero width and zero bytes.
    for (auto [w, h] : {std::pair{0, 5}, std::pair{5, -1}, std::pair{-3, -3}}) {
        b.SetSize(w, h);
        EXPECT_TRUE(b.Empty());
        EXPECT_EQ(b.Width(), 0);
        EXPECT_EQ(b.ByteSize(), 0u);
    }
    b.Clear(1);   // harmless on an empty bitmap
    // Filling and resetting alpha on an empty bitmap must do nothing, and it wraps to a null
    // QImage.
    b.FillRectS(0, 0, 5, 5, 1);
    b.ResetAlpha();
    EXPECT_TRUE(b.AsQImage().isNull());
}

// Per-pixel reference for a clipped rectangle fill.
void fillRef(TBitmap32& b, long long x1, long long y1, long long x2, long long y2, Color32 c)
{
    // Coordinates are long long so that INT_MIN and INT_MAX bounds, and the y1 + 1 or x2 - 1 edges
    // the frame reference derives from them, compare without overflow; x1 and y1 are inclusive, x2
    // and y2 exclusive.
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (x >= x1 && x < x2 && y >= y1 && y < y2)
                b.SetPixel(x, y, c);
}

struct RectCase {
    const char* name;
    int x1, y1, x2, y2;
};
// The bitmaps here are 9x7, so "whole" is exactly 0, 0, 9, 7; "empty" and "reversed" must change
// no pixel.
const RectCase RectCases[] = {
    {"inside", 2, 3, 6, 5},
    {"whole", 0, 0, 9, 7},
    {"larger than the bitmap", -5, -5, 50, 50},
    {"over the left and top edges", -2, -1, 3, 2},
    {"over the right and bottom edges", 7, 5, 12, 9},
    {"one pixel", 4, 4, 5, 5},
    {"one row", 1, 6, 8, 7},
    {"one column", 8, 0, 9, 7},
    {"two by two", 3, 3, 5, 5},
    {"empty", 3, 3, 3, 6},
    {"reversed", 6, 5, 2, 1},
    {"left of the bitmap", -9, 0, 0, 7},
    {"below the bitmap", 0, 7, 9, 20},
    {"extreme coordinates", INT_MIN, INT_MIN, INT_MAX, INT_MAX},
};

TEST(Bitmap, FillAndFrameClipToTheBitmap)
{
    for (const RectCase& c : RectCases) {
        SCOPED_TRACE(c.name);
        // got and want start from the same seeded pixels, so any difference comes from the fill
        // alone.
        TBitmap32 got = noise(9, 7, 1);
        TBitmap32 want = got;
        got.FillRectS(c.x1, c.y1, c.x2, c.y2, 0xFF00FF00);
        fillRef(want, c.x1, c.y1, c.x2, c.y2, 0xFF00FF00);
        EXPECT_TRUE(samePixels(got, want)) << "FillRectS";

        got = noise(9, 7, 2);
        want = got;
        got.FrameRectS(c.x1, c.y1, c.x2, c.y2, 0xFFFF0000);
        // A frame is drawn only for a rectangle with positive width and height; for the extreme
        // case all four one-pixel edges lie outside the 9x7 bitmap, so it must stay untouched.
        if (c.x2 > c.x1 && c.y2 > c.y1) {
            const long long x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
            fillRef(want, x1, y1, x2, y1 + 1, 0xFFFF0000);
            fillRef(want, x1, y2 - 1, x2, y2, 0xFFFF0000);
            fillRef(want, x1, y1, x1 + 1, y2, 0xFFFF0000);
            fillRef(want, x2 - 1, y1, x2, y2, 0xFFFF0000);
        }
        EXPECT_TRUE(samePixels(got, want)) << "FrameRectS";

        got = noise(9, 7, 3);
        want = got;
        // The translucent fill must equal BlendReg of the colour over each covered pixel and leave
        // all other pixels alone.
        got.FillRectTS(c.x1, c.y1, c.x2, c.y2, 0x80204060);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                if (x >= c.x1 && x < c.x2 && y >= c.y1 && y < c.y2)
                    want.SetPixel(x, y, BlendReg(0x80204060, want.Pixel(x, y)));
        EXPECT_TRUE(samePixels(got, want)) << "FillRectTS";
    }
}

TEST(Bitmap, ResetAlphaKeepsColour)
{
    TBitmap32 b = noise(5, 3, 4);
    const TBitmap32 before = b;
    // Only the alpha byte of each of the 15 pixels may change; the low 24 colour bits stay.
    b.ResetAlpha(7);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(b.Bits()[i] & 0xFFFFFFu, before.Bits()[i] & 0xFFFFFFu);
        EXPECT_EQ(AlphaOf(b.Bits()[i]), 7);
    }
}

// Reference draw: every source pixel of srcRect that lands inside both bitmaps is combined.
void drawRef(TBitmap32& dst, long long dx, long long dy, const QRect& r, const TBitmap32& src)
{
    // QRect right() and bottom() are inclusive, so the loops cover the whole width and height of
    // r; a zero-width part runs no columns.
    for (long long y = r.top(); y <= r.bottom(); ++y)
        for (long long x = r.left(); x <= r.right(); ++x) {
            // Source pixel (x, y) lands at dx + x - left, dy + y - top; long long keeps this
            // correct when dx is INT_MAX.
            const long long tx = dx + x - r.left();
            const long long ty = dy + y - r.top();
            if (x < 0 || y < 0 || x >= src.Width() || y >= src.Height() || tx < 0 || ty < 0 || tx >= dst.Width() ||
                ty >= dst.Height())
                continue;
            const Color32 s = src.Pixel(int(x), int(y));
            const Color32 d = dst.Pixel(int(tx), int(ty));
            Color32 r2 = s;
            // An opaque draw copies the source pixel; a blend draw combines it with the
            // destination through BlendRegEx or MergeRegEx at the source's master alpha.
            if (src.DrawMode() == DrawMode::Blend)
                r2 = src.CombineMode() == CombineMode::Blend ? BlendRegEx(s, d, src.MasterAlpha())
                                                             : MergeRegEx(s, d, src.MasterAlpha());
            dst.SetPixel(int(tx), int(ty), r2);
        }
}

TEST(BitmapDraw, ClipsAtEveryEdge)
{
    struct Case {
        const char* name;
        int x, y;
        QRect part;   // null: the whole source
    };
    // The source is 6x5 and the destination 10x8; "part reaching outside the source" covers x
    // -2..1 and y 3..11, of which only x 0..1 and y 3..4 exist.
    const Case cases[] = {
        {"inside", 2, 1, {}},
        {"at the origin", 0, 0, {}},
        {"over the left edge", -3, 2, {}},
        {"over the top edge", 1, -4, {}},
        {"over the right edge", 8, 1, {}},
        {"over the bottom edge", 2, 6, {}},
        {"over every edge", -1, -1, QRect(0, 0, 5, 5)},
        {"negative, beyond the source size", -6, -5, {}},
        {"entirely outside", 11, 0, {}},
        {"entirely above", 0, -5, {}},
        {"far away", INT_MAX, INT_MIN, {}},
        {"part of the source", 3, 3, QRect(1, 1, 3, 2)},
        {"part reaching outside the source", 2, 2, QRect(-2, 3, 4, 9)},
        {"part outside the source", 0, 0, QRect(6, 0, 4, 4)},
        {"empty part", 0, 0, QRect(1, 1, 0, 3)},
    };
    struct Mode {
        const char* name;
        DrawMode draw;
        CombineMode combine;
        std::uint8_t master;
    };
    const Mode modes[] = {
        {"opaque", DrawMode::Opaque, CombineMode::Blend, 255},
        {"blend", DrawMode::Blend, CombineMode::Blend, 255},
        {"blend at master alpha 100", DrawMode::Blend, CombineMode::Blend, 100},
        {"merge", DrawMode::Blend, CombineMode::Merge, 255},
        {"merge at master alpha 200", DrawMode::Blend, CombineMode::Merge, 200},
    };
    TBitmap32 src = noise(6, 5, 11);
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        src.SetDrawMode(m.draw);
        src.SetCombineMode(m.combine);
        src.SetMasterAlpha(m.master);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TBitmap32 got = noise(10, 8, 12);
            TBitmap32 want = got;
            // A default QRect is null and stands for the whole source; QRect(1, 1, 0, 3) has a
            // height, so it is not null and is drawn as an empty part.
            const QRect part = c.part.isNull() ? src.BoundsRect() : c.part;
            if (c.part.isNull())
                got.Draw(c.x, c.y, src);
            else
                got.Draw(c.x, c.y, part, src);
            drawRef(want, c.x, c.y, part, src);
            EXPECT_TRUE(samePixels(got, want));

            // The stretching form with equal sizes is the same draw (a rectangle at INT_MAX has
            // no representable right edge).
            if (c.x != INT_MAX) {
                // got is rebuilt from the same seed because the plain draw above already changed
                // it.
                got = noise(10, 8, 12);
                got.Draw(QRect(c.x, c.y, part.width(), part.height()), part, src);
                EXPECT_TRUE(samePixels(got, want)) << "equal-size stretch";
            }
        }
    }
}

TEST(BitmapDraw, ModesAndMasterAlpha)
{
    TBitmap32 src(4, 3);
    src.Clear(0x00FFFFFF);   // transparent white
    // One half-transparent red pixel on a fully transparent source.
    src.SetPixel(1, 1, 0x80FF0000);
    const TBitmap32 background = noise(4, 3, 5);

    // Opaque copies pixels as they are, alpha included.
    TBitmap32 dst = background;
    src.SetDrawMode(DrawMode::Opaque);
    dst.Draw(0, 0, src);
    // An opaque draw at the origin covers the whole same-sized destination, so the result is the
    // source itself.
    EXPECT_TRUE(samePixels(dst, src));

    // Master alpha 0 in blend mode draws nothing, whatever the combine mode and resampling.
    src.SetDrawMode(DrawMode::Blend);
    src.SetMasterAlpha(0);
    for (CombineMode mode : {CombineMode::Blend, CombineMode::Merge}) {
        src.SetCombineMode(mode);
        dst = background;
        dst.Draw(0, 0, src);
        // The stretching form must draw nothing at master alpha 0 either.
        dst.Draw(QRect(0, 0, 3, 2), src.BoundsRect(), src);
        EXPECT_TRUE(samePixels(dst, background));
    }
    // Master alpha 0 does not stop an opaque copy.
    src.SetDrawMode(DrawMode::Opaque);
    dst = background;
    dst.Draw(0, 0, src);
    EXPECT_TRUE(samePixels(dst, src));

    // Blend leaves the destination under transparent source pixels.
    src.SetDrawMode(DrawMode::Blend);
    src.SetCombineMode(CombineMode::Blend);
    src.SetMasterAlpha(255);
    dst = background;
    dst.Draw(0, 0, src);
    // Pixel (0, 0) has source alpha 0, so blending must leave the background byte for byte.
    EXPECT_EQ(dst.Pixel(0, 0), background.Pixel(0, 0));
    EXPECT_EQ(dst.Pixel(1, 1), BlendReg(0x80FF0000, background.Pixel(1, 1)));
}

TEST(BitmapDraw, OntoItself)
{
    // Shifts in every direction make source and destination overlap in both copy orders.
    for (auto [dx, dy] : {std::pair{2, 1}, std::pair{-2, -1}, std::pair{1, 0}, std::pair{-1, 0}}) {
        // The label packs the shift into one number, for example (-2, -1) gives -21.
        SCOPED_TRACE(dx * 10 + dy);
        TBitmap32 got = noise(7, 6, 9);
        TBitmap32 want = got;
        const TBitmap32 copy = got;
        got.Draw(dx, dy, got);
        // The reference reads from an untouched copy, so drawing a bitmap onto itself must act as
        // if the source had been copied first.
        drawRef(want, dx, dy, copy.BoundsRect(), copy);
        EXPECT_TRUE(samePixels(got, want));
    }
}

// Doubles: the expected value of one channel of a stretched picture at destination (x, y).
double linearRef(const TBitmap32& src, int ch, double px, double py)
{
    // Sample positions are clamped to the pixel centres 0..n-1, so the edge pixels repeat outward.
    auto clampTo = [](double v, int n) { return std::clamp(v, 0.0, double(n - 1)); };
    px = clampTo(px, src.Width());
    py = clampTo(py, src.Height());
    const int x0 = int(std::floor(px));
    const int y0 = int(std::floor(py));
    // At the last column or row x1 equals x0, and the weight fx is then 0.
    const int x1 = std::min(x0 + 1, src.Width() - 1);
    const int y1 = std::min(y0 + 1, src.Height() - 1);
    const double fx = px - x0;
    const double fy = py - y0;
    auto at = [&](int x, int y) { return double(channel(src.Pixel(x, y), ch)); };
    return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

double boxAxisWeight(int i, double a, double b)
{
    // The overlap of source cell [i, i + 1) with the span [a, b]; it is 0 when they do not meet.
    return std::max(0.0, std::min(b, i + 1.0) - std::max(a, double(i)));
}

double expectedStretch(const TBitmap32& src, ResamplerKind kind, int ch, int x, int y, int dw, int dh)
{
    const int sw = src.Width();
    const int sh = src.Height();
    // Maps the centre of destination pixel x to source space; for sw 2 and dw 4, x 0 gives -0.25
    // (clamped to 0) and x 1 gives 0.25, that is 0.75 of pixel 0 plus 0.25 of pixel 1.
    const double px = (x + 0.5) * sw / dw - 0.5;
    const double py = (y + 0.5) * sh / dh - 0.5;
    switch (kind) {
    case ResamplerKind::Nearest:
        // Takes the source pixel that contains the destination centre; for sw 3 and dw 2, x 0 maps
        // to 0.75, giving pixel 0, and x 1 maps to 2.25, giving pixel 2.
        return channel(src.Pixel(int((x + 0.5) * sw / dw), int((y + 0.5) * sh / dh)), ch);
    case ResamplerKind::Linear:
        return linearRef(src, ch, px, py);
    case ResamplerKind::Box: {
        // The average of the source area the destination pixel covers, enlarging or shrinking.
        const double ax = double(x) * sw / dw, bx = double(x + 1) * sw / dw;
        const double ay = double(y) * sh / dh, by = double(y + 1) * sh / dh;
        double sum = 0, total = 0;
        for (int sy = 0; sy < sh; ++sy)
            for (int sx = 0; sx < sw; ++sx) {
                const double wx = boxAxisWeight(sx, ax, bx);
                const double wy = boxAxisWeight(sy, ay, by);
                sum += wx * wy * channel(src.Pixel(sx, sy), ch);
                total += wx * wy;
            }
        return sum / total;
    }
    }
    // Reached only for a resampler kind that the switch does not list.
    return 0;
}

TEST(BitmapStretch, EverySmallSizeMatchesReference)
{
    // Widths 1..33 onto widths 1..33 (and the same for heights), each resampler, opaque copy so
    // the resampled pixels are seen as they are.
    const std::pair<ResamplerKind, const char*> kinds[] = {
        {ResamplerKind::Nearest, "nearest"}, {ResamplerKind::Linear, "linear"}, {ResamplerKind::Box, "box"}};
    for (auto [kind, name] : kinds) {
        SCOPED_TRACE(name);
        int failures = 0;
        for (bool vertical : {false, true}) {
            for (int sn = 1; sn <= 33 && failures < 5; ++sn) {
                for (int dn = 1; dn <= 33 && failures < 5; ++dn) {
                    // The horizontal pass resizes widths between 2-pixel and 3-pixel heights; the
                    // vertical pass resizes heights between widths 3 and 4.
                    const int sw = vertical ? 3 : sn, sh = vertical ? sn : 2;
                    const int dw = vertical ? 4 : dn, dh = vertical ? dn : 3;
                    // Each size pair gets its own seed, so a failure can be reproduced alone.
                    TBitmap32 src = noise(sw, sh, unsigned(sn * 100 + dn));
                    src.SetResampler(kind);
                    TBitmap32 dst(dw, dh);
                    dst.Draw(dst.BoundsRect(), src.BoundsRect(), src);
                    // The extra 0.5 allowed below covers rounding of the double reference; nearest
                    // takes whole source pixels, so it must match exactly.
                    const double tolerance = kind == ResamplerKind::Nearest ? 0.0 : 1.0;
                    for (int y = 0; y < dh; ++y)
                        for (int x = 0; x < dw; ++x)
                            for (int ch = 0; ch < 4; ++ch) {
                                const double want = expectedStretch(src, kind, ch, x, y, dw, dh);
                                const int got = channel(dst.Pixel(x, y), ch);
                                // failures keeps counting past five but only five are printed, and
                                // the size loops stop once five is reached.
                                if (std::abs(got - want) > tolerance + 0.5 && failures++ < 5)
                                    ADD_FAILURE() << sw << "x" << sh << " -> " << dw << "x" << dh << " at " << x << ","
                                                  << y << " channel " << ch << ": want " << want << " got " << got;
                            }
                }
            }
        }
    }
}

TEST(BitmapStretch, ConstantPictureStaysConstant)
{
    // Weights that do not sum to one show up as a drift of a flat colour.
    for (ResamplerKind kind : {ResamplerKind::Nearest, ResamplerKind::Linear, ResamplerKind::Box}) {
        for (auto [sw, dw] : {std::pair{1, 33}, std::pair{33, 1}, std::pair{7, 3}, std::pair{1920, 1350},
                              std::pair{3, 1000}}) {
            // The label packs both widths, for example 1920 onto 1350 gives 19201350.
            SCOPED_TRACE(sw * 10000 + dw);
            TBitmap32 src(sw, 5);
            // All four channels differ, so a drift in any one of them shows.
            src.Clear(0xC8FF8001);
            src.SetResampler(kind);
            TBitmap32 dst(dw, 11);
            dst.Draw(dst.BoundsRect(), src.BoundsRect(), src);
            EXPECT_TRUE(std::all_of(dst.Bits(), dst.Bits() + std::size_t(dw) * 11,
                                    [](Color32 p) { return p == 0xC8FF8001; }));
        }
    }
}

TEST(BitmapStretch, ClippedDrawShowsTheSamePixels)
{
    // Drawing partly outside gives the same pixels as drawing whole onto a larger bitmap.
    struct Case {
        const char* name;
        QRect dst;
        QRect src;
    };
    const Case cases[] = {
        {"left and top outside", QRect(-7, -4, 23, 15), QRect(0, 0, 9, 6)},
        {"right and bottom outside", QRect(5, 4, 23, 15), QRect(0, 0, 9, 6)},
        {"shrinking over all edges", QRect(-3, -2, 16, 13), QRect(0, 0, 31, 29)},
        {"part of the source", QRect(-1, 2, 13, 5), QRect(2, 1, 5, 3)},
        {"source part reaching outside the source", QRect(0, 0, 14, 10), QRect(-2, -1, 12, 9)},
    };
    TBitmap32 src = noise(9, 6, 21);
    TBitmap32 big = noise(31, 29, 22);
    for (ResamplerKind kind : {ResamplerKind::Nearest, ResamplerKind::Linear, ResamplerKind::Box}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Only "shrinking over all edges" uses the 31x29 bitmap, since it is the only case
            // with a source wider than 9 starting at 0; the 12-wide case starting at -2 uses the
            // 9x6 source and reaches outside it.
            TBitmap32& s = c.src.width() > 9 && c.src.left() >= 0 ? big : src;
            s.SetResampler(kind);
            s.SetDrawMode(DrawMode::Blend);
            TBitmap32 small = noise(10, 8, 23);
            TBitmap32 large(60, 60);
            const int ox = 20, oy = 20;
            // Draws small at offset (20, 20) of large, the area that the final comparison reads.
            large.Draw(ox, oy, small);
            small.Draw(c.dst, c.src, s);
            // Shifted by the same offset, each destination rectangle fits inside 60x60, so large
            // receives the whole draw while small receives it clipped.
            large.Draw(c.dst.translated(ox, oy), c.src, s);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 10; ++x)
                    ASSERT_EQ(small.Pixel(x, y), large.Pixel(x + ox, y + oy)) << x << "," << y;
        }
    }
}

TEST(BitmapQImage, WrapSharesThePixels)
{
    TBitmap32 b(6, 4);
    QImage image = b.AsQImage();
    // Format_ARGB32 is the non-premultiplied layout, and its bits are the bitmap's own memory, not
    // a copy.
    ASSERT_EQ(image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(image.constBits(), reinterpret_cast<const uchar*>(b.Bits()));
    {
        QPainter painter(&image);
        painter.fillRect(QRect(2, 1, 2, 2), QColor(10, 20, 30, 255));
    }
    // The 2x2 fill at (2, 1) covers pixels (2, 1) through (3, 2); pixel (1, 1) lies outside it.
    EXPECT_EQ(b.Pixel(2, 1), Color32Of(10, 20, 30));
    EXPECT_EQ(b.Pixel(3, 2), Color32Of(10, 20, 30));
    EXPECT_EQ(b.Pixel(1, 1), 0u);

    // A write through the bitmap must be seen in the QImage, because both share the pixels.
    b.SetPixel(0, 0, 0x80402010);
    EXPECT_EQ(image.pixel(0, 0), 0x80402010u);
    const TBitmap32& cb = b;
    // The const form also wraps the same memory.
    const QImage readOnly = cb.AsQImage();
    EXPECT_EQ(readOnly.constBits(), reinterpret_cast<const uchar*>(b.Bits()));
    EXPECT_EQ(readOnly.pixel(0, 0), 0x80402010u);
}

TEST(BitmapQImage, AssignFromConverts)
{
    QImage premultiplied(3, 2, QImage::Format_ARGB32_Premultiplied);
    // The colour is stored premultiplied at alpha 128, so converting back loses precision, which
    // the tolerance of 2 absorbs.
    premultiplied.fill(QColor(200, 100, 50, 128));
    TBitmap32 b;
    b.AssignFrom(premultiplied);
    ASSERT_EQ(b.Width(), 3);
    ASSERT_EQ(b.Height(), 2);
    expectNear(b.Pixel(2, 1), Color32Of(200, 100, 50, 128), 2, "un-premultiplied");

    // Five pixels of three bytes make 15 bytes per row, padded to 16, so the last pixel of the
    // last row is right only if the conversion follows the row stride.
    QImage rgb(5, 3, QImage::Format_RGB888);   // rows padded to 4 bytes
    rgb.fill(QColor(1, 2, 3));
    rgb.setPixel(4, 2, qRgb(9, 8, 7));
    b.AssignFrom(rgb);
    EXPECT_EQ(b.Pixel(0, 0), Color32Of(1, 2, 3));
    EXPECT_EQ(b.Pixel(4, 2), Color32Of(9, 8, 7));

    // A null image leaves the bitmap empty.
    b.AssignFrom(QImage());
    EXPECT_TRUE(b.Empty());
}

} // namespace
