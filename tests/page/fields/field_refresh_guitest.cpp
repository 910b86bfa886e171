// A data field's refresh through the real font system: where lines break, how many are kept,
// what a rolling chat field keeps between values, and what a static numeric field or a time mask
// draws. Widths come from the font's own measures, so the cases hold for any face.
#include "page/fields/FieldType.h"

#include "medialib/text/GlyphDrawing.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "page/fields/TimeCodes.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Counts pixels whose alpha is not zero, so only drawn ink counts, whatever colour a transparent
// background holds; the tests use it as "something was drawn", and the teletype test uses it as a
// measure that grows with each typed character.
int inkCount(const TBitmap32& b)
{
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            n += AlphaOf(b.Pixel(x, y)) != 0;
    return n;
}

// Bitmaps of different sizes compare unequal before any pixel is read, so the loops never index
// past the smaller one.
bool samePixels(const TBitmap32& a, const TBitmap32& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y))
                return false;
    return true;
}

// Each test starts from a fresh page holding one field with a plain style (a fixed face at size
// 24, no attributes, border or shadow), so charWidth and lineHeight measure bare glyphs.
class FieldRefresh : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two corners are inclusive, so the field starts 300 by 100 pixels.
        object_ = page_.InsertField(QRect(QPoint(0, 0), QPoint(299, 99)), nullptr);
        ASSERT_NE(object_, nullptr);
        field_ = object_->Field();
        ASSERT_NE(field_, nullptr);
        TNewFontDialog& style = field_->GetFontDialog();
        style.Font().SetName(QStringLiteral("Arial"));
        style.Font().SetSize(24);
        style.SetAttributes({});
        style.SetBorderSize(0);
        style.SetShadowSize(0);
    }

    void resize(int w, int h) { object_->SetBounds(QRect(0, 0, w, h)); }
    int charWidth(QChar c) const { return MeasureStyledChar(field_->GetFontDialog(), c, false).Width; }
    // The height of "A" in the field's style; the tests size fields in multiples of it, so the
    // number of lines that fit does not depend on the face.
    int lineHeight() const { return MeasureStyledChar(field_->GetFontDialog(), QChar(u'A'), false).Height; }

    TTitle page_;
    TGrafika* object_ = nullptr;
    FieldType* field_ = nullptr;
};

TEST_F(FieldRefresh, LineBreaking)
{
    const int a = charWidth(u'A');
    // The "glyph wider than field" row uses a - 2 as its width, which needs a to leave a positive
    // width.
    ASSERT_GT(a, 4);
    // The "wrap at blank" row assumes a blank takes no more room than an "A".
    ASSERT_LE(charWidth(u' '), a);
    const int three = 3 * a + 1;   // room for exactly three "A"
    struct Case {
        const char* name;
        QString text;
        int width;
        bool wordWrap, autoKerning;
        QStringList expected;
    } cases[] = {
        {"wrap long word", "AAAAAAAA", three, true, false, {"AAA", "AAA", "AA"}},
        {"wrap at blank", "AA AAAA", three, true, false, {"AA", "AAA", "A"}},
        {"no wrap keeps first line", "AAAAAAAA", three, false, false, {"AAA"}},
        {"auto kerning keeps one line", "AAAAAAAA", three, false, true, {"AAAAAAAA"}},
        {"glyph wider than field", "AAA", a - 2, true, false, {"A", "A", "A"}},
        {"paragraphs wrapped", "AA\r\n\r\nAAAA", three, true, false, {"AA", " ", "AAA", "A"}},
        {"paragraphs whole", " AAAAA \r\nA", three, false, false, {"AAAAA", "A"}},
        {"empty", "", three, true, false, {}},
    };
    // For the first row, eight "A" at three per line give "AAA", "AAA", "AA". Without word wrap
    // the same text keeps only the first three, and with auto kerning all eight stay on one line.
    // As the rows expect, an empty paragraph between two line breaks comes back as one blank, and
    // with several paragraphs and no wrap each paragraph is one line with its outer blanks
    // trimmed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        field_->SplitTextLines(c.text, c.width, c.wordWrap, lines, c.autoKerning, 0, field_->GetFontDialog());
        EXPECT_EQ(lines, c.expected);
    }
}

