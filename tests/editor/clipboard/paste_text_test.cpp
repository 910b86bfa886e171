// Plain text pasted into a page: the crawl page's single line, the margin test and the wrap.
#include "editor/clipboard/PasteText.h"

#include <gtest/gtest.h>

namespace {

using clipboard::TextLine;

// Every character 10 pixels wide but "W", which is wider than any line.
int width(QChar c)
{
    return c == u'W' ? 500 : 10;
}

// Ten characters fit between the margins: x may reach 100, not pass it.
constexpr TextLine Line {0, 0, 100};

TEST(PasteText, CrawlPageTextBecomesOneLine)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"A\r\nB", "A B"},
        {"A  \r\nB", "A B"},          // blanks before CR LF go with the CR
        {"A\nB", "A B"},
        {"A\rB", "AB"},
        {"A \n B", "A   B"},          // a lone LF is a blank, the blanks round it stay
        {"\r\n\r\n", "  "},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clipboard::CrawlText(c.in), c.out) << c.in.toStdString();
}

TEST(PasteText, FitsTestStartsAtTheCaretAndLineEndsReturnToTheMargin)
{
    EXPECT_TRUE(clipboard::TextFits("abcdefghij", Line, width));
    EXPECT_FALSE(clipboard::TextFits("abcdefghijk", Line, width));
    EXPECT_FALSE(clipboard::TextFits("ab", TextLine {90, 0, 100}, width));
    EXPECT_TRUE(clipboard::TextFits("a\r\nabcdefghij", TextLine {90, 0, 100}, width));
    EXPECT_TRUE(clipboard::TextFits("a\nabcdefghij", TextLine {90, 0, 100}, width));
    EXPECT_TRUE(clipboard::TextFits("", Line, width));
}

TEST(PasteText, WrapBreaksAfterTheLastBlankOrPunctuationBeforeTheMargin)
{
    const struct {
        const char* what;
        QString in;
        TextLine line;
        QString out;
    } cases[] = {
        { "after the last blank", "hello world foo", Line, "hello \r\nworld foo" },
        { "after punctuation", "abc,defghijkl", Line, "abc,\r\ndefghijkl" },
        { "the last of several breaks", "a b c d efghijk", Line, "a b c d \r\nefghijk" },
        { "a word longer than the line is cut before the margin", "abcdefghijklmnopqrstuvwxy", Line,
            "abcdefghij\r\nklmnopqrst\r\nuvwxy" },
        { "lines of its own are measured from the left margin", "abcdefgh\r\nabcdefghij", TextLine { 50, 0, 100 },
            "abcde\r\nfgh\r\nabcdefghij" },
        { "a caret at the margin moves the whole text down", "ab cd", TextLine { 95, 0, 100 }, "\r\nab cd" },
        // From a caret left of the margin the moved tail is wider than the rest of the new line:
        // it breaks again, also when the text ends there.
        { "a moved tail that passes the margin breaks again", "a bcdefghij", TextLine { 0, 50, 100 },
            "a \r\nbcdef\r\nghij" },
        { "text that fits is left alone", "short", Line, "short" },
        { "", "", Line, "" },
    };
    for (const auto& c : cases) {
        const QString wrapped = clipboard::WrapText(c.in, c.line, width);
        EXPECT_EQ(wrapped, c.out) << c.what;
        EXPECT_TRUE(clipboard::TextFits(wrapped, c.line, width)) << c.what;
    }
}

TEST(PasteText, WrapEndsWhenNothingFitsOnALine)
{
    // A character wider than the line stands alone on its line; the wrap moves on instead of
    // breaking before it again and again.
    EXPECT_EQ(clipboard::WrapText("aWb", Line, width), "a\r\nW\r\nb");
    EXPECT_EQ(clipboard::WrapText("WW", Line, width), "W\r\nW");
    EXPECT_EQ(clipboard::WrapText("W", TextLine {90, 0, 100}, width), "\r\nW");
    // A line with no room at all (right margin left of the left one) still ends.
    const QString text(2000, u'x');
    const QString wrapped = clipboard::WrapText(text, TextLine {0, 50, 10}, width);
    EXPECT_EQ(wrapped.count(u'x'), 2000);
    EXPECT_EQ(wrapped.count(QStringLiteral("\r\n")), 1999);
}

TEST(PasteText, LongTextIsCutToTheLimit)
{
    const QString text(clipboard::MaxPasteChars + 100, u'a');
    EXPECT_EQ(clipboard::CrawlText(text).size(), clipboard::MaxPasteChars);
    EXPECT_EQ(clipboard::WrapText(text, TextLine {0, 0, 1 << 30}, width).size(), clipboard::MaxPasteChars);
}

} // namespace
