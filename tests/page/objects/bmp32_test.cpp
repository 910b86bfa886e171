// The 32-bit BMP stream of clock faces: the layout written, alpha kept, the row orders and mask
// forms read, and damaged headers refused without reading or allocating past the bytes present.
#include "page/objects/Bmp32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using ombrix::readBmp32;
using ombrix::writeBmp32;

namespace {

TBitmap32 pattern(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32Of(std::uint8_t(x * 40), std::uint8_t(y * 30), std::uint8_t(x + y), std::uint8_t(x * 17 + y * 5)));
    }
    return b;
}

bool samePixels(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() && std::memcmp(a.Bits(), b.Bits(), a.ByteSize()) == 0;
}

void put32(QByteArray& b, int at, std::uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

} // namespace

TEST(Bmp32, HeaderLayout)
{
    const QByteArray b = writeBmp32(pattern(3, 2));
    ASSERT_EQ(b.size(), 54 + 3 * 2 * 4);
    EXPECT_EQ(b.left(2), QByteArray("BM"));
    EXPECT_EQ(b.mid(2, 4), QByteArray::fromHex("4e000000"));  // file size 78
    EXPECT_EQ(b.mid(10, 4), QByteArray::fromHex("36000000")); // pixels at 54
    EXPECT_EQ(b.mid(14, 4), QByteArray::fromHex("28000000")); // info header 40
    EXPECT_EQ(b.mid(18, 4), QByteArray::fromHex("03000000"));
    EXPECT_EQ(b.mid(22, 4), QByteArray::fromHex("feffffff")); // -2: top-down rows
    EXPECT_EQ(b.mid(26, 4), QByteArray::fromHex("01002000")); // 1 plane, 32 bits
    EXPECT_EQ(b.mid(30, 4), QByteArray(4, '\0'));              // no compression
    EXPECT_EQ(b.mid(34, 4), QByteArray::fromHex("18000000")); // 24 pixel bytes
    // First pixel B, G, R, A of (0, 0).
    EXPECT_EQ(b.mid(54, 4), QByteArray::fromHex("00000000"));
    EXPECT_EQ(b.mid(58, 4), QByteArray::fromHex("01002811")); // x=1: R 40, G 0, B 1, A 17
}

TEST(Bmp32, RoundTripKeepsAlpha)
{
    for (auto [w, h] : {std::pair {1, 1}, {3, 2}, {5, 7}, {33, 1}, {1, 17}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(w).arg(h).toStdString());
        const TBitmap32 source = pattern(w, h);
        TBitmap32 read;
        QString error;
        ASSERT_TRUE(readBmp32(writeBmp32(source), read, &error)) << error.toStdString();
        EXPECT_TRUE(samePixels(read, source));
    }
    TBitmap32 read = pattern(2, 2);
    ASSERT_TRUE(readBmp32(writeBmp32(TBitmap32()), read));
    EXPECT_TRUE(read.Empty());
}

TEST(Bmp32, OtherForms)
{
    const TBitmap32 source = pattern(4, 3);
    const QByteArray topDown = writeBmp32(source);

    // Bottom-up rows (positive height).
    QByteArray bottomUp = topDown.left(54);
    put32(bottomUp, 22, 3);
    for (int y = 2; y >= 0; --y)
        bottomUp.append(reinterpret_cast<const char*>(source.ScanLine(y)), 16);
    TBitmap32 read;
    ASSERT_TRUE(readBmp32(bottomUp, read));
    EXPECT_TRUE(samePixels(read, source));

    // Bit-field masks in B, G, R order after the info header, pixels after them.
    QByteArray masked = topDown.left(54);
    put32(masked, 30, 3);
    put32(masked, 10, 66);
    masked.append(QByteArray::fromHex("0000ff0000ff0000ff000000"));
    masked.append(topDown.mid(54));
    ASSERT_TRUE(readBmp32(masked, read));
    EXPECT_TRUE(samePixels(read, source));

    // A pixel offset short of the headers (stored relative by some writers) means "right after".
    QByteArray relative = topDown;
    put32(relative, 10, 0);
    ASSERT_TRUE(readBmp32(relative, read));
    EXPECT_TRUE(samePixels(read, source));

    // Trailing bytes after the pixels are ignored.
    ASSERT_TRUE(readBmp32(topDown + QByteArray(7, 'x'), read));
    EXPECT_TRUE(samePixels(read, source));
}

