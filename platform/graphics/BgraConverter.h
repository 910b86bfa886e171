// One pass from a decoded video frame in any raw format into 32-bit BGRA rows that someone else
// owns (a bitmap, a layer slot): no converted copy in between. Used where a decoder's YUV frames
// meet our pictures, so the conversion and the copy into place cost one trip over the pixels.
//
// The GStreamer converter behind it is made for one input format, area and target layout and is
// kept while they stay; it runs on a few threads of its own beside the decoder's.
// GStreamer types stay opaque here.
#pragma once

#include <cstdint>
#include <memory>

typedef struct _GstVideoFrame GstVideoFrame;

namespace ombrix {

// A Width x Height block of the frame from (SourceX, SourceY) goes to (TargetX, TargetY) of the
// target, pixel for pixel (no scaling).
struct BgraArea {
    int SourceX = 0;
    int SourceY = 0;
    int Width = 0;
    int Height = 0;
    int TargetX = 0;
    int TargetY = 0;
};

class BgraConverter {
public:
    // Threads one conversion uses when not told: half the cores, 1 to 4, as it runs beside a
    // decoder that has threads of its own.
    static unsigned DefaultThreads();

    explicit BgraConverter(unsigned Threads = DefaultThreads());
    ~BgraConverter();
    BgraConverter(const BgraConverter&) = delete;
    BgraConverter& operator=(const BgraConverter&) = delete;

    // Converts Area of the mapped Frame into the BGRA target (TargetWidth x TargetHeight pixels,
    // rows TargetStride bytes apart, top row first); target pixels outside the area are left as
    // they are. Pictures without alpha land opaque. False, the target untouched, when the area is
    // empty or does not lie inside both the frame and the target, when the stride cannot hold a
    // row, or when the frame's format cannot be converted.
    bool Convert(const GstVideoFrame& Frame, std::uint8_t* Target, int TargetStride, int TargetWidth,
                 int TargetHeight, const BgraArea& Area);

private:
    // Converts Area of Frame into the rows from Corner on (the area's top-left target pixel).
    bool convertBlock(const GstVideoFrame& Frame, std::uint8_t* Corner, int Stride, const BgraArea& Area);

    struct State;
    const unsigned threads_;
    std::unique_ptr<State> state_;
};

} // namespace ombrix
