/*
 * ombrixvideo: passes raw video through unchanged and copies each frame into a video layer, the
 * shared-memory ring the control panel composites. BGRA, BGRx and BGR frames are copied as they
 * are; the decoders' YUV formats are converted to BGRA straight into the layer's slot, so a clip
 * needs no converter of its own before the element (a frame is read once, written once). YUV
 * pictures land opaque; only BGRA carries alpha into the layer. The picture goes to (x, y) of the layer's
 * 1920 x 1080 slot, cut to width x height (negative: the input's size, taken at the next frame)
 * and to the slot; the rest of the slot is transparent. Every written frame puts the layer on air.
 *
 * The element opens the layer when it starts, or creates it with its own defaults when no
 * program has yet. When the consumer has not freed the next slot within 160 ms the frame is
 * left out of the layer; the stream itself never waits longer and is never changed, and a flush
 * or a stop wakes the wait at once. When the layer cannot be opened, frames only pass through and
 * the element posts a warning on the bus.
 *
 *   gst-launch-1.0 videotestsrc ! video/x-raw,format=BGRA ! ombrixvideo layer=2 x=100 ! fakesink
 *
 * Setting layer while playing is safe: the streaming thread switches at the next frame.
 */
#include "filters/video/element.h"

#include "filters/ElementFlushing.h"
#include "filters/core/FrameCopy.h"
#include "filters/core/OmbrixMap.h"
#include "medialib/layers/LayerLayout.h"
#include "platform/graphics/BgraConverter.h"

#include <gst/video/video.h>

#include <atomic>
#include <memory>
#include <mutex>

GST_DEBUG_CATEGORY_STATIC(ombrix_video_debug);
#define GST_CAT_DEFAULT ombrix_video_debug

using ombrix::filters::FramePlacement;
using ombrix::filters::OmbrixMap;
using ombrix::filters::SourcePixels;

enum {
    PROP_0,
    PROP_LAYER,
    PROP_X,
    PROP_Y,
    PROP_WIDTH,
    PROP_HEIGHT,
};

constexpr int DEFAULT_LAYER = 0;
constexpr int DEFAULT_X = 0;
constexpr int DEFAULT_Y = 0;
constexpr int DEFAULT_WIDTH = -1;
constexpr int DEFAULT_HEIGHT = -1;
constexpr int MAX_LAYER = 255;

// BGRA first: a source free to choose gives the layer its own format, alpha included.
#define OMBRIX_VIDEO_CAPS GST_VIDEO_CAPS_MAKE("{ BGRA, BGRx, BGR, I420, YV12, NV12, NV21, Y42B, Y444, YUY2, UYVY }")

namespace {

// Everything C++ lives here: GObject zero-fills the instance and runs no constructors.
struct VideoState {
    // Properties: written by any thread under GST_OBJECT_LOCK, read by the streaming thread.
    // Atomic as well, because race checkers cannot see the object lock's own synchronisation.
    std::atomic<int> layer = DEFAULT_LAYER;
    std::atomic<int> x = DEFAULT_X;
    std::atomic<int> y = DEFAULT_Y;
    std::atomic<int> width = DEFAULT_WIDTH;
    std::atomic<int> height = DEFAULT_HEIGHT;
    // Set while a flush or a stop is under way: the wait for a free slot gives up at once.
    std::atomic<bool> flushing = false;

    // Streaming side: the map is replaced only under mapLock, so a frame never writes through a
    // mapping that a layer change or a stop has just released.
    std::mutex mapLock;
    std::unique_ptr<OmbrixMap> map;
    int attachedLayer = -1;
    GstVideoInfo info{};
    bool haveInfo = false;
    SourcePixels pixels = SourcePixels::Bgra;
    // Made at the first frame of a format that is not copied as it is.
    bool converts = false;
    std::unique_ptr<ombrix::BgraConverter> converter;
};

} // namespace

