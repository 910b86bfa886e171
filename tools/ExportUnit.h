// Frame files of the image-sequence tools: TGA read (uncompressed and run-length, 24 and 32 bits)
// and written as 32-bit BGRA with alpha, PNG read and written with its alpha kept as it is (not
// premultiplied). The routines never throw: a file that cannot be opened or read whole, a frame
// that ends early and a failed write all come back as a result with the reason.
#pragma once

#include "medialib/pictures/TgaCodec.h"
#include "platform/graphics/TBitmap32.h"

#include <QByteArray>
#include <QString>

namespace ExportUnit {

enum class FileStatus {
    Ok,           // done (S_OK)
    Unreadable,   // the file could not be opened or read whole (E_FAIL); the bitmap is untouched
    Error         // the bytes were read but are broken, or the write failed; the bitmap is untouched
};

struct FileResult {
    FileStatus status = FileStatus::Ok;
    QString error;
    bool ok() const { return status == FileStatus::Ok; }
};

using ombrix::TTargaRLEDecoder;

// A TGA file's bytes into Bitmap, run-length packets taken row by row. A pixel depth other than
// 24 or 32 leaves Bitmap as it was and still counts as done: callers look at its size.
FileResult LoadTGAStream(const QByteArray& Stream, TBitmap32& Bitmap);
FileResult LoadTGAFile(const QString& FileName, TBitmap32& Bitmap);
// An existing file is replaced only once the new one is complete.
FileResult SaveTGAFile(const QString& FileName, const TBitmap32& Bitmap, bool RunLength);
// Bitmap takes the PNG's size and its pixels as 32-bit colour with alpha.
FileResult LoadPNGFile(const QString& FileName, TBitmap32& Bitmap);
FileResult SavePNGFile(const QString& FileName, const TBitmap32& Bitmap);

} // namespace ExportUnit
