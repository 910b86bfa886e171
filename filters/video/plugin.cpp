// libOmbrixVideo.so: registers the video capture element. It is never picked by automatic
// pipeline building; callers name it.
#include "filters/video/element.h"

// GST_PLUGIN_DEFINE names the package through this macro.
#define PACKAGE "Ombrix"

static gboolean plugin_init(GstPlugin* plugin)
{
    return gst_element_register(plugin, "ombrixvideo", GST_RANK_NONE, OMBRIX_TYPE_VIDEO);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, OmbrixVideo, "Copies video frames into an Ombrix video layer",
                  plugin_init, "1.0", "Proprietary", "Ombrix", "Ombrix")
