// The text box through the real font system: where lines break, where they are placed
// horizontally and vertically, how many fit, automatic kerning, equal advances of a time mask,
// and inline colour and picture tags. Geometry comes from the layout (Lines, LineCount) and from
// the bounding boxes of the drawn alpha, not from exact pixels.
#include "page/text/TTextBox.h"

#include "medialib/text/GlyphDrawing.h"
#include "page/text/TextTags.h"
#include "support/Marker.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

QRect alphaBounds(const TBitmap32& b, int minAlpha = 1)
{
    QRect r;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            if (AlphaOf(b.Pixel(x, y)) >= minAlpha)
                r |= QRect(x, y, 1, 1);
        }
    }
    return r;
}

class TextBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TextTags::SetCurrentTable(TextTags::BuiltInTable());
        setUpStyle(box_.Style());
        ASSERT_TRUE(dir_.isValid());
    }

    static void setUpStyle(TNewFontDialog& style)
    {
        style.Font().SetName(QStringLiteral("Arial"));
        style.Font().SetSize(24);
        style.Font().SetStyle(fsBold);
        style.SetAttributes({});
        style.SetBorderSize(3);
        style.SetShadowSize(0);
    }

    int start() const { return (box_.Style().BorderSize() + 1) / 2 + box_.Style().ShadowSize(); }
    int width(const QString& text) const { return MeasureTextWidth(box_.Style().Font(), text, false); }
    int lineHeight() const { return StyledLineHeight(box_.Style()); }

    QRect render(const QString& text)
    {
        box_.SetText(text);
        box_.SetDirty(true);
        EXPECT_TRUE(box_.Render());
        return alphaBounds(box_);
    }

    QString picture(int w, int h, QRgb colour)
    {
        const QString name = dir_.filePath(QStringLiteral("pic%1x%2.png").arg(w).arg(h));
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(name));
        return name;
    }

    TTextBox box_;
    QTemporaryDir dir_;
};

