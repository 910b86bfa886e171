// The one decoder of text files: byte-order marks, UTF-16 without a mark, UTF-8 whenever the bytes
// are UTF-8, and otherwise the fallback code page the caller names.
#include "medialib/text/TextDecoding.h"

#include <gtest/gtest.h>

namespace {

// Builds UTF-16 bytes from the string's 16-bit code units. When mark is set, the matching
// byte-order mark goes in front, so the decoder sees both byte orders with and without a mark.
QByteArray utf16(const QString& text, bool bigEndian, bool mark)
{
    QByteArray bytes = mark ? QByteArray(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2) : QByteArray();
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        // Big-endian writes the high byte of each unit first, little-endian the low byte. "Hello"
        // little-endian without a mark comes out as H, 0, e, 0 and so on.
        bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
}

TEST(TextDecoding, MarksUtf8AndTheFallbackCodePage)
{
    // The text mixes several scripts, so no single code page can hold it. Passing 1251 with its
    // UTF-8 bytes checks that valid UTF-8 wins over the named code page.
    const QString mixed = QStringLiteral("Z\u00fcrich \u2013 \u0141\u00f3d\u017a\r\n\u0391\u03b8\u03ae\u03bd\u03b1\r\n");
    const QString cyrillic = QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442");
    struct Case {
        const char* name;
        QByteArray bytes;
        int codePage;
        QString text;
    };
    // The UTF-16 cases pass code page 0 because the mark or the byte pattern decides. A stray byte
    // after the last full unit is expected to vanish, and empty input gives a null QString.
    const Case cases[] = {
        {"UTF-8", mixed.toUtf8(), 1251, mixed},
        {"UTF-8 after its mark", "\xEF\xBB\xBF" + mixed.toUtf8(), 1251, mixed},
        {"UTF-16LE after its mark", utf16(mixed, false, true), 0, mixed},
        {"UTF-16BE after its mark", utf16(mixed, true, true), 0, mixed},
        {"UTF-16LE after its mark, odd last byte", utf16(cyrillic, false, true) + 'x', 0, cyrillic},
        {"UTF-16LE without a mark", utf16(QStringLiteral("Hello"), false, false), 0, QStringLiteral("Hello")},
        // Bytes 0x80-0xFF that are no UTF-8 go through the code page the caller names.
        {"code page 1251", "\xCF\xF0\xE8\xE2\xE5\xF2", 1251, cyrillic},
        {"code page 1252", "\x80 caf\xE9 \xFC\xDF", 1252, QStringLiteral("\u20ac caf\u00e9 \u00fc\u00df")},
        {"code page 1257", "\xC0\xD0\xFE", 1257, QStringLiteral("\u0104\u0160\u017e")},
        {"the configured code page", "caf\xE9", ombrix::ConfiguredCodePage, QStringLiteral("caf\u00e9")},
        {"ASCII", "plain\r\ntext", 1251, QStringLiteral("plain\r\ntext")},
        {"empty", "", 1251, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ombrix::DecodeText(c.bytes, c.codePage), c.text);
    }
    // Neither input passes as UTF-16: "odd" has an odd byte count, and "even" is four ASCII bytes.
    EXPECT_FALSE(ombrix::LooksLikeUtf16(QByteArray("odd")));
    EXPECT_FALSE(ombrix::LooksLikeUtf16(QByteArray("even")));
}

} // namespace
