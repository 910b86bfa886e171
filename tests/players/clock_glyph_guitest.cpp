// The clock's glyphs and layout with real fonts, and the format dialog.
#include "medialib/text/GlyphDrawing.h"
#include "players/TClockTimer.h"
#include "players/TTFormat.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Bounding box of a bitmap's non-zero pixels; all edges start at -1, so a negative right edge
// means no ink was found, which is all that empty() checks.
struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

// Scans every pixel row by row: the first non-zero pixel sets all four edges at once, and each
// later one can only widen the box. A bitmap with no non-zero pixel comes back empty with every
// edge at -1.
Ink inkOf(const TBitmap32& bitmap)
{
    Ink ink;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            if (bitmap.Pixel(x, y) == 0)
                continue;
            if (ink.empty()) {
                ink = {x, x, y, y};
                continue;
            }
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

} // namespace

TEST(ClockGlyphs, CellsHoldEveryGlyphCentred)
{
    TClockTimer clock;
    // The second test file shows that with no font system every cell is 6 pixels wide, so a digit
    // cell wider than 6 is taken as proof that real fonts drew the glyphs.
    ASSERT_GT(clock.DigitWidth, 6) << "no font system";
    // The extremes start past the far ends, BoxHeight and -1, so the first glyph's ink rows always
    // replace them.
    int inkTop = clock.BoxHeight();
    int inkBottom = -1;
    int widest = 0;
    for (int i = 0; i < TClockTimer::GlyphCount; ++i) {
        SCOPED_TRACE(i);
        const TBitmap32& glyph = clock.Glyphs[i];
        // The glyph at ColonGlyph is checked against ':', and every other index i against the
        // digit '0' + i.
        const QChar ch = i == TClockTimer::ColonGlyph ? QChar(u':') : QChar(u'0' + i);
        EXPECT_EQ(glyph.Width(), i == TClockTimer::ColonGlyph ? clock.ColonWidth : clock.DigitWidth);
        EXPECT_EQ(glyph.Height(), clock.BoxHeight());
        EXPECT_GE(glyph.Width(), MeasureStyledChar(clock.Style, ch, false).Width);
        const Ink ink = inkOf(glyph);
        ASSERT_FALSE(ink.empty());
        // Nothing cut at the cell's sides, and the ink centred within one pixel.
        EXPECT_LE(std::abs(ink.left - (glyph.Width() - 1 - ink.right)), 1);
        if (i != TClockTimer::ColonGlyph)
            widest = std::max({widest, ink.right - ink.left + 1, MeasureStyledChar(clock.Style, ch, false).Width});
        inkTop = std::min(inkTop, ink.top);
        inkBottom = std::max(inkBottom, ink.bottom);
    }
    // All glyphs together are centred in the box, and GlyphOffset maps their rows into it.
    EXPECT_LE(std::abs(inkTop - (clock.BoxHeight() - 1 - inkBottom)), 1);
    // A top ink row above 0 means at least one blank row stays above the tallest glyph, so nothing
    // is clipped at the top.
    EXPECT_GT(inkTop, 0);
    // The digit cell is as wide as the widest digit's ink or advance, no wider.
    EXPECT_EQ(clock.DigitWidth, widest);
}

