#include "medialib/media/TSampleGrabberCB.h"

#include "medialib/pictures/PictureLoader.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>

namespace {

constexpr int SamplePollMs = 10;
// Frames sit in the sink's queue while the loader converts the one before: enough to keep the
// decoder busy through the loader's pauses, few enough that a 1080p clip holds some 15 MB.
constexpr guint QueuedFrames = 5;
// Container time bases round frame times: a frame that ends within this of the wanted time is
// taken as ending there, so rounding never shows the frame before.
constexpr std::int64_t Tolerance = 2 * GST_MSECOND;
// A frame without a duration or rate lasts one output frame.
constexpr std::int64_t DefaultFrameNs = GST_SECOND / 25;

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
    // Frames stay in the decoder's own format (in system memory) and are converted straight into
    // their ring buffer: no converted copy in between, and the conversion runs on the loader's
    // thread beside the decoder's.
    GstCaps* raw = gst_caps_from_string("video/x-raw");
    g_object_set(AppSink, "caps", raw, "sync", FALSE, "max-buffers", QueuedFrames, "drop", FALSE,
                 "enable-last-sample", FALSE, nullptr);
    gst_caps_unref(raw);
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

    GstBuffer* buffer = gst_sample_get_buffer(Sample);
    GstCaps* caps = gst_sample_get_caps(Sample);
    GstVideoInfo info;
    const bool known = buffer && caps && gst_video_info_from_caps(&info, caps);
    // Every frame that holds all its bytes converts to 32 bits.
    const bool whole = known && (gst_buffer_get_video_meta(buffer)
                                 || gst_buffer_get_size(buffer) >= GST_VIDEO_INFO_SIZE(&info));
    bitCount_ = whole ? 32 : 0;
    videoWidth_ = known ? GST_VIDEO_INFO_WIDTH(&info) : 0;
    videoHeight_ = known ? GST_VIDEO_INFO_HEIGHT(&info) : 0;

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
    else if (known && GST_VIDEO_INFO_FPS_N(&info) > 0 && GST_VIDEO_INFO_FPS_D(&info) > 0)
        duration = std::int64_t(gst_util_uint64_scale(GST_SECOND, guint64(GST_VIDEO_INFO_FPS_D(&info)),
                                                      guint64(GST_VIDEO_INFO_FPS_N(&info))));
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
        for (int waited = 0; !next; waited += SamplePollMs) {
            next = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), GstClockTime(SamplePollMs) * GST_MSECOND);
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

bool TSampleGrabberCB::convert(const GstVideoFrame& Frame, TBitmap32& Rows)
{
    // The ring buffer's own pixels are the conversion's output.
    const int width = Rows.Width();
    const int height = Rows.Height();
    return converter_.Convert(Frame, reinterpret_cast<std::uint8_t*>(Rows.Bits()), width * 4, width, height,
                              ombrix::BgraArea {0, 0, width, height, 0, 0});
}

bool TSampleGrabberCB::CopyTo(TBitmap32& Target)
{
    if (!held_)
        return false;
    GstBuffer* buffer = gst_sample_get_buffer(held_);
    GstCaps* caps = gst_sample_get_caps(held_);
    GstVideoInfo info;
    GstVideoFrame frame;
    // Read from every frame, so a clip that changes size midway is copied at its new size; a
    // frame shorter than its format does not map and is not copied.
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps))
        return false;
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    if (width <= 0 || height <= 0 || width > MaxFrameSide || height > MaxFrameSide)
        return false;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return false;
    TBitmap32& rows = narrow_ ? work_ : Target;
    rows.SetSize(width, height);
    // A size the machine cannot hold leaves the bitmap empty.
    if (rows.Width() != width || rows.Height() != height) {
        gst_video_frame_unmap(&frame);
        return false;
    }
    bool copied = true;
    if (GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_BGRA) {
        const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const std::size_t stride = std::size_t(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
        for (int y = 0; y < height; ++y)
            std::memcpy(rows.ScanLine(y), data + stride * std::size_t(y), std::size_t(width) * sizeof(Color32));
    } else {
        copied = convert(frame, rows);
    }
    gst_video_frame_unmap(&frame);
    if (copied && narrow_) {
        Target.SetSize(ombrix::narrowWidth(width), height);
        Target.Draw(Target.BoundsRect(), work_.BoundsRect(), work_);
    }
    return copied;
}
