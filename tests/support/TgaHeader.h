// The 18-byte header of a TGA file, for tests that write their own pictures byte by byte (a
// run-length file, one without the footer, one whose header lies about its size).
#pragma once

#include <QByteArray>

namespace ombrix::test {

// ImageType: 2 uncompressed true colour, 10 run-length true colour. Descriptor 0x28: top row
// first with 8 alpha bits; 0: bottom row first, no alpha.
inline QByteArray tgaHeader(int ImageType, int Width, int Height, int Bits, int Descriptor)
{
    QByteArray header(18, '\0');
    header[2] = char(ImageType);
    header[12] = char(Width & 0xFF);
    header[13] = char((Width >> 8) & 0xFF);
    header[14] = char(Height & 0xFF);
    header[15] = char((Height >> 8) & 0xFF);
    header[16] = char(Bits);
    header[17] = char(Descriptor);
    return header;
}

} // namespace ombrix::test
