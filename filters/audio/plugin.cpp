// libOmbrixAudio.so: registers the audio capture element. It is never picked by automatic
// pipeline building; callers name it.
#include "filters/audio/element.h"

// GST_PLUGIN_DEFINE names the package through this macro.
#define PACKAGE "Ombrix"

static gboolean plugin_init(GstPlugin* plugin)
{
    return gst_element_register(plugin, "ombrixaudio", GST_RANK_NONE, OMBRIX_TYPE_AUDIO);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, OmbrixAudio, "Cuts PCM audio into an Ombrix audio layer",
                  plugin_init, "1.0", "Proprietary", "Ombrix", "Ombrix")
