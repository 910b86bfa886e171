// Clips made on the spot for the video player tests: pictures painted frame by frame, encoded
// losslessly (PNG in AVI) so every byte the players show can be checked, or as H.264.
#pragma once

#include "medialib/media/MediaGraph.h"
#include "platform/graphics/TBitmap32.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <QString>

#include <algorithm>
#include <cstdint>

namespace ombrix::test {

// Encodes Frames pictures of Width x Height, painted by Paint(frame, pixels), through Encoder.
template <typename Paint>
bool writeClipFrames(const QString& path, const QString& encoder, int frames, int fps, int width, int height,
                     Paint paint)
{
    const QString description =
        QStringLiteral("appsrc name=src format=time caps=video/x-raw,format=BGRA,width=%1,height=%2,framerate=%3/1 "
                       "! videoconvert ! %4 ! filesink location=\"%5\"")
            .arg(width)
            .arg(height)
            .arg(fps)
            .arg(encoder, path);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline) {
        g_clear_error(&error);
        return false;
    }
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (int i = 0; i < frames; ++i) {
        const gsize size = gsize(width) * gsize(height) * 4;
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_WRITE);
        paint(i, reinterpret_cast<Color32*>(map.data));
        gst_buffer_unmap(buffer, &map);
        GST_BUFFER_PTS(buffer) = GstClockTime(i) * GST_SECOND / GstClockTime(fps);
        GST_BUFFER_DURATION(buffer) = GST_SECOND / GstClockTime(fps);
        gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    }
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_object_unref(src);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

// Frames of one colour each (colour(frame)), lossless.
template <typename Colour>
bool writeSolidClip(const QString& path, int frames, int width, int height, Colour colour)
{
    return writeClipFrames(path, QStringLiteral("pngenc ! avimux"), frames, 25, width, height,
                           [&](int i, Color32* px) { std::fill(px, px + std::size_t(width) * height, colour(i)); });
}

// Runs a gst-launch style description to its end (for sound files).
inline bool runToEnd(const QString& description)
{
    return RunGraphToEnd(description, 60000);
}

} // namespace ombrix::test
