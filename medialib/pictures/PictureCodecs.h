// Picture decoders that turn file bytes into a TBitmap32: PNG through libpng (the colour type
// is reported, since it decides whether the picture keeps its own alpha), JPEG through libjpeg,
// and every other format through Qt's image readers. Pictures come from pages and playlists
// made elsewhere, so every size is checked before anything is allocated, and a damaged or
// hostile file gives an error result, never a crash.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QByteArray>
#include <QString>

class QIODevice;

namespace ombrix {

// The largest picture any program loads, in proportion to the largest output frame: eight UHD
// frames in all (253 MiB of 32-bit pixels), which covers full-screen backgrounds, rolls eight
// screens high and long crawl strips up to 32767 pixels a side. A logo of 16384 x 16384 is
// four times that and is refused.
constexpr int MaxPictureSide = 32767;
constexpr qint64 LargestOutputPixels = qint64(3840) * 2160;
constexpr qint64 MaxPicturePixels = 8 * LargestOutputPixels;
// Files larger than this are not read into memory for decoding.
constexpr qint64 MaxPictureFileBytes = qint64(512) << 20;

bool pictureSizeAllowed(qint64 width, qint64 height);

struct DecodedPicture {
    bool ok = false;
    QString error;           // why decoding failed; empty when ok
    TBitmap32 bitmap;        // empty unless ok
    bool ownAlpha = false;   // the file carries an alpha channel of its own
    int pngColorType = -1;   // the PNG header's colour type (0, 2, 3, 4, 6); -1 for other formats
};

// ownAlpha is true for colour types 4 (grey with alpha) and 6 (colour with alpha) only; a
// palette or grey picture with a transparent colour counts as having no alpha of its own.
// Nothing is allocated for a size the compressed data left in the file could not hold.
DecodedPicture decodePng(const QByteArray& data);
// A JPEG never has an alpha of its own. A file that ends early is an error, even though the
// library would fill the missing part with grey; a Huffman-coded file with fewer bits than its
// picture has 8 x 8 blocks is refused before the picture is allocated.
DecodedPicture decodeJpeg(const QByteArray& data);
// A TGA file (uncompressed or run-length, 24 or 32 bits); ownAlpha for 32-bit pixels. Qt's own
// reader takes only files with the version-2 footer, which most writers leave out.
DecodedPicture decodeTgaPicture(const QByteArray& data);
// Any format Qt's image plugins read; ownAlpha when the decoded image has an alpha channel.
DecodedPicture decodeWithImageReader(QIODevice& device);

// Reads a local file and picks the decoder by the name's extension (".png", ".tga" and ".jpg", ".jpeg",
// ".jpe", ".jfif", compared without regard to case; everything else through Qt's readers).
DecodedPicture decodePictureFile(const QString& localPath);

} // namespace ombrix
