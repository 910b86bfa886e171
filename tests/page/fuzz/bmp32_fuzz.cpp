// Feeds arbitrary bytes to the clock's face picture reader, alone and inside a clock stream that
// is then drawn: no crash, no read past the bytes, no picture larger than the bytes it came from.
#include "page/objects/Bmp32.h"
#include "page/objects/TClock.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the input, so a read past it is a read past the allocation.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TBitmap32 picture;
    if (ombrix::readBmp32(bytes, picture) && picture.ByteSize() > size)
        std::abort();

    TClock clock;
    clock.FaceKind = TClock::PictureFace;
    clock.FacePicture = bytes;
    clock.CentreX = 16;
    clock.CentreY = 12;
    TBitmap32 target(32, 24);
    clock.DrawFaceOnBitmap(0, 0, &target);
    return 0;
}
