// Trimming as the stored files' tools trim: every character up to U+0020 goes, nothing above it.
#include "platform/system/TrimBlanks.h"

#include <gtest/gtest.h>

namespace {

// Each case gives the expected result of trimming both ends, only the start and only the end.
struct TrimCase {
    const char* name;
    QString text;
    QString both;
    QString leading;
    QString trailing;
};

TEST(TrimBlanksTest, EveryCharacterUpToTheSpaceGoesFromTheTrimmedEnds)
{
    // No-break space (U+00A0), ideographic space (U+3000) and DEL (U+007F) lie above U+0020 and
    // must stay, while NUL lies below it.
    const QString nbsp(QChar(0x00A0));
    const QString ideographic(QChar(0x3000));
    const QString nul(QChar(0));
    const QString del(QChar(0x7F));
    // The cases include 0x1A and 0x01, which are at or below U+0020 and go from the ends but stay
    // inside the text.
    const TrimCase cases[] = {
        {"empty", QString(), QString(), QString(), QString()},
        {"all blank", QStringLiteral(" \t\r\n "), QString(), QString(), QString()},
        {"only a NUL", nul, QString(), QString(), QString()},
        {"spaces", QStringLiteral("  a b  "), QStringLiteral("a b"), QStringLiteral("a b  "), QStringLiteral("  a b")},
        {"tabs and line breaks", QStringLiteral("\t\r\nab\r\n"), QStringLiteral("ab"), QStringLiteral("ab\r\n"),
         QStringLiteral("\t\r\nab")},
        {"NUL and DOS end of file", nul + QStringLiteral("\x1A" "x") + nul + QStringLiteral("\x01"),
         QStringLiteral("x"), QStringLiteral("x") + nul + QStringLiteral("\x01"), nul + QStringLiteral("\x1A" "x")},
        {"the first character above the space stays", QStringLiteral("!a!"), QStringLiteral("!a!"),
         QStringLiteral("!a!"), QStringLiteral("!a!")},
        {"DEL stays", del + QStringLiteral("a") + del, del + QStringLiteral("a") + del, del + QStringLiteral("a") + del,
         del + QStringLiteral("a") + del},
        {"no-break space stays", nbsp + QStringLiteral(" a ") + nbsp, nbsp + QStringLiteral(" a ") + nbsp,
         nbsp + QStringLiteral(" a ") + nbsp, nbsp + QStringLiteral(" a ") + nbsp},
        {"ideographic space stays", QStringLiteral(" ") + ideographic, ideographic, ideographic,
         QStringLiteral(" ") + ideographic},
        {"blanks inside stay", QStringLiteral("a \t\x01 b"), QStringLiteral("a \t\x01 b"), QStringLiteral("a \t\x01 b"),
         QStringLiteral("a \t\x01 b")},
    };
    for (const TrimCase& c : cases) {
        // Names the case in any failure from the three checks.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ombrix::trimBlanks(c.text), c.both);
        EXPECT_EQ(ombrix::trimLeadingBlanks(c.text), c.leading);
        EXPECT_EQ(ombrix::trimTrailingBlanks(c.text), c.trailing);
    }
}

TEST(TrimBlanksTest, BytesAreTrimmedByTheSameRuleBeforeTheyAreDecoded)
{
    // Bytes follow the same cutoff of 0x20: a UTF-8 no-break space (C2 A0) stays because both of
    // its bytes are above it.
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray trimmed;
    } cases[] = {
        {"empty", QByteArray(), QByteArray()},
        {"all blank with NUL", QByteArray(" \0\t ", 4), QByteArray()},
        {"padded cell", QByteArray("\x1A  ab c \r\n\0", 11), QByteArray("ab c")},
        {"code-page no-break space stays", QByteArray("\xA0x\xA0"), QByteArray("\xA0x\xA0")},
        {"UTF-8 no-break space stays", QByteArray(" \xC2\xA0x "), QByteArray("\xC2\xA0x")},
        {"bytes above 0x7F stay", QByteArray("\x80\xFF"), QByteArray("\x80\xFF")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ombrix::trimBlankBytes(c.bytes), c.trimmed);
    }
}

} // namespace
