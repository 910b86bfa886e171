/*
 * Defines a GStreamer video aggregator element, registered inside the process. Each output frame
 * copies the BGRA picture from pad "sink_0" and replaces its alpha with byte 1, the green, of the
 * matte on "sink_1". The aggregator base pairs the pads' frames and hands each output buffer to
 * aggregateFrames, which finds the two prepared frames by pad name. RegisterAlphaMergeElement
 * registers the type once per process.
 */
#include "players/video/AlphaMergeElement.h"

#include "medialib/media/MediaGraph.h"

#include <gst/video/gstvideoaggregator.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

struct OmbrixAlphaMerge {
    GstVideoAggregator parent;
};

struct OmbrixAlphaMergeClass {
    GstVideoAggregatorClass parent_class;
};

GType ombrix_alpha_merge_get_type();
G_DEFINE_TYPE(OmbrixAlphaMerge, ombrix_alpha_merge, GST_TYPE_VIDEO_AGGREGATOR)

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE("sink_%u", GST_PAD_SINK, GST_PAD_REQUEST,
                                                            GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("BGRA")));
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("BGRA")));

GstVideoFrame* preparedFrame(GstVideoAggregator* vagg, const char* name)
{
    GstVideoFrame* frame = nullptr;
    // Pads are looked up by name under the object lock, as request pads may be added or released
    // meanwhile; the result is null when the pad is absent or has no frame for this output.
    GST_OBJECT_LOCK(vagg);
    for (GList* item = GST_ELEMENT(vagg)->sinkpads; item; item = item->next) {
        auto* pad = GST_VIDEO_AGGREGATOR_PAD(item->data);
        if (g_strcmp0(GST_PAD_NAME(pad), name) == 0) {
            frame = gst_video_aggregator_pad_get_prepared_frame(pad);
            break;
        }
    }
    GST_OBJECT_UNLOCK(vagg);
    return frame;
}

GstFlowReturn aggregateFrames(GstVideoAggregator* vagg, GstBuffer* outbuf)
{
    GstVideoFrame out;
    // A buffer that cannot be mapped for writing ends the stream with an error.
    if (!gst_video_frame_map(&out, &vagg->info, outbuf, GST_MAP_WRITE))
        return GST_FLOW_ERROR;
    const int outW = GST_VIDEO_FRAME_WIDTH(&out);
    const int outH = GST_VIDEO_FRAME_HEIGHT(&out);
    auto* outBase = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&out, 0));
    const int outStride = GST_VIDEO_FRAME_PLANE_STRIDE(&out, 0);
    // Whatever the picture does not cover is transparent, as on the layer.
    for (int y = 0; y < outH; ++y)
        std::memset(outBase + std::size_t(y) * outStride, 0, std::size_t(outW) * 4);

    const GstVideoFrame* picture = preparedFrame(vagg, "sink_0");
    const GstVideoFrame* matte = preparedFrame(vagg, "sink_1");
    if (picture) {
        // Only the overlap of output and picture is copied, and the matte is applied to its
        // overlap with that: a 1920x1080 picture with a 1280x720 matte takes the matte's green in
        // rows 0..719, columns 0..1279, and keeps its own alpha elsewhere.
        const int w = std::min(outW, int(GST_VIDEO_FRAME_WIDTH(picture)));
        const int h = std::min(outH, int(GST_VIDEO_FRAME_HEIGHT(picture)));
        const auto* pBase = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(picture, 0));
        const int pStride = GST_VIDEO_FRAME_PLANE_STRIDE(picture, 0);
        const int mW = matte ? std::min(w, int(GST_VIDEO_FRAME_WIDTH(matte))) : 0;
        const int mH = matte ? std::min(h, int(GST_VIDEO_FRAME_HEIGHT(matte))) : 0;
        const auto* mBase = matte ? static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(matte, 0)) : nullptr;
        const int mStride = matte ? GST_VIDEO_FRAME_PLANE_STRIDE(matte, 0) : 0;
        for (int y = 0; y < h; ++y) {
            std::uint8_t* o = outBase + std::size_t(y) * outStride;
            std::memcpy(o, pBase + std::size_t(y) * pStride, std::size_t(w) * 4);
            if (y < mH) {
                const std::uint8_t* m = mBase + std::size_t(y) * mStride;
                for (int x = 0; x < mW; ++x)
                    o[4 * x + 3] = m[4 * x + 1];      // B, G, R, A: the matte's green byte
            }
        }
    }
    gst_video_frame_unmap(&out);
    return GST_FLOW_OK;
}

void ombrix_alpha_merge_class_init(OmbrixAlphaMergeClass* klass)
{
    auto* elementClass = GST_ELEMENT_CLASS(klass);
    // Sink pads are made as video aggregator pads, which is what gives them prepared frames.
    gst_element_class_add_static_pad_template_with_gtype(elementClass, &sinkTemplate, GST_TYPE_VIDEO_AGGREGATOR_PAD);
    gst_element_class_add_static_pad_template_with_gtype(elementClass, &srcTemplate, GST_TYPE_AGGREGATOR_PAD);
    gst_element_class_set_static_metadata(elementClass, "Ombrix alpha merge", "Filter/Editor/Video",
                                          "Takes the alpha of a picture from the green channel of a matte",
                                          "Ombrix");
    GST_VIDEO_AGGREGATOR_CLASS(klass)->aggregate_frames = aggregateFrames;
}

void ombrix_alpha_merge_init(OmbrixAlphaMerge*) {}

} // namespace

bool RegisterAlphaMergeElement()
{
    static std::once_flag once;
    static bool ok = false;
    // call_once keeps the result of the first attempt, so a failed registration is not tried
    // again.
    std::call_once(once, [] {
        ok = InitMedia()
            && gst_element_register(nullptr, AlphaMergeFactory, GST_RANK_NONE, ombrix_alpha_merge_get_type());
    });
    return ok;
}
