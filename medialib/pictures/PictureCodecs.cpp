// PNG and JPEG decoding straight through libpng and libjpeg, and the rest through QImageReader.
//
// Both C libraries report errors by longjmp. Each function that calls setjmp keeps only plain
// C locals and calls only C code after it, and every C++ object (the bitmap, the row table)
// lives in the caller's frame, which the jump never crosses; the library structures are freed
// there once the decoding function returns, whichever way it returned.
#include "medialib/pictures/PictureCodecs.h"

#include "medialib/pictures/TgaCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace ombrix {

Q_LOGGING_CATEGORY(lcPicture, "ombrix.picture", QtInfoMsg)

bool pictureSizeAllowed(qint64 width, qint64 height)
{
    return width >= 1 && height >= 1 && width <= MaxPictureSide && height <= MaxPictureSide
        && width * height <= MaxPicturePixels;
}

namespace {

DecodedPicture failed(const QString& error)
{
    DecodedPicture result;
    result.error = error;
    return result;
}

QString sizeError(qint64 width, qint64 height)
{
    return QStringLiteral("picture size %1 x %2 is outside the allowed size").arg(width).arg(height);
}

// ---------------------------------------------------------------------------------------------
// PNG

struct PngSource {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos;
    char message[160];
};

void pngError(png_structp png, png_const_charp message)
{
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(source->message, sizeof source->message, "%s", message ? message : "error");
    png_longjmp(png, 1);
}

// Damaged ancillary chunks are dropped with a warning; the picture itself is still good.
void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, std::size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->size - source->pos)
        png_error(png, "file ends early");
    std::memcpy(out, source->data + source->pos, count);
    source->pos += count;
}

struct PngHeader {
    png_uint_32 width;
    png_uint_32 height;
    int colorType;
    int channels;
    std::size_t rowBytes;
    std::size_t fileRowBytes;   // one row as stored, before the conversions
};

// Deflate codes at most 258 repeated bytes in two bits, so no zlib stream inflates more than
// 1032 times its size (plus its few header bytes).
constexpr std::uint64_t MaxDeflateRatio = 1032;

// Whether the bytes after the header could inflate to every row of the picture: each row is
// a filter byte and the row as stored (an interlaced picture stores a few more filter bytes).
bool pngDataCanHold(const PngHeader& header, std::size_t bytesLeft)
{
    const std::uint64_t raw = std::uint64_t(header.height) * (1 + std::uint64_t(header.fileRowBytes));
    return raw <= (std::uint64_t(bytesLeft) + 1) * MaxDeflateRatio;
}

// Reads the header and sets the conversions to 8-bit B, G, R, A: palettes and small grey depths
// expanded, grey made colour, 16 bits cut to 8, and an opaque filler where the file has no alpha.
bool pngReadHeader(png_structp png, png_infop info, PngHeader* header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    header->fileRowBytes = png_get_rowbytes(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->colorType = colorType;
    header->channels = png_get_channels(png, info);
    header->rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool pngReadPixels(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// ---------------------------------------------------------------------------------------------
// JPEG

// Progressive files may hold any number of scans, each a pass over the whole picture; real
// encoders write a dozen or so, so a file with hundreds is hostile and is refused.
constexpr int MaxJpegScans = 256;

struct JpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool endedEarly;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings are counted, not printed. A premature end is remembered: the library pads the
// missing data with grey and carries on, but the picture is not the one in the file.
void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    if (level < 0) {
        ++cinfo->err->num_warnings;
        if (cinfo->err->msg_code == JWRN_JPEG_EOF)
            errors->endedEarly = true;
    }
}

void jpegProgress(j_common_ptr cinfo)
{
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > MaxJpegScans) {
        auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", MaxJpegScans);
        std::longjmp(errors->jump, 1);
    }
}

// Every 8 x 8 block of the most detailed component costs a Huffman code of at least one bit
// (its DC difference; a sequential file adds an end-of-block code), so the compressed bytes
// after the header bound the blocks a file can describe. Arithmetic coding has no such floor:
// those files are left to the picture size limit and the end-of-data check.
bool jpegDataCanHold(const jpeg_decompress_struct& cinfo)
{
    if (cinfo.arith_code)
        return true;
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        blocks = std::max(blocks, std::uint64_t(component.width_in_blocks) * component.height_in_blocks);
    }
    const std::uint64_t bits = std::uint64_t(cinfo.src->bytes_in_buffer) * 8;
    return blocks <= bits;
}

bool jpegIsCmyk(J_COLOR_SPACE space)
{
    return space == JCS_CMYK || space == JCS_YCCK;
}

