#include "platform/system/AnsiText.h"
#include "platform/system/StoredText.h"
#include "platform/system/Registry.h"
#include "support/StoredNames.h"
#include "support/TestEnvironment.h"

#include <QSaveFile>

#include <gtest/gtest.h>

using namespace ombrix;

namespace {

struct RoundTrip {
    const char* name;
    int codePage;
    const char* utf8;
    QByteArray ansi;
};

TEST(AnsiText, RoundTripsThroughCodePages)
{
    const RoundTrip cases[] = {
        {"euro in 1252", 1252, "5 \xe2\x82\xac", QByteArray("5 \x80", 3)},
        {"latin accents in 1252", 1252, "caf\xc3\xa9 \xc3\xbc", QByteArray("caf\xe9 \xfc")},
        {"cyrillic in 1251", 1251, "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
         QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2")},
        {"turkish in 1254", 1254, "\xc4\x9f\xc5\x9f\xc4\xb0", QByteArray("\xf0\xfe\xdd")},
        {"shift-jis in 932", 932, "\xe6\x97\xa5\xe6\x9c\xac", QByteArray("\x93\xfa\x96\x7b")},
        {"utf-8 as 65001", 65001, "\xe2\x82\xac\xf0\x9f\x98\x80", QByteArray("\xe2\x82\xac\xf0\x9f\x98\x80")},
        {"plain ascii", 1250, "Layer 1 = On", QByteArray("Layer 1 = On")},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.utf8);
        EXPECT_EQ(unicodeToAnsi(text, c.codePage), c.ansi);
        EXPECT_EQ(ansiToUnicode(c.ansi, c.codePage), text);
    }
}

TEST(AnsiText, NamesOfFilesKeepEveryLetterAndStayInTheCodePageWhereTheyCan)
{
    ombrix::test::freshConfigDir(); // the configured code page: 1252
    const struct {
        const char* name;
        const char* utf8;
        QByteArray stored;
    } cases[] = {
        {"plain ascii", "C:\\Page\\news.txt", QByteArray("C:\\Page\\news.txt")},
        {"letters of the code page", "\xc5\xbeinios caf\xc3\xa9.txt", QByteArray("\x9e" "inios caf\xe9.txt")},
        {"letters outside it", "\xd0\xbd\xd0\xbe\xd0\xb2 \xc4\x97.txt", QByteArray("\xd0\xbd\xd0\xbe\xd0\xb2 \xc4\x97.txt")},
        {"the code page's and others", "\xc5\xbe\xc4\x97", QByteArray("\xc5\xbe\xc4\x97")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.utf8);
        EXPECT_EQ(unicodeToStored(text), c.stored);
        EXPECT_EQ(storedToUnicode(c.stored), text);
    }
    // One-byte text that is no UTF-8 reads in the code page; broken UTF-8 too.
    EXPECT_EQ(storedToUnicode(QByteArray("caf\xe9")), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(storedToUnicode(QByteArray("\xc5")), QString::fromUtf8("\xc3\x85"));
}

// Under every configured code page a name comes back as it was written, and keeps the code
// page's bytes wherever those read back as the name (what the older programs read).
TEST(AnsiText, StoredNamesComeBackUnderEveryCodePage)
{
    ombrix::test::freshConfigDir();
    ombrix::test::forEachStoredName([](int codePage, const QString& stem) {
        const QString name = stem + QStringLiteral(".png");
        const QByteArray stored = unicodeToStored(name);
        EXPECT_EQ(storedToUnicode(stored), name);
        const QByteArray ansi = unicodeToAnsi(name, codePage);
        if (ansiToUnicode(ansi, codePage) == name && storedToUnicode(ansi) == name) {
            EXPECT_EQ(stored, ansi) << "kept in the code page";
        }
    });
    // The code page's form where it reads back: Cyrillic under 1251, Lithuanian under 1257.
    RegistryKey settings(QStringLiteral("\\Software\\Ombrix"));
    ASSERT_TRUE(settings.writeInteger(QStringLiteral("CodePage"), 1251));
    EXPECT_EQ(unicodeToStored(QString::fromUtf8("\xd0\x9f.png")), QByteArray("\xcf.png"));
    ASSERT_TRUE(settings.writeInteger(QStringLiteral("CodePage"), 1257));
    EXPECT_EQ(unicodeToStored(QString::fromUtf8("\xc4\x97gl\xc4\x97")), QByteArray("\xebgl\xeb"));
}

TEST(AnsiText, UnmappableBecomesQuestionMarkWithoutLosingTheRest)
{
    // Cyrillic and an emoji (a surrogate pair, one character) have no place in 1252.
    EXPECT_EQ(unicodeToAnsi(QString::fromUtf8("a\xd0\x96" "b\xf0\x9f\x98\x80" "c"), 1252), QByteArray("a?b?c"));
    // A lone surrogate is one bad character, not the end of the text.
    EXPECT_EQ(unicodeToAnsi(QStringLiteral("x") + QChar(0xd800) + QStringLiteral("y"), 1252), QByteArray("x?y"));
    // 0x81 is unassigned in 1252; a lead byte cut off at the end in 932.
    EXPECT_EQ(ansiToUnicode(QByteArray("a\x81z"), 1252), QStringLiteral("a?z"));
    EXPECT_EQ(ansiToUnicode(QByteArray("ab\x93"), 932), QStringLiteral("ab?"));
    // Broken UTF-8 in the middle.
    EXPECT_EQ(ansiToUnicode(QByteArray("a\xff" "b"), 65001), QStringLiteral("a?b"));
    EXPECT_EQ(ansiToUnicode(QByteArray(), 1252), QString());
    EXPECT_EQ(unicodeToAnsi(QString(), 1252), QByteArray());
}

TEST(AnsiText, KeepsEmbeddedZeroAndLongText)
{
    const QByteArray bytes = QByteArray("a\0b", 3).repeated(5000);
    const QString text = ansiToUnicode(bytes, 1252);
    EXPECT_EQ(text.size(), bytes.size());
    EXPECT_EQ(unicodeToAnsi(text, 1252), bytes);
}

TEST(AnsiText, UnknownCodePageFallsBackTo1252)
{
    EXPECT_EQ(unicodeToAnsi(QString::fromUtf8("\xe2\x82\xac"), 12345), QByteArray("\x80"));
    EXPECT_EQ(ansiToUnicode(QByteArray("\x80"), -7), QString::fromUtf8("\xe2\x82\xac"));
}

TEST(AnsiText, CodePageZeroUsesTheConfiguredOne)
{
    test::freshConfigDir();
    const QByteArray euro("\x80");
    EXPECT_EQ(ansiToUnicode(euro), QString::fromUtf8("\xe2\x82\xac")) << "1252 when nothing is configured";

    RegistryKey ombrix(QStringLiteral("\\Software\\Ombrix"));
    ASSERT_TRUE(ombrix.writeInteger(QStringLiteral("CodePage"), 1251));
    EXPECT_EQ(ansiToUnicode(QByteArray("\xcf")), QString::fromUtf8("\xd0\x9f"));
    EXPECT_EQ(unicodeToAnsi(QString::fromUtf8("\xd0\x9f")), QByteArray("\xcf"));

    ASSERT_TRUE(ombrix.writeInteger(QStringLiteral("CodePage"), 99));
    EXPECT_EQ(ansiToUnicode(euro), QString::fromUtf8("\xe2\x82\xac")) << "an invalid setting means 1252";
}

// The configured code page is kept between conversions, yet a change made by another program
// (here written straight into the store's file) is followed without this process touching the
// store.
TEST(AnsiText, ConfiguredCodePageFollowsAChangeMadeElsewhere)
{
    test::freshConfigDir();
    RegistryKey ombrix(QStringLiteral("\\Software\\Ombrix"));
    ASSERT_TRUE(ombrix.writeInteger(QStringLiteral("CodePage"), 1252));
    ASSERT_EQ(ansiToUnicode(QByteArray("\xcf")), QString::fromUtf8("\xc3\x8f"));

    QSaveFile file(registryRoot() + QStringLiteral("/Software/Ombrix.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The store sees another program's change by the file's time and size; a rewrite of the same
    // length within one tick of the file system's clock right after our own write would look
    // unchanged to it, so the other program's file carries a comment line as well.
    file.write("; written by another program\n[General]\nCodePage=int:1251\n");
    ASSERT_TRUE(file.commit());
    EXPECT_TRUE(test::waitFor([] { return ansiToUnicode(QByteArray("\xcf")) == QString::fromUtf8("\xd0\x9f"); }, 10000))
        << "the conversion never followed the code page set by another program";
}

} // namespace