struct _OmbrixVideo {
    GstBaseTransform parent;
    VideoState* state;
};

G_DEFINE_TYPE(OmbrixVideo, ombrix_video, GST_TYPE_BASE_TRANSFORM)

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(OMBRIX_VIDEO_CAPS));
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(OMBRIX_VIDEO_CAPS));

// Opens the layer the properties name when it is not the one held; called with mapLock held.
static void ombrix_video_follow_layer(OmbrixVideo* self, int layer)
{
    VideoState* s = self->state;
    if (layer == s->attachedLayer)
        return;
    s->map.reset();
    auto map = std::make_unique<OmbrixMap>();
    if (map->Attach(layer)) {
        GST_INFO_OBJECT(self, "writing into video layer %d (%s)", layer,
                        map->CreatedControlBlock() ? "created" : "opened");
        s->map = std::move(map);
    } else {
        GST_ELEMENT_WARNING(self, RESOURCE, OPEN_READ_WRITE,
                            ("Video layer %d cannot be used; frames pass through without reaching it.", layer),
                            ("%s", map->LastError().toUtf8().constData()));
    }
    // A failed layer is not tried again on every frame; the next layer change tries anew.
    s->attachedLayer = layer;
}

static void ombrix_video_set_property(GObject* object, guint prop_id, const GValue* value, GParamSpec* pspec)
{
    OmbrixVideo* self = OMBRIX_VIDEO(object);
    VideoState* s = self->state;
    GST_OBJECT_LOCK(self);
    switch (prop_id) {
    case PROP_LAYER:
        s->layer = g_value_get_int(value);
        break;
    case PROP_X:
        s->x = g_value_get_int(value);
        break;
    case PROP_Y:
        s->y = g_value_get_int(value);
        break;
    case PROP_WIDTH:
        s->width = g_value_get_int(value);
        break;
    case PROP_HEIGHT:
        s->height = g_value_get_int(value);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
        break;
    }
    GST_OBJECT_UNLOCK(self);
}

static void ombrix_video_get_property(GObject* object, guint prop_id, GValue* value, GParamSpec* pspec)
{
    OmbrixVideo* self = OMBRIX_VIDEO(object);
    VideoState* s = self->state;
    GST_OBJECT_LOCK(self);
    switch (prop_id) {
    case PROP_LAYER:
        g_value_set_int(value, s->layer);
        break;
    case PROP_X:
        g_value_set_int(value, s->x);
        break;
    case PROP_Y:
        g_value_set_int(value, s->y);
        break;
    case PROP_WIDTH:
        g_value_set_int(value, s->width);
        break;
    case PROP_HEIGHT:
        g_value_set_int(value, s->height);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
        break;
    }
    GST_OBJECT_UNLOCK(self);
}

static gboolean ombrix_video_set_caps(GstBaseTransform* trans, GstCaps* incaps, GstCaps* /*outcaps*/)
{
    OmbrixVideo* self = OMBRIX_VIDEO(trans);
    VideoState* s = self->state;
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, incaps)) {
        GST_ERROR_OBJECT(self, "caps without a usable video format: %" GST_PTR_FORMAT, incaps);
        return FALSE;
    }
    std::lock_guard lock(s->mapLock);
    s->info = info;
    s->haveInfo = true;
    s->converts = false;
    switch (GST_VIDEO_INFO_FORMAT(&info)) {
    case GST_VIDEO_FORMAT_BGRA:
        s->pixels = SourcePixels::Bgra;
        break;
    case GST_VIDEO_FORMAT_BGRx:
        s->pixels = SourcePixels::Bgrx;
        break;
    case GST_VIDEO_FORMAT_BGR:
        s->pixels = SourcePixels::Bgr;
        break;
    default:
        s->converts = true;
        break;
    }
    return TRUE;
}