TEST_F(TextBoxTest, LinesBreakWhereTheBoxWidthEnds)
{
    const int m = width(QStringLiteral("m"));
    ASSERT_GT(m, 5);
    struct Case {
        const char* name;
        QString text;
        int boxWidth;
        bool wordWrap;
        QStringList lines;
    };
    const Case cases[] = {
        {"after the last break that fits", QStringLiteral("aaa bbb ccc"),
            start() + width(QStringLiteral("aaa bbb ")) + width(QStringLiteral("c")) / 2, true, {"aaa bbb", "ccc"}},
        {"after a hyphen", QStringLiteral("one-two-three"),
            start() + width(QStringLiteral("one-two-th")) + 1, true, {"one-two-", "three"}},
        {"a word without breaks is cut before the first letter that does not fit", QStringLiteral("mmmmmmmmmm"),
            start() + 4 * m + m / 2, true, {"mmmm", "mmmm", "mm"}},
        {"a box narrower than one letter still takes a letter per line", QStringLiteral("mmm"), 2, true,
            {"m", "m", "m"}},
        {"without word wrap only the first line", QStringLiteral("mmmmmmmmmm"), start() + 4 * m + m / 2, false,
            {"mmmm"}},
        {"everything fits", QStringLiteral("short"), 400, true, {"short"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box_.SetSize(c.boxWidth, 400);
        box_.SetWordWrap(c.wordWrap);
        render(c.text);
        EXPECT_EQ(box_.Lines(), c.lines);
        EXPECT_EQ(box_.LineCount(), c.lines.size());
    }
}

TEST_F(TextBoxTest, HorizontalAlignmentByInkedExtent)
{
    const int W = 240;
    box_.SetSize(W, 60);
    for (const std::uint8_t alignment : {0, 1, 2, 3}) {
        SCOPED_TRACE(int(alignment));
        box_.SetAlignment(alignment);
        const QRect ink = render(QStringLiteral("Hi"));
        ASSERT_FALSE(ink.isEmpty());
        const int leftMargin = ink.left();
        const int rightMargin = W - 1 - ink.right();
        switch (alignment) {
        case 1:
            EXPECT_LE(std::abs(leftMargin - rightMargin), 1);
            break;
        case 2:
            EXPECT_EQ(rightMargin, 0);
            break;
        default:
            EXPECT_LT(leftMargin, 8);
            EXPECT_GT(rightMargin, W / 2);
        }
    }
}

TEST_F(TextBoxTest, VerticalAlignmentOfTheBlock)
{
    const int H = 3 * lineHeight();
    box_.SetSize(200, H);
    const QRect natural = render(QStringLiteral("Hg"));
    struct Case {
        std::uint8_t alignment;
        int top;      // -1: checked otherwise
        int bottom;
    };
    for (const Case c : {Case {0, 1, -1}, Case {2, -1, H - 2}, Case {1, -1, -1}, Case {3, natural.top(), -1}}) {
        SCOPED_TRACE(int(c.alignment));
        box_.SetVerticalAlignment(c.alignment);
        const QRect ink = render(QStringLiteral("Hg"));
        EXPECT_EQ(ink.height(), natural.height());
        if (c.top >= 0) {
            EXPECT_EQ(ink.top(), c.top);
        }
        if (c.bottom >= 0) {
            EXPECT_EQ(ink.bottom(), c.bottom);
        }
        if (c.alignment == 1) {
            EXPECT_LE(std::abs(ink.top() - (H - 1 - ink.bottom())), 2);
        }
    }
}

TEST_F(TextBoxTest, OnlyTheLinesThatFitTheHeight)
{
    const int h = lineHeight();
    struct Case {
        int boxHeight;
        int leading;
        int lines;
    };
    // A line starts while the lines before it leave room; the last one may be cut at the bottom.
    const Case cases[] = {{h, 0, 1}, {2 * h, 0, 2}, {2 * h + h / 2, 0, 3}, {20 * h, 0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.boxHeight << " leading " << c.leading);
        box_.SetSize(300, c.boxHeight);
        box_.SetLeading(c.leading);
        render(QStringLiteral("one\r\ntwo\r\nthree\r\nfour\r\nfive"));
        EXPECT_EQ(box_.LineCount(), c.lines);
    }
}

TEST_F(TextBoxTest, AutoKerningMakesALineJustFit)
{
    const QString text = QStringLiteral("ABCDEFGHIJKLMNOP");
    const int natural = start() + width(text);
    const int W = natural * 2 / 3;
    box_.SetSize(W, 2 * lineHeight());
    box_.SetAutoKerning(true);
    const QRect ink = render(text);
    EXPECT_EQ(box_.LineCount(), 1);
    EXPECT_EQ(box_.Lines(), QStringList {text});
    EXPECT_LT(ink.right(), W - 1);                  // nothing cut at the right edge
    EXPECT_GT(ink.right(), W - width(QStringLiteral("P")) - 4);   // and no more room than one step

    // Without it the one line is cut where the box ends.
    box_.SetAutoKerning(false);
    box_.SetWordWrap(false);
    render(text);
    ASSERT_EQ(box_.Lines().size(), 1);
    EXPECT_LT(box_.Lines().first().size(), text.size());

    // A line that fits keeps its natural spacing.
    box_.SetSize(natural + 20, 2 * lineHeight());
    box_.SetAutoKerning(true);
    const TBitmap32 autoKerned = (render(text), TBitmap32(box_));
    box_.SetAutoKerning(false);
    render(text);
    EXPECT_EQ(std::memcmp(autoKerned.Bits(), box_.Bits(), box_.ByteSize()), 0);
}

TEST_F(TextBoxTest, TimeMaskDigitsAdvanceAlike)
{
    box_.SetSize(300, 60);
    box_.SetAlignment(2);
    box_.SetFormat(QStringLiteral("^mm:ss"));
    const QRect a = render(QStringLiteral("10:05"));
    const QRect b = render(QStringLiteral(" 1:11"));
    const QRect c = render(QStringLiteral("88:88"));
    EXPECT_EQ(a.left(), b.left());
    EXPECT_EQ(a.left(), c.left());
    // Without the mask the blank gives the line a different extent.
    box_.SetFormat(QByteArray());
    EXPECT_NE(render(QStringLiteral("10:05")).left(), render(QStringLiteral(" 1:11")).left());
}

TEST_F(TextBoxTest, ColourTagsRecolourTheFollowingLetters)
{
    box_.SetSize(200, 60);
    render(QStringLiteral("^RHH^GHH"));
    EXPECT_FALSE(box_.PlainText());
    const QRect ink = alphaBounds(box_);
    int redLeft = 0, greenLeft = 0, redRight = 0, greenRight = 0;
    for (int y = ink.top(); y <= ink.bottom(); ++y) {
        for (int x = ink.left(); x <= ink.right(); ++x) {
            const Color32 p = box_.Pixel(x, y);
            if (AlphaOf(p) < 250)
                continue;
            const bool red = RedOf(p) > 200 && GreenOf(p) < 30;
            const bool green = GreenOf(p) > 200 && RedOf(p) < 30;
            const bool left = x < ink.center().x();
            (left ? redLeft : redRight) += red;
            (left ? greenLeft : greenRight) += green;
        }
    }
    EXPECT_GT(redLeft, 50);
    EXPECT_GT(greenRight, 50);
    EXPECT_EQ(greenLeft, 0);
    EXPECT_EQ(redRight, 0);
    // The box's own style keeps its colours.
    EXPECT_EQ(box_.Style().ColorForegroundT().GetValue(), 0xFFFFFFFFu);
}

TEST_F(TextBoxTest, PictureTagsDrawAndBreakLines)
{
    const QString blue = picture(12, 30, qRgba(0, 0, 255, 255));
    box_.SetSize(300, 100);
    render("a<" + blue + ">a");
    EXPECT_FALSE(box_.PlainText());
    int bluePixels = 0;
    QRect blueBox;
    for (int y = 0; y < box_.Height(); ++y) {
        for (int x = 0; x < box_.Width(); ++x) {
            const Color32 p = box_.Pixel(x, y);
            if (AlphaOf(p) == 255 && BlueOf(p) == 255 && RedOf(p) == 0 && GreenOf(p) == 0) {
                ++bluePixels;
                blueBox |= QRect(x, y, 1, 1);
            }
        }
    }
    EXPECT_EQ(bluePixels, 12 * 30);
    const QRect ink = alphaBounds(box_, 128);
    EXPECT_GT(blueBox.left(), ink.left() + 4);     // letters on both sides
    EXPECT_LT(blueBox.right(), ink.right() - 4);

    // A picture that does not fit ends the line before it; a line may start with it.
    const QString wide = picture(100, 20, qRgba(0, 0, 255, 255));
    const int W = start() + width(QStringLiteral("ab")) + 40;
    box_.SetSize(W, 400);
    const QString tag = "<" + wide + ">";
    render("ab" + tag + "cd");
    EXPECT_EQ(box_.Lines(), (QStringList {"ab", tag, "cd"}));

    // A tag naming a missing file is shown as its own characters.
    const QString missing = "<" + dir_.filePath(QStringLiteral("gone.png")) + ">";
    box_.SetSize(2000, 100);
    render(missing);
    EXPECT_TRUE(box_.PlainText());
    EXPECT_GT(alphaBounds(box_).width(), width(QStringLiteral("gone.png")));
}

// A picture tag naming a file that exists but cannot be read shows the loader's failure picture
// to the designer only; on air the box stays empty and the file is named in the log once.
TEST_F(TextBoxTest, APictureThatCannotBeReadIsEmptyOnAirAndNamedOnce)
{
    QFile broken(dir_.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    box_.SetSize(400, 300);
    ombrix::test::LogWatch log(QStringLiteral("broken.png"));
    for (int take = 0; take < 2; ++take)
        EXPECT_TRUE(render("<" + broken.fileName() + ">").isEmpty()) << "take " << take;
    EXPECT_EQ(log.Count(), 1);

    box_.SetForDesigner(true);
    EXPECT_EQ(render("<" + broken.fileName() + ">").width(), 240) << "the designer sees the failure picture";
}

TEST_F(TextBoxTest, NarrowAndTeleTypeLimits)
{
    box_.SetSize(600, 60);
    const int full = render(QStringLiteral("WWWWWWWW")).width();
    box_.SetNarrow(true);
    const int narrow = render(QStringLiteral("WWWWWWWW")).width();
    EXPECT_NEAR(double(narrow) / full, NarrowScale, 0.05);

    box_.SetNarrow(false);
    box_.SetText(QStringLiteral("WWWWWWWW"));
    box_.SetDirty(false);
    EXPECT_TRUE(box_.Render(2));   // a character limit always redraws
    EXPECT_NEAR(alphaBounds(box_).width(), full / 4, 6);
    EXPECT_FALSE(box_.Dirty());
}

// Extreme spacing is clamped, not wrapped around: the first letter stays where a plain render puts
// it, and the box keeps its size.
TEST_F(TextBoxTest, HostileSpacingKeepsTheFirstLetterInPlace)
{
    const QString text = QStringLiteral("Wide words\r\nand more");
    box_.SetSize(300, 100);
    const QRect plain = render(text);
    ASSERT_TRUE(plain.isValid());
    struct Case {
        const char* name;
        int kerning;
        int leading;
        bool drawn;   // leading comes above the first line too: a huge one leaves the box empty
    } cases[] = {
        {"huge kerning", 2000000000, 0, true},
        {"huge negative kerning", -2000000000, 0, true},
        {"huge leading", 0, 2000000000, false},
        {"huge negative leading", 0, -2000000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box_.SetKerning(c.kerning);
        box_.SetLeading(c.leading);
        const QRect ink = render(text);
        EXPECT_EQ(box_.Width(), 300);
        EXPECT_EQ(box_.Height(), 100);
        ASSERT_EQ(ink.isValid(), c.drawn);
        if (c.drawn) {
            EXPECT_NEAR(ink.left(), plain.left(), 1) << "the first letter where a plain render puts it";
            EXPECT_NEAR(ink.top(), plain.top(), 1);
        }
        box_.SetKerning(0);
        box_.SetLeading(0);
    }

    // Boxes too small for a letter stay as small as they were.
    for (const QSize size : {QSize(1, 1), QSize(0, 0), QSize(0, 50)}) {
        box_.SetSize(size.width(), size.height());
        render(text);
        EXPECT_EQ(box_.Empty(), size.isEmpty());
        EXPECT_LE(box_.Width() * box_.Height(), 1);
    }
}

// Random texts and settings: a render depends only on the box's state (two renders of it are
// the same pixels), never changes the box's size, and a leading "W" in a box that holds a line
// is always drawn.
TEST_F(TextBoxTest, RandomTextsAndSettingsRenderTheSameTwice)
{
    const QString pic = picture(30, 10, qRgba(255, 0, 0, 255));
    const QStringList pieces = {"W", "i", " ", "-", "\r\n", "\r", "^R", "^G", ":-)", "<", ">", "<" + pic + ">",
        QString(QChar(0x00A0)), "9", QString(QChar(0xD83D)), "\t"};
    const int wWidth = width(QStringLiteral("W")) + 4 * box_.Style().BorderSize();
    std::mt19937 random(99);
    for (int round = 0; round < 300; ++round) {
        QString text = random() % 2 ? QStringLiteral("W") : QString();
        const int count = int(random() % 16);
        for (int i = 0; i < count; ++i)
            text += pieces.at(int(random() % pieces.size()));
        SCOPED_TRACE(text.toStdString());
        const int w = int(random() % 120), h = int(random() % 120);
        box_.SetSize(w, h);
        box_.SetAlignment(std::uint8_t(random() % 5));
        box_.SetVerticalAlignment(std::uint8_t(random() % 5));
        box_.SetWordWrap(random() % 2);
        box_.SetAutoKerning(random() % 2);
        box_.SetKerning(int(random() % 21) - 10);
        box_.SetLeading(int(random() % 21) - 10);
        box_.SetFormat(random() % 4 == 0 ? QStringLiteral("^mm:ss") : QString());
        render(text);
        const TBitmap32 first = box_;
        render(text);
        ASSERT_EQ(box_.ByteSize(), std::size_t(w) * std::size_t(h) * 4);
        ASSERT_EQ(std::memcmp(first.Bits(), box_.Bits(), box_.ByteSize()), 0) << "two renders differ";
        const bool plainW = text.startsWith(u'W') && box_.Format().isEmpty() && box_.Kerning() >= 0;
        if (plainW && w >= wWidth && h >= lineHeight() + 2 * box_.Style().BorderSize()) {
            EXPECT_TRUE(alphaBounds(box_).isValid()) << "the W is drawn";
        }
    }
}

} // namespace
