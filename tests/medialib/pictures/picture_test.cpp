// Picture loading: matte files and the alpha rule per format, the requested size, the narrow
// squeeze, stored names, and the failure picture for missing, wrong, oversized, truncated and
// corrupted files. Every picture is written by the test itself.
#include "medialib/pictures/PictureCodecs.h"
#include "medialib/pictures/PictureLoader.h"
#include "support/TgaHeader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <png.h>
#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>

// The largest single request made through operator new while a watch is on: pixel buffers are
// allocated that way, so a header that makes the decoder allocate its claim shows here.
namespace {
// Switched on only inside an AllocationWatch, so allocations made by test setup and by gtest
// itself outside a watch do not count.
std::atomic<bool> watchingAllocations {false};
// Holds the largest size seen since the last AllocationWatch began; only ever raised, never
// lowered, while watching.
std::atomic<std::size_t> largestAllocation {0};

// Every operator new and new[] in this test program lands here. It records the request's size when
// a watch is on, then allocates with malloc. It throws bad_alloc on failure, as a throwing
// operator new must.
void* watchedAllocation(std::size_t size)
{
    if (watchingAllocations.load(std::memory_order_relaxed)) {
        // Relaxed ordering is enough because the value is a plain maximum read after the load
        // under test has returned, not a signal between threads.
        std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
        // Raises the maximum without a lock. A failed exchange reloads the current value into
        // seen, and the loop stops once either this size is stored or another thread has already
        // stored something at least as large.
        while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
        }
    }
    // A zero-byte request still gets a distinct non-null pointer, as operator new requires, so it
    // asks malloc for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Scoped watch over LoadPictureWithMatte: construction resets the maximum and starts recording,
// destruction stops it. Watches share one global counter, so they must not nest or overlap.
struct AllocationWatch {
    AllocationWatch()
    {
        // Reset before switching on, so nothing from an earlier watch is mistaken for this load's
        // allocation.
        largestAllocation = 0;
        watchingAllocations = true;
    }
    ~AllocationWatch() { watchingAllocations = false; }
    // Read this before the watch is destroyed; afterwards the value stays put but no longer covers
    // later allocations.
    std::size_t largest() const { return largestAllocation; }
};
} // namespace

// The replacements are global for the whole test binary. Every deletion must therefore free with
// std::free, matching the malloc above, or memory from one would be released by the other
// allocator.
void* operator new(std::size_t size) { return watchedAllocation(size); }
void* operator new[](std::size_t size) { return watchedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms are replaced too, so that no default sized delete can release malloc memory
// through another allocator.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using PixelFn = std::function<QRgb(int x, int y)>;

// Paints pixel by pixel in ARGB32 and only then converts, so the same pixel function serves every
// format. Grey and indexed files get whatever values Qt's conversion gives.
QImage makeImage(int width, int height, QImage::Format format, const PixelFn& pixel)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, pixel(x, y));
    }
    // For Indexed8, Qt chooses the palette here; greyRamp has few enough distinct values that the
    // palette holds them exactly.
    return image.convertToFormat(format);
}

// Each channel varies with position at a different rate, so a pixel read from the wrong place or
// with channels swapped almost always differs.
QRgb colourful(int x, int y)
{
    return qRgb(x * 13 % 256, y * 29 % 256, (x * 7 + y * 3) % 256);
}

QRgb greyRamp(int x, int y)
{
    // Only multiples of 8 occur, at most 32 distinct greys, which keeps grey and palette
    // conversions lossless. Example: (3, 2) gives 48 + 16 = 64.
    const int v = (x * 16 + y * 8) % 256;
    return qRgb(v, v, v);
}

// Quality -1 leaves the writer's default; the progressive flag matters only to the JPEG writer.
void save(const QImage& image, const QString& path, const char* format, int quality = -1, bool progressive = false)
{
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    ASSERT_TRUE(writer.write(image)) << qPrintable(path) << ": " << qPrintable(writer.errorString());
}

// Same as save but into memory, for tests that damage or rewrite the bytes before they reach disk.
QByteArray encode(const QImage& image, const char* format, int quality = -1, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    // EXPECT rather than ASSERT because gtest's fatal assertions can only be used in functions
    // returning void; a failed write returns an empty array.
    EXPECT_TRUE(writer.write(image)) << qPrintable(writer.errorString());
    return bytes;
}

// Truncate makes each rewrite of the same path replace the previous bytes completely, which the
// truncation test relies on when writing shorter prefixes.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Byte 25 is the IHDR colour type: 8 signature bytes, 4 length, 4 chunk type, 4 width, 4 height
// and 1 bit depth come before it. Returns -1 when the file is too short.
int pngColourType(const QString& path)
{
    const QByteArray bytes = readBytes(path);
    return bytes.size() > 25 ? std::uint8_t(bytes[25]) : -1;
}

// The weights sum to 256, so white maps to exactly (256 × 255) >> 8 = 255 and black to 0. Pure red
// gives 15555 >> 8 = 60.
std::uint8_t intensityAlpha(Color32 c)
{
    return std::uint8_t((61 * RedOf(c) + 174 * GreenOf(c) + 21 * BlueOf(c)) >> 8);
}

// The failure picture: a white frame and band in its top-left corner and transparent gaps
// between the stripes, which no loaded picture (always opaque black outside) has.
bool isFailurePicture(const TBitmap32& bitmap)
{
    // A loaded picture padded to size is opaque black at the padding, and a picture without a
    // matte is opaque everywhere, so a white top-left pixel plus any mostly clear pixel picks out
    // the failure picture among the targets these tests check.
    if (bitmap.Empty() || bitmap.Pixel(0, 0) != Color32Of(255, 255, 255, 255))
        return false;
    const Color32* p = bitmap.Bits();
    const Color32* end = p + std::size_t(bitmap.Width()) * std::size_t(bitmap.Height());
    // Scans all Width × Height pixels; the size_t casts keep the count from overflowing int on
    // large targets.
    return std::any_of(p, end, [](Color32 c) { return AlphaOf(c) < 128; });
}

// Each test gets its own temporary folder, removed with the fixture, so file names can repeat
// between tests.
class PictureTest : public ::testing::Test {
protected:
    // Joins name onto the temporary folder; names may contain subfolders such as
    // "Logos/Station.png".
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
};

// ------------------------------------------------------------------------------------------
// The alpha rule