static gboolean ombrix_video_start(GstBaseTransform* trans)
{
    OmbrixVideo* self = OMBRIX_VIDEO(trans);
    VideoState* s = self->state;
    GST_OBJECT_LOCK(self);
    const int layer = s->layer;
    GST_OBJECT_UNLOCK(self);
    std::lock_guard lock(s->mapLock);
    ombrix_video_follow_layer(self, layer);
    return TRUE;
}

static gboolean ombrix_video_stop(GstBaseTransform* trans)
{
    VideoState* s = OMBRIX_VIDEO(trans)->state;
    std::lock_guard lock(s->mapLock);
    s->map.reset();
    s->attachedLayer = -1;
    s->haveInfo = false;
    s->converter.reset();     // its threads go with the stream
    return TRUE;
}

// Converts the frame's visible part into the slot and clears the rest, as the copy does; called
// with mapLock held. False (the slot not published) when the format cannot be converted.
static bool ombrix_video_convert_into(OmbrixVideo* self, const GstVideoFrame& frame, std::uint8_t* slot,
                                      const FramePlacement& placement)
{
    namespace L = LayerLayout;
    VideoState* s = self->state;
    const ombrix::filters::SlotRect rect =
        ombrix::filters::PlaceInSlot(GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame), placement);
    if (!rect.Empty()) {
        if (!s->converter)
            s->converter = std::make_unique<ombrix::BgraConverter>();
        const ombrix::BgraArea area {rect.Left - placement.X, rect.Top - placement.Y, rect.Right - rect.Left,
                                     rect.Bottom - rect.Top, rect.Left, rect.Top};
        if (!s->converter->Convert(frame, slot, L::RowStride, L::FrameWidth, L::FrameHeight, area)) {
            GST_WARNING_OBJECT(self, "cannot convert %s frames, left out of the layer",
                               gst_video_format_to_string(GST_VIDEO_FRAME_FORMAT(&frame)));
            return false;
        }
    }
    ombrix::filters::ClearAround(slot, rect);
    return true;
}

static GstFlowReturn ombrix_video_transform_ip(GstBaseTransform* trans, GstBuffer* buffer)
{
    OmbrixVideo* self = OMBRIX_VIDEO(trans);
    VideoState* s = self->state;
    std::lock_guard lock(s->mapLock);
    if (!s->haveInfo)
        return GST_FLOW_OK;

    // Take the settings once per frame; a negative size becomes the input's and stays.
    FramePlacement placement;
    GST_OBJECT_LOCK(self);
    if (s->width < 0)
        s->width = GST_VIDEO_INFO_WIDTH(&s->info);
    if (s->height < 0)
        s->height = GST_VIDEO_INFO_HEIGHT(&s->info);
    const int layer = s->layer;
    placement.X = s->x;
    placement.Y = s->y;
    placement.Width = s->width;
    placement.Height = s->height;
    GST_OBJECT_UNLOCK(self);

    ombrix_video_follow_layer(self, layer);
    if (!s->map)
        return GST_FLOW_OK;
    if (!s->map->WaitFreeSlot(&s->flushing)) {
        if (s->flushing)
            return GST_FLOW_FLUSHING;
        GST_DEBUG_OBJECT(self, "layer %d busy for 160 ms, frame %" GST_TIME_FORMAT " left out", layer,
                         GST_TIME_ARGS(GST_BUFFER_PTS(buffer)));
        return GST_FLOW_OK;
    }

    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &s->info, buffer, GST_MAP_READ)) {
        GST_WARNING_OBJECT(self, "cannot read frame, left out of the layer");
        return GST_FLOW_OK;
    }
    std::uint8_t* slot = s->map->WriteSlot();
    if (s->converts) {
        if (!ombrix_video_convert_into(self, frame, slot, placement)) {
            gst_video_frame_unmap(&frame);
            return GST_FLOW_OK;
        }
    } else {
        ombrix::filters::CopyFrameToSlot(slot, static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                                         GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), GST_VIDEO_FRAME_WIDTH(&frame),
                                         GST_VIDEO_FRAME_HEIGHT(&frame), s->pixels, placement);
    }
    gst_video_frame_unmap(&frame);
    s->map->Publish();
    return GST_FLOW_OK;
}