TEST_F(FieldRefresh, StaticLineCountStopsAtFieldAndAtLines)
{
    const QString tenLines = QStringLiteral("A\r\nA\r\nA\r\nA\r\nA\r\nA\r\nA\r\nA\r\nA\r\nA");
    // Three line heights tall; depending on the face's leading, two or three lines fit, hence the
    // range below.
    resize(200, 3 * lineHeight());
    field_->SetText(tenLines);
    field_->UpdateAt(0);
    EXPECT_GE(field_->LinesShown, 2);
    EXPECT_LE(field_->LinesShown, 3);
    // RollLines holds exactly the lines counted in LinesShown.
    EXPECT_EQ(field_->RollLines.size(), field_->LinesShown);
    EXPECT_GT(inkCount(*field_), 0);
    // The field is itself a bitmap (it is passed to inkCount and samePixels as one), and after a
    // refresh the page object's bitmap carries the same picture.
    EXPECT_TRUE(samePixels(*field_, object_->Bitmap()));

    // A negative leading that swallows the pitch must not let the count run away.
    field_->SetLeading(-50);
    field_->UpdateAt(0);
    // Ten is the number of lines in tenLines: once the pitch is swallowed, the count is capped by
    // the text and not by the field's height.
    EXPECT_EQ(field_->LinesShown, 10);
    EXPECT_EQ(field_->RollLines.size(), 10);
}

// In numeric mode a value with either "." or "," as its decimal mark is drawn, while text that is
// not a number, and an empty value, draw nothing.
TEST_F(FieldRefresh, NumericFieldDrawsOnlyNumbers)
{
    field_->Mode = FieldType::ftNumeric;
    struct Case {
        const char* text;
        bool ink;
    } cases[] = {{"12.5", true}, {"3,25", true}, {"abc", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        field_->SetText(QString::fromLatin1(c.text));
        field_->UpdateAt(0);
        EXPECT_EQ(inkCount(*field_) > 0, c.ink);
    }
}

TEST_F(FieldRefresh, StaticChatKeepsOnlyLinesThatFit)
{
    resize(200, 3 * lineHeight());
    field_->Mode = FieldType::ftChat;
    field_->SetText(QStringLiteral("A\r\nB"));
    // Forty refreshes of the same value in chat mode must not grow the kept lines past what the
    // field holds.
    for (int i = 0; i < 40; ++i)
        field_->UpdateAt(0);
    EXPECT_GE(field_->LinesShown, 2);
    EXPECT_LE(field_->LinesShown, 3);
    ASSERT_EQ(field_->RollLines.size(), field_->LinesShown);
    // Each kept line carries a QChar(1) after its text, so the newest line is "B" followed by it.
    EXPECT_EQ(field_->RollLines.back(), QStringLiteral("B") + QChar(1));
}

TEST_F(FieldRefresh, ChatRollKeepsValuesAndSeparates)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // W is also the separator image's width, so a separator row can be checked as red across the
    // whole strip.
    const int W = 300;
    const QString separator = dir.filePath(QStringLiteral("sep.png"));
    QImage red(W, 10, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(separator));

    const int h = lineHeight();
    // Two and a half line heights, for example 70 pixels when h is 28; three values end up kept,
    // as the final count shows.
    resize(W, h * 5 / 2);
    field_->Mode = FieldType::ftChat | (1 << FieldType::ModeMotionShift);
    field_->SeparationImage = separator.toLocal8Bit();
    const char* values[] = {"A1", "B2", "C3", "D4"};
    QStringList seen;
    for (const char* v : values) {
        field_->SetText(QString::fromLatin1(v));
        field_->UpdateAt(0);
        seen << QString::fromLatin1(v) + QChar(1);
        // seen models the roll: each value is appended with its QChar(1) and the oldest ones drop
        // off once more are kept than LinesShown allows.
        while (seen.size() > field_->LinesShown)
            seen.removeFirst();
        SCOPED_TRACE(v);
        EXPECT_EQ(field_->RollLines, seen);
    }
    // Older values stay until they no longer fit; the oldest went first.
    EXPECT_EQ(field_->RollLines.size(), 3);
    EXPECT_EQ(field_->RollLines.front(), QStringLiteral("B2") + QChar(1));

    const TBitmap32& strip = field_->StripBitmap;
    ASSERT_EQ(strip.Width(), W);
    // The strip is twice the field's height: with h = 28 the field is 70 rows and the strip 140.
    ASSERT_EQ(strip.Height(), 2 * (h * 5 / 2));
    int redRows = 0;
    for (int y = 0; y < strip.Height(); ++y) {
        bool all = true;
        // A row counts only if every pixel is opaque red, the colour the separator image was
        // filled with, so rows holding glyphs never count.
        for (int x = 0; x < W && all; ++x)
            all = strip.Pixel(x, y) == 0xFFFF0000u;
        redRows += all;
    }
    // One separator between each two values, none after the newest.
    EXPECT_EQ(redRows, 10 * 2);
    // The twenty red rows alone give 20 * W inked pixels, so a larger count proves that glyphs
    // were drawn besides the separators.
    EXPECT_GT(inkCount(strip), 20 * W);
}

