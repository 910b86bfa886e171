// A video sink as a desktop's sinks are: it asks the program for a window when its caps are set
// ("ask-window", true by default) and draws whatever size it is given. It notes the window it was
// given, the size of the frames it gets and how many frames it drew. registerViewSink() makes it
// known to GStreamer as "ombrixtestviewsink".
#pragma once

#include <glib.h>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>

#include <atomic>

namespace ombrix::test {

struct ViewSink {
    GstBaseSink parent;
    gboolean askWindow;
};
struct ViewSinkClass {
    GstBaseSinkClass parent;
};
inline std::atomic<guintptr> viewSinkWindow {0};
inline std::atomic<int> viewSinkWidth {0};
inline std::atomic<int> viewSinkHeight {0};
inline std::atomic<int> viewSinkFrames {0};

inline void viewSinkOverlayInit(gpointer overlay, gpointer)
{
    static_cast<GstVideoOverlayInterface*>(overlay)->set_window_handle
        = [](GstVideoOverlay*, guintptr handle) { viewSinkWindow = handle; };
}

inline gboolean viewSinkSetCaps(GstBaseSink* sink, GstCaps* caps)
{
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps))
        return FALSE;
    viewSinkWidth = GST_VIDEO_INFO_WIDTH(&info);
    viewSinkHeight = GST_VIDEO_INFO_HEIGHT(&info);
    if (reinterpret_cast<ViewSink*>(sink)->askWindow)
        gst_video_overlay_prepare_window_handle(GST_VIDEO_OVERLAY(sink));
    return TRUE;
}

inline void viewSinkClassInit(gpointer klass, gpointer)
{
    auto* object = G_OBJECT_CLASS(klass);
    object->set_property = [](GObject* o, guint, const GValue* value, GParamSpec*) {
        reinterpret_cast<ViewSink*>(o)->askWindow = g_value_get_boolean(value);
    };
    object->get_property = [](GObject* o, guint, GValue* value, GParamSpec*) {
        g_value_set_boolean(value, reinterpret_cast<ViewSink*>(o)->askWindow);
    };
    g_object_class_install_property(object, 1,
        g_param_spec_boolean("ask-window", "ask-window", "asks for a window", TRUE, G_PARAM_READWRITE));
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "view sink", "Sink/Video", "test sink", "tests");
    gst_element_class_add_pad_template(element,
        gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, gst_caps_from_string("video/x-raw, format=BGRA")));
    GST_BASE_SINK_CLASS(klass)->set_caps = viewSinkSetCaps;
    GST_BASE_SINK_CLASS(klass)->render = [](GstBaseSink*, GstBuffer*) {
        ++viewSinkFrames;
        return GST_FLOW_OK;
    };
}

inline GType viewSinkType()
{
    static const GType type = [] {
        const GTypeInfo info {sizeof(ViewSinkClass), nullptr, nullptr, viewSinkClassInit, nullptr, nullptr,
            sizeof(ViewSink), 0, [](GTypeInstance* instance, gpointer) { reinterpret_cast<ViewSink*>(instance)->askWindow = TRUE; },
            nullptr};
        const GType made = g_type_register_static(GST_TYPE_BASE_SINK, "OmbrixTestViewSink", &info, GTypeFlags(0));
        const GInterfaceInfo overlay {viewSinkOverlayInit, nullptr, nullptr};
        g_type_add_interface_static(made, GST_TYPE_VIDEO_OVERLAY, &overlay);
        return made;
    }();
    return type;
}

inline bool registerViewSink()
{
    gst_init(nullptr, nullptr);
    return gst_element_register(nullptr, "ombrixtestviewsink", GST_RANK_NONE, viewSinkType());
}

} // namespace ombrix::test
