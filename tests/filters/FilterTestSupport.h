// Shared by the capture element tests: GStreamer set up against the plugins of this build tree,
// raw views of named objects that bypass the code under test, and a pipeline runner.
#pragma once

#include "filters/core/FrameCopy.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/ipc/IpcName.h"
#include "support/RawMapping.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QString>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace filtertest {

// GStreamer is started when the tests run, not when the binary is listed; the plugin path and
// the registry must be in place before gst_init.
class GstEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_setenv("GST_PLUGIN_PATH", TEST_GST_PLUGIN_DIR, FALSE);
        g_setenv("GST_REGISTRY", TEST_GST_REGISTRY, FALSE);
        gst_init(nullptr, nullptr);
    }
};

// What slot pixel (x, y) must hold after a picture was copied with placement p: an independent
// statement of the copy rule, pixel by pixel.
inline std::uint32_t expectedPixel(const std::vector<std::uint8_t>& src, int stride, int srcW, int srcH,
                                   ombrix::filters::SourcePixels kind, const ombrix::filters::FramePlacement& p,
                                   int x, int y)
{
    using ombrix::filters::SourcePixels;
    const long long sx = (long long)x - p.X;
    const long long sy = (long long)y - p.Y;
    if (sx < 0 || sy < 0 || sx >= std::min(p.Width, srcW) || sy >= std::min(p.Height, srcH))
        return 0;
    const int bpp = kind == SourcePixels::Bgr ? 3 : 4;
    const std::uint8_t* s = src.data() + sy * stride + sx * bpp;
    const std::uint32_t colour = std::uint32_t(s[0]) | std::uint32_t(s[1]) << 8 | std::uint32_t(s[2]) << 16;
    const std::uint32_t alpha = kind == SourcePixels::Bgra ? s[3] : 255;
    return colour | alpha << 24;
}

// The control block of a layer the video element created and has not written a frame into.
inline std::vector<std::uint8_t> elementControlBlock(int layer)
{
    namespace L = LayerLayout;
    std::vector<std::uint8_t> b(L::ControlBytes, 0);
    b[L::SlotReady + 1] = 1;
    b[L::ReadIndex] = 1;
    b[L::WriteIndex] = 2;
    b[L::AlphaOutput] = 1;
    b[L::LayerEnabled] = 1;
    b[L::Width] = 1920 & 0xFF;
    b[L::Width + 1] = 1920 >> 8;
    b[L::Height] = 1080 & 0xFF;
    b[L::Height + 1] = 1080 >> 8;
    const std::string digits = std::to_string(layer);
    const std::string shortName = "L" + digits, name = "Layer" + digits;
    b[L::ShortNameLength] = std::uint8_t(shortName.size());
    for (std::size_t i = 0; i < shortName.size(); ++i)
        b[L::ShortNameChars + 2 * i] = std::uint8_t(shortName[i]);
    b[L::LayerNameLength] = std::uint8_t(name.size());
    for (std::size_t i = 0; i < name.size(); ++i)
        b[L::LayerNameChars + 2 * i] = std::uint8_t(name[i]);
    const char device[] = "Decklink Audio Render";
    b[L::AudioDeviceLength] = 21;
    std::memcpy(b.data() + L::AudioDeviceChars, device, 21);
    return b;
}

using RawMapping = ombrix::test::RawMapping;

// A pipeline from a launch line; stopped and freed at scope end.
class Pipeline {
public:
    explicit Pipeline(const std::string& description)
    {
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error) {
            error_ = error->message;
            g_error_free(error);
        }
    }
    ~Pipeline()
    {
        if (pipeline_) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
        }
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    GstElement* get() const { return pipeline_; }
    const std::string& parseError() const { return error_; }

    // The named element (a borrowed pointer, valid while the pipeline lives).
    GstElement* element(const char* name) const
    {
        GstElement* e = gst_bin_get_by_name(GST_BIN(pipeline_), name);
        if (e)
            gst_object_unref(e);
        return e;
    }

    // Goes to PAUSED and waits for the preroll.
    bool pause()
    {
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
        return gst_element_get_state(pipeline_, nullptr, nullptr, 10 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
    }

    // Plays to the end of the stream; the error text of the first error, or "timeout", or empty.
    std::string playToEnd(GstClockTime timeout = 20 * GST_SECOND)
    {
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        return waitForEnd(timeout);
    }

    std::string waitForEnd(GstClockTime timeout)
    {
        GstBus* bus = gst_element_get_bus(pipeline_);
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, timeout, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        std::string result;
        if (!message) {
            result = "timeout";
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            result = error ? error->message : "error";
            if (error)
                g_error_free(error);
        }
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
        return result;
    }

    // The first error, or warning, posted so far, without waiting; empty when none.
    std::string pendingError() { return pending(GST_MESSAGE_ERROR); }
    std::string pendingWarning() { return pending(GST_MESSAGE_WARNING); }

private:
    std::string pending(GstMessageType type)
    {
        GstBus* bus = gst_element_get_bus(pipeline_);
        GstMessage* message = gst_bus_pop_filtered(bus, type);
        std::string result;
        if (message) {
            GError* error = nullptr;
            if (type == GST_MESSAGE_WARNING)
                gst_message_parse_warning(message, &error, nullptr);
            else
                gst_message_parse_error(message, &error, nullptr);
            result = error ? error->message : "message";
            if (error)
                g_error_free(error);
            gst_message_unref(message);
        }
        gst_object_unref(bus);
        return result;
    }

    GstElement* pipeline_ = nullptr;
    std::string error_;
};

} // namespace filtertest
