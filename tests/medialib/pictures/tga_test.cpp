// The TGA reader and writer: round trips, files built byte by byte in the test (row order,
// 24-bit alpha, packets), the writer's exact packets, and damaged files that must neither crash
// nor allocate beyond the picture limits.
#include "medialib/pictures/TgaCodec.h"

#include "medialib/pictures/PictureCodecs.h"
#include "medialib/pictures/PictureLoader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace ombrix;

namespace {

// Builds the 18-byte header the codec reads (TgaHeaderSize), then idLength filler bytes as the
// image ID. Byte 0 holds the ID length, byte 2 the image type, bytes 12 to 15 the width and height
// low byte first, byte 16 the bits per pixel, and byte 17 the descriptor. For example, a width of
// 300 is stored as 0x2C, 0x01.
QByteArray header(int type, int width, int height, int depth, int descriptor, int idLength = 0)
{
    QByteArray h(TgaHeaderSize, '\0');
    h[0] = char(idLength);
    h[2] = char(type);
    h[12] = char(width & 0xFF);
    h[13] = char(width >> 8);
    h[14] = char(height & 0xFF);
    h[15] = char(height >> 8);
    h[16] = char(depth);
    h[17] = char(descriptor);
    return h + QByteArray(idLength, 'i');
}

// Each int is narrowed to a char, so values such as 0x81 or 0xFF land as the raw bytes a packet
// header needs.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Fills a bitmap from a seeded generator, so the same arguments always give the same picture. With
// withRuns set, about two in three pixels after the first in each row copy their left neighbour.
// The short-circuit means the generator is drawn from less often when withRuns is false, so the
// two settings give different colours for the same seed.
TBitmap32 pattern(int width, int height, std::uint32_t seed, bool withRuns)
{
    TBitmap32 bitmap(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Runs of equal pixels next to single ones, so both packet kinds occur.
            const bool repeat = withRuns && x > 0 && (random() % 3) != 0;
            bitmap.SetPixel(x, y, repeat ? bitmap.Pixel(x - 1, y) : Color32(random()));
        }
    }
    return bitmap;
}

// ASSERT leaves only this helper, and does so at the first differing pixel. That keeps a bad
// decode from flooding the log, but callers continue after a failure.
void expectSamePixels(const TBitmap32& expected, const TBitmap32& actual)
{
    ASSERT_EQ(expected.Width(), actual.Width());
    ASSERT_EQ(expected.Height(), actual.Height());
    for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x)
            ASSERT_EQ(expected.Pixel(x, y), actual.Pixel(x, y)) << "at " << x << ", " << y;
}

// The alpha 0x80 is neither 0 nor 255, so a codec that dropped or forced alpha would show here. In
// the file, A is stored B, G, R, A, which gives the bytes 0x33 0x22 0x11 0x80.
constexpr Color32 A = 0x80112233;
constexpr Color32 B = 0xFF445566;

} // namespace

TEST(Tga, RoundTripKeepsEveryPixelAndAlpha)
{
    struct Case { int width; int height; bool runLength; bool runs; };
    // Widths of 129 and 300 pass the 128-pixel packet limit, and rows without runs force long raw
    // packets.
    const Case cases[] = {{1, 1, false, false}, {1, 1, true, false}, {3, 2, true, true}, {33, 5, false, true},
                          {33, 5, true, true},  {300, 2, true, false}, {300, 3, true, true}, {129, 1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.runLength ? " rle" : " raw"));
        const TBitmap32 original = pattern(c.width, c.height, std::uint32_t(c.width * 7 + c.height), c.runs);
        const TgaEncodeResult encoded = encodeTga(original, c.runLength);
        ASSERT_TRUE(encoded.ok) << encoded.error.toStdString();
        // Writer output decodes the same in both modes, which holds only if no packet the writer
        // makes spans the end of a row.
        for (TgaRunRows mode : {TgaRunRows::PerRow, TgaRunRows::AcrossRows}) {
            TBitmap32 loaded;
            const TgaLoadResult result = decodeTga(encoded.data, loaded, mode);
            ASSERT_EQ(result.status, TgaLoadStatus::Loaded) << result.error.toStdString();
            expectSamePixels(original, loaded);
        }
    }
}