bool jpegReadHeader(j_decompress_ptr cinfo, JpegErrors* errors, const unsigned char* data, unsigned long size)
{
    if (setjmp(errors->jump))
        return false;
    jpeg_mem_src(cinfo, data, size);
    jpeg_read_header(cinfo, TRUE);
    // Four bytes a pixel either way, so the rows go straight into the bitmap.
    cinfo->out_color_space = jpegIsCmyk(cinfo->jpeg_color_space) ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(cinfo);
    return true;
}

bool jpegReadPixels(j_decompress_ptr cinfo, JpegErrors* errors, JSAMPARRAY rows, JDIMENSION height)
{
    if (setjmp(errors->jump))
        return false;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_height != height || cinfo->output_components != 4)
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
    while (cinfo->output_scanline < cinfo->output_height) {
        // The memory source never suspends, so no lines read means the decoder is stuck.
        const JDIMENSION left = cinfo->output_height - cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, rows + cinfo->output_scanline, left) == 0)
            ERREXIT(cinfo, JERR_INPUT_EOF);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// Adobe writes CMYK inverted (255 = no ink), which is what nearly every CMYK JPEG holds:
// R = C x K / 255, and so on.
void cmykToBgra(TBitmap32& bitmap)
{
    auto* p = reinterpret_cast<unsigned char*>(bitmap.Bits());
    const std::size_t count = std::size_t(bitmap.Width()) * std::size_t(bitmap.Height());
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        const unsigned k = p[3];
        const unsigned char r = static_cast<unsigned char>((p[0] * k + 127) / 255);
        const unsigned char g = static_cast<unsigned char>((p[1] * k + 127) / 255);
        const unsigned char b = static_cast<unsigned char>((p[2] * k + 127) / 255);
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 255;
    }
}

