#include "page/objects/Bmp32.h"

#include <algorithm>
#include <cstring>

namespace ombrix {

namespace {

constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;
constexpr int BiRgb = 0;
constexpr int BiBitfields = 3;
constexpr qint64 MaskBytes = 12;   // red, green and blue masks
// Far beyond any picture a page holds; keeps width x height x 4 inside 64-bit arithmetic.
constexpr qint64 MaxSide = 1 << 16;

void putU16(QByteArray& out, std::uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void putU32(QByteArray& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

std::uint32_t getU32(const QByteArray& d, qint64 at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData()) + at;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint16_t getU16(const QByteArray& d, qint64 at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData()) + at;
    return std::uint16_t(p[0] | (p[1] << 8));
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QByteArray writeBmp32(const TBitmap32& bitmap)
{
    const int w = bitmap.Empty() ? 0 : bitmap.Width();
    const int h = bitmap.Empty() ? 0 : bitmap.Height();
    const std::uint32_t pixelBytes = std::uint32_t(w) * std::uint32_t(h) * 4;
    QByteArray out;
    out.reserve(FileHeaderSize + InfoHeaderSize + int(pixelBytes));
    out.append("BM", 2);
    putU32(out, FileHeaderSize + InfoHeaderSize + pixelBytes);
    putU32(out, 0);
    putU32(out, FileHeaderSize + InfoHeaderSize);
    putU32(out, InfoHeaderSize);
    putU32(out, std::uint32_t(w));
    putU32(out, std::uint32_t(-h)); // negative height: rows top-down, as held in memory
    putU16(out, 1);
    putU16(out, 32);
    putU32(out, BiRgb);
    putU32(out, pixelBytes);
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
    if (pixelBytes > 0)
        out.append(reinterpret_cast<const char*>(bitmap.Bits()), int(pixelBytes));
    return out;
}

bool readBmp32(const QByteArray& data, TBitmap32& bitmap, QString* error)
{
    const qint64 size = data.size();
    if (size < FileHeaderSize + InfoHeaderSize)
        return fail(error, QStringLiteral("BMP: header truncated (%1 bytes)").arg(size));
    if (data[0] != 'B' || data[1] != 'M')
        return fail(error, QStringLiteral("BMP: not a bitmap (no \"BM\" signature)"));
    const qint64 infoSize = getU32(data, 14);
    if (infoSize < InfoHeaderSize || infoSize > size - FileHeaderSize)
        return fail(error, QStringLiteral("BMP: info header size %1 does not fit").arg(infoSize));
    const qint64 width = std::int32_t(getU32(data, 18));
    const qint64 signedHeight = std::int32_t(getU32(data, 22));
    const int bitCount = getU16(data, 28);
    const std::uint32_t compression = getU32(data, 30);
    if (bitCount != 32)
        return fail(error, QStringLiteral("BMP: %1 bits per pixel, only 32 are read").arg(bitCount));

    qint64 headerEnd = FileHeaderSize + infoSize;
    if (compression == BiBitfields) {
        // The three masks always sit right after the 40-byte header: following a plain info
        // header, inside a larger one. An info header of 41 to 51 bytes holds only part of them,
        // so the pixels cannot start before the masks end, whatever the header size says.
        const qint64 masksAt = FileHeaderSize + InfoHeaderSize;
        headerEnd = std::max(headerEnd, masksAt + MaskBytes);
        if (headerEnd > size)
            return fail(error, QStringLiteral("BMP: colour masks truncated"));
        if (getU32(data, masksAt) != 0x00FF0000u || getU32(data, masksAt + 4) != 0x0000FF00u
            || getU32(data, masksAt + 8) != 0x000000FFu)
            return fail(error, QStringLiteral("BMP: colour masks other than B, G, R, A are not read"));
    } else if (compression != BiRgb) {
        return fail(error, QStringLiteral("BMP: compression %1 is not read").arg(compression));
    }

    const qint64 height = signedHeight < 0 ? -signedHeight : signedHeight;
    if (width < 0 || width > MaxSide || height > MaxSide)
        return fail(error, QStringLiteral("BMP: size %1 x %2 out of range").arg(width).arg(signedHeight));

    // Some writers store the pixel offset relative to a stream; anything short of the headers
    // means the pixels follow them directly.
    qint64 offset = getU32(data, 10);
    if (offset < headerEnd)
        offset = headerEnd;
    const qint64 pixelBytes = width * height * 4;
    if (offset > size || pixelBytes > size - offset)
        return fail(error, QStringLiteral("BMP: %1 x %2 pixels need %3 bytes, %4 present")
                               .arg(width).arg(height).arg(pixelBytes).arg(size - std::min(offset, size)));

    TBitmap32 result;
    if (pixelBytes == 0) {
        // A picture without pixels (width or height 0) is the empty bitmap; it has no rows to copy.
        bitmap = std::move(result);
        return true;
    }
    result.SetSize(int(width), int(height));
    if (result.Empty())
        return fail(error, QStringLiteral("BMP: no memory for %1 x %2 pixels").arg(width).arg(height));
    const char* pixels = data.constData() + offset;
    const qint64 rowBytes = width * 4;
    for (qint64 y = 0; y < height; ++y) {
        const qint64 sourceRow = signedHeight < 0 ? y : height - 1 - y;
        std::memcpy(result.ScanLine(int(y)), pixels + sourceRow * rowBytes, std::size_t(rowBytes));
    }
    bitmap = std::move(result);
    return true;
}

} // namespace ombrix