TEST(Tga, WriterStoresTheExactHeaderAndPackets)
{
    TBitmap32 twoByTwo(2, 2);
    twoByTwo.Clear(A);
    const QByteArray raw = encodeTga(twoByTwo, false).data;
    // 18 header bytes plus 2 x 2 pixels of 4 bytes. The descriptor 0x28 sets the top-row-first bit
    // (0x20) together with 8 alpha bits.
    EXPECT_EQ(raw.size(), 18 + 16);
    EXPECT_EQ(raw.left(18), header(2, 2, 2, 32, 0x28));

    TBitmap32 aab(3, 1);
    aab.SetPixel(0, 0, A);
    aab.SetPixel(1, 0, A);
    aab.SetPixel(2, 0, B);
    const QByteArray a = bytes({0x33, 0x22, 0x11, 0x80});
    const QByteArray b = bytes({0x66, 0x55, 0x44, 0xFF});
    // A packet header with the high bit set is a run, and its low seven bits hold the count minus
    // one. So 0x81 is a run of two A's, and 0x00 is a raw packet of one pixel, B.
    EXPECT_EQ(encodeTga(aab, true).data, header(10, 3, 1, 32, 0x28) + bytes({0x81}) + a + bytes({0x00}) + b);

    TBitmap32 flat(300, 1);
    flat.Clear(A);
    // 300 equal pixels split as 128 + 128 + 44. A full run is 0xFF, and the rest is 0x80 | 43.
    EXPECT_EQ(encodeTga(flat, true).data.mid(18), bytes({0xFF}) + a + bytes({0xFF}) + a + bytes({0x80 | 43}) + a);

    // All different: raw packets of 128, 128 and 44.
    TBitmap32 distinct(300, 1);
    for (int x = 0; x < 300; ++x)
        distinct.SetPixel(x, 0, Color32(x));
    const QByteArray packed = encodeTga(distinct, true).data.mid(18);
    ASSERT_EQ(packed.size(), 3 + 300 * 4);
    // Each raw header is 127, meaning 128 pixels. The next header sits after one header byte plus
    // 128 four-byte pixels, so the headers fall at 0, 513 and 1026, and the last holds 43, meaning
    // 44.
    EXPECT_EQ(std::uint8_t(packed[0]), 127);
    EXPECT_EQ(std::uint8_t(packed[1 + 128 * 4]), 127);
    EXPECT_EQ(std::uint8_t(packed[2 + 256 * 4]), 43);

    // Raw pixels before a pair, then the run: A B C C -> raw 2, run 2.
    TBitmap32 abcc(4, 1);
    abcc.SetPixel(0, 0, 1);
    abcc.SetPixel(1, 0, 2);
    abcc.SetPixel(2, 0, 3);
    abcc.SetPixel(3, 0, 3);
    const QByteArray mixed = encodeTga(abcc, true).data.mid(18);
    // One raw header, two pixels, one run header and one pixel. The raw packet stops before the
    // pair, so the pair becomes a run.
    ASSERT_EQ(mixed.size(), 1 + 8 + 1 + 4);
    EXPECT_EQ(std::uint8_t(mixed[0]), 0x01);
    EXPECT_EQ(std::uint8_t(mixed[9]), 0x81);

    // An empty bitmap still yields a complete type-10 header, with zero width and height and no
    // packets.
    EXPECT_EQ(encodeTga(TBitmap32(), true).data, header(10, 0, 0, 32, 0x28));
}

