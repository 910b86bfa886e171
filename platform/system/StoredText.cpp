#include "platform/system/StoredText.h"

#include "platform/system/AnsiText.h"

#include <QStringDecoder>

#include <algorithm>

namespace ombrix {

QByteArray unicodeToStored(const QString& text)
{
    // The code page's bytes only where storedToUnicode takes them back as this text: they may be
    // well-formed UTF-8 ("片头" under 936, "Ã©" under 1252) and would then read as another name.
    const QByteArray ansi = unicodeToAnsi(text);
    if (storedToUnicode(ansi) == text)
        return ansi;
    return text.toUtf8();
}

QString storedToUnicode(const QByteArray& bytes)
{
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        if (!utf8.hasError())
            return text;
    }
    return ansiToUnicode(bytes);
}

} // namespace ombrix
