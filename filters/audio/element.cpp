/*
 * ombrixaudio: passes 16-bit stereo 48 kHz PCM through unchanged and cuts it into the fixed
 * blocks of an audio layer, the shared-memory ring an outside streaming program reads. Blocks
 * have the layer's own size (7680 bytes = 40 ms in a layer this element creates). Any other
 * format is refused at negotiation.
 *
 * The element opens the audio layer when it starts, or creates it with 8 blocks of 7680 bytes.
 * When the reader has not freed the next block within 160 ms the block is left out of the layer;
 * the stream goes on unchanged, and a flush or a stop wakes the wait at once. When the layer
 * cannot be opened, or its header holds blocks that do not fit the ring, samples only pass
 * through and the element posts a warning on the bus.
 *
 *   gst-launch-1.0 audiotestsrc ! audioconvert ! audio/x-raw,format=S16LE,channels=2,rate=48000 \
 *       ! ombrixaudio layer=1 ! fakesink
 *
 * Setting layer while playing is safe: the streaming thread switches at the next buffer, and the
 * sample frames collected so far go into the new layer's next block.
 */
#include "filters/audio/element.h"

#include "filters/ElementFlushing.h"
#include "filters/core/AudioBlocks.h"
#include "filters/core/OmbrixAudioMap.h"

#include <atomic>
#include <memory>
#include <mutex>

GST_DEBUG_CATEGORY_STATIC(ombrix_audio_debug);
#define GST_CAT_DEFAULT ombrix_audio_debug

using ombrix::filters::AudioBlockCutter;
using ombrix::filters::OmbrixAudioMap;

enum {
    PROP_0,
    PROP_LAYER,
};

constexpr int DEFAULT_LAYER = 0;
constexpr int MAX_LAYER = 255;

#define OMBRIX_AUDIO_CAPS "audio/x-raw, format = (string) S16LE, rate = (int) 48000, channels = (int) 2, " \
                          "layout = (string) interleaved"

namespace {

// Everything C++ lives here: GObject zero-fills the instance and runs no constructors.
struct AudioState {
    // Written by any thread under GST_OBJECT_LOCK, read by the streaming thread. Atomic as well,
    // because race checkers cannot see the object lock's own synchronisation.
    std::atomic<int> layer = DEFAULT_LAYER;
    // Set while a flush or a stop is under way: the wait for a free block gives up at once.
    std::atomic<bool> flushing = false;

    // Streaming side, under mapLock: a buffer never writes through a released mapping, and the
    // block buffer always matches the map's block size.
    std::mutex mapLock;
    std::unique_ptr<OmbrixAudioMap> map;
    int attachedLayer = -1;
    // Kept across stops: frames that did not fill a block go into the next one.
    AudioBlockCutter cutter;
};

} // namespace

struct _OmbrixAudio {
    GstBaseTransform parent;
    AudioState* state;
};

G_DEFINE_TYPE(OmbrixAudio, ombrix_audio, GST_TYPE_BASE_TRANSFORM)

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(OMBRIX_AUDIO_CAPS));
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(OMBRIX_AUDIO_CAPS));

// Opens the layer the property names when it is not the one held; called with mapLock held.
static void ombrix_audio_follow_layer(OmbrixAudio* self, int layer)
{
    AudioState* s = self->state;
    if (layer == s->attachedLayer)
        return;
    s->map.reset();
    auto map = std::make_unique<OmbrixAudioMap>();
    if (map->Attach(layer)) {
        GST_INFO_OBJECT(self, "writing into audio layer %d (%s), %d blocks of %d bytes", layer,
                        map->CreatedMapping() ? "created" : "opened", map->BlockCount(), map->BlockSize());
        s->cutter.SetBlockBytes(map->BlockSize());
        s->map = std::move(map);
    } else {
        GST_ELEMENT_WARNING(self, RESOURCE, OPEN_READ_WRITE,
                            ("Audio layer %d cannot be used; samples pass through without reaching it.", layer),
                            ("%s", map->LastError().toUtf8().constData()));
        s->cutter.SetBlockBytes(0);
    }
    // A failed layer is not tried again on every buffer; the next layer change tries anew.
    s->attachedLayer = layer;
}

static void ombrix_audio_set_property(GObject* object, guint prop_id, const GValue* value, GParamSpec* pspec)
{
    OmbrixAudio* self = OMBRIX_AUDIO(object);
    switch (prop_id) {
    case PROP_LAYER:
        GST_OBJECT_LOCK(self);
        self->state->layer = g_value_get_int(value);
        GST_OBJECT_UNLOCK(self);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
        break;
    }
}

static void ombrix_audio_get_property(GObject* object, guint prop_id, GValue* value, GParamSpec* pspec)
{
    OmbrixAudio* self = OMBRIX_AUDIO(object);
    switch (prop_id) {
    case PROP_LAYER:
        GST_OBJECT_LOCK(self);
        g_value_set_int(value, self->state->layer);
        GST_OBJECT_UNLOCK(self);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
        break;
    }
}