static gboolean ombrix_video_sink_event(GstBaseTransform* trans, GstEvent* event)
{
    ombrix::filters::followFlushEvent(trans, event, OMBRIX_VIDEO(trans)->state->flushing);
    return GST_BASE_TRANSFORM_CLASS(ombrix_video_parent_class)->sink_event(trans, event);
}

static GstStateChangeReturn ombrix_video_change_state(GstElement* element, GstStateChange transition)
{
    ombrix::filters::followStateChange(transition, OMBRIX_VIDEO(element)->state->flushing);
    return GST_ELEMENT_CLASS(ombrix_video_parent_class)->change_state(element, transition);
}

static void ombrix_video_finalize(GObject* object)
{
    OmbrixVideo* self = OMBRIX_VIDEO(object);
    delete self->state;
    self->state = nullptr;
    G_OBJECT_CLASS(ombrix_video_parent_class)->finalize(object);
}

static void ombrix_video_class_init(OmbrixVideoClass* klass)
{
    GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* trans_class = GST_BASE_TRANSFORM_CLASS(klass);

    gobject_class->set_property = ombrix_video_set_property;
    gobject_class->get_property = ombrix_video_get_property;
    gobject_class->finalize = ombrix_video_finalize;

    const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
    g_object_class_install_property(
        gobject_class, PROP_LAYER,
        g_param_spec_int("layer", "Layer", "Number of the video layer the frames are copied into", 0, MAX_LAYER,
                         DEFAULT_LAYER, flags));
    g_object_class_install_property(
        gobject_class, PROP_X,
        g_param_spec_int("x", "X", "Layer column of the picture's left edge", G_MININT, G_MAXINT, DEFAULT_X, flags));
    g_object_class_install_property(
        gobject_class, PROP_Y,
        g_param_spec_int("y", "Y", "Layer row of the picture's top edge", G_MININT, G_MAXINT, DEFAULT_Y, flags));
    g_object_class_install_property(
        gobject_class, PROP_WIDTH,
        g_param_spec_int("width", "Width", "Picture columns copied (negative: the input's width)", G_MININT,
                         G_MAXINT, DEFAULT_WIDTH, flags));
    g_object_class_install_property(
        gobject_class, PROP_HEIGHT,
        g_param_spec_int("height", "Height", "Picture rows copied (negative: the input's height)", G_MININT,
                         G_MAXINT, DEFAULT_HEIGHT, flags));

    gst_element_class_set_static_metadata(element_class, "Ombrix Video", "Filter/Video",
                                          "Passes video through and copies each frame into a video layer",
                                          "Ombrix");
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);

    element_class->change_state = GST_DEBUG_FUNCPTR(ombrix_video_change_state);
    trans_class->sink_event = GST_DEBUG_FUNCPTR(ombrix_video_sink_event);
    trans_class->set_caps = GST_DEBUG_FUNCPTR(ombrix_video_set_caps);
    trans_class->start = GST_DEBUG_FUNCPTR(ombrix_video_start);
    trans_class->stop = GST_DEBUG_FUNCPTR(ombrix_video_stop);
    trans_class->transform_ip = GST_DEBUG_FUNCPTR(ombrix_video_transform_ip);
    // The buffer is only read: it flows on untouched, never copied to be made writable.
    trans_class->transform_ip_on_passthrough = TRUE;
    trans_class->passthrough_on_same_caps = TRUE;

    GST_DEBUG_CATEGORY_INIT(ombrix_video_debug, "ombrixvideo", 0, "video layer capture");
}

static void ombrix_video_init(OmbrixVideo* self)
{
    self->state = new VideoState;
    gst_base_transform_set_in_place(GST_BASE_TRANSFORM(self), TRUE);
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), TRUE);
}
