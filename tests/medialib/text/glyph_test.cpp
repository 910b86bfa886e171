// Code-page helpers and the glyph cache's bookkeeping; neither needs the font system.
#include "medialib/text/CodePages.h"
#include "medialib/text/GlyphCache.h"
#include "medialib/text/GlyphDrawing.h"
#include "medialib/text/TNewFontDialog.h"
#include "platform/graphics/TBitmap32.h"

#include <gtest/gtest.h>

namespace {

// One conversion case, made of the input bytes, the code page and the single UTF-16 unit expected
// back.
struct CharCase {
    const char* name;
    QByteArray ansi;
    int codePage;
    char16_t expected;
};

TEST(CodePages, AnsiCharToWide)
{
    // Under 1254 a fixed set of inputs ('4', '?', 'G', 'g', 0xAA and 0xBA) maps to characters
    // other than the code page's own. 'a' and 0xFD still go through the code page. Under 1252 and
    // 1257 the same ASCII bytes stay as they are. Only the first byte is read, and empty input
    // gives 0.
    const CharCase cases[] = {
        {"1254 four", "4", 1254, u'\u018F'},
        {"1254 question mark", "?", 1254, u'\u0259'},
        {"1254 G", "G", 1254, u'\u011E'},
        {"1254 g", "g", 1254, u'\u011F'},
        {"1254 byte 170", "\xAA", 1254, u'\u015E'},
        {"1254 byte 186", "\xBA", 1254, u'\u015F'},
        {"1254 other letter through the code page", "a", 1254, u'a'},
        {"1254 code page's own byte", "\xFD", 1254, u'\u0131'},
        {"g in 1252", "g", 1252, u'g'},
        {"4 in 1257", "4", 1257, u'4'},
        {"1251 A", "\xC0", 1251, u'\u0410'},
        {"1257 a ogonek", "\xE0", 1257, u'\u0105'},
        {"only the first character", "gx", 1254, u'\u011F'},
        {"empty", "", 1254, 0},
    };
    for (const CharCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnsiCharToWide(c.ansi, c.codePage).unicode(), c.expected);
    }
}

TEST(CodePages, WholeTexts)
{
    QString wide;
    // Under 1254 each byte goes through the table one by one, so "Ag4?" plus 0xAA comes out as
    // five converted characters.
    AnsiToWideCodePage(1254, QByteArray("Ag4?\xAA"), wide);
    EXPECT_EQ(wide, QString::fromUtf16(u"A\u011F\u018F\u0259\u015E"));
    // Other code pages convert the text as a whole: the table does not apply.
    AnsiToWideCodePage(1251, QByteArray("g4\xC0"), wide);
    EXPECT_EQ(wide, QString::fromUtf16(u"g4\u0410"));
    // wide still holds "g4" plus a letter from the previous call. Ending up empty shows that the
    // output is replaced, not appended to.
    AnsiToWideCodePage(1254, QByteArray(), wide);
    EXPECT_TRUE(wide.isEmpty());
}

TEST(CodePages, FontCodePageByCharacterSet)
{
    struct Case {
        std::uint8_t charset;
        int codePage;
    };
    // In this table only charset 186 (1257) and 204 (1251) give a code page; 0, 1, 162 and 238
    // give 0.
    const Case cases[] = {{186, 1257}, {204, 1251}, {0, 0}, {1, 0}, {162, 0}, {238, 0}};
    TNewFontDialog style;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.charset));
        style.Font().SetCharset(c.charset);
        EXPECT_EQ(FontCodePage(style.Font()), c.codePage);
    }
    style.Font().SetCharset(204);
    // StyleCharToWide and FontCharToWide take the code page from the font's charset, so the same
    // byte depends on that setting.
    EXPECT_EQ(StyleCharToWide("\xC0", style).unicode(), u'\u0410');
    style.Font().SetCharset(186);
    EXPECT_EQ(FontCharToWide("\xE0", style.Font()).unicode(), u'\u0105');
}

TEST(CodePages, NoInputLanguageWithoutGuiApplication) { EXPECT_EQ(KeyboardLayoutCodePage(), 0); }

// Without a GUI application there is no font system. Measuring gives 0, and drawing, whether by
// cell, by x or as a whole string, leaves all 64 x 64 pixels zero.
TEST(GlyphDrawing, WithoutFontSystemMeasuresNothingAndDrawsNothing)
{
    TNewFontDialog style;
    EXPECT_EQ(MeasureCharWidth(style.Font(), QLatin1Char('A'), false), 0);
    EXPECT_EQ(StyledLineHeight(style), 0);
    TBitmap32 bitmap(64, 64);
    DrawCharForegroundOnBitmap32(QRect(0, 0, 64, 64), QLatin1Char('A'), &bitmap, false, style);
    DrawCharForegroundAtX(0, 64, QLatin1Char('A'), false, style, &bitmap, 3.5);
    DrawStyledText(QRect(0, 0, 64, 64), QStringLiteral("AB"), &bitmap, false, 1, 0, style);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(bitmap.Pixel(x, y), 0u);
    }
    // Null targets are accepted everywhere.
    DrawCharBorderOnBitmap32(QRect(0, 0, 9, 9), QLatin1Char('A'), nullptr, false, style);
    DrawCharShadowAtX(0, 9, QLatin1Char('A'), false, style, nullptr, 0);
    DrawStyledText(QRect(0, 0, 9, 9), QStringLiteral("A"), nullptr, false, 0, 0, style);
}

