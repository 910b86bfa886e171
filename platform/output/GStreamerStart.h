// The one place our programs start GStreamer: every library that builds a pipeline calls
// StartGStreamer() first instead of gst_init, so the registry is set up the same way for all.
#pragma once

#include <QString>

namespace ombrix {

// Starts GStreamer once per process (later calls only give the first result) and takes the video
// sinks that crash or take over the console when there is no display out of auto-plugging (see
// DemotedSinks). False, with the reason in Error, when GStreamer cannot start.
bool StartGStreamer(QString* Error = nullptr);

// Factory names StartGStreamer lowers to rank none: autovideosink no longer chooses them, a
// pipeline that names one still gets it.
inline constexpr const char* DemotedSinks[] = {
    "dfbvideosink", // DirectFB: without a display it opens the console framebuffer and crashes the process
    "kmssink",      // DRM/KMS: without a display it takes the console's screen over
};

} // namespace ombrix
