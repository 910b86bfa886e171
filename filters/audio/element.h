// The audio capture element "ombrixaudio": a pass-through that cuts 16-bit stereo 48 kHz PCM into
// the blocks of an audio layer. Property: layer.
#pragma once

#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define OMBRIX_TYPE_AUDIO (ombrix_audio_get_type())
G_DECLARE_FINAL_TYPE(OmbrixAudio, ombrix_audio, OMBRIX, AUDIO, GstBaseTransform)

G_END_DECLS