TEST(Tga, ReaderFollowsRowOrderDepthAndImageId)
{
    // 24-bit, bottom row first, with a 3-byte image ID to skip: file row 0 is the bitmap's last.
    const QByteArray file24 = header(2, 2, 2, 24, 0x00, 3) + bytes({1, 2, 3, 4, 5, 6}) + bytes({7, 8, 9, 10, 11, 12});
    TBitmap32 bitmap;
    // The descriptor is 0, so the first file row is the bottom row, bitmap row 1. The three ID
    // bytes after the header must be skipped, or every pixel would shift.
    ASSERT_EQ(decodeTga(file24, bitmap).status, TgaLoadStatus::Loaded);
    // Bytes are stored B, G, R. Color32Of takes red first, and a 24-bit pixel gets alpha 255.
    EXPECT_EQ(bitmap.Pixel(0, 1), Color32Of(3, 2, 1, 255));
    EXPECT_EQ(bitmap.Pixel(1, 1), Color32Of(6, 5, 4, 255));
    EXPECT_EQ(bitmap.Pixel(0, 0), Color32Of(9, 8, 7, 255));

    // 32-bit run-length, top row first, alpha kept: row 0 = run of 2, row 1 = raw of 2.
    const QByteArray file32 = header(10, 2, 2, 32, 0x28) + bytes({0x81, 1, 2, 3, 4})
                              + bytes({0x01, 5, 6, 7, 8, 9, 10, 11, 0});
    ASSERT_EQ(decodeTga(file32, bitmap).status, TgaLoadStatus::Loaded);
    EXPECT_EQ(bitmap.Pixel(0, 0), Color32Of(3, 2, 1, 4));
    EXPECT_EQ(bitmap.Pixel(1, 0), Color32Of(3, 2, 1, 4));
    EXPECT_EQ(bitmap.Pixel(0, 1), Color32Of(7, 6, 5, 8));
    // The second raw pixel's alpha byte is 0, and it stays 0 instead of being forced opaque.
    EXPECT_EQ(bitmap.Pixel(1, 1), Color32Of(11, 10, 9, 0));

    // 24-bit run-length, bottom first.
    const QByteArray rle24 = header(10, 1, 2, 24, 0x00) + bytes({0x80, 1, 2, 3, 0x80, 4, 5, 6});
    ASSERT_EQ(decodeTga(rle24, bitmap).status, TgaLoadStatus::Loaded);
    EXPECT_EQ(bitmap.Pixel(0, 1), Color32Of(3, 2, 1, 255));
    EXPECT_EQ(bitmap.Pixel(0, 0), Color32Of(6, 5, 4, 255));
}

TEST(Tga, PacketsAcrossRowEnds)
{
    // One run of 4 over a 2 x 2 picture, then a run of 2 of another colour.
    const QByteArray file = header(10, 2, 2, 32, 0x28) + bytes({0x83, 1, 1, 1, 1, 0x81, 2, 2, 2, 2});
    TBitmap32 perRow;
    ASSERT_TRUE(decodeTga(file, perRow, TgaRunRows::PerRow).ok());
    // Each row takes its own packet: the rest of the first run is dropped.
    EXPECT_EQ(perRow.Pixel(0, 0), 0x01010101u);
    EXPECT_EQ(perRow.Pixel(0, 1), 0x02020202u);
    TBitmap32 across;
    ASSERT_TRUE(decodeTga(file, across, TgaRunRows::AcrossRows).ok());
    // In AcrossRows the first run's last two pixels fill row 1, and the second packet is never
    // read.
    EXPECT_EQ(across.Pixel(1, 1), 0x01010101u);
}

