#include "medialib/pictures/TgaCodec.h"

#include "medialib/pictures/PictureCodecs.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ombrix {

namespace {

constexpr std::uint8_t TypeTrueColour = 2;
constexpr std::uint8_t TypeRunLength = 10;
constexpr std::uint8_t DescriptorTopFirst = 0x20;
constexpr std::uint8_t DescriptorWritten = 0x28;   // top row first, 8 alpha bits
constexpr int MaxPacketPixels = 128;

std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

void putLe16(std::uint8_t* p, int value)
{
    p[0] = std::uint8_t(value);
    p[1] = std::uint8_t(value >> 8);
}

TgaLoadResult failure(const QString& error)
{
    TgaLoadResult result;
    result.status = TgaLoadStatus::Failed;
    result.error = error;
    return result;
}

// Puts count pixels of file depth 24 or 32 into a bitmap row; 24-bit pixels become opaque.
void storePixels(const std::uint8_t* src, int depth, Color32* dst, int count)
{
    if (depth == 32) {
        std::memcpy(dst, src, std::size_t(count) * 4);
        return;
    }
    for (int x = 0; x < count; ++x, src += 3)
        dst[x] = Color32Of(src[2], src[1], src[0], 255);
}

} // namespace

TTargaRLEDecoder::TTargaRLEDecoder(int colorDepth)
    : depth_(colorDepth)
    , pixelSize_(std::max(1, (colorDepth + 1) / 8))
{
}

int TTargaRLEDecoder::Decode(const std::uint8_t*& source, std::uint8_t* dest, std::size_t packedSize,
                             int pixelCount) const
{
    const std::size_t ps = std::size_t(pixelSize_);
    const std::uint8_t* p = source;
    const std::uint8_t* end = source + packedSize;
    int written = 0;
    while (written < pixelCount && p < end) {
        const std::uint8_t header = *p;
        const int count = (header & 0x7F) + 1;
        const bool run = (header & 0x80) != 0;
        const std::size_t packetBytes = 1 + (run ? ps : ps * std::size_t(count));
        if (std::size_t(end - p) < packetBytes)
            break;   // cut off: the packet's pixels are not all there
        const int used = std::min(count, pixelCount - written);
        std::uint8_t* d = dest + std::size_t(written) * ps;
        if (run) {
            for (int i = 0; i < used; ++i, d += ps)
                std::memcpy(d, p + 1, ps);
        } else {
            std::memcpy(d, p + 1, std::size_t(used) * ps);
        }
        written += used;
        p += packetBytes;
    }
    source = p;
    return written;
}

std::size_t TTargaRLEDecoder::MaxEncodedSize(int pixelCount) const
{
    if (pixelCount <= 0)
        return 0;
    const std::size_t n = std::size_t(pixelCount);
    const std::size_t packets = (n + MaxPacketPixels - 1) / MaxPacketPixels;
    // Every pixel stored once plus a header per packet. A raw packet ends at 128 pixels, at the
    // row's end or just before a run, so raw packets number at most one per 128 pixels and one
    // per run, plus the last. A run takes 1 + size bytes for two pixels or more: no more than
    // the pixels it replaces when they are two bytes or wider, so all-raw is the worst case.
    std::size_t bound = n * std::size_t(pixelSize_) + packets * 2;
    // One-byte pixels: a run of two costs as much as its pixels, so its header is not paid back,
    // and one raw pixel before each such run (A B B A B B ...) adds a header per three pixels.
    if (pixelSize_ == 1)
        bound += n / 3;
    return bound;
}

std::size_t TTargaRLEDecoder::Encode(const std::uint8_t* source, std::uint8_t* dest, int pixelCount) const
{
    const std::size_t ps = std::size_t(pixelSize_);
    auto same = [ps](const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, ps) == 0; };
    std::uint8_t* d = dest;
    int remaining = pixelCount;
    const std::uint8_t* s = source;
    while (remaining > 0) {
        // Pixels before the first two equal neighbours go out raw; two equal pixels already
        // make a run.
        int raw = 0;
        while (raw < remaining - 1 && !same(s + std::size_t(raw) * ps, s + std::size_t(raw + 1) * ps))
            ++raw;
        if (raw == remaining - 1)
            raw = remaining;
        raw = std::min(raw, MaxPacketPixels);
        int equal = 1;
        while (equal < remaining && equal < MaxPacketPixels && same(s, s + std::size_t(equal) * ps))
            ++equal;
        if (raw > 0) {
            *d++ = std::uint8_t(raw - 1);
            std::memcpy(d, s, std::size_t(raw) * ps);
            d += std::size_t(raw) * ps;
            s += std::size_t(raw) * ps;
            remaining -= raw;
        } else {
            *d++ = std::uint8_t((equal - 1) | 0x80);
            std::memcpy(d, s, ps);
            d += ps;
            s += std::size_t(equal) * ps;
            remaining -= equal;
        }
    }
    return std::size_t(d - dest);
}

