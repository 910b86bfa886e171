// The one-pass conversion of decoded frames into BGRA rows owned by someone else: each area lands
// pixel for pixel where it was asked to, nothing outside it is written (not even the padding at a
// row's end), hostile areas are refused untouched, and one converter follows changes of format
// and area.
#include "platform/graphics/BgraConverter.h"

#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

using ombrix::BgraArea;
using ombrix::BgraConverter;

namespace {

struct GstEnvironment : ::testing::Environment {
    void SetUp() override { gst_init(nullptr, nullptr); }
};
const auto* const gstEnvironment = ::testing::AddGlobalTestEnvironment(new GstEnvironment);

constexpr std::uint8_t Guard = 0xAB;
// GStreamer's 8-bit matrix maths lands up to 3 levels below the exact grey.
constexpr int Tolerance = 4;

// Luma that differs at every pixel, neutral chroma: the grey each pixel must become tells where
// it came from, and no chroma smoothing can blur it.
int lumaAt(int x, int y) { return 16 + 11 * x + 6 * y; }   // 16..235 over the 16 x 10 target

int greyOf(int luma) { return std::clamp(int(std::lround((luma - 16) * 255.0 / 219.0)), 0, 255); }

// A mapped YUV frame of Width x Height with lumaAt's pattern.
class YuvFrame {
public:
    YuvFrame(GstVideoFormat format, int width, int height)
    {
        gst_video_info_set_format(&info_, format, guint(width), guint(height));
        gst_video_colorimetry_from_string(&info_.colorimetry, "bt601");
        buffer_ = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info_), nullptr);
        mapped_ = gst_video_frame_map(&frame_, &info_, buffer_, GST_MAP_READWRITE);
        if (!mapped_)
            return;
        // Component by component, so planar, semi-planar and packed layouts fill alike.
        for (guint comp = 0; comp < 3; ++comp) {
            auto* base = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame_, comp));
            const int stride = GST_VIDEO_FRAME_COMP_STRIDE(&frame_, comp);
            const int step = GST_VIDEO_FRAME_COMP_PSTRIDE(&frame_, comp);
            for (int y = 0; y < GST_VIDEO_FRAME_COMP_HEIGHT(&frame_, comp); ++y)
                for (int x = 0; x < GST_VIDEO_FRAME_COMP_WIDTH(&frame_, comp); ++x)
                    base[y * stride + x * step] = std::uint8_t(comp == 0 ? lumaAt(x, y) : 128);
        }
    }
    ~YuvFrame()
    {
        if (mapped_)
            gst_video_frame_unmap(&frame_);
        gst_buffer_unref(buffer_);
    }
    bool mapped() const { return mapped_; }
    const GstVideoFrame& frame() const { return frame_; }

private:
    GstVideoInfo info_ {};
    GstBuffer* buffer_ = nullptr;
    GstVideoFrame frame_ {};
    bool mapped_ = false;
};

// BGRA rows with padding at each row's end, all guard bytes to begin with.
struct Target {
    static constexpr int Width = 16;
    static constexpr int Height = 10;
    static constexpr int Stride = Width * 4 + 12;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(std::size_t(Stride) * Height, Guard);
};