TEST_F(PictureTest, JpegTakesAlphaFromSameSizeMatte)
{
    // The picture and its matte share a base name, the matte taking ".matte" before the extension,
    // and both are 24 × 16, so the matte's intensity becomes the alpha.
    save(makeImage(24, 16, QImage::Format_RGB32, colourful), path("bg.jpg"), "jpg", 95);
    save(makeImage(24, 16, QImage::Format_RGB32, greyRamp), path("bg.matte.jpg"), "jpg", 95);
    // JPEG is lossy, so the expected values come from decoding the same files rather than from the
    // images that were saved.
    const ombrix::DecodedPicture picture = ombrix::decodePictureFile(path("bg.jpg"));
    const ombrix::DecodedPicture matte = ombrix::decodePictureFile(path("bg.matte.jpg"));
    // Both files must decode on their own before the combined load is checked.
    ASSERT_TRUE(picture.ok && matte.ok);

    TBitmap32 target;
    // -1 for height and width keeps the picture's own size; false leaves the width unsqueezed.
    ASSERT_TRUE(LoadPictureWithMatte(-1, -1, path("bg.jpg"), false, target));
    ASSERT_EQ(target.Width(), 24);
    ASSERT_EQ(target.Height(), 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 24; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            const Color32 got = target.Pixel(x, y);
            const Color32 m = matte.bitmap.Pixel(x, y);
            EXPECT_EQ(AlphaOf(got), intensityAlpha(m));
            // A second, looser check against the ramp before compression, so a matte that decoded
            // to the wrong picture would also fail.
            EXPECT_NEAR(AlphaOf(got), (x * 16 + y * 8) % 256, 6);   // the ramp, through JPEG
            // Masking the top byte drops alpha, so only red, green and blue are compared: the
            // matte must not change the colour.
            EXPECT_EQ(got & 0x00FFFFFFu, picture.bitmap.Pixel(x, y) & 0x00FFFFFFu);
        }
    }
}

TEST_F(PictureTest, MatteAlphaRuleByFormat)
{
    // Alpha runs from 1 to 255 and is never 0, so every pixel keeps some alpha from the file.
    const auto alphaRamp = [](int x, int y) { return qRgba(x * 10, y * 20, 90, 1 + (x * 11 + y * 17) % 255); };
    struct Case {
        const char* name;
        const char* file;
        const char* format;
        QImage::Format pixelFormat;
        PixelFn pixel;
        // Any other positive width means a matte of a different size, which is saved but must give
        // no alpha.
        int matteWidth;   // 0: no matte file; -1: a matte that is not a picture
        int pngType;      // expected IHDR colour type, -1 for other formats
        bool ownAlpha;
        bool exactColour; // lossless, and not stored premultiplied
    };
    // Expected alpha per case: the file's own alpha when ownAlpha, the matte's intensity only for
    // a matte exactly 20 wide, otherwise fully opaque. Missing, broken and other-size mattes
    // therefore all behave alike.
    const Case cases[] = {
        {"PNG RGB, same-size matte", "rgb.png", "png", QImage::Format_RGB32, colourful, 20, 2, false, true},
        {"PNG grey, same-size matte", "grey.png", "png", QImage::Format_Grayscale8, greyRamp, 20, 0, false, true},
        {"PNG palette, same-size matte", "pal.png", "png", QImage::Format_Indexed8, greyRamp, 20, 3, false, true},
        {"PNG RGB, other-size matte", "rgb2.png", "png", QImage::Format_RGB32, colourful, 21, 2, false, true},
        {"PNG RGB, no matte", "rgb3.png", "png", QImage::Format_RGB32, colourful, 0, 2, false, true},
        {"PNG RGB, broken matte", "rgb4.png", "png", QImage::Format_RGB32, colourful, -1, 2, false, true},
        {"PNG RGBA ignores matte", "rgba.png", "png", QImage::Format_ARGB32, alphaRamp, 20, 6, true, true},
        {"JPEG, other-size matte", "pic.jpg", "jpg", QImage::Format_RGB32, colourful, 19, -1, false, false},
        {"BMP, same-size matte", "pic.bmp", "bmp", QImage::Format_RGB32, colourful, 20, -1, false, true},
        {"TIFF with alpha ignores matte", "pic.tif", "tiff", QImage::Format_ARGB32, alphaRamp, 20, -1, true, false},
    };
    // The same-size matte used for the expectation; each case with matteWidth 20 saves an
    // identical picture as its matte.
    const QImage matteImage = makeImage(20, 12, QImage::Format_RGB32, greyRamp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.file));
        const QImage source = makeImage(20, 12, c.pixelFormat, c.pixel);
        save(source, file, c.format, 100);
        // Confirms Qt wrote the colour type the case is meant to test, so a change in how Qt saves
        // cannot quietly turn, say, the palette case into RGB.
        if (c.pngType >= 0) {
            ASSERT_EQ(pngColourType(file), c.pngType);
        }
        // Taken from the code under test, so the matte lands wherever the loader looks for it.
        const QString matteFile = ombrix::matteFileName(file);
        if (c.matteWidth > 0)
            save(makeImage(c.matteWidth, 12, QImage::Format_RGB32, greyRamp), matteFile, "png");
        else if (c.matteWidth < 0)
            writeBytes(matteFile, QByteArray("not a picture at all"));

        // A fresh target per case so no earlier case's size or pixels carry over.
        TBitmap32 target;
        ASSERT_TRUE(LoadPictureWithMatte(-1, -1, file, false, target));
        ASSERT_EQ(target.Width(), 20);
        ASSERT_EQ(target.Height(), 12);
        const QImage expected = source.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 20; ++x) {
                const Color32 got = target.Pixel(x, y);
                // Starts from opaque, the rule for every case that neither has its own alpha nor a
                // same-size matte.
                int alpha = 255;
                if (c.ownAlpha)
                    alpha = qAlpha(expected.pixel(x, y));
                else if (c.matteWidth == 20)
                    alpha = intensityAlpha(matteImage.pixel(x, y));
                ASSERT_EQ(AlphaOf(got), alpha) << "pixel " << x << "," << y;
                // Skipped for JPEG, which is lossy, and TIFF with alpha, which the case notes as
                // stored premultiplied.
                if (c.exactColour) {
                    ASSERT_EQ(got & 0x00FFFFFFu, expected.pixel(x, y) & 0x00FFFFFFu) << "pixel " << x << "," << y;
                }
            }
        }
    }
}

// Applies a matte straight onto a bitmap: the colour is kept and the alpha is replaced by the
// matte's weighted intensity, whatever alpha was there before.
TEST_F(PictureTest, MatteIntensityWeights)
{
    TBitmap32 picture(5, 1);
    // Alpha 77 is set beforehand to show it is overwritten rather than combined.
    picture.Clear(Color32Of(10, 20, 30, 77));
    const QRgb matte[5] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    // Worked values: white (61 + 174 + 21) × 255 >> 8 = 255; red 15555 >> 8 = 60; green 44370 >> 8
    // = 173; blue 5355 >> 8 = 20.
    const int alpha[5] = {0, 255, 60, 173, 20};   // (61 R + 174 G + 21 B) shr 8
    QImage image(5, 1, QImage::Format_RGB32);
    for (int x = 0; x < 5; ++x)
        image.setPixel(x, 0, matte[x]);
    save(image, path("w.matte.png"), "png");
    // The matte is found from the picture's name; w.png itself is never written, so only the matte
    // file is read here.
    ApplyMatteFile(picture, path("w.png"));
    for (int x = 0; x < 5; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(AlphaOf(picture.Pixel(x, 0)), alpha[x]);
        EXPECT_EQ(picture.Pixel(x, 0) & 0x00FFFFFFu, Color32Of(10, 20, 30, 0));
    }
}