TgaLoadResult decodeTga(const QByteArray& data, TBitmap32& bitmap, TgaRunRows runRows)
{
    if (data.size() < TgaHeaderSize)
        return failure(QStringLiteral("TGA: the file is shorter than its header"));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
    const std::size_t size = std::size_t(data.size());
    const int idLength = bytes[0];
    const int imageType = bytes[2];
    const int width = le16(bytes + 12);
    const int height = le16(bytes + 14);
    const int depth = bytes[16];
    const bool topFirst = (bytes[17] & DescriptorTopFirst) != 0;

    if (depth != 24 && depth != 32) {
        TgaLoadResult result;
        result.status = TgaLoadStatus::UnsupportedDepth;
        result.depth = depth;
        result.error = QStringLiteral("TGA: pixel depth %1 is not read").arg(depth);
        return result;
    }
    // Grey, colour-mapped and unknown image types are not read: refused before their announced
    // size is allocated (an 18-byte header could otherwise ask for a quarter of a gigabyte).
    if (imageType != TypeTrueColour && imageType != TypeRunLength)
        return failure(QStringLiteral("TGA: image type %1 is not read").arg(imageType));
    if (width > 0 && height > 0 && !pictureSizeAllowed(width, height))
        return failure(QStringLiteral("TGA: picture size %1 x %2 is outside the allowed size").arg(width).arg(height));

    const std::size_t pixelBytes = std::size_t(depth / 8);
    const std::size_t rowBytes = pixelBytes * std::size_t(width);
    const std::size_t start = std::min(size, std::size_t(TgaHeaderSize + idLength));
    const int rows = width > 0 ? height : 0;

    // The bytes must be able to hold the pixels the header claims before they are allocated. A
    // run-length packet is a header byte and at least one pixel value for at most 128 pixels;
    // a file that ends early still decodes what it has, but one that could never have held its
    // picture is refused.
    if (imageType == TypeRunLength) {
        const std::size_t packets = (size - start) / (1 + pixelBytes);
        if (std::size_t(width) * std::size_t(rows) > packets * MaxPacketPixels)
            return failure(QStringLiteral("TGA: %1 run-length bytes cannot hold %2 x %3 pixels")
                               .arg(size - start).arg(width).arg(height));
    }

    if (imageType == TypeTrueColour && size - start < rowBytes * std::size_t(rows))
        return failure(QStringLiteral("TGA: the file ends before its last row"));

    TgaLoadResult result;
    result.status = TgaLoadStatus::Loaded;
    result.depth = depth;

    TBitmap32 picture(width, height);
    auto targetRow = [&](int fileRow) { return picture.ScanLine(topFirst ? fileRow : rows - 1 - fileRow); };
    const std::uint8_t* p = bytes + start;
    const std::uint8_t* end = bytes + size;

    if (imageType == TypeTrueColour) {
        for (int r = 0; r < rows; ++r, p += rowBytes)
            storePixels(p, depth, targetRow(r), width);
    } else {
        const TTargaRLEDecoder decoder(depth);
        if (runRows == TgaRunRows::PerRow) {
            std::vector<std::uint8_t> row(rowBytes);
            for (int r = 0; r < rows; ++r) {
                const int got = decoder.Decode(p, row.data(), std::size_t(end - p), width);
                if (got == 0)
                    break;   // the packets ended: the rows left stay transparent
                storePixels(row.data(), depth, targetRow(r), got);
            }
        } else if (rows > 0) {
            std::vector<std::uint8_t> all(rowBytes * std::size_t(rows));
            const int got = decoder.Decode(p, all.data(), std::size_t(end - p), width * rows);
            for (int r = 0; r < rows && r * width < got; ++r)
                storePixels(all.data() + std::size_t(r) * rowBytes, depth, targetRow(r), std::min(width, got - r * width));
        }
    }
    bitmap = std::move(picture);
    return result;
}

TgaEncodeResult encodeTga(const TBitmap32& bitmap, bool runLength)
{
    TgaEncodeResult result;
    const int width = bitmap.Empty() ? 0 : bitmap.Width();
    const int height = bitmap.Empty() ? 0 : bitmap.Height();
    if (width > 0xFFFF || height > 0xFFFF) {
        result.error = QStringLiteral("TGA: a picture of %1 x %2 cannot be stored").arg(width).arg(height);
        return result;
    }
    std::uint8_t header[TgaHeaderSize] = {};
    header[2] = runLength ? TypeRunLength : TypeTrueColour;
    putLe16(header + 12, width);
    putLe16(header + 14, height);
    header[16] = 32;
    header[17] = DescriptorWritten;

    const std::size_t rowBytes = std::size_t(width) * 4;
    QByteArray& out = result.data;
    out.reserve(qsizetype(TgaHeaderSize + rowBytes * std::size_t(height)));
    out.append(reinterpret_cast<const char*>(header), TgaHeaderSize);
    if (runLength) {
        const TTargaRLEDecoder encoder(32);
        std::vector<std::uint8_t> packed(encoder.MaxEncodedSize(width));
        for (int y = 0; y < height; ++y) {
            const std::size_t n
                = encoder.Encode(reinterpret_cast<const std::uint8_t*>(bitmap.ScanLine(y)), packed.data(), width);
            out.append(reinterpret_cast<const char*>(packed.data()), qsizetype(n));
        }
    } else if (height > 0) {
        out.append(reinterpret_cast<const char*>(bitmap.Bits()), qsizetype(rowBytes * std::size_t(height)));
    }
    result.ok = true;
    return result;
}

} // namespace ombrix
