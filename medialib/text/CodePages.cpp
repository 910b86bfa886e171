/*
 * Converts one-byte text to UTF-16 by a font's code page. FontCodePage maps the character set,
 * FontCharToWide and StyleCharToWide pass that page to AnsiCharToWide, and AnsiToWideCodePage uses
 * the same path. Under code page 1254, six Azerbaijani byte values are looked up in a table before
 * the platform conversion runs. KeyboardLayoutCodePage maps the input method's language to the
 * same code page numbers.
 */
#include "medialib/text/CodePages.h"

#include "medialib/text/TFont.h"
#include "medialib/text/TNewFontDialog.h"
#include "platform/system/AnsiText.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QLocale>

namespace {

constexpr std::uint8_t RUSSIAN_CHARSET = 204;
constexpr int AzerbaijaniCodePage = 1254;

// The Azerbaijani fonts put their extra letters on these byte values, ahead of the code page.
struct AzerbaijaniByte {
    std::uint8_t byte;
    char16_t unit;
};
constexpr AzerbaijaniByte AzerbaijaniBytes[] = {
    {52, u'\u018F'},  {63, u'\u0259'},  {71, u'\u011E'},
    {103, u'\u011F'}, {170, u'\u015E'}, {186, u'\u015F'},
};

} // namespace

int FontCodePage(const TFont& font)
{
    switch (font.Charset()) {
    case BALTIC_CHARSET:
        return 1257;
    case RUSSIAN_CHARSET:
        return 1251;
    default:
        return 0;
    }
}

int TextFileCodePage(const TFont& font)
{
    // A Baltic font gives 0 here rather than 1257, so text files for Baltic styles read in the
    // configured code page.
    return font.Charset() == BALTIC_CHARSET ? 0 : FontCodePage(font);
}

QChar AnsiCharToWide(const QByteArray& ansiText, int codePage)
{
    if (ansiText.isEmpty())
        return QChar();
    // A byte found in the table returns at once and skips the code page; any other byte falls
    // through to the normal conversion.
    if (codePage == AzerbaijaniCodePage) {
        const auto first = std::uint8_t(ansiText.at(0));
        for (const AzerbaijaniByte& b : AzerbaijaniBytes) {
            if (b.byte == first)
                return QChar(b.unit);
        }
    }
    // The whole text goes in so a double-byte code page sees its lead byte's partner.
    const QString wide = ombrix::ansiToUnicode(ansiText, codePage);
    // If the conversion yields nothing, the result is the null character, the same as for empty
    // input.
    return wide.isEmpty() ? QChar() : wide.at(0);
}

QChar StyleCharToWide(const QByteArray& ansiText, const TNewFontDialog& style)
{
    return FontCharToWide(ansiText, style.Font());
}

QChar FontCharToWide(const QByteArray& ansiText, const TFont& font)
{
    return AnsiCharToWide(ansiText, FontCodePage(font));
}

void AnsiToWideCodePage(int codePage, const QByteArray& ansiText, QString& wideText)
{
    if (codePage != AzerbaijaniCodePage) {
        wideText = ombrix::ansiToUnicode(ansiText, codePage);
        return;
    }
    // Under 1254 each byte is converted on its own. A byte the code page cannot turn into a
    // character appends a null QChar, so the output keeps one unit per input byte.
    wideText.clear();
    wideText.reserve(ansiText.size());
    for (qsizetype i = 0; i < ansiText.size(); ++i)
        wideText.append(AnsiCharToWide(ansiText.mid(i, 1), codePage));
}

int KeyboardLayoutCodePage()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || !QGuiApplication::inputMethod())
        return 0;
    switch (QGuiApplication::inputMethod()->locale().language()) {
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
    case QLocale::Kazakh:
        return 1251;
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian:
        return 1257;
    case QLocale::Azerbaijani:
        return 1254;
    default:
        return 0;
    }
}