TEST(Bmp32, DamagedStreamsAreRefused)
{
    const QByteArray good = writeBmp32(pattern(4, 3));
    struct Case {
        const char* name;
        int at;
        std::uint32_t value;
        int bytes;
    };
    const Case cases[] = {
        {"signature", 0, 0x4D43, 2},
        {"24 bits", 28, 24, 2},
        {"RLE compression", 30, 1, 4},
        {"other masks", 30, 3, 4}, // followed by pixel bytes, not B, G, R masks
        {"huge width", 18, 60000, 4},
        {"huge height", 22, 0x7FFFFFFF, 4},
        {"most negative height", 22, 0x80000000u, 4},
        {"negative width", 18, 0xFFFFFFFFu, 4},
        {"width beyond any picture", 18, 0x01000000, 4},
        {"info header past the end", 14, 0x7FFFFFF0, 4},
        {"info header too small", 14, 12, 4},
        {"pixels past the end", 10, 60, 4},
        {"pixels far past the end", 10, 0xFFFFFFF0u, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bad = good;
        std::memcpy(bad.data() + c.at, &c.value, std::size_t(c.bytes));
        TBitmap32 kept = pattern(2, 2);
        QString error;
        EXPECT_FALSE(readBmp32(bad, kept, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(samePixels(kept, pattern(2, 2)));
    }

    // Every cut of the stream fails, the whole one reads.
    for (int n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        TBitmap32 read;
        EXPECT_FALSE(readBmp32(good.left(n), read));
    }

    // Random damage: no crash, and what reads never claims more pixels than the bytes held.
    std::mt19937 random(77);
    for (int round = 0; round < 5000; ++round) {
        QByteArray bad = good;
        const int flips = 1 + int(random() % 3);
        for (int i = 0; i < flips; ++i)
            bad[int(random() % 54)] = char(random());
        TBitmap32 read;
        if (readBmp32(bad, read)) {
            ASSERT_LE(qint64(read.ByteSize()), qint64(bad.size()));
        }
    }
}

TEST(Bmp32, MasksAreReadOnlyFromBytesPresent)
{
    // An info header of 41 to 51 bytes ends inside the masks. The stream below is 58 bytes (a
    // 44-byte info header, a 0 x 3 picture) and the rest of the right masks lie in memory just
    // past its end: a reader that takes them from there accepts the stream.
    QByteArray memory = writeBmp32(TBitmap32()).left(54);
    put32(memory, 14, 44);
    put32(memory, 22, 3);
    put32(memory, 30, 3);
    memory.append(QByteArray::fromHex("0000ff0000ff0000ff000000"));
    for (int infoSize = 41; infoSize <= 51; ++infoSize) {
        SCOPED_TRACE(infoSize);
        put32(memory, 14, std::uint32_t(infoSize));
        const QByteArray stream = QByteArray::fromRawData(memory.constData(), 14 + infoSize);
        TBitmap32 kept = pattern(2, 2);
        QString error;
        EXPECT_FALSE(readBmp32(stream, kept, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("masks"))) << error.toStdString();
        EXPECT_TRUE(samePixels(kept, pattern(2, 2)));
    }

    // With the masks all present after such a header, the pixels follow the masks.
    const TBitmap32 source = pattern(2, 2);
    QByteArray whole = memory;
    put32(whole, 14, 46);
    put32(whole, 18, 2);
    put32(whole, 22, std::uint32_t(-2));
    put32(whole, 10, 0);
    whole.append(reinterpret_cast<const char*>(source.Bits()), 16);
    TBitmap32 read;
    ASSERT_TRUE(readBmp32(whole, read));
    EXPECT_TRUE(samePixels(read, source));
}

TEST(Bmp32, PicturesWithoutPixelsReadEmpty)
{
    for (auto [w, h] : {std::pair {0, 3}, {3, 0}, {0, 0}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(w).arg(h).toStdString());
        QByteArray stream = writeBmp32(TBitmap32());
        put32(stream, 18, std::uint32_t(w));
        put32(stream, 22, std::uint32_t(h));
        TBitmap32 read = pattern(2, 2);
        ASSERT_TRUE(readBmp32(stream, read));
        EXPECT_TRUE(read.Empty());
    }
}
