#include "medialib/media/TSampleGrabberCB.h"

#include "medialib/pictures/PictureLoader.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>

namespace {

constexpr int PollMs = 10;
// Frames sit in the sink's queue while the loader copies the one before: enough to keep the
// decoder busy, few enough that a 1080p clip holds only some tens of megabytes.
constexpr guint QueuedFrames = 3;
// Container time bases round frame times: a frame that ends within this of the wanted time is
// taken as ending there, so rounding never shows the frame before.
constexpr std::int64_t Tolerance = 2 * GST_MSECOND;
// A frame without a duration or rate lasts one output frame.
constexpr std::int64_t DefaultFrameNs = GST_SECOND / 25;

struct FrameFormat {
    int width = 0;
    int height = 0;
    int stride = 0;
    int bits = 0;
    std::int64_t frameNs = 0;     // from the rate; 0 when unknown
};

bool formatOf(GstSample* sample, FrameFormat& format)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstVideoInfo info;
    if (!caps || !gst_video_info_from_caps(&info, caps))
        return false;
    format.width = GST_VIDEO_INFO_WIDTH(&info);
    format.height = GST_VIDEO_INFO_HEIGHT(&info);
    format.stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    format.bits = GST_VIDEO_INFO_N_PLANES(&info) == 1 ? GST_VIDEO_INFO_COMP_PSTRIDE(&info, 0) * 8 : 0;
    format.frameNs = GST_VIDEO_INFO_FPS_N(&info) > 0 && GST_VIDEO_INFO_FPS_D(&info) > 0
                         ? std::int64_t(gst_util_uint64_scale(GST_SECOND, guint64(GST_VIDEO_INFO_FPS_D(&info)),
                                                              guint64(GST_VIDEO_INFO_FPS_N(&info))))
                         : 0;
    return true;
}

// Whether a buffer of Size bytes holds every row of the format, at 4 bytes a pixel.
bool wholeFrame(const FrameFormat& format, std::size_t size)
{
    return format.width > 0 && format.height > 0 && format.stride >= format.width * 4
        && size >= std::size_t(format.stride) * std::size_t(format.height - 1) + std::size_t(format.width) * 4;
}

} // namespace

TSampleGrabberCB::TSampleGrabberCB(bool Narrow) : narrow_(Narrow)
{
    work_.SetResampler(ResamplerKind::Linear);
    work_.SetDrawMode(DrawMode::Opaque);
}

TSampleGrabberCB::~TSampleGrabberCB()
{
    if (held_)
        gst_sample_unref(held_);
}

void TSampleGrabberCB::Attach(GstElement* AppSink)
{
    sink_ = AppSink;
    g_object_set(AppSink, "sync", FALSE, "max-buffers", QueuedFrames, "drop", FALSE, "enable-last-sample", FALSE,
                 nullptr);
}

void TSampleGrabberCB::Restart(std::int64_t PositionNs)
{
    if (held_)
        gst_sample_unref(held_);
    held_ = nullptr;
    restartAt_ = PositionNs;
}

bool TSampleGrabberCB::NeedsSeek(std::int64_t TimeNs, std::int64_t AheadNs) const
{
    if (!held_)
        return TimeNs + Tolerance < restartAt_ || TimeNs > restartAt_ + AheadNs;
    if (TimeNs + Tolerance < heldStart_) {
        // The first frame after a start may begin later than the place the chain started from;
        // a seek there would only bring the same frame again.
        return !(heldFirst_ && TimeNs >= restartAt_);
    }
    return TimeNs > heldEnd_ + AheadNs;
}

void TSampleGrabberCB::hold(GstSample* Sample)
{
    const bool first = !held_;
    const std::int64_t previousEnd = held_ ? heldEnd_ : restartAt_;
    if (held_)
        gst_sample_unref(held_);
    held_ = Sample;
    heldFirst_ = first;
    sampleCount_ = sampleCount_ < 0 ? 1 : sampleCount_ + 1;

    FrameFormat format;
    GstBuffer* buffer = gst_sample_get_buffer(Sample);
    const bool known = buffer && formatOf(Sample, format);
    bitCount_ = known && wholeFrame(format, gst_buffer_get_size(buffer)) ? format.bits : 0;
    videoWidth_ = format.width;
    videoHeight_ = format.height;

    // The frame's place in the stream's own time, which is what seeks and the clip's length use.
    heldStart_ = previousEnd;
    const GstSegment* segment = gst_sample_get_segment(Sample);
    if (buffer && segment && GST_BUFFER_PTS_IS_VALID(buffer)) {
        guint64 streamTime = 0;
        const int sign = gst_segment_to_stream_time_full(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer), &streamTime);
        if (sign > 0)
            heldStart_ = std::int64_t(streamTime);
        else if (sign < 0)
            heldStart_ = -std::int64_t(streamTime);
    }
    std::int64_t duration = DefaultFrameNs;
    if (buffer && GST_BUFFER_DURATION_IS_VALID(buffer) && GST_BUFFER_DURATION(buffer) > 0)
        duration = std::int64_t(GST_BUFFER_DURATION(buffer));
    else if (format.frameNs > 0)
        duration = format.frameNs;
    heldEnd_ = heldStart_ + duration;
}

TSampleGrabberCB::Result TSampleGrabberCB::FrameAt(std::int64_t TimeNs, int TimeoutMs,
                                                   const std::function<bool()>& Stop)
{
    if (!sink_)
        return Result::NoFrame;
    for (;;) {
        if (held_ && heldEnd_ > TimeNs + Tolerance)
            return Result::Frame;
        GstSample* next = nullptr;
        for (int waited = 0; !next; waited += PollMs) {
            next = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), GstClockTime(PollMs) * GST_MSECOND);
            if (next)
                break;
            if (gst_app_sink_is_eos(GST_APP_SINK(sink_)))
                return held_ ? Result::Frame : Result::NoFrame;
            if (waited >= TimeoutMs || (Stop && Stop()))
                return Result::Timeout;
        }
        hold(next);
    }
}

bool TSampleGrabberCB::TakePreroll(int TimeoutMs)
{
    if (!sink_)
        return false;
    if (GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink_), GstClockTime(TimeoutMs) * GST_MSECOND))
        hold(sample);
    return held_ != nullptr;
}

bool TSampleGrabberCB::CopyTo(TBitmap32& Target)
{
    if (!held_)
        return false;
    FrameFormat format;
    GstBuffer* buffer = gst_sample_get_buffer(held_);
    GstMapInfo map;
    // The format is read from every frame, so a clip that changes size midway is copied at its
    // new size instead of past the end of the old one.
    if (!buffer || !formatOf(held_, format) || format.bits != 32 || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    const bool whole = wholeFrame(format, map.size);
    if (whole) {
        TBitmap32& rows = narrow_ ? work_ : Target;
        rows.SetSize(format.width, format.height);
        const std::size_t rowBytes = std::size_t(format.width) * sizeof(Color32);
        if (std::size_t(format.stride) == rowBytes) {
            std::memcpy(rows.ScanLine(0), map.data, rowBytes * std::size_t(format.height));
        } else {
            for (int y = 0; y < format.height; ++y)
                std::memcpy(rows.ScanLine(y), map.data + std::size_t(format.stride) * std::size_t(y), rowBytes);
        }
        if (narrow_) {
            Target.SetSize(ombrix::narrowWidth(format.width), format.height);
            Target.Draw(Target.BoundsRect(), work_.BoundsRect(), work_);
        }
    }
    gst_buffer_unmap(buffer, &map);
    return whole;
}