TEST(Tga, UnreadableDepthsAndTypesKeepTheBitmap)
{
    struct Case { const char* name; QByteArray file; TgaLoadStatus status; int width; int height; };
    // Each bitmap starts 5 x 5 and filled with A, so any write to it on a rejected file shows. An
    // uncompressed 2 x 2 32-bit file needs 16 pixel bytes, and 12 are too few. A short run-length
    // file, by contrast, still loads.
    const Case cases[] = {
        {"depth 16", header(2, 2, 2, 16, 0) + QByteArray(8, 'x'), TgaLoadStatus::UnsupportedDepth, 5, 5},
        {"depth 8 run-length", header(10, 2, 2, 8, 0), TgaLoadStatus::UnsupportedDepth, 5, 5},
        {"colour-mapped type", header(1, 3, 2, 24, 0), TgaLoadStatus::Failed, 5, 5},
        {"grey type announcing 8000 x 8000", header(3, 8000, 8000, 32, 0), TgaLoadStatus::Failed, 5, 5},
        {"run-length grey type", header(11, 8000, 8000, 32, 0) + QByteArray(15, '\x7f'), TgaLoadStatus::Failed, 5, 5},
        {"unknown type", header(0x6b, 2, 2, 24, 0) + QByteArray(12, 'x'), TgaLoadStatus::Failed, 5, 5},
        {"header cut", header(2, 2, 2, 32, 0).left(17), TgaLoadStatus::Failed, 5, 5},
        {"uncompressed, last row missing", header(2, 2, 2, 32, 0) + QByteArray(12, 'x'), TgaLoadStatus::Failed, 5, 5},
        {"too large", header(2, 0xFFFF, 0xFFFF, 32, 0), TgaLoadStatus::Failed, 5, 5},
        {"too many pixels", header(10, 32767, 32767, 32, 0), TgaLoadStatus::Failed, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap32 bitmap(5, 5);
        bitmap.Clear(A);
        const TgaLoadResult result = decodeTga(c.file, bitmap);
        EXPECT_EQ(result.status, c.status);
        // Only Failed counts as not ok; UnsupportedDepth leaves ok() true.
        EXPECT_EQ(result.status == TgaLoadStatus::Failed, !result.ok());
        EXPECT_EQ(bitmap.Width(), c.width);
        EXPECT_EQ(bitmap.Height(), c.height);
        if (c.status != TgaLoadStatus::Loaded) {
            EXPECT_EQ(bitmap.Pixel(4, 4), A);
        }
        if (c.status == TgaLoadStatus::Failed) {
            EXPECT_FALSE(result.error.isEmpty());
        }
    }
}

TEST(Tga, ShortRunLengthFileKeepsTheRowsItHas)
{
    TBitmap32 original(4, 3);
    original.Clear(A);
    // A 4-pixel row of one colour is one run header plus 4 bytes.
    const QByteArray full = encodeTga(original, true).data;   // one run packet per row: 5 bytes each
    TBitmap32 bitmap;
    // A cut inside the second row's packet: row 0 decoded, rows 1 and 2 transparent.
    ASSERT_EQ(decodeTga(full.left(18 + 5 + 3), bitmap).status, TgaLoadStatus::Loaded);
    EXPECT_EQ(bitmap.Pixel(3, 0), A);
    EXPECT_EQ(bitmap.Pixel(0, 1), 0u);
    EXPECT_EQ(bitmap.Pixel(3, 2), 0u);
}

TEST(TargaRleDecoder, StaysWithinItsBuffers)
{
    struct Case { const char* name; int depth; QByteArray packed; int asked; int produced; int consumed; };
    // Decode takes the pixels asked for, returns the count it produced and moves p past the bytes
    // it used. A packet cut short is not read at all, so p stays where it was. A run longer than
    // asked still moves p past the whole packet, as the 5 consumed bytes show. At depth 15 a pixel
    // takes 2 bytes, so 0x01 plus 4 bytes uses 5. At depth 8, 0x84 with one byte gives 5 pixels
    // from 2 bytes.
    const Case cases[] = {
        {"run longer than asked: pixels dropped, packet passed", 32, bytes({0x83, 1, 2, 3, 4, 0x00, 9, 9, 9, 9}), 2, 2, 5},
        {"raw packet cut off", 32, bytes({0x02, 1, 2, 3, 4, 5, 6, 7, 8}), 3, 0, 0},
        {"run cut off after a full one", 24, bytes({0x80, 1, 2, 3, 0x81, 4}), 4, 1, 4},
        {"depth 15: two bytes a pixel", 15, bytes({0x01, 1, 2, 3, 4}), 2, 2, 5},
        {"depth 8", 8, bytes({0x84, 7}), 5, 5, 2},
        {"nothing asked", 32, bytes({0x80, 1, 2, 3, 4}), 0, 0, 0},
        {"empty input", 32, QByteArray(), 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TTargaRLEDecoder decoder(c.depth);
        // The buffer has room for at least one pixel, even when asked is 0, plus 4 guard bytes of
        // 0xEE past that.
        std::vector<std::uint8_t> dest(std::size_t(std::max(c.asked, 1) * decoder.PixelSize()) + 4, 0xEE);
        const auto* begin = reinterpret_cast<const std::uint8_t*>(c.packed.constData());
        const std::uint8_t* p = begin;
        EXPECT_EQ(decoder.Decode(p, dest.data(), std::size_t(c.packed.size()), c.asked), c.produced);
        EXPECT_EQ(p - begin, c.consumed);
        // Nothing written past the pixels asked for.
        for (std::size_t i = std::size_t(c.asked * decoder.PixelSize()); i < dest.size(); ++i)
            EXPECT_EQ(dest[i], 0xEE) << i;
    }
}

// Encodes the pixels into a buffer of exactly MaxEncodedSize bytes followed by guard bytes, and
// checks the packets stay inside it and decode back to the pixels.
void expectEncodeWithinBound(const TTargaRLEDecoder& coder, const std::vector<std::uint8_t>& pixels)
{
    const std::size_t ps = std::size_t(coder.PixelSize());
    const int count = int(pixels.size() / ps);
    // Encode is given exactly MaxEncodedSize bytes. The 16 bytes after that bound must still hold
    // 0xEE when it returns.
    const std::size_t bound = coder.MaxEncodedSize(count);
    std::vector<std::uint8_t> packed(bound + 16, 0xEE);
    const std::size_t stored = coder.Encode(pixels.data(), packed.data(), count);
    ASSERT_LE(stored, bound) << count << " pixels";
    for (std::size_t i = bound; i < packed.size(); ++i)
        ASSERT_EQ(packed[i], 0xEE) << "guard byte " << i - bound;
    // One spare pixel of room lets an overlong decode write without leaving the vector. The spare
    // is cut off before comparing.
    std::vector<std::uint8_t> decoded(pixels.size() + ps);
    const std::uint8_t* p = packed.data();
    ASSERT_EQ(coder.Decode(p, decoded.data(), stored, count), count);
    // Decoding exactly the stored bytes must use every one of them, so Encode reports its size
    // exactly.
    ASSERT_EQ(std::size_t(p - packed.data()), stored);
    decoded.resize(pixels.size());
    ASSERT_EQ(decoded, pixels);
}

TEST(TargaRleEncoder, StaysWithinItsBoundAtEveryDepth)
{
    // Nine one-byte pixels A B B A B B A B B: a raw pixel before every run of two.
    expectEncodeWithinBound(TTargaRLEDecoder(8), {1, 2, 2, 1, 2, 2, 1, 2, 2});

    std::mt19937 random(4242);
    for (int depth : {8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        const TTargaRLEDecoder coder(depth);
        const std::size_t ps = std::size_t(coder.PixelSize());
        // Every row of up to 12 pixels made of two values, then long rows of three values.
        for (int length = 1; length <= 12; ++length) {
            // All 2^length rows of two values for lengths 1 to 12. Only each pixel's first byte
            // varies, and the others stay 0.
            for (unsigned bits = 0; bits < (1u << length); ++bits) {
                std::vector<std::uint8_t> pixels(std::size_t(length) * ps, 0);
                for (int i = 0; i < length; ++i)
                    pixels[std::size_t(i) * ps] = std::uint8_t((bits >> i) & 1);
                expectEncodeWithinBound(coder, pixels);
                // A fatal assert inside the helper returns only from the helper, so this check
                // stops the test at the first row that fails.
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        }
        for (int round = 0; round < 300; ++round) {
            // Random rows of up to 700 pixels with three values span several 128-pixel packets.
            const int length = 1 + int(random() % 700);
            std::vector<std::uint8_t> pixels(std::size_t(length) * ps, 0);
            for (int i = 0; i < length; ++i)
                pixels[std::size_t(i) * ps] = std::uint8_t(random() % 3);
            expectEncodeWithinBound(coder, pixels);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(Tga, DamagedFilesNeverCrash)
{
    TBitmap32 source = pattern(7, 5, 3, true);
    std::vector<QByteArray> files;
    for (bool rle : {false, true})
        files.push_back(encodeTga(source, rle).data);
    // 24-bit, bottom first, with an image ID.
    QByteArray file24 = header(10, 3, 3, 24, 0, 2);
    for (int i = 0; i < 3; ++i)
        file24 += bytes({0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    files.push_back(file24);

    std::mt19937 random(20240601);
    for (const QByteArray& file : files) {
        for (TgaRunRows mode : {TgaRunRows::PerRow, TgaRunRows::AcrossRows}) {
            // Every prefix, from empty to the whole file, is decoded. Only prefixes shorter than
            // the header must fail; longer ones may load partly or fail, as long as nothing
            // crashes.
            for (int cut = 0; cut <= file.size(); ++cut) {
                TBitmap32 bitmap;
                const TgaLoadResult result = decodeTga(file.left(cut), bitmap, mode);
                if (cut < TgaHeaderSize) {
                    EXPECT_FALSE(result.ok()) << cut;
                }
            }
            for (int round = 0; round < 2000; ++round) {
                QByteArray damaged = file;
                const int flips = 1 + int(random() % 3);
                for (int f = 0; f < flips; ++f)
                    damaged[int(random() % unsigned(damaged.size()))] = char(random());
                TBitmap32 bitmap;
                const TgaLoadResult result = decodeTga(damaged, bitmap, mode);
                if (result.status == TgaLoadStatus::Loaded) {
                    // Whatever a damaged header announces, a picture that loads has at most 2^26
                    // pixels.
                    EXPECT_LE(qint64(bitmap.Width()) * bitmap.Height(), qint64(1) << 26);
                }
            }
        }
    }
}

TEST(Tga, PictureLoaderReadsFilesWithoutFooter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TBitmap32 original = pattern(9, 4, 11, true);
    struct Case { const char* name; QByteArray data; bool ownAlpha; };
    // The upper-case extension must be read as well. The 24-bit file has no alpha of its own, so
    // ownAlpha is expected false.
    const Case cases[] = {
        {"a.tga", encodeTga(original, true).data, true},
        {"b.TGA", encodeTga(original, false).data, true},
        {"c.tga", header(2, 1, 1, 24, 0) + bytes({1, 2, 3}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.data);
        file.close();
        const DecodedPicture picture = decodePictureFile(path);
        ASSERT_TRUE(picture.ok) << picture.error.toStdString();
        EXPECT_EQ(picture.ownAlpha, c.ownAlpha);
        if (c.ownAlpha)
            expectSamePixels(original, picture.bitmap);
        else
            EXPECT_EQ(picture.bitmap.Pixel(0, 0), Color32Of(3, 2, 1, 255));
    }
    TBitmap32 loaded;
    EXPECT_TRUE(LoadImageIntoBitmap32(dir.filePath("a.tga"), loaded, false));
    expectSamePixels(original, loaded);

    // A 16-bit file is not a picture the loader can show.
    QFile sixteen(dir.filePath("d.tga"));
    ASSERT_TRUE(sixteen.open(QIODevice::WriteOnly));
    sixteen.write(header(2, 1, 1, 16, 0) + bytes({1, 2}));
    sixteen.close();
    // decodeTga reports a 16-bit file as UnsupportedDepth, not Failed, but the picture loader
    // still returns not ok.
    EXPECT_FALSE(decodePictureFile(dir.filePath("d.tga")).ok);
}
