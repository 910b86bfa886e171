// Format masks and the text box's formatting: mask kinds, values of the wrong kind, the classic
// formatter's specifiers, the text functions, and what the setters mark for a redraw.
#include "page/text/FormatMask.h"
#include "page/text/TTextBox.h"

#include <gtest/gtest.h>

namespace {

// The kind comes from the letter after "%": d and x give Integer, f gives Float, s gives String.
// An upper-case "S", a lone "%", an empty mask and masks with no "%" give None, and that includes
// a "^" time mask.
TEST(FormatMask, KindFromTheFirstLetterAfterPercent)
{
    struct Case {
        const char* mask;
        TFormatKind kind;
    };
    const Case cases[] = {
        {"%s", TFormatKind::String}, {"%5d pts", TFormatKind::Integer}, {"%.2f", TFormatKind::Float},
        {"upper(%s)", TFormatKind::String}, {"d f s", TFormatKind::None}, {"^mm:ss", TFormatKind::None},
        {"", TFormatKind::None}, {"%x days", TFormatKind::Integer}, {"%", TFormatKind::None},
        {"%S", TFormatKind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(FormatMaskKind(QString::fromLatin1(c.mask)), c.kind);
    }
}

// The value is formatted only when it parses as the mask's kind; otherwise the text comes back
// unchanged.
TEST(FormatMask, ValuesFormattedOnlyWhenOfTheMasksKind)
{
    struct Case {
        const char* mask;
        const char* text;
        const char* result;
    };
    // Worked rows: "$1F" is read as hex and gives 31, and 255 through "%x" gives "FF". A comma or
    // dot in the input is kept as the decimal separator in the output, so "3,14159" gives "3,14".
    // "%n" groups thousands with the opposite sign, so "1234567,891" gives "1.234.567,89". Leading
    // blanks are accepted but trailing ones are not.
    const Case cases[] = {
        {"%d", "12", "12"},
        {"%d", "twelve", "twelve"},
        {"%d", "12.5", "12.5"},
        {"%d", "2147483648", "2147483648"},   // beyond 32 bits: shown as it is
        {"%d", " -7", "-7"},
        {"%d", "7 ", "7 "},                    // trailing blanks are not a number
        {"%d", "$1F", "31"},
        {"%5d|", "42", "   42|"},
        {"%-5d|", "42", "42   |"},
        {"%.4d", "-42", "-0042"},
        {"%x (d)", "255", "FF (d)"},
        {"%.2f", "3,14159", "3,14"},
        {"%.2f", "3.14159", "3.14"},
        {"%.2f", "1e3", "1000.00"},
        {"%.2f", "pi", "pi"},
        {"%.2f", "3,1.4", "3,1.4"},
        {"%f", "2", "2.00"},
        {"%.3e (f)", "1234.5", "1.23E+003 (f)"},
        {"%g (f)", "0.5", "0.5 (f)"},
        {"%g (f)", "1e20", "1E20 (f)"},
        {"%n of", "1234567,891", "1.234.567,89 of"},
        {"%n of", "1234567.891", "1,234,567.89 of"},
        {"%.1n of", "-0.04", "-0.0 of"},
        {"Score: %s!", "10", "Score: 10!"},
        {"%.3s", "abcdef", "abc"},
        {"100%% %s", "sure", "100% sure"},
        {"%0:s-%0:s", "a", "a-a"},
        // Rejected by the formatter: the text stays.
        {"%s %s", "a", "a"},
        {"%d", "", ""},
        {"%s%", "a", "a"},
        {"%*d", "5", "5"},
        {"%99999s", "a", "a"},
        {"%f", "12", "12.00"},
        {"%d %f", "12", "12"},
        {"%s", "   ", "   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " <- " + c.text);
        EXPECT_EQ(ApplyFormatMask(QString::fromLatin1(c.mask), QString::fromLatin1(c.text)),
            QString::fromLatin1(c.result));
    }
}

// A text function applies only when the mask starts with a lower-case name and "(" and its first
// ")" is the last character. For word(%s;n), an n past the last word gives the last word, a
// non-number gives the first, and no index gives the whole text.
TEST(TextBoxFormat, MasksAndTextFunctions)
{
    struct Case {
        const char* mask;
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"", "as is", "as is"},
        {"upper(%s)", "news", "NEWS"},
        {"lower(%s)", "NeWs", "news"},
        {"proper(%s)", "hello big world", "Hello Big World"},
        {"proper(%s)", "hELLO  wORLD", "Hello  World"},
        {"word(%s;2)", "hello big world", "big"},
        {"word(%s;1)", "hello big world", "hello"},
        {"word(%s;3)", "hello big world", "world"},
        {"word(%s;9)", "hello big world", "world"},
        {"word(%s;x)", "hello big world", "hello"},
        {"word(%s)", "hello big world", "hello big world"},
        {"upper(%s) ", "news", "upper(news) "},   // first ")" is not the last character
        {"upper(%s)x)", "news", "upper(news)x)"},
        {"upper(%d)", "news", "news"},            // the value could not be formatted
        {"upper(%d)", "7", "7"},
        {"upper(%s)", "  ", "  "},
        {"UPPER(%s)", "news", "UPPER(news)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " <- " + c.text);
        // Each case uses a new box, so no mask or function carries over from an earlier row.
        TTextBox box;
        box.SetFormat(QByteArray(c.mask));
        EXPECT_EQ(box.FormatText(QString::fromLatin1(c.text)), QString::fromLatin1(c.result));
    }
}

// Every SetFormat call derives the kind, the function and the time flag anew. A "^" mask sets the
// time flag and clears the function and the kind, and a later "%" mask clears the time flag again.
TEST(TextBoxFormat, MaskSetterDecidesKindFunctionAndTimeMask)
{
    TTextBox box;
    box.SetFormat(QStringLiteral("proper(%s)"));
    EXPECT_EQ(box.FormatKind(), TFormatKind::String);
    EXPECT_EQ(box.TextFunction(), TTextBox::Proper);
    EXPECT_FALSE(box.TimeMask());
    box.SetFormat(QStringLiteral("^MM:SS"));
    EXPECT_TRUE(box.TimeMask());
    EXPECT_EQ(box.TextFunction(), TTextBox::NoFunction);
    EXPECT_EQ(box.FormatKind(), TFormatKind::None);
    box.SetFormat(QStringLiteral("%.1f"));
    EXPECT_EQ(box.FormatKind(), TFormatKind::Float);
    EXPECT_FALSE(box.TimeMask());
}

TEST(TextBoxFormat, DefaultsAndWhatMarksTheBoxForARedraw)
{
    // The constructor argument makes a narrow box. The defaults are alignment 0, vertical
    // alignment 3, word wrap on, plain text and not dirty.
    TTextBox box(true);
    EXPECT_TRUE(box.Narrow());
    EXPECT_EQ(box.Alignment(), 0);
    EXPECT_EQ(box.VerticalAlignment(), 3);
    EXPECT_TRUE(box.WordWrap());
    EXPECT_TRUE(box.PlainText());
    EXPECT_FALSE(box.Dirty());

    // Without text the settings change nothing to draw.
    box.SetAlignment(2);
    EXPECT_FALSE(box.Dirty());
    // Setting the same text again does not mark the box dirty.
    box.SetText(QStringLiteral("abc"));
    EXPECT_TRUE(box.Dirty());
    box.SetDirty(false);
    box.SetText(QStringLiteral("abc"));
    EXPECT_FALSE(box.Dirty());

    // Setting the same kerning twice marks the box only the first time.
    box.SetKerning(3);
    EXPECT_TRUE(box.Dirty());
    box.SetDirty(false);
    box.SetKerning(3);
    EXPECT_FALSE(box.Dirty());
    box.Style().SetBorderSize(7);   // the style's change reaches the box
    EXPECT_TRUE(box.Dirty());

    // Auto kerning leaves the stored word-wrap setting alone but turns off the effective one.
    box.SetAutoKerning(true);
    EXPECT_TRUE(box.WordWrap());
    EXPECT_FALSE(box.EffectiveWordWrap());

    // SetSize returns true only when the size changes. Negative sizes leave an empty box, so the
    // later (0, 0) is no change and returns false.
    EXPECT_TRUE(box.SetSize(20, 10));
    EXPECT_FALSE(box.SetSize(20, 10));
    EXPECT_TRUE(box.SetSize(-5, -1));
    EXPECT_TRUE(box.Empty());
    EXPECT_FALSE(box.SetSize(0, 0));
}

TEST(TextBoxFormat, RenderOnlyWhenDirty)
{
    TTextBox box;
    box.SetSize(8, 8);
    box.SetDirty(false);
    // Render does nothing and returns false while the box is not dirty.
    EXPECT_FALSE(box.Render());
    box.SetText(QStringLiteral(" "));   // nothing visible: cleared, not dirty afterwards
    // The first pixel is filled first, so the check below proves that the render cleared the
    // bitmap.
    box.Bits()[0] = 0xFFFFFFFFu;
    EXPECT_TRUE(box.Render());
    EXPECT_EQ(box.Bits()[0], 0u);
    EXPECT_FALSE(box.Dirty());
    EXPECT_FALSE(box.Render());
}

} // namespace
