#include "medialib/media/TSampleGrabberCB.h"

#include "medialib/pictures/PictureLoader.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>

namespace {

GstFlowReturn onNewPreroll(GstAppSink* sink, gpointer data)
{
    if (GstSample* sample = gst_app_sink_pull_preroll(sink)) {
        static_cast<TSampleGrabberCB*>(data)->SampleCB(sample);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

GstFlowReturn onNewSample(GstAppSink* sink, gpointer data)
{
    if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
        static_cast<TSampleGrabberCB*>(data)->SampleCB(sample);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

// A paused sink holds an end of stream back until it plays, so its own end callback would not
// come while the graph is only stepped by seeks: the event is caught on its way in instead.
GstPadProbeReturn onSinkEvent(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS)
        static_cast<TSampleGrabberCB*>(data)->EndOfStream();
    return GST_PAD_PROBE_OK;
}

} // namespace

TSampleGrabberCB::TSampleGrabberCB(TBitmap32* Target, bool Narrow, ombrix::AutoResetEvent* FrameEvent,
                                   std::mutex* Lock)
    : target_(Target), narrow_(Narrow), frameEvent_(FrameEvent), lock_(Lock)
{
    work_.SetResampler(ResamplerKind::Linear);
    work_.SetDrawMode(DrawMode::Opaque);
}

void TSampleGrabberCB::Attach(GstElement* AppSink)
{
    GstAppSinkCallbacks callbacks {};
    callbacks.new_preroll = &onNewPreroll;
    callbacks.new_sample = &onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(AppSink), &callbacks, this, nullptr);
    GstPad* pad = gst_element_get_static_pad(AppSink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &onSinkEvent, this, nullptr);
    gst_object_unref(pad);
}

void TSampleGrabberCB::EndOfStream()
{
    if (frameEvent_)
        frameEvent_->Set();
}

void TSampleGrabberCB::SampleCB(GstSample* Sample)
{
    sampleCount_ = sampleCount_ < 0 ? 1 : sampleCount_ + 1;
    if (busy_.exchange(true))
        return;

    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(Sample);
    GstCaps* caps = gst_sample_get_caps(Sample);
    GstMapInfo map;
    // The format is read from every sample, so a clip that changes size midway is copied at
    // its new size instead of past the end of the old one.
    if (buffer && caps && gst_video_info_from_caps(&info, caps) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int width = GST_VIDEO_INFO_WIDTH(&info);
        const int height = GST_VIDEO_INFO_HEIGHT(&info);
        const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        const int bits = GST_VIDEO_INFO_N_PLANES(&info) == 1 ? GST_VIDEO_INFO_COMP_PSTRIDE(&info, 0) * 8 : 0;
        const bool whole = width > 0 && height > 0 && stride >= width * 4
            && map.size >= std::size_t(stride) * std::size_t(height - 1) + std::size_t(width) * 4;
        bitCount_ = whole ? bits : 0;
        videoWidth_ = width;
        videoHeight_ = height;
        if (target_ && bitCount_ == 32) {
            std::lock_guard<std::mutex> lock(*lock_);
            TBitmap32& rows = narrow_ ? work_ : *target_;
            rows.SetSize(width, height);
            for (int y = 0; y < height; ++y)
                std::memcpy(rows.ScanLine(y), map.data + std::size_t(stride) * std::size_t(y),
                            std::size_t(width) * sizeof(Color32));
            if (narrow_) {
                target_->SetSize(ombrix::narrowWidth(width), height);
                target_->Draw(target_->BoundsRect(), work_.BoundsRect(), work_);
            }
        }
        gst_buffer_unmap(buffer, &map);
    }
    if (frameEvent_)
        frameEvent_->Set();
    busy_ = false;
}