TEST(ClockGlyphs, BoxGrowsOrCentresTheText)
{
    TClockTimer clock;
    const int digit = clock.DigitWidth;
    const int colon = clock.ColonWidth;
    // The default text has six digit cells and two colons, so its width is 6 digits plus 2 colons.
    const int textWidth = 6 * digit + 2 * colon;

    clock.Left = 100;
    // Right is inclusive, so this box is 40 pixels wider than the text and the text should start
    // 20 pixels in.
    clock.Right = 100 + textWidth + 40 - 1;
    clock.BuildGlyphs();
    EXPECT_EQ(clock.Right, 100 + textWidth + 40 - 1);
    // Eight characters give nine positions, the last being the end of the text row, which equals
    // the box width.
    ASSERT_EQ(clock.Positions.size(), 9u);
    EXPECT_EQ(clock.Positions[0], 20);
    EXPECT_EQ(clock.Positions[2] - clock.Positions[1], digit);
    EXPECT_EQ(clock.Positions[3] - clock.Positions[2], colon);
    EXPECT_EQ(clock.Positions[8], clock.BoxWidth());

    // A 10-pixel-wide, 3-row box is smaller than the text, so BuildGlyphs must grow Right to Left
    // + textWidth - 1 and push Bottom down.
    clock.Right = 110;
    clock.Top = 50;
    clock.Bottom = 52;
    clock.BuildGlyphs();
    EXPECT_EQ(clock.Right, 100 + textWidth - 1);
    EXPECT_EQ(clock.Positions[0], 0);
    EXPECT_GT(clock.Bottom, 52);
    EXPECT_EQ(clock.ClockBitmap.Width(), textWidth);
    EXPECT_EQ(clock.ClockBitmap.Height(), clock.BoxHeight());
    // Ink reaches the grown box's top and bottom rows within the anti-aliasing margin.
    Ink all {clock.BoxWidth(), -1, clock.BoxHeight(), -1};
    for (const TBitmap32& glyph : clock.Glyphs) {
        const Ink ink = inkOf(glyph);
        all.top = std::min(all.top, ink.top);
        all.bottom = std::max(all.bottom, ink.bottom);
    }
    EXPECT_EQ(all.top, 0);
    EXPECT_EQ(all.bottom, clock.BoxHeight() - 1);
}

// "DDD day hh:mm" has 13 characters and 14 positions; cell 2 is a day digit, cell 4 is the 'd' of
// "day" at its own width, cell 9 an hour digit, and cell 10 the colon.
TEST(ClockGlyphs, OtherCharactersTakeTheirOwnWidth)
{
    TClockTimer clock;
    clock.Format = QStringLiteral("DDD day hh:mm");
    clock.BuildGlyphs();
    const int dayWidth = MeasureCharWidth(clock.Style.Font(), u'd', false);
    ASSERT_EQ(clock.Positions.size(), 14u);
    EXPECT_EQ(clock.Positions[3] - clock.Positions[2], clock.DigitWidth);
    EXPECT_EQ(clock.Positions[5] - clock.Positions[4], dayWidth);
    EXPECT_EQ(clock.Positions[10] - clock.Positions[9], clock.DigitWidth);
    EXPECT_EQ(clock.Positions[11] - clock.Positions[10], clock.ColonWidth);
}

// The picture is saved into a temporary directory first; pointing Background at a name never
// written must drop the previously loaded picture.
TEST(ClockGlyphs, BackgroundPictureOnlyWhenTheFileExists)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("back.png"));
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file));

    TClockTimer clock;
    clock.Background = file;
    clock.BuildGlyphs();
    ASSERT_NE(clock.BackgroundPicture, nullptr);
    EXPECT_EQ(clock.BackgroundPicture->Width(), 20);
    EXPECT_EQ(clock.BackgroundPicture->DrawMode(), DrawMode::Blend);
    clock.Background = dir.filePath(QStringLiteral("gone.png"));
    clock.BuildGlyphs();
    EXPECT_EQ(clock.BackgroundPicture, nullptr);
}

TEST(FormatDialog, PresetsAndChosenText)
{
    TTFormat dialog;
    EXPECT_EQ(dialog.ComboBox->count(), 12);
    EXPECT_EQ(dialog.Memo->toPlainText().split(u'\n').size(), 11);
    dialog.eFormat->setText(QStringLiteral("hh:mm"));
    dialog.SetFontName(QStringLiteral("Arial"));
    EXPECT_EQ(dialog.eFormat->font().family(), "Arial");
    // Selecting preset 11 puts its text, with a trailing space, into the edit field, and
    // ChosenFormat returns it without that space.
    dialog.ComboBox->setCurrentIndex(11);
    dialog.ComboBoxChange();
    EXPECT_EQ(dialog.eFormat->text(), "Hhh:mm ");
    EXPECT_EQ(dialog.ChosenFormat(), "Hhh:mm");
    EXPECT_TRUE(dialog.eFormat->toolTip().startsWith("hh - hour"));
}
