// Truevision TGA frames: the reader for uncompressed (type 2) and run-length (type 10) true-colour
// files of 24 or 32 bits, and the writer that always stores 32-bit BGRA with alpha. Qt's own TGA
// reader refuses files without the version-2 footer, which most animation packages never write,
// so every program reads TGA through here. Files come from outside: every header field is
// checked against the bytes and the picture size limits before anything is allocated, and a
// damaged file gives an error result (or a partly decoded run-length picture), never a crash.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace ombrix {

// Run-length packets: a header byte (bit 7 = run, bits 0-6 = pixel count - 1), then one pixel
// value that repeats (run) or count pixel values (raw). Pixels are (depth + 1) div 8 bytes.
class TTargaRLEDecoder {
public:
    explicit TTargaRLEDecoder(int colorDepth);

    int ColorDepth() const { return depth_; }
    int PixelSize() const { return pixelSize_; }

    // Decodes packets from source (at most packedSize bytes) into dest until pixelCount pixels
    // are produced; pixels of the last packet beyond that are dropped, but source still moves
    // past the whole packet. A packet cut off by the end of the packed bytes is not used.
    // Returns the pixels written; source ends just after the last packet used.
    int Decode(const std::uint8_t*& source, std::uint8_t* dest, std::size_t packedSize, int pixelCount) const;
    // Encodes pixelCount pixels (one row: packets never span calls) into dest, which must hold
    // MaxEncodedSize(pixelCount) bytes. Returns the bytes stored.
    std::size_t Encode(const std::uint8_t* source, std::uint8_t* dest, int pixelCount) const;
    std::size_t MaxEncodedSize(int pixelCount) const;

private:
    int depth_;
    int pixelSize_;
};

// How run-length packets meet row ends. PerRow: each row is decoded on its own, pixels of a
// packet that runs past the row's end are dropped. AcrossRows: the packets form one stream over
// the whole picture, as older writers store them.
enum class TgaRunRows { PerRow, AcrossRows };

enum class TgaLoadStatus {
    Loaded,             // the bitmap holds the picture
    UnsupportedDepth,   // pixel depth other than 24 or 32: the bitmap is unchanged
    Failed              // error says why (also for image types other than 2 and 10); the bitmap is unchanged
};

struct TgaLoadResult {
    TgaLoadStatus status = TgaLoadStatus::Failed;
    QString error;
    int depth = 0;   // the header's pixel depth, once the header was read
    bool ok() const { return status != TgaLoadStatus::Failed; }
};

constexpr int TgaHeaderSize = 18;

// Reads a whole TGA file's bytes into bitmap. Rows are stored top first when descriptor bit 5 is
// set, else bottom first; 24-bit pixels get alpha 255. A run-length picture whose packets end
// early keeps the rows it has and is transparent after them. An uncompressed picture that ends
// before its last row is an error.
TgaLoadResult decodeTga(const QByteArray& data, TBitmap32& bitmap, TgaRunRows runRows = TgaRunRows::PerRow);

struct TgaEncodeResult {
    bool ok = false;
    QString error;
    QByteArray data;
};

// An 18-byte header (type 10 with runLength, else 2; depth 32; descriptor 0x28, top row first)
// and the pixels B, G, R, A. Run-length rows are encoded one by one. Bitmaps wider or higher
// than 65535 cannot be described by the header and are refused.
TgaEncodeResult encodeTga(const TBitmap32& bitmap, bool runLength);

} // namespace ombrix
