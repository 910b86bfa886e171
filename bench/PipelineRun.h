// Shared by the GStreamer benchmarks: a pipeline description run from PLAYING to its end.
#pragma once

#include <gst/gst.h>

#include <chrono>
#include <string>

namespace bench {

// Runs Line to its end of stream; Seconds gets the wall time from PLAYING to the end, Error the
// reason when it fails (a parse error, an element's error, or no end within ten minutes).
inline bool runToEnd(const std::string& line, double* seconds = nullptr, std::string* error = nullptr)
{
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(line.c_str(), &parseError);
    if (parseError) {
        if (error)
            *error = parseError->message;
        g_error_free(parseError);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 600 * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (seconds)
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok && error)
        *error = message ? "pipeline error" : "timeout";
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

} // namespace bench
