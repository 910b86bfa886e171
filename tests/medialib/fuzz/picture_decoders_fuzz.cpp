// Feeds arbitrary bytes to every picture decoder and to the TGA run-length coder: no crash, no
// read or write out of bounds, and no picture larger than the input could describe.
#include "medialib/pictures/PictureCodecs.h"
#include "medialib/pictures/TgaCodec.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The loosest bound over the formats: deflate inflates at most 1032 times, a run-length packet
// of two bytes or more gives at most 128 pixels, a JPEG block of 64 pixels costs a bit.
void checkBounded(const ombrix::DecodedPicture& picture, std::size_t size)
{
    if (picture.ok && std::uint64_t(picture.bitmap.Width()) * std::uint64_t(picture.bitmap.Height()) > (size + 1) * 1032 * 64)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    checkBounded(ombrix::decodePng(bytes), size);
    checkBounded(ombrix::decodeJpeg(bytes), size);
    checkBounded(ombrix::decodeTgaPicture(bytes), size);
    TBitmap32 perRow;
    ombrix::decodeTga(bytes, perRow, ombrix::TgaRunRows::PerRow);

    // The encoder at every depth: the input as pixels, into exactly the room it promises.
    for (int depth : {8, 16, 24, 32}) {
        const ombrix::TTargaRLEDecoder coder(depth);
        const int count = int(size / std::size_t(coder.PixelSize()));
        std::vector<std::uint8_t> packed(coder.MaxEncodedSize(count));
        if (coder.Encode(data, packed.data(), count) > packed.size())
            std::abort();
    }
    return 0;
}