TEST(BgraConverterTest, EachAreaLandsPixelForPixelAndNothingElseIsWritten)
{
    struct Case {
        const char* what;
        GstVideoFormat format;
        int frameWidth, frameHeight;
        BgraArea area;
    };
    const Case cases[] = {
        {"whole frame at the corner", GST_VIDEO_FORMAT_I420, 8, 6, {0, 0, 8, 6, 0, 0}},
        {"whole frame inside", GST_VIDEO_FORMAT_I420, 8, 6, {0, 0, 8, 6, 5, 3}},
        {"cut from the middle", GST_VIDEO_FORMAT_I420, 8, 6, {3, 1, 4, 3, 9, 2}},
        {"odd size and corners", GST_VIDEO_FORMAT_NV12, 7, 5, {1, 1, 5, 3, 11, 7}},
        {"odd column only", GST_VIDEO_FORMAT_I420, 8, 6, {3, 2, 5, 4, 0, 0}},
        {"odd row only", GST_VIDEO_FORMAT_I420, 8, 6, {2, 3, 6, 3, 1, 1}},
        {"packed 4:2:2 from an odd column", GST_VIDEO_FORMAT_YUY2, 8, 6, {1, 1, 6, 4, 2, 2}},
        {"4:4:4 from an odd corner", GST_VIDEO_FORMAT_Y444, 8, 6, {1, 1, 6, 4, 2, 2}},
        {"one pixel at the far corner", GST_VIDEO_FORMAT_NV12, 7, 5, {6, 4, 1, 1, 15, 9}},
        {"to the target's edges", GST_VIDEO_FORMAT_I420, 16, 10, {0, 0, 16, 10, 0, 0}},
    };
    // One converter for all: every change of format or area must be taken up, not a stale one used.
    BgraConverter converter(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        YuvFrame source(c.format, c.frameWidth, c.frameHeight);
        ASSERT_TRUE(source.mapped());
        Target target;
        const BgraArea& a = c.area;
        ASSERT_TRUE(converter.Convert(source.frame(), target.bytes.data(), Target::Stride, Target::Width,
                                      Target::Height, a));
        int wrong = 0;
        for (int y = 0; y < Target::Height; ++y) {
            for (int offset = 0; offset < Target::Stride && wrong < 5; ++offset) {
                const std::uint8_t* p = &target.bytes[std::size_t(y) * Target::Stride + std::size_t(offset)];
                const int x = offset / 4;
                const bool inside = x < Target::Width && x >= a.TargetX && x < a.TargetX + a.Width && y >= a.TargetY
                                    && y < a.TargetY + a.Height;
                if (!inside) {
                    if (*p != Guard) {
                        ADD_FAILURE() << "byte " << offset << " of row " << y << " outside the area was written";
                        ++wrong;
                    }
                    continue;
                }
                if (offset % 4 != 0)
                    continue;
                const int grey = greyOf(lumaAt(a.SourceX + x - a.TargetX, a.SourceY + y - a.TargetY));
                if (std::abs(p[0] - grey) > Tolerance || std::abs(p[1] - grey) > Tolerance || std::abs(p[2] - grey) > Tolerance || p[3] != 255) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << int(p[0]) << "," << int(p[1]) << ","
                                  << int(p[2]) << "," << int(p[3]) << " not grey " << grey << " opaque";
                    ++wrong;
                }
            }
        }
    }
}

TEST(BgraConverterTest, HostileAreasAreRefusedAndTheTargetStaysUntouched)
{
    struct Case {
        const char* what;
        BgraArea area;
        int stride;
    };
    const Case cases[] = {
        {"empty", {0, 0, 0, 6, 0, 0}, Target::Stride},
        {"negative size", {0, 0, -8, -6, 0, 0}, Target::Stride},
        {"negative source corner", {-1, 0, 4, 4, 0, 0}, Target::Stride},
        {"negative target corner", {0, 0, 4, 4, 0, -1}, Target::Stride},
        {"past the frame", {5, 0, 4, 4, 0, 0}, Target::Stride},
        {"past the target", {0, 0, 8, 6, 9, 5}, Target::Stride},
        {"overflowing sums", {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX}, Target::Stride},
        {"wrapping corner", {0, 0, 8, 6, INT_MAX - 3, 0}, Target::Stride},
        {"stride shorter than the row", {0, 0, 8, 6, 0, 0}, 8 * 4 - 1},
    };
    BgraConverter converter(1);
    YuvFrame source(GST_VIDEO_FORMAT_I420, 8, 6);
    ASSERT_TRUE(source.mapped());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Target target;
        EXPECT_FALSE(converter.Convert(source.frame(), target.bytes.data(), c.stride, Target::Width, Target::Height, c.area));
        EXPECT_EQ(std::count(target.bytes.begin(), target.bytes.end(), Guard), long(target.bytes.size()));
    }
    EXPECT_FALSE(converter.Convert(source.frame(), nullptr, Target::Stride, Target::Width, Target::Height,
                                   {0, 0, 8, 6, 0, 0}));
}

} // namespace
