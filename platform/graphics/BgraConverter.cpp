#include "platform/graphics/BgraConverter.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <thread>

namespace ombrix {

struct BgraConverter::State {
    GstVideoConverter* converter = nullptr;
    // What the converter was made for.
    GstVideoInfo input {};
    BgraArea area;
    int stride = 0;
    // Rows of a block that starts between chroma samples (see Convert), converted here first.
    std::vector<std::uint8_t> scratch;

    ~State()
    {
        if (converter)
            gst_video_converter_free(converter);
    }
};

namespace {

bool sameArea(const BgraArea& a, const BgraArea& b)
{
    return a.SourceX == b.SourceX && a.SourceY == b.SourceY && a.Width == b.Width && a.Height == b.Height;
}

// The target block as a picture of its own: the area's size, the target's row distance, and the
// input's field order so interlaced chroma is not mixed across fields. The converter then writes
// exactly the block and never draws a border of its own around it.
GstVideoInfo blockInfo(const GstVideoInfo& in, const BgraArea& area, int stride)
{
    GstVideoInfo out;
    gst_video_info_set_interlaced_format(&out, GST_VIDEO_FORMAT_BGRA, GST_VIDEO_INFO_INTERLACE_MODE(&in),
                                         guint(area.Width), guint(area.Height));
    // The converter changes neither rate nor pixel shape, and refuses infos that differ in them.
    GST_VIDEO_INFO_FPS_N(&out) = GST_VIDEO_INFO_FPS_N(&in);
    GST_VIDEO_INFO_FPS_D(&out) = GST_VIDEO_INFO_FPS_D(&in);
    GST_VIDEO_INFO_PAR_N(&out) = GST_VIDEO_INFO_PAR_N(&in);
    GST_VIDEO_INFO_PAR_D(&out) = GST_VIDEO_INFO_PAR_D(&in);
    GST_VIDEO_INFO_PLANE_STRIDE(&out, 0) = stride;
    GST_VIDEO_INFO_PLANE_OFFSET(&out, 0) = 0;
    GST_VIDEO_INFO_SIZE(&out) = gsize(stride) * gsize(area.Height - 1) + gsize(area.Width) * 4;
    return out;
}

// The converter starts a cut on whole chroma samples: it moves a source corner that lies between
// them back to the sample before. These are the bits of a column and a row that it drops.
void chromaMasks(const GstVideoInfo& in, int& columns, int& rows)
{
    columns = 0;
    rows = 0;
    for (guint c = 0; c < GST_VIDEO_INFO_N_COMPONENTS(&in); ++c) {
        columns |= (1 << GST_VIDEO_FORMAT_INFO_W_SUB(in.finfo, c)) - 1;
        rows |= (1 << GST_VIDEO_FORMAT_INFO_H_SUB(in.finfo, c)) - 1;
    }
}

} // namespace

unsigned BgraConverter::DefaultThreads()
{
    return unsigned(std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, 4));
}

BgraConverter::BgraConverter(unsigned Threads) : threads_(std::max(1u, Threads)), state_(std::make_unique<State>()) {}

BgraConverter::~BgraConverter() = default;

