// The video capture element "ombrixvideo": a pass-through that copies every frame into a video
// layer. Properties: layer, x, y, width, height.
#pragma once

#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define OMBRIX_TYPE_VIDEO (ombrix_video_get_type())
G_DECLARE_FINAL_TYPE(OmbrixVideo, ombrix_video, OMBRIX, VIDEO, GstBaseTransform)

G_END_DECLS
