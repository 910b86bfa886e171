// The face picture of a clock travels inside the clock stream as a 32-bit BMP image whose fourth
// byte per pixel is alpha, not padding. Qt's own BMP reader drops that alpha, so the clock reads
// and writes the form itself: a 14-byte file header, a 40-byte info header (32 bits, no
// compression) and the rows top-down (negative height), pixels B, G, R, A. The reader also takes
// bottom-up rows, larger info headers and bit-field masks in the standard BGRA order.
//
// The bytes come from page files and clipboards: every header field is checked against the bytes
// present, so a damaged stream gives an error, never a crash or an allocation larger than itself.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QByteArray>
#include <QString>

namespace ombrix {

// The stream of bitmap (empty bitmap: a header for a 0 x 0 picture).
QByteArray writeBmp32(const TBitmap32& bitmap);

// Decodes a stream written by writeBmp32 (or another 32-bit BMP); bitmap is replaced only on
// success. Pixel data past the picture is ignored.
bool readBmp32(const QByteArray& data, TBitmap32& bitmap, QString* error = nullptr);

} // namespace ombrix
