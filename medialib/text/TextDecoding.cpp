#include "medialib/text/TextDecoding.h"

#include "medialib/text/CodePages.h"

#include <QStringDecoder>

#include <cstdint>

namespace ombrix {

namespace {

QString utf16Units(const char* data, qsizetype size, bool bigEndian)
{
    QString text(size / 2, Qt::Uninitialized);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const unsigned char a = bytes[2 * i];
        const unsigned char b = bytes[2 * i + 1];
        text[i] = QChar(bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a));
    }
    return text;
}

} // namespace

bool LooksLikeUtf16(const QByteArray& Bytes)
{
    if (Bytes.size() >= 2) {
        const auto b0 = std::uint8_t(Bytes[0]);
        const auto b1 = std::uint8_t(Bytes[1]);
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF))
            return true;
    }
    if (Bytes.size() < 2 || Bytes.size() % 2 != 0)
        return false;
    qsizetype zeroHigh = 0;
    qsizetype zeroLow = 0;
    for (qsizetype i = 0; i + 1 < Bytes.size(); i += 2) {
        zeroLow += Bytes[i] == 0;
        zeroHigh += Bytes[i + 1] == 0;
    }
    const qsizetype pairs = Bytes.size() / 2;
    return zeroHigh * 2 > pairs && zeroLow * 10 < pairs;
}

QString DecodeText(const QByteArray& Bytes, int FallbackCodePage)
{
    const auto* b = reinterpret_cast<const unsigned char*>(Bytes.constData());
    const qsizetype n = Bytes.size();
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return utf16Units(Bytes.constData() + 2, n - 2, false);
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return utf16Units(Bytes.constData() + 2, n - 2, true);
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return QString::fromUtf8(Bytes.constData() + 3, n - 3);
    if (LooksLikeUtf16(Bytes))
        return utf16Units(Bytes.constData(), n, false);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(Bytes);
    if (!utf8.hasError())
        return text;
    AnsiToWideCodePage(FallbackCodePage, Bytes, text);
    return text;
}

} // namespace ombrix