bool BgraConverter::Convert(const GstVideoFrame& Frame, std::uint8_t* Target, int TargetStride, int TargetWidth,
                            int TargetHeight, const BgraArea& Area)
{
    const GstVideoInfo& in = Frame.info;
    // In 64 bits: no position or size from outside can overflow into a "fitting" area.
    const auto inside = [](std::int64_t start, std::int64_t length, std::int64_t limit) {
        return start >= 0 && length > 0 && start + length <= limit;
    };
    if (!Target || Area.Width <= 0 || Area.Height <= 0 || std::int64_t(Area.Width) * 4 > TargetStride
        || !inside(Area.SourceX, Area.Width, GST_VIDEO_INFO_WIDTH(&in))
        || !inside(Area.SourceY, Area.Height, GST_VIDEO_INFO_HEIGHT(&in))
        || !inside(Area.TargetX, Area.Width, TargetWidth) || !inside(Area.TargetY, Area.Height, TargetHeight))
        return false;

    int columnMask = 0;
    int rowMask = 0;
    chromaMasks(in, columnMask, rowMask);
    const int skipColumns = Area.SourceX & columnMask;
    const int skipRows = Area.SourceY & rowMask;
    if (skipColumns == 0 && skipRows == 0) {
        std::uint8_t* corner =
            Target + std::size_t(Area.TargetY) * std::size_t(TargetStride) + std::size_t(Area.TargetX) * 4;
        return convertBlock(Frame, corner, TargetStride, Area);
    }
    // A corner between chroma samples (a picture pushed past the left or top edge by an odd
    // amount): the block from the sample before is converted aside and the wanted part copied
    // over, so the picture does not land a pixel off. Rare, and only a part of a frame.
    BgraArea aligned = Area;
    aligned.SourceX -= skipColumns;
    aligned.SourceY -= skipRows;
    aligned.Width += skipColumns;
    aligned.Height += skipRows;
    const int scratchStride = aligned.Width * 4;
    state_->scratch.resize(std::size_t(scratchStride) * std::size_t(aligned.Height));
    if (!convertBlock(Frame, state_->scratch.data(), scratchStride, aligned))
        return false;
    for (int row = 0; row < Area.Height; ++row)
        std::memcpy(Target + std::size_t(Area.TargetY + row) * std::size_t(TargetStride) + std::size_t(Area.TargetX) * 4,
                    state_->scratch.data() + std::size_t(row + skipRows) * std::size_t(scratchStride)
                        + std::size_t(skipColumns) * 4,
                    std::size_t(Area.Width) * 4);
    return true;
}

bool BgraConverter::convertBlock(const GstVideoFrame& Frame, std::uint8_t* Corner, int Stride, const BgraArea& Area)
{
    const GstVideoInfo& in = Frame.info;
    State& s = *state_;
    if (!s.converter || !gst_video_info_is_equal(&s.input, &in) || !sameArea(s.area, Area) || s.stride != Stride) {
        if (s.converter)
            gst_video_converter_free(s.converter);
        s.converter = nullptr;
        GstVideoInfo out = blockInfo(in, Area, Stride);
        GstStructure* options = gst_structure_new(
            "options", GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, guint(threads_),
            GST_VIDEO_CONVERTER_OPT_SRC_X, G_TYPE_INT, Area.SourceX, GST_VIDEO_CONVERTER_OPT_SRC_Y, G_TYPE_INT,
            Area.SourceY, GST_VIDEO_CONVERTER_OPT_SRC_WIDTH, G_TYPE_INT, Area.Width, GST_VIDEO_CONVERTER_OPT_SRC_HEIGHT,
            G_TYPE_INT, Area.Height, GST_VIDEO_CONVERTER_OPT_FILL_BORDER, G_TYPE_BOOLEAN, FALSE, nullptr);
        s.converter = gst_video_converter_new(const_cast<GstVideoInfo*>(&in), &out, options);
        if (!s.converter)
            return false;
        s.input = in;
        s.area = Area;
        s.stride = Stride;
    }

    GstVideoInfo out = blockInfo(in, Area, Stride);
    // The target's own bytes are the conversion's output.
    GstBuffer* block = gst_buffer_new_wrapped_full(GstMemoryFlags(0), Corner, GST_VIDEO_INFO_SIZE(&out), 0,
                                                   GST_VIDEO_INFO_SIZE(&out), nullptr, nullptr);
    GstVideoFrame outFrame;
    const bool mapped = gst_video_frame_map(&outFrame, &out, block, GST_MAP_WRITE);
    if (mapped) {
        gst_video_converter_frame(s.converter, &Frame, &outFrame);
        gst_video_frame_unmap(&outFrame);
    }
    gst_buffer_unref(block);
    return mapped;
}

} // namespace ombrix
