#include "platform/output/GStreamerStart.h"

#include <gst/gst.h>

#include <mutex>

namespace ombrix {

namespace {

// autovideosink tries the video sinks by rank and keeps the first that opens. On a machine
// without a display (the playout's software output, a server, a test run) the ones below do not
// fail to open, they grab the console or bring the program down, so they must never be tried.
void demoteConsoleSinks()
{
    GstRegistry* registry = gst_registry_get();
    for (const char* name : DemotedSinks) {
        GstPluginFeature* feature = gst_registry_lookup_feature(registry, name);
        if (!feature)
            continue;   // its plugin is not installed
        gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
        gst_object_unref(feature);
    }
}

} // namespace

bool StartGStreamer(QString* Error)
{
    static std::once_flag once;
    static bool started = false;
    static QString failure;
    std::call_once(once, [] {
        GError* error = nullptr;
        started = gst_init_check(nullptr, nullptr, &error);
        if (started) {
            demoteConsoleSinks();
        } else {
            failure = error ? QString::fromUtf8(error->message) : QStringLiteral("GStreamer could not start");
            g_clear_error(&error);
        }
    });
    if (!started && Error)
        *Error = failure;
    return started;
}

} // namespace ombrix