TEST_F(FieldRefresh, TimeMaskFieldDrawsTimeOfDay)
{
    // A leading "^" makes the source a time mask, filled from the time given to UpdateAt.
    field_->Source = "^hh:mm:ss";
    field_->SetAlignment(1);
    field_->UpdateAt(45000.0 + TimeToDays(10, 20, 30));
    const int ink = inkCount(*field_);
    EXPECT_GT(ink, 0);
    EXPECT_TRUE(samePixels(*field_, object_->Bitmap()));

    // With TextVisible cleared the refresh draws nothing, though the mask still yields text.
    field_->TextVisible = 0;
    field_->UpdateAt(TimeToDays(10, 20, 30));
    EXPECT_EQ(inkCount(*field_), 0);
}

TEST_F(FieldRefresh, PagePaintDrawsFieldText)
{
    field_->Source = "@DATE(yyyy)";
    // Repainting the page object refreshes the field from its source, so the text becomes the
    // current year and the object's bitmap shows it.
    object_->Repaint();
    EXPECT_EQ(field_->GetText(), QString::number(QDate::currentDate().year()));
    EXPECT_GT(inkCount(object_->Bitmap()), 0);
}

TEST_F(FieldRefresh, TeleTypeTypesTheRefreshedText)
{
    field_->SetText(QStringLiteral("ABCDEF"));
    field_->UpdateAt(0);
    const TBitmap32 full = *field_;
    ASSERT_GT(inkCount(full), 0);
    // The effect is set up by hand: frame count and start time at zero, TypedChars at -1 before
    // any character is typed, and the show time fixed to Wait.
    field_->InEffect = "TeleType";
    field_->InSpeed = 2;   // two frames per character: 12 frames for six
    field_->FrameCount = 0;
    field_->EffectStartTime = 0;
    field_->EffectShowTime = FieldType::Wait;
    field_->TypedChars = -1;
    field_->SetEffectActive(true);
    int previous = 0;
    for (int frame = 0; frame < 12; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(field_->RenderEffectFrame(false));
        // With two frames per character, frames 0 and 1 type one character, frames 2 and 3 type
        // two, and frame 11 types the sixth; ink grows on each even frame and stays the same on
        // the odd one.
        EXPECT_EQ(field_->TypedChars, frame / 2 + 1);
        const int ink = inkCount(object_->Bitmap());
        if (frame % 2 == 0)
            EXPECT_GT(ink, previous);
        else
            EXPECT_EQ(ink, previous);
        previous = ink;
    }
    // A thirteenth frame, after all six characters, ends typing and shows the refreshed picture.
    EXPECT_TRUE(field_->RenderEffectFrame(false));   // show time: the refreshed picture itself
    EXPECT_TRUE(samePixels(object_->Bitmap(), full));
}

TEST_F(FieldRefresh, AutoKerningOfOneCharacterWiderThanTheField)
{
    // Squeezing one character spreads the excess over no gaps: it must not divide by zero, and
    // the character is still drawn, cut at the field's edge.
    resize(4, 60);
    field_->SetAutoKerning(true);
    field_->SetText(QStringLiteral("W"));
    for (int motion : {0, 1}) {
        SCOPED_TRACE(motion);
        // With motion 0 the field draws into the object's bitmap, and with motion 1 into
        // StripBitmap, which is where the check looks in each case.
        field_->Mode = std::uint8_t(motion << FieldType::ModeMotionShift);
        field_->UpdateAt(0);
        EXPECT_GT(inkCount(motion == 0 ? object_->Bitmap() : field_->StripBitmap), 0);
    }
    field_->Mode = 0;
    // The same squeeze through a time mask: "^s" with 7 seconds still draws.
    field_->Source = "^s";
    field_->UpdateAt(TimeToDays(10, 20, 7));
    EXPECT_GT(inkCount(object_->Bitmap()), 0);
}

} // namespace