static gboolean ombrix_audio_start(GstBaseTransform* trans)
{
    OmbrixAudio* self = OMBRIX_AUDIO(trans);
    AudioState* s = self->state;
    GST_OBJECT_LOCK(self);
    const int layer = s->layer;
    GST_OBJECT_UNLOCK(self);
    std::lock_guard lock(s->mapLock);
    ombrix_audio_follow_layer(self, layer);
    return TRUE;
}

static gboolean ombrix_audio_stop(GstBaseTransform* trans)
{
    AudioState* s = OMBRIX_AUDIO(trans)->state;
    std::lock_guard lock(s->mapLock);
    s->map.reset();
    s->attachedLayer = -1;
    return TRUE;
}

static GstFlowReturn ombrix_audio_transform_ip(GstBaseTransform* trans, GstBuffer* buffer)
{
    OmbrixAudio* self = OMBRIX_AUDIO(trans);
    AudioState* s = self->state;
    GST_OBJECT_LOCK(self);
    const int layer = s->layer;
    GST_OBJECT_UNLOCK(self);

    std::lock_guard lock(s->mapLock);
    ombrix_audio_follow_layer(self, layer);
    if (!s->map)
        return GST_FLOW_OK;

    GstMapInfo info;
    if (!gst_buffer_map(buffer, &info, GST_MAP_READ)) {
        GST_WARNING_OBJECT(self, "cannot read buffer, left out of the layer");
        return GST_FLOW_OK;
    }
    OmbrixAudioMap* map = s->map.get();
    s->cutter.Append(info.data, info.size, [self, s, map, layer](const std::uint8_t* block, int bytes) {
        if (map->WaitFreeSlot(&s->flushing))
            map->WriteBlock(block, bytes);
        else
            GST_DEBUG_OBJECT(self, "audio layer %d busy for 160 ms, block left out", layer);
    });
    gst_buffer_unmap(buffer, &info);
    return GST_FLOW_OK;
}

static gboolean ombrix_audio_sink_event(GstBaseTransform* trans, GstEvent* event)
{
    ombrix::filters::followFlushEvent(trans, event, OMBRIX_AUDIO(trans)->state->flushing);
    return GST_BASE_TRANSFORM_CLASS(ombrix_audio_parent_class)->sink_event(trans, event);
}

static GstStateChangeReturn ombrix_audio_change_state(GstElement* element, GstStateChange transition)
{
    ombrix::filters::followStateChange(transition, OMBRIX_AUDIO(element)->state->flushing);
    return GST_ELEMENT_CLASS(ombrix_audio_parent_class)->change_state(element, transition);
}

static void ombrix_audio_finalize(GObject* object)
{
    OmbrixAudio* self = OMBRIX_AUDIO(object);
    delete self->state;
    self->state = nullptr;
    G_OBJECT_CLASS(ombrix_audio_parent_class)->finalize(object);
}

static void ombrix_audio_class_init(OmbrixAudioClass* klass)
{
    GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* trans_class = GST_BASE_TRANSFORM_CLASS(klass);

    gobject_class->set_property = ombrix_audio_set_property;
    gobject_class->get_property = ombrix_audio_get_property;
    gobject_class->finalize = ombrix_audio_finalize;

    g_object_class_install_property(
        gobject_class, PROP_LAYER,
        g_param_spec_int("layer", "Layer", "Number of the audio layer the blocks are written into", 0, MAX_LAYER,
                         DEFAULT_LAYER,
                         GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING)));

    gst_element_class_set_static_metadata(element_class, "Ombrix Audio", "Filter/Audio",
                                          "Passes PCM audio through and cuts it into the blocks of an audio layer",
                                          "Ombrix");
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);

    trans_class->start = GST_DEBUG_FUNCPTR(ombrix_audio_start);
    trans_class->stop = GST_DEBUG_FUNCPTR(ombrix_audio_stop);
    element_class->change_state = GST_DEBUG_FUNCPTR(ombrix_audio_change_state);
    trans_class->sink_event = GST_DEBUG_FUNCPTR(ombrix_audio_sink_event);
    trans_class->transform_ip = GST_DEBUG_FUNCPTR(ombrix_audio_transform_ip);
    // The buffer is only read: it flows on untouched, never copied to be made writable.
    trans_class->transform_ip_on_passthrough = TRUE;
    trans_class->passthrough_on_same_caps = TRUE;

    GST_DEBUG_CATEGORY_INIT(ombrix_audio_debug, "ombrixaudio", 0, "audio layer capture");
}

static void ombrix_audio_init(OmbrixAudio* self)
{
    self->state = new AudioState;
    gst_base_transform_set_in_place(GST_BASE_TRANSFORM(self), TRUE);
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), TRUE);
}