// Only the final component's last extension is replaced; dots in folder names are ignored, and a
// name without an extension gets ".matte" appended. Both separators are recognised, and the
// extension's case is kept.
TEST(MatteFileName, ReplacesTheLastExtension)
{
    struct Case { const char* name; const char* matte; };
    const Case cases[] = {
        {"logo.png", "logo.matte.png"},
        {"/p/bg.jpg", "/p/bg.matte.jpg"},
        {"C:\\Logos\\a.b.TGA", "C:\\Logos\\a.b.matte.TGA"},
        {"/p.x/noext", "/p.x/noext.matte"},
        {"C:\\p.x\\noext", "C:\\p.x\\noext.matte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ombrix::matteFileName(QString::fromLatin1(c.name)), QString::fromLatin1(c.matte));
    }
}

// Every colour type, bit depth and interlacing libpng can write, decoded to 8-bit B, G, R, A.
struct PngLayout {
    // Used only to name the case in failure messages.
    const char* name;
    int colourType;
    int bitDepth;
    bool interlaced;
    // For grey, the transparent colour is pixel (0, 0)'s value; for palettes, one alpha per entry.
    bool transparentColour;   // a tRNS chunk
};

// A sample for channel c of pixel (x, y), within the bit depth.
unsigned pngSample(const PngLayout& l, int x, int y, int c)
{
    // Largest value the bit depth holds: 1 for 1 bit, 65535 for 16.
    const unsigned max = (1u << l.bitDepth) - 1;
    // The modulo keeps the sample within the depth. Example: 2-bit, pixel (1, 0), channel 0 gives
    // 37 % 4 = 1.
    return unsigned(x * 37 + y * 101 + c * 53 + (x * y) % 7) % (max + 1);
}

// libpng write callback: appends each block to the QByteArray passed as the io pointer.
void appendToByteArray(png_structp png, png_bytep data, std::size_t size)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The palette used for colour type 3: entry i is (i * 7, 255 - i, i * 3).
constexpr int PaletteSize = 256;

// Builds the PNG in memory with libpng directly, so layouts Qt's writer never produces, such as
// 2-bit grey or 16-bit grey with alpha, can be tested.
QByteArray writePng(const PngLayout& l, int width, int height)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Samples per pixel for the colour type; grey and palette have one.
    const int perPixel = l.colourType == PNG_COLOR_TYPE_RGB ? 3
        : l.colourType == PNG_COLOR_TYPE_RGB_ALPHA      ? 4
        : l.colourType == PNG_COLOR_TYPE_GRAY_ALPHA     ? 2
                                                        : 1;
    // Row buffers are sized as if every sample took at least a byte, more than packed depths need.
    const int bytesPerSample = l.bitDepth == 16 ? 2 : 1;
    // One extra byte per row, beyond that size.
    std::vector<std::vector<png_byte>> rows(std::size_t(height),
                                            std::vector<png_byte>(std::size_t(width * perPixel * bytesPerSample + 1)));
    for (int y = 0; y < height; ++y) {
        png_byte* row = rows[std::size_t(y)].data();
        // Packed samples are OR-ed into place below, so the row must start at zero.
        std::fill(row, row + rows[std::size_t(y)].size(), png_byte(0));
        // Bit offset within the row for depths 1, 2 and 4; reset per row because each PNG row
        // starts on a byte boundary.
        int bit = 0;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < perPixel; ++c) {
                const unsigned v = pngSample(l, x, y, c);
                if (l.bitDepth == 16) {
                    *row++ = png_byte(v >> 8);
                    *row++ = png_byte(v);
                } else if (l.bitDepth == 8) {
                    *row++ = png_byte(v);
                } else {   // packed, most significant bits first
                    // Places the sample most significant bits first. Example: 2-bit at bit offset
                    // 2 shifts by 8 - 2 - 2 = 4, filling bits 5 and 4 of the byte.
                    row[bit / 8] |= png_byte(v << (8 - l.bitDepth - bit % 8));
                    bit += l.bitDepth;
                }
            }
        }
    }
    // libpng reports errors by jumping back here; the struct is destroyed and an empty array
    // returned, which then fails to decode.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write " << l.name;
        return {};
    }
    // Output goes to out through the callback; no flush function is needed for memory.
    png_set_write_fn(png, &out, appendToByteArray, nullptr);
    // Compression and filter are the defaults; only size, depth, colour type and interlacing vary
    // between layouts.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), l.bitDepth, l.colourType,
                 l.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette colours wrap through png_byte, and expectedPngPixel computes them the same way, so i
    // * 7 above 255 still matches.
    png_color palette[PaletteSize];
    png_byte paletteAlpha[PaletteSize];
    for (int i = 0; i < PaletteSize; ++i) {
        palette[i] = {png_byte(i * 7), png_byte(255 - i), png_byte(i * 3)};
        paletteAlpha[i] = png_byte(i);
    }
    // Only as many entries as the depth can index: 2 for 1 bit, 16 for 4 bits, 256 for 8.
    if (l.colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, 1 << l.bitDepth);
    if (l.transparentColour) {
        png_color_16 key{};
        // The grey key is the value at pixel (0, 0), so at least one pixel matches it.
        key.gray = png_uint_16(pngSample(l, 0, 0, 0));
        // For palettes the alpha table gives entry i alpha i; for grey the key is the transparent
        // colour. Either way the loader must ignore it and load opaque.
        png_set_tRNS(png, info, paletteAlpha, l.colourType == PNG_COLOR_TYPE_PALETTE ? 1 << l.bitDepth : 0, &key);
    }
    // libpng takes an array of row pointers; the vectors in rows stay alive until the write is
    // done.
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// What the decoder must give for pixel (x, y): 16-bit samples cut to their high byte, small grey
// depths scaled to 0..255, palettes looked up, and alpha only where the colour type has it.
Color32 expectedPngPixel(const PngLayout& l, int x, int y)
{
    // Cuts 16-bit samples to their high byte and scales smaller depths to 0..255. Example: 2-bit
    // value 1 gives 255 / 3 = 85; 1-bit values give 0 or 255.
    const auto to8 = [&l](unsigned v) -> unsigned {
        if (l.bitDepth == 16)
            return v >> 8;
        return v * 255 / ((1u << l.bitDepth) - 1);
    };
    // Three-argument Color32Of is used where no alpha channel exists; the loaded pixel must match
    // that exactly.
    switch (l.colourType) {
    case PNG_COLOR_TYPE_GRAY: {
        const unsigned g = to8(pngSample(l, x, y, 0));
        return Color32Of(std::uint8_t(g), std::uint8_t(g), std::uint8_t(g));
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA: {
        const unsigned g = to8(pngSample(l, x, y, 0));
        return Color32Of(std::uint8_t(g), std::uint8_t(g), std::uint8_t(g), std::uint8_t(to8(pngSample(l, x, y, 1))));
    }
    // Palette indices are looked up without scaling, and the palette's tRNS alpha does not appear.
    case PNG_COLOR_TYPE_PALETTE: {
        const unsigned i = pngSample(l, x, y, 0);
        return Color32Of(std::uint8_t(i * 7), std::uint8_t(255 - i), std::uint8_t(i * 3));
    }
    case PNG_COLOR_TYPE_RGB:
        return Color32Of(std::uint8_t(to8(pngSample(l, x, y, 0))), std::uint8_t(to8(pngSample(l, x, y, 1))),
                         std::uint8_t(to8(pngSample(l, x, y, 2))));
    // Only colour type 6, RGB with alpha, reaches here, since the other four types have their own
    // cases.
    default:
        return Color32Of(std::uint8_t(to8(pngSample(l, x, y, 0))), std::uint8_t(to8(pngSample(l, x, y, 1))),
                         std::uint8_t(to8(pngSample(l, x, y, 2))), std::uint8_t(to8(pngSample(l, x, y, 3))));
    }
}

// Decodes each layout twice: through decodePng, to check the reported colour type and whether the
// picture has its own alpha, and through the loader, to check every pixel.
TEST_F(PictureTest, EveryPngLayoutDecodes)
{
    // Covers each colour type with at least one depth and at least one interlaced case, plus both
    // tRNS forms.
    const PngLayout layouts[] = {
        {"grey 1 bit", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"grey 2 bit interlaced", PNG_COLOR_TYPE_GRAY, 2, true, false},
        {"grey 4 bit", PNG_COLOR_TYPE_GRAY, 4, false, false},
        {"grey 8 bit with transparent colour", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"grey 16 bit", PNG_COLOR_TYPE_GRAY, 16, false, false},
        {"grey + alpha 8 bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"grey + alpha 16 bit interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false},
        {"palette 1 bit", PNG_COLOR_TYPE_PALETTE, 1, false, false},
        {"palette 4 bit interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, false},
        {"palette 8 bit with transparency", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"RGB 8 bit interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
        {"RGB 16 bit", PNG_COLOR_TYPE_RGB, 16, false, false},
        {"RGBA 8 bit", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {"RGBA 16 bit interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
    };
    // Odd sizes so packed rows end inside a byte and every interlace pass is partial.
    const int width = 13;
    // 13 × 7 does not divide into 8-bit bytes at depths below 8, and the Adam7 passes each cover
    // only part of it.
    const int height = 7;
    for (const PngLayout& l : layouts) {
        SCOPED_TRACE(l.name);
        // An empty array from a libpng failure makes the decode assert fail next.
        const QByteArray bytes = writePng(l, width, height);
        const ombrix::DecodedPicture decoded = ombrix::decodePng(bytes);
        ASSERT_TRUE(decoded.ok) << qPrintable(decoded.error);
        EXPECT_EQ(decoded.pngColorType, l.colourType);
        // Only grey with alpha and RGB with alpha carry an alpha channel; a transparent colour
        // does not count.
        const bool ownAlpha = l.colourType == PNG_COLOR_TYPE_GRAY_ALPHA || l.colourType == PNG_COLOR_TYPE_RGB_ALPHA;
        EXPECT_EQ(decoded.ownAlpha, ownAlpha);

        // Through the loader: a transparent colour is not an alpha channel, so those are opaque.
        writeBytes(path(QStringLiteral("layout.png")), bytes);
        TBitmap32 loaded;
        ASSERT_TRUE(LoadPictureWithMatte(-1, -1, path(QStringLiteral("layout.png")), false, loaded));
        ASSERT_EQ(loaded.Width(), width);
        ASSERT_EQ(loaded.Height(), height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(loaded.Pixel(x, y), expectedPngPixel(l, x, y)) << "pixel " << x << "," << y;
        }
    }
}

// Print shops hand over CMYK JPEGs; they are stored with inverted ink (255 = none), as Adobe
// writes them.
QByteArray writeCmykJpeg(int width, int height, const std::uint8_t cmyk[4])
{
    // Zero-initialised so libjpeg's fields start from a known state before jpeg_std_error and
    // jpeg_create_compress fill them.
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and grows it as needed; it is freed with std::free once
    // copied into the QByteArray.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    // Four components in CMYK; the samples are written as given, inverted ink and all.
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // Defaults must be set after the colour space, since jpeg_set_defaults derives its choices
    // from in_color_space.
    jpeg_set_defaults(&cinfo);
    // Quality 100 with baseline forced keeps the round trip within the ±2 allowed below.
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Every pixel of every row has the same four samples, so one row buffer serves all scanlines.
    std::vector<JSAMPLE> row(std::size_t(width) * 4);
    for (int x = 0; x < width; ++x)
        std::copy(cmyk, cmyk + 4, row.begin() + x * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Finishing flushes the last data into the buffer; size is valid only after this.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

// Worked numbers with inverted ink: red = 255 × 200 / 255 = 200, green = 128 × 200 / 255 ≈ 100,
// blue = 0 × 200 / 255 = 0.
TEST(JpegDecoder, CmykBecomesRgb)
{
    const std::uint8_t cmyk[4] = {255, 128, 0, 200};
    const ombrix::DecodedPicture decoded = ombrix::decodeJpeg(writeCmykJpeg(16, 8, cmyk));
    ASSERT_TRUE(decoded.ok) << qPrintable(decoded.error);
    ASSERT_EQ(decoded.bitmap.Width(), 16);
    EXPECT_FALSE(decoded.ownAlpha);
    // A pixel away from the edges, where compression is least likely to shift the colour.
    const Color32 c = decoded.bitmap.Pixel(7, 3);
    EXPECT_NEAR(RedOf(c), 200, 2);   // C x K / 255
    EXPECT_NEAR(GreenOf(c), 100, 2);
    EXPECT_NEAR(BlueOf(c), 0, 2);
    EXPECT_EQ(AlphaOf(c), 255);
}

// ------------------------------------------------------------------------------------------
// Size and squeeze

TEST_F(PictureTest, RequestedSizeCropsOrPadsWithOpaqueBlack)
{
    // PNG is lossless, so the loaded pixels can be compared exactly with the source.
    const QImage source = makeImage(100, 50, QImage::Format_RGB32, colourful);
    save(source, path("p.png"), "png");
    // Height comes before width, matching LoadPictureWithMatte's argument order.
    struct Case { const char* name; int height; int width; int wantW; int wantH; };
    // A size of -1 or 0 keeps the picture's own extent in that dimension; a larger one pads, a
    // smaller one crops, and both are measured from the top-left corner.
    const Case cases[] = {
        {"own size", -1, -1, 100, 50},
        {"zero means own", 0, 0, 100, 50},
        {"wider", -1, 200, 200, 50},
        {"taller", 80, -1, 100, 80},
        {"both larger", 70, 130, 130, 70},
        {"cropped", 20, 30, 30, 20},
        {"1 x 1", 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target starts at the wanted size, so the check would not notice a load that left it
        // unresized; the odd fill catches a load that leaves old pixels.
        TBitmap32 target(c.wantW, c.wantH);
        target.Clear(Color32Of(1, 2, 3, 4));   // old content must not survive
        ASSERT_TRUE(LoadPictureWithMatte(c.height, c.width, path("p.png"), false, target));
        ASSERT_EQ(target.Width(), c.wantW);
        ASSERT_EQ(target.Height(), c.wantH);
        for (int y = 0; y < c.wantH; ++y) {
            for (int x = 0; x < c.wantW; ++x) {
                // Inside the 100 × 50 source the pixel is copied unchanged; outside it is padding,
                // opaque black.
                const Color32 want = (x < 100 && y < 50) ? Color32(source.pixel(x, y)) : Color32Of(0, 0, 0, 255);
                ASSERT_EQ(target.Pixel(x, y), want) << "pixel " << x << "," << y;
            }
        }
    }
}

// The expected widths fit width × 45 / 64 rounded to nearest, halves to even: 32 gives 22.5, so
// 22; 96 gives 67.5, so 68. At least 1 is kept, as 1 gives 0.70 and still returns 1.
TEST(NarrowWidth, RoundsHalvesToEven)
{
    struct Case { int width; int narrow; };
    const Case cases[] = {{1, 1}, {2, 1}, {32, 22}, {96, 68}, {64, 45}, {720, 506}, {1024, 720}, {1920, 1350}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(ombrix::narrowWidth(c.width), c.narrow);
    }
}

// The boundary between white and black lands at 512 × 45 / 64 = 360 after squeezing, so columns
// 340 and 380 sit clear of any blending between them.
TEST_F(PictureTest, NarrowSqueezesWidthOnly)
{
    // Left half white, right half black, with a matte: the squeeze keeps the halves and the alpha.
    const auto halves = [](int x, int) { return x < 512 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); };
    save(makeImage(1024, 576, QImage::Format_RGB32, halves),
         path("wide.png"), "png");
    // A matte of grey 128 gives alpha (256 × 128) >> 8 = 128, which the squeezed pixels must keep.
    save(makeImage(1024, 576, QImage::Format_RGB32, [](int, int) { return qRgb(128, 128, 128); }),
         path("wide.matte.png"), "png");
    TBitmap32 target;
    // true asks for the squeeze: 1024 wide becomes 720 and the height stays 576.
    ASSERT_TRUE(LoadPictureWithMatte(-1, -1, path("wide.png"), true, target));
    EXPECT_EQ(target.Width(), 720);
    EXPECT_EQ(target.Height(), 576);
    // Alpha 128 at the corners shows that the matte is applied across the whole squeezed picture.
    EXPECT_EQ(target.Pixel(0, 0), Color32Of(255, 255, 255, 128));
    EXPECT_EQ(target.Pixel(340, 300), Color32Of(255, 255, 255, 128));
    EXPECT_EQ(target.Pixel(380, 300), Color32Of(0, 0, 0, 128));
    EXPECT_EQ(target.Pixel(719, 575), Color32Of(0, 0, 0, 128));

    // With a requested size the squeeze comes first, then the padding.
    ASSERT_TRUE(LoadPictureWithMatte(576, 800, path("wide.png"), true, target));
    // Asked for 800 wide, the squeezed 720 columns are padded, not stretched.
    EXPECT_EQ(target.Width(), 800);
    EXPECT_EQ(target.Pixel(719, 0), Color32Of(0, 0, 0, 128));
    // Column 720 is the first padded one, so it is opaque black with no alpha from the matte.
    EXPECT_EQ(target.Pixel(720, 0), Color32Of(0, 0, 0, 255));
}

// The wrappers must give the same pixels as LoadPictureWithMatte, including the squeeze, and
// failure pictures on a missing file.
TEST_F(PictureTest, WrappersLoadTheSameWay)
{
    save(makeImage(30, 10, QImage::Format_RGB32, colourful), path("w.png"), "png");
    TBitmap32 direct;
    // The squeezed width is taken from this direct load rather than computed here.
    ASSERT_TRUE(LoadPictureWithMatte(-1, -1, path("w.png"), true, direct));

    const TBitmap32 own = LoadImageToBitmap32(path("w.png"), true);
    TBitmap32 into;
    EXPECT_TRUE(LoadImageIntoBitmap32(path("w.png"), into, true));
    // Height 12, width 25: larger than the squeezed 21 × 10 in both directions, so both crop and
    // pad are reached.
    const TBitmap32 sized = LoadImageToBitmap32Sized(12, 25, path("w.png"), true);
    for (const TBitmap32* b : {&own, static_cast<const TBitmap32*>(&into)}) {
        ASSERT_EQ(b->Width(), direct.Width());
        ASSERT_EQ(b->Height(), direct.Height());
        // 21 × 10 covers the whole squeezed picture: by the narrowWidth ratio, 30 × 45 / 64 rounds
        // to 21.
        EXPECT_TRUE(std::equal(b->Bits(), b->Bits() + 21 * 10, direct.Bits()));
    }
    EXPECT_EQ(sized.Width(), 25);
    EXPECT_EQ(sized.Height(), 12);
    // Pixel (20, 9) is the last squeezed pixel; (22, 11) lies in the padding.
    EXPECT_EQ(sized.Pixel(20, 9), direct.Pixel(20, 9));
    EXPECT_EQ(sized.Pixel(22, 11), Color32Of(0, 0, 0, 255));

    // On a missing file the returning wrapper still gives a picture, the failure picture.
    EXPECT_TRUE(isFailurePicture(LoadImageToBitmap32(path("none.png"), false)));
    EXPECT_FALSE(LoadImageIntoBitmap32(path("none.png"), into, false));
    // The failure picture follows the requested width, 9, as in the sized failure cases below.
    EXPECT_EQ(LoadImageToBitmap32Sized(7, 9, path("none.png"), false).Width(), 9);
}

// Pages store Windows names; the loader and the matte lookup both resolve them, without
// regard to case.
TEST_F(PictureTest, StoredWindowsNames)
{
    // The folder is "Logos", while the stored name below spells it in capitals.
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Logos")));
    // The picture's own name differs in case from the stored name.
    save(makeImage(8, 8, QImage::Format_RGB32, colourful), path("Logos/Station.png"), "png");
    // A white matte gives alpha 255, the same as having no matte, so this first load cannot tell
    // whether the matte was found.
    save(makeImage(8, 8, QImage::Format_RGB32, [](int, int) { return qRgb(255, 255, 255); }),
         path("Logos/station.MATTE.png"), "png");
    save(makeImage(8, 8, QImage::Format_RGB32, [](int, int) { return qRgb(0, 0, 0); }),
         path("Logos/other.png"), "png");
    // Makes the loader resolve the Windows drive root inside the temporary folder; the guard
    // unsets it even when an assertion returns early.
    qputenv("OMBRIX_DRIVE_ROOT", dir_.path().toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("OMBRIX_DRIVE_ROOT"); });

    TBitmap32 target;
    // Both the folder and the file name differ in case from those on disk.
    ASSERT_TRUE(LoadPictureWithMatte(-1, -1, QStringLiteral("C:\\LOGOS\\station.png"), false, target));
    EXPECT_EQ(target.Width(), 8);
    EXPECT_EQ(AlphaOf(target.Pixel(3, 3)), 255);
    // The matte really was found: a black one makes the picture clear.
    save(makeImage(8, 8, QImage::Format_RGB32, [](int, int) { return qRgb(0, 0, 0); }),
         path("Logos/station.MATTE.png"), "png");
    // Same name again; with the black matte the alpha must now be 0, which shows the matte lookup
    // ignores case too.
    ASSERT_TRUE(LoadPictureWithMatte(-1, -1, QStringLiteral("C:\\LOGOS\\station.png"), false, target));
    EXPECT_EQ(AlphaOf(target.Pixel(3, 3)), 0);
    // A missing file still fails after the name is resolved, rather than falling back to another
    // file in the folder.
    EXPECT_FALSE(LoadPictureWithMatte(-1, -1, QStringLiteral("C:\\LOGOS\\missing.png"), false, target));
}

// ------------------------------------------------------------------------------------------
// Failure picture

TEST_F(PictureTest, FailurePictureSizes)
{
    // JPEG bytes under a .png name must fail, not be decoded by sniffing the content.
    writeBytes(path("fake.png"), encode(makeImage(10, 10, QImage::Format_RGB32, colourful), "jpg"));
    writeBytes(path("text.jpg"), QByteArray("hello"));
    writeBytes(path("empty.bmp"), QByteArray());
    // A folder with a picture's name must fail like a missing file.
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("folder.png")));
    struct Case { const char* name; const char* file; int height; int width; int wantW; int wantH; };
    // The failure picture takes the requested size only when both sides are positive. Otherwise it
    // is 240 × 240: one side given (-1, 100) or zeros fall back to that.
    const Case cases[] = {
        {"missing, own size", "none.png", -1, -1, 240, 240},
        {"missing, requested", "none.png", 30, 100, 100, 30},
        {"missing, one dimension requested", "none.jpg", -1, 100, 240, 240},
        {"missing, zero size", "none.jpg", 0, 0, 240, 240},
        {"missing, larger than the work picture", "none.jpg", 300, 500, 500, 300},
        {"JPEG named .png", "fake.png", 45, 60, 60, 45},
        {"JPEG named .png, own size", "fake.png", -1, -1, 240, 240},
        {"text named .jpg", "text.jpg", 20, 20, 20, 20},
        {"empty BMP", "empty.bmp", -1, -1, 240, 240},
        {"a folder", "folder.png", -1, -1, 240, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap32 target;
        // Every case returns false yet still fills the target, which the checks below rely on.
        EXPECT_FALSE(LoadPictureWithMatte(c.height, c.width, path(QString::fromLatin1(c.file)), false, target));
        EXPECT_EQ(target.Width(), c.wantW);
        EXPECT_EQ(target.Height(), c.wantH);
        EXPECT_TRUE(isFailurePicture(target));
    }
}

TEST(FailurePicture, LayoutAtFullSize)
{
    TBitmap32 target;
    // Arguments are height, then width: 300 high and 400 wide.
    DrawImageLoadFailure(300, 400, target, QStringLiteral("x.png"));
    ASSERT_EQ(target.Width(), 400);
    ASSERT_EQ(target.Height(), 300);
    const Color32 white = Color32Of(255, 255, 255, 255);
    // Frame along the edges, one inside, the band on top; between the stripes nothing.
    EXPECT_EQ(target.Pixel(0, 150), white);
    // The frame is two pixels wide on each edge: columns 0, 1, 398 and 399, and rows 298 and 299
    // at the bottom.
    EXPECT_EQ(target.Pixel(399, 150), white);
    EXPECT_EQ(target.Pixel(200, 299), white);
    EXPECT_EQ(target.Pixel(1, 150), white);
    EXPECT_EQ(target.Pixel(398, 150), white);
    EXPECT_EQ(target.Pixel(200, 298), white);
    // Row 15 is still inside the band at the top.
    EXPECT_EQ(target.Pixel(300, 15), white);
    int stripe = 0;
    int clear = 0;
    // Row 100 between the inner frame columns: 396 pixels, each either stripe or fully clear.
    for (int x = 2; x < 398; ++x) {
        const Color32 c = target.Pixel(x, 100);
        stripe += c == white;
        // A Color32 equal to 0 is transparent black, all four channels zero.
        clear += c == 0;
    }
    // More than an eighth white and more than half clear: there are stripes, with wider gaps
    // between them.
    EXPECT_GT(stripe, 396 / 8);
    EXPECT_GT(clear, 396 / 2);
}

// Sizes in page files are not trusted: a request no picture may have gives an empty target.
TEST_F(PictureTest, OversizedRequestLeavesTargetEmpty)
{
    // A small valid file, so the only cause of failure below is the requested size.
    save(makeImage(4, 4, QImage::Format_RGB32, colourful), path("s.png"), "png");
    TBitmap32 target(3, 3);
    // Unlike other failures, an oversized request gives no failure picture; the 3 × 3 target is
    // emptied instead.
    EXPECT_FALSE(LoadPictureWithMatte(100000, 100000, path("s.png"), false, target));
    EXPECT_TRUE(target.Empty());
    // The same holds when the file is missing, so the size check is not tied to decoding.
    EXPECT_FALSE(LoadPictureWithMatte(40000, 40000, path("none.png"), false, target));
    EXPECT_TRUE(target.Empty());
}

// ------------------------------------------------------------------------------------------
// Hostile and damaged files

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    // Chunk layout: 4-byte big-endian length, the 4-character type, the data, then the CRC.
    QByteArray chunk;
    const auto be32 = [&chunk](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.append(char((v >> shift) & 0xFF));
    };
    be32(quint32(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    chunk.append(body);
    // The CRC covers the type and data but not the length, as PNG requires; with it correct,
    // readers get past the chunk check to the size check.
    be32(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    return chunk;
}

// A signature, an IHDR and an IEND with no image data, so only the claimed size can matter.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    QByteArray ihdr;
    for (quint32 v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.append(char((v >> shift) & 0xFF));
    }
    // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace methods all 0.
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IEND", {});
}

// The JPEG with its frame header's height and width replaced.
QByteArray jpegClaiming(QByteArray jpeg, quint16 width, quint16 height)
{
    // The bound keeps the four size bytes read below within the array.
    for (int i = 0; i + 8 < jpeg.size(); ++i) {
        // The first baseline or progressive frame header; a Qt-written JPEG has one of these
        // before its scan data.
        if (std::uint8_t(jpeg[i]) == 0xFF && (std::uint8_t(jpeg[i + 1]) == 0xC0 || std::uint8_t(jpeg[i + 1]) == 0xC2)) {
            // After the two marker bytes come 2 bytes of length and 1 of precision, so the height
            // starts at offset 5 and the width at 7, both big-endian.
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// A 24-bit uncompressed BMP header, 14 bytes of file header and 40 of info header, followed by 16
// bytes of pixel data whatever size is claimed.
QByteArray bmpClaiming(qint32 width, qint32 height)
{
    QByteArray bmp(54, '\0');
    auto le32 = [&bmp](int at, qint32 v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = char((quint32(v) >> (8 * i)) & 0xFF);
    };
    // The offsets used here are: file size at 2, pixel data offset at 10, info header size at 14,
    // width at 18, height at 22, planes at 26 and bits per pixel at 28.
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The file size stated matches the header plus the 16 data bytes appended below.
    le32(2, 54 + 16);
    le32(10, 54);
    le32(14, 40);
    le32(18, width);
    le32(22, height);
    bmp[26] = 1;
    bmp[28] = 24;
    return bmp + QByteArray(16, '\x7f');
}

// Headers claiming sizes no picture may have, or none at all, must fail with the failure picture;
// AllocationWatch in the next test measures what is allocated, while this one checks the result.
TEST_F(PictureTest, HugeHeadersAreRefusedBeforeAllocating)
{
    const QByteArray jpeg = encode(makeImage(16, 16, QImage::Format_RGB32, colourful), "jpg", 90);
    struct Case { const char* name; const char* file; QByteArray bytes; };
    // 30000 × 30000 passes a limit on either side but not one on the area; 2^31 overflows a signed
    // width; zero sides and a header with no data must also fail.
    const Case cases[] = {
        {"PNG 100000 x 100000", "big1.png", pngHeaderOnly(100000, 100000)},
        {"PNG 30000 x 30000 (sides allowed, area not)", "big2.png", pngHeaderOnly(30000, 30000)},
        {"PNG 2^31 wide", "big3.png", pngHeaderOnly(0x80000000u, 1)},
        {"PNG zero wide", "zero.png", pngHeaderOnly(0, 10)},
        {"PNG header without data", "nodata.png", pngHeaderOnly(10, 10)},
        {"JPEG 65000 x 65000", "big.jpg", jpegClaiming(jpeg, 65000, 65000)},
        {"JPEG 0 high", "zero.jpg", jpegClaiming(jpeg, 16, 0)},
        {"JPEG 40000 x 16", "wide.jpg", jpegClaiming(jpeg, 40000, 16)},
        {"BMP 60000 x 60000", "big.bmp", bmpClaiming(60000, 60000)},
        {"BMP -5 wide", "neg.bmp", bmpClaiming(-5, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(QString::fromLatin1(c.file)), c.bytes);
        TBitmap32 target;
        EXPECT_FALSE(LoadPictureWithMatte(-1, -1, path(QString::fromLatin1(c.file)), false, target));
        // The failure picture's own 240, since -1 asks for no size.
        EXPECT_EQ(target.Width(), 240);
        EXPECT_TRUE(isFailurePicture(target));
    }
}

// An 18-byte run-length TGA header claiming width x height at 24 bits, bottom row first.
QByteArray tgaClaiming(quint16 width, quint16 height)
{
    // Type 10 is run-length true colour and the final 0 is the descriptor; pixels then run from
    // the bottom row up.
    return ombrix::test::tgaHeader(10, width, height, 24, 0);
}

// Headers within the size limit whose data is far too short for the picture must be refused from
// the data at hand, before the pixel buffer is allocated.
TEST_F(PictureTest, ClaimsTheBytesCannotHoldAllocateNothing)
{
    // Each file claims 8000 x 8000 (inside the size limit: 244 MiB of pixels) with a few
    // hundred bytes of data at most; the decoder must see that before allocating the picture.
    const QByteArray jpeg = encode(makeImage(16, 16, QImage::Format_RGB32, colourful), "jpg", 90);
    // Progressive JPEGs are decoded differently, so both kinds get the same claim.
    const QByteArray progressive = encode(makeImage(16, 16, QImage::Format_RGB32, colourful), "jpg", 90, true);
    // 8000 × 8000 is 64,000,000 pixels, 256,000,000 bytes at four bytes each: the 244 MiB in the
    // comment above.
    QByteArray png = pngHeaderOnly(8000, 8000);
    // IEND is the last 12 bytes (length, type, no data, CRC), so the data chunk goes in just
    // before it.
    png.insert(png.size() - 12, pngChunk("IDAT", QByteArray::fromHex("789c636000000001000100")));
    struct Case { const char* name; const char* file; QByteArray bytes; };
    // Run-length TGA with nothing or one packet, grey TGA with no pixels, PNG with a tiny data
    // stream and both kinds of JPEG with their original 16 × 16 data.
    const Case cases[] = {
        {"TGA run-length, no packets", "claim.tga", tgaClaiming(8000, 8000)},
        {"TGA run-length, one packet", "claim1.tga", tgaClaiming(8000, 8000) + QByteArray::fromHex("ff102030")},
        {"TGA grey (type 3), no pixels read", "claim3.tga", tgaClaiming(8000, 8000).replace(2, 1, "\x03")},
        {"PNG with a few data bytes", "claim.png", png},
        {"JPEG baseline", "claim.jpg", jpegClaiming(jpeg, 8000, 8000)},
        {"JPEG progressive", "claimp.jpg", jpegClaiming(progressive, 8000, 8000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.file));
        writeBytes(file, c.bytes);
        TBitmap32 target;
        // Starts at true so a case that never reached the load would still fail the check below.
        bool loaded = true;
        std::size_t largest = 0;
        {
            // The watch covers only the load, so building the file names and bytes does not count.
            AllocationWatch watch;
            loaded = LoadPictureWithMatte(-1, -1, file, false, target);
            largest = watch.largest();
        }
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(isFailurePicture(target));
        // 16 MiB is far below the claimed 244 MiB of pixels, so a buffer sized from the header
        // would fail this.
        EXPECT_LT(largest, std::size_t(16) << 20);
    }

    // The checks stop at what the formats can do, not at what real files do: a picture of one
    // colour, compressed as far as its encoder goes, still loads.
    const QImage plain = makeImage(2000, 1500, QImage::Format_RGB32, [](int, int) { return qRgb(20, 40, 60); });
    // Qt's PNG quality 0 is the strongest compression.
    for (auto [format, quality] : {std::pair {"png", 0}, {"jpg", 0}}) {
        // The pair gives PNG at Qt's strongest compression and JPEG at its lowest quality.
        SCOPED_TRACE(format);
        const QString file = path(QStringLiteral("plain.") + QLatin1String(format));
        // 2000 × 1500 of a single colour compresses to very few bytes per pixel, near what each
        // format can reach.
        const QByteArray bytes = encode(plain, format, quality);
        writeBytes(file, bytes);
        TBitmap32 loaded;
        // The check on data size must still accept this; a limit set from typical files would
        // refuse it.
        ASSERT_TRUE(LoadPictureWithMatte(-1, -1, file, false, loaded));
        EXPECT_EQ(loaded.Width(), 2000);
    }

    // Run-length packets that can cover the picture they claim still load.
    const QByteArray runs = QByteArray::fromHex("ff102030") + QByteArray::fromHex("ff405060");
    // The same run-length header at 16 × 16, followed by two packets, which must load.
    writeBytes(path("fits.tga"), tgaClaiming(16, 16) + runs);
    TBitmap32 target;
    ASSERT_TRUE(LoadPictureWithMatte(-1, -1, path("fits.tga"), false, target));
    EXPECT_EQ(target.Width(), 16);
    // Pixel (0, 15) is the first one stored, since rows run from the bottom up.
    EXPECT_EQ(target.Pixel(0, 15), Color32Of(0x30, 0x20, 0x10, 255));
}

// The expected results bound the area: 30720 × 2160 and 3840 × 17280 (66,355,200 pixels) and 32767
// × 2000 (65,534,000) pass, while 8192 × 8192 (67,108,864) fails. A side of 32768 fails even with
// height 1.
TEST(PictureLimits, InProportionToTheOutput)
{
    EXPECT_TRUE(ombrix::pictureSizeAllowed(3840 * 8, 2160));         // a crawl strip eight screens long
    EXPECT_TRUE(ombrix::pictureSizeAllowed(3840, 2160 * 8));         // a roll eight screens high
    EXPECT_TRUE(ombrix::pictureSizeAllowed(32767, 2000));
    EXPECT_FALSE(ombrix::pictureSizeAllowed(16384, 16384));          // no logo is this size
    EXPECT_FALSE(ombrix::pictureSizeAllowed(8192, 8192));
    EXPECT_FALSE(ombrix::pictureSizeAllowed(32768, 1));
}

// A valid encoded picture for the damage tests: its name for messages, the file name whose
// extension selects the format, and the bytes.
struct Sample {
    const char* name;
    const char* file;
    QByteArray bytes;
};

// PNG in RGB, RGBA and palette forms, JPEG baseline, progressive and grey, and BMP, all 13 × 9 so
// a successful load is easy to recognise.
std::vector<Sample> damageSamples()
{
    const QImage image = makeImage(13, 9, QImage::Format_RGB32, colourful);
    // Alpha from x × 19 varies across each row, so the PNG is written with an alpha channel.
    const QImage alpha = makeImage(13, 9, QImage::Format_ARGB32, [](int x, int y) { return qRgba(x, y, 50, x * 19); });
    // Samples of one format share a file name, so each overwrites the last; they are used one at a
    // time.
    return {
        {"PNG RGB", "d.png", encode(image, "png")},
        {"PNG RGBA", "d.png", encode(alpha, "png")},
        {"PNG palette", "d.png", encode(image.convertToFormat(QImage::Format_Indexed8), "png")},
        {"JPEG baseline", "d.jpg", encode(image, "jpg", 90)},
        {"JPEG progressive", "d.jpg", encode(image, "jpg", 90, true)},
        {"JPEG grey", "d.jpg", encode(image.convertToFormat(QImage::Format_Grayscale8), "jpg", 90)},
        {"BMP", "d.bmp", encode(image, "bmp")},
    };
}

// Every prefix shorter than the whole file must give false and the 240-wide failure picture; the
// full file must load first, so the samples themselves are known to be good.
TEST_F(PictureTest, EveryTruncationGivesTheFailurePicture)
{
    for (const Sample& s : damageSamples()) {
        SCOPED_TRACE(s.name);
        const QString file = path(QString::fromLatin1(s.file));
        TBitmap32 target;
        writeBytes(file, s.bytes);
        // The whole file must load, or failures on prefixes would prove nothing.
        ASSERT_TRUE(LoadPictureWithMatte(-1, -1, file, false, target));
        ASSERT_EQ(target.Width(), 13);
        // Lengths 0 through size - 1: every prefix, including the empty file.
        for (int length = 0; length < s.bytes.size(); ++length) {
            // Reuses the same path; writeBytes truncates, so no tail of a longer write survives.
            writeBytes(file, s.bytes.left(length));
            const bool ok = LoadPictureWithMatte(-1, -1, file, false, target);
            // Qt's BMP reader accepts short pixel data once the headers are complete.
            if (ok && qstrcmp(s.file, "d.bmp") == 0 && length >= 54) {
                // 54 bytes is where the BMP headers end; beyond that the sample's size is still
                // expected.
                ASSERT_EQ(target.Width(), 13) << "prefix of " << length << " bytes";
                continue;
            }
            // For every other format, and for shorter BMP prefixes, a load must fail.
            ASSERT_FALSE(ok) << "prefix of " << length << " bytes";
            ASSERT_EQ(target.Width(), 240) << "prefix of " << length << " bytes";
            ASSERT_TRUE(isFailurePicture(target)) << "prefix of " << length << " bytes";
        }
    }
}

// Random damage must either load a non-empty picture or give the failure picture, never crash or
// return something in between.
TEST_F(PictureTest, CorruptedBytesNeverCrash)
{
    // Fixed seed, so any failing round repeats on the next run.
    std::mt19937 random(20240611);
    for (const Sample& s : damageSamples()) {
        SCOPED_TRACE(s.name);
        const QString file = path(QString::fromLatin1(s.file));
        int failures = 0;
        // 300 rounds per sample, each from the undamaged bytes.
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = s.bytes;
            // One to four damaged bytes per round.
            const int flips = 1 + int(random() % 4);
            for (int i = 0; i < flips; ++i)
                bytes[int(random() % bytes.size())] ^= char(1 + random() % 255);
            // The fresh copy of the sample is damaged each round and written over the previous
            // one.
            writeBytes(file, bytes);
            TBitmap32 target;
            // A new target each round, so an empty result is not confused with what was left from
            // the last round.
            const bool ok = LoadPictureWithMatte(-1, -1, file, false, target);
            if (ok) {
                // A damaged JPEG or BMP header may announce another size; PNG headers carry a CRC.
                ASSERT_FALSE(target.Empty()) << "round " << round;
                // For PNG a damaged header fails its CRC check, so any picture that loads still
                // has the original 13 × 9.
                if (qstrcmp(s.file, "d.png") == 0) {
                    ASSERT_EQ(target.Width(), 13) << "round " << round;
                    ASSERT_EQ(target.Height(), 9) << "round " << round;
                }
            } else {
                // Counts failing rounds, which must then show the failure picture at its own size.
                ++failures;
                ASSERT_EQ(target.Width(), 240) << "round " << round;
                ASSERT_TRUE(isFailurePicture(target)) << "round " << round;
            }
        }
        // Damage must be noticed at least some of the time, or the check above proves little.
        if (qstrncmp(s.name, "PNG", 3) == 0) {
            // More than half of the 300 PNG rounds must fail, so the CRC and data checks are
            // actually catching damage and not just passing bad bytes through.
            EXPECT_GT(failures, 150);
        }
    }
}

} // namespace
