/*
 * Reads and writes TGA and PNG frame files as whole byte buffers. Loading reads the file into
 * memory through readWholeFile and hands the bytes to the picture codecs. Saving encodes to a
 * buffer first and then hands it to writeWholeFile, so disk is touched only once the encoded bytes
 * exist. Every failure becomes a FileResult whose reason starts with the file name: Unreadable
 * when the file could not be had, Error for broken bytes or a failed write.
 */
#include "tools/ExportUnit.h"

#include "medialib/pictures/PictureCodecs.h"
#include "platform/system/WholeFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

namespace ExportUnit {

namespace {

// Builds a FileResult; the error text defaults to empty, which is what Ok results carry.
FileResult result(FileStatus status, const QString& error = QString())
{
    FileResult r;
    r.status = status;
    r.error = error;
    return r;
}

// The whole file, or why it could not be had.
FileResult readWholeFile(const QString& fileName, QByteArray& data)
{
    // Only regular files: a pipe or device named like a frame could block for ever.
    const QFileInfo info(fileName);
    if (!info.isFile())
        return result(FileStatus::Unreadable, QStringLiteral("%1: not a file").arg(fileName));
    // The size check comes before opening, so an oversized file is refused without reading any of
    // it.
    if (info.size() > ombrix::MaxPictureFileBytes)
        return result(FileStatus::Unreadable, QStringLiteral("%1: file too large").arg(fileName));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return result(FileStatus::Unreadable, QStringLiteral("%1: %2").arg(fileName, file.errorString()));
    // Comparing readAll's length with the size taken after opening catches a short read, such as a
    // file that shrank while being read.
    const qint64 size = file.size();
    data = file.readAll();
    if (data.size() != size)
        return result(FileStatus::Unreadable, QStringLiteral("%1: the file could not be read whole").arg(fileName));
    return result(FileStatus::Ok);
}

// Any non-empty message from writeFileWhole counts as failure; an empty one means the write
// completed.
FileResult writeWholeFile(const QString& fileName, const QByteArray& data)
{
    if (const QString error = ombrix::writeFileWhole(fileName, data); !error.isEmpty())
        return result(FileStatus::Error, QStringLiteral("%1: %2").arg(fileName, error));
    return result(FileStatus::Ok);
}

} // namespace

FileResult LoadTGAStream(const QByteArray& Stream, TBitmap32& Bitmap)
{
    // Run-length packets are decoded row by row (TgaRunRows::PerRow).
    const ombrix::TgaLoadResult loaded = ombrix::decodeTga(Stream, Bitmap, ombrix::TgaRunRows::PerRow);
    if (!loaded.ok())
        return result(FileStatus::Error, loaded.error);
    return result(FileStatus::Ok);
}

FileResult LoadTGAFile(const QString& FileName, TBitmap32& Bitmap)
{
    QByteArray data;
    FileResult read = readWholeFile(FileName, data);
    if (!read.ok())
        return read;
    // The stream loader's error carries no file name, so it is prefixed here; errors from the read
    // step already start with it.
    FileResult loaded = LoadTGAStream(data, Bitmap);
    if (!loaded.ok())
        loaded.error = QStringLiteral("%1: %2").arg(FileName, loaded.error);
    return loaded;
}

FileResult SaveTGAFile(const QString& FileName, const TBitmap32& Bitmap, bool RunLength)
{
    // Encoding happens before any file is touched, so an encoding failure leaves an existing file
    // as it was.
    const ombrix::TgaEncodeResult encoded = ombrix::encodeTga(Bitmap, RunLength);
    if (!encoded.ok)
        return result(FileStatus::Error, QStringLiteral("%1: %2").arg(FileName, encoded.error));
    return writeWholeFile(FileName, encoded.data);
}

FileResult LoadPNGFile(const QString& FileName, TBitmap32& Bitmap)
{
    QByteArray data;
    FileResult read = readWholeFile(FileName, data);
    if (!read.ok())
        return read;
    ombrix::DecodedPicture picture = ombrix::decodePng(data);
    if (!picture.ok)
        return result(FileStatus::Error, QStringLiteral("%1: %2").arg(FileName, picture.error));
    // Bitmap is assigned only after a successful decode, so on any failure the caller's bitmap
    // keeps its previous content.
    Bitmap = std::move(picture.bitmap);
    return result(FileStatus::Ok);
}

FileResult SavePNGFile(const QString& FileName, const TBitmap32& Bitmap)
{
    if (Bitmap.Empty())
        return result(FileStatus::Error, QStringLiteral("%1: an empty picture cannot be stored as PNG").arg(FileName));
    QByteArray data;
    QBuffer buffer(&data);
    // The PNG is built in memory and then written whole, like the TGA path.
    buffer.open(QIODevice::WriteOnly);
    // Format_ARGB32 is straight alpha, so the PNG gets the colours exactly as the frame holds them.
    QImageWriter writer(&buffer, "png");
    if (!writer.write(Bitmap.AsQImage()))
        return result(FileStatus::Error, QStringLiteral("%1: %2").arg(FileName, writer.errorString()));
    return writeWholeFile(FileName, data);
}

} // namespace ExportUnit