// The fixture uses its own GlyphCache object, not the shared instance, so these bookkeeping tests
// cannot disturb drawing tests.
class GlyphCacheTest : public ::testing::Test {
protected:
    // Only style and ch are set, and every other key field keeps its default value.
    static GlyphKey key(char16_t ch)
    {
        GlyphKey k;
        k.style = QByteArray("style");
        k.ch = ch;
        return k;
    }
    // A glyph's byte size grows with its side, so a side of 64 weighs more than a side of 16.
    static std::shared_ptr<const GlyphImage> glyph(int side)
    {
        auto g = std::make_shared<GlyphImage>();
        g->image = QImage(side, side, QImage::Format_ARGB32);
        g->image.fill(0);
        return g;
    }
    GlyphCache cache;
};

TEST_F(GlyphCacheTest, KeysDifferInEveryField)
{
    const GlyphKey base = key(u'A');
    // Each variant starts as a copy of base and differs in exactly one field. Neither equality nor
    // lookup may then match base.
    GlyphKey variants[8] = {base, base, base, base, base, base, base, base};
    variants[0].style = QByteArray("other");
    variants[1].ch = u'B';
    variants[2].pass = GlyphPass::Border;
    variants[3].target = GlyphTarget::Painter;
    variants[4].narrow = true;
    variants[5].phase = 3;
    variants[6].outlineTop = 3;
    variants[7].bandTop = 7;
    cache.insert(base, glyph(4));
    for (const GlyphKey& v : variants) {
        EXPECT_FALSE(v == base);
        EXPECT_EQ(cache.find(v), nullptr);
    }
    // bandHeight is checked through lookup only: a different bandHeight must miss.
    GlyphKey band = base;
    band.bandHeight = 9;
    EXPECT_EQ(cache.find(band), nullptr);
    EXPECT_NE(cache.find(base), nullptr);
}

TEST_F(GlyphCacheTest, EvictsLeastRecentlyUsedWithinCapacity)
{
    // The capacity is measured in bytes of glyph images, so three 16-pixel glyphs fill it exactly.
    const std::size_t one = glyph(16)->bytes();
    cache.setCapacity(3 * one);
    cache.insert(key(u'a'), glyph(16));
    cache.insert(key(u'b'), glyph(16));
    cache.insert(key(u'c'), glyph(16));
    ASSERT_NE(cache.find(key(u'a')), nullptr); // a is now the most recent: b goes next
    // Inserting d pushes the total over the capacity. The least recently used entry, b, is
    // evicted.
    cache.insert(key(u'd'), glyph(16));
    EXPECT_EQ(cache.count(), 3u);
    EXPECT_LE(cache.bytesUsed(), cache.capacity());
    EXPECT_EQ(cache.find(key(u'b')), nullptr);
    EXPECT_NE(cache.find(key(u'a')), nullptr);
    EXPECT_NE(cache.find(key(u'c')), nullptr);
    EXPECT_NE(cache.find(key(u'd')), nullptr);

    // Replacing an entry does not count it twice; an entry larger than everything is not kept.
    cache.insert(key(u'd'), glyph(16));
    EXPECT_EQ(cache.bytesUsed(), 3 * one);
    // A 64-pixel glyph holds 16 times the pixels of a 16-pixel one, which is more than the whole
    // capacity of three. It is refused, and the three entries already stored stay.
    cache.insert(key(u'e'), glyph(64));
    EXPECT_EQ(cache.find(key(u'e')), nullptr);
    EXPECT_EQ(cache.count(), 3u);

    // Shrinking the capacity evicts at once, down to what fits.
    cache.setCapacity(one);
    EXPECT_EQ(cache.count(), 1u);
    cache.clear();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.bytesUsed(), 0u);
}

TEST_F(GlyphCacheTest, EntriesOutliveEviction)
{
    // A drawing thread may still blend an entry another thread's insert just evicted.
    cache.setCapacity(glyph(16)->bytes());
    cache.insert(key(u'a'), glyph(16));
    // find returns a shared pointer, so the entry stays alive in held after the cache drops its
    // own reference.
    const auto held = cache.find(key(u'a'));
    cache.insert(key(u'b'), glyph(16));
    EXPECT_EQ(cache.find(key(u'a')), nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->image.width(), 16);
}

} // namespace
