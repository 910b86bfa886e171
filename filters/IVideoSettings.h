// The settings of the two capture elements ("ombrixvideo", "ombrixaudio") for callers in the same
// process, such as the players and the audio graphs that add the element to their pipelines.
// Every call reads or writes the element's properties, so a pipeline description and this
// interface take the same path; the element applies a change at its next buffer.
//
// The audio element has only the layer: the position and size calls answer false on it.
#pragma once

#include <gst/gst.h>

#include <optional>

class IVideoSettings {
public:
    // The element is borrowed, not owned; it must outlive this object.
    explicit IVideoSettings(GstElement* element) : element_(element) {}

    std::optional<int> get_Layer() const { return get("layer"); }
    bool put_Layer(int value) { return put("layer", value); }
    std::optional<int> get_X() const { return get("x"); }
    bool put_X(int value) { return put("x", value); }
    std::optional<int> get_Y() const { return get("y"); }
    bool put_Y(int value) { return put("y", value); }
    // A negative width or height means the input's, taken at the next frame.
    std::optional<int> get_Width() const { return get("width"); }
    bool put_Width(int value) { return put("width", value); }
    std::optional<int> get_Height() const { return get("height"); }
    bool put_Height(int value) { return put("height", value); }

private:
    GParamSpec* spec(const char* name) const
    {
        if (!element_)
            return nullptr;
        GParamSpec* p = g_object_class_find_property(G_OBJECT_GET_CLASS(element_), name);
        return p && p->value_type == G_TYPE_INT ? p : nullptr;
    }
    std::optional<int> get(const char* name) const
    {
        if (!spec(name))
            return std::nullopt;
        int value = 0;
        g_object_get(element_, name, &value, nullptr);
        return value;
    }
    bool put(const char* name, int value)
    {
        GParamSpec* p = spec(name);
        if (!p)
            return false;
        // Out of range would only be refused with a warning by GObject: say so to the caller.
        const auto* range = G_PARAM_SPEC_INT(p);
        if (value < range->minimum || value > range->maximum)
            return false;
        g_object_set(element_, name, value, nullptr);
        return true;
    }

    GstElement* element_;
};