bool hasExtension(const QString& suffix, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (suffix.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

DecodedPicture decodePng(const QByteArray& data)
{
    if (data.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(data.constData()), 0, 8) != 0)
        return failed(QStringLiteral("not a PNG file"));

    PngSource source{reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()), 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, pngError, pngWarning);
    if (!png)
        return failed(QStringLiteral("cannot start the PNG decoder"));
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return failed(QStringLiteral("cannot start the PNG decoder"));
    }
    png_set_read_fn(png, &source, pngRead);
    png_set_user_limits(png, MaxPictureSide, MaxPictureSide);
    // Text, profile and other side chunks are small in real files; a bigger one is refused
    // rather than inflated into memory.
    png_set_chunk_malloc_max(png, 8u << 20);
    png_set_chunk_cache_max(png, 1000);

    DecodedPicture result;
    PngHeader header{};
    if (!pngReadHeader(png, info, &header)) {
        result.error = QStringLiteral("PNG: %1").arg(QString::fromLocal8Bit(source.message));
    } else if (!pictureSizeAllowed(header.width, header.height)) {
        result.error = sizeError(header.width, header.height);
    } else if (!pngDataCanHold(header, source.size - source.pos)) {
        result.error = QStringLiteral("PNG: %1 bytes of data cannot hold %2 x %3 pixels")
                           .arg(source.size - source.pos).arg(header.width).arg(header.height);
    } else if (header.channels != 4 || header.rowBytes != std::size_t(header.width) * 4) {
        result.error = QStringLiteral("PNG: unexpected row layout");
    } else {
        result.bitmap.SetSize(int(header.width), int(header.height));
        std::vector<png_bytep> rows(header.height);
        for (png_uint_32 y = 0; y < header.height; ++y)
            rows[y] = reinterpret_cast<png_bytep>(result.bitmap.ScanLine(int(y)));
        if (pngReadPixels(png, rows.data())) {
            result.ok = true;
            result.pngColorType = header.colorType;
            result.ownAlpha
                = header.colorType == PNG_COLOR_TYPE_GRAY_ALPHA || header.colorType == PNG_COLOR_TYPE_RGB_ALPHA;
        } else {
            result.error = QStringLiteral("PNG: %1").arg(QString::fromLocal8Bit(source.message));
            result.bitmap = TBitmap32();
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

DecodedPicture decodeJpeg(const QByteArray& data)
{
    if (data.isEmpty())
        return failed(QStringLiteral("JPEG: empty file"));

    jpeg_decompress_struct cinfo{};
    JpegErrors errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jpegErrorExit;
    errors.pub.emit_message = jpegEmitMessage;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpegProgress;
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    // Progressive files keep all coefficients in memory: 2 bytes per sample.
    cinfo.mem->max_memory_to_use = long(MaxPicturePixels) * 4 * 2;

    DecodedPicture result;
    if (!jpegReadHeader(&cinfo, &errors, reinterpret_cast<const unsigned char*>(data.constData()),
                        static_cast<unsigned long>(data.size()))) {
        result.error = QStringLiteral("JPEG: %1").arg(QString::fromLocal8Bit(errors.message));
    } else if (!pictureSizeAllowed(cinfo.output_width, cinfo.output_height)) {
        result.error = sizeError(cinfo.output_width, cinfo.output_height);
    } else if (!jpegDataCanHold(cinfo)) {
        result.error = QStringLiteral("JPEG: %1 bytes of data cannot hold %2 x %3 pixels")
                           .arg(cinfo.src->bytes_in_buffer).arg(cinfo.output_width).arg(cinfo.output_height);
    } else {
        const bool cmyk = cinfo.out_color_space == JCS_CMYK;
        result.bitmap.SetSize(int(cinfo.output_width), int(cinfo.output_height));
        std::vector<JSAMPROW> rows(cinfo.output_height);
        for (JDIMENSION y = 0; y < cinfo.output_height; ++y)
            rows[y] = reinterpret_cast<JSAMPROW>(result.bitmap.ScanLine(int(y)));
        if (!jpegReadPixels(&cinfo, &errors, rows.data(), cinfo.output_height)) {
            result.error = QStringLiteral("JPEG: %1").arg(QString::fromLocal8Bit(errors.message));
        } else if (errors.endedEarly) {
            result.error = QStringLiteral("JPEG: the file ends early");
        } else {
            if (cmyk)
                cmykToBgra(result.bitmap);
            result.ok = true;
        }
        if (!result.ok)
            result.bitmap = TBitmap32();
    }
    jpeg_destroy_decompress(&cinfo);
    return result;
}

DecodedPicture decodeWithImageReader(QIODevice& device)
{
    // Qt refuses to allocate more than this many megabytes for one picture; the limit is the
    // process's, so it is set once, to the same bound the other decoders keep.
    static std::once_flag limitSet;
    std::call_once(limitSet, [] { QImageReader::setAllocationLimit(int(MaxPicturePixels * 4 >> 20)); });

    QImageReader reader(&device);
    const QSize announced = reader.size();
    if (announced.isValid() && !pictureSizeAllowed(announced.width(), announced.height()))
        return failed(sizeError(announced.width(), announced.height()));
    QImage image;
    if (!reader.read(&image))
        return failed(reader.errorString());
    if (!pictureSizeAllowed(image.width(), image.height()))
        return failed(sizeError(image.width(), image.height()));
    DecodedPicture result;
    result.ownAlpha = image.hasAlphaChannel();
    result.bitmap.AssignFrom(image);
    result.ok = !result.bitmap.Empty();
    if (!result.ok)
        result.error = QStringLiteral("cannot convert the picture");
    return result;
}

DecodedPicture decodeTgaPicture(const QByteArray& data)
{
    DecodedPicture result;
    const TgaLoadResult tga = decodeTga(data, result.bitmap, TgaRunRows::AcrossRows);
    if (tga.status != TgaLoadStatus::Loaded || result.bitmap.Empty())
        return failed(tga.error.isEmpty() ? QStringLiteral("TGA: no pixels") : tga.error);
    result.ok = true;
    result.ownAlpha = tga.depth == 32;
    return result;
}

DecodedPicture decodePictureFile(const QString& localPath)
{
    const QFileInfo info(localPath);
    // Only regular files: opening a pipe or device named like a picture could block for ever.
    if (!info.isFile())
        return failed(QStringLiteral("%1: not a file").arg(localPath));
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("%1: %2").arg(localPath, file.errorString()));

    const QString suffix = info.suffix();
    const bool png = hasExtension(suffix, {"png"});
    const bool jpeg = hasExtension(suffix, {"jpg", "jpeg", "jpe", "jfif"});
    const bool tga = hasExtension(suffix, {"tga"});
    DecodedPicture result;
    if (png || jpeg || tga) {
        if (file.size() > MaxPictureFileBytes)
            return failed(QStringLiteral("%1: file too large").arg(localPath));
        const QByteArray data = file.readAll();
        result = png ? decodePng(data) : jpeg ? decodeJpeg(data) : decodeTgaPicture(data);
    } else {
        result = decodeWithImageReader(file);
    }
    if (!result.ok) {
        result.error = QStringLiteral("%1: %2").arg(localPath, result.error);
        qCDebug(lcPicture) << result.error;
    }
    return result;
}

} // namespace ombrix
