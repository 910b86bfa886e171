// The flushing pair of a capture element that waits on its streaming thread for a free slot or
// block: unlock wakes the wait and makes every later one give up at once (a flush starts, or the
// element is on its way to READY, where the base class waits for the streaming thread), and
// unlock_stop lets waits run their course again (the flush is over, or the element starts anew).
// A base transform has no such virtual methods, so each element calls these from its sink event
// and state change handlers, before the base class sees either.
#pragma once

#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

#include <atomic>

namespace ombrix::filters {

inline void unlock(std::atomic<bool>& Flushing) { Flushing = true; }
inline void unlockStop(std::atomic<bool>& Flushing) { Flushing = false; }

// FLUSH_START arrives on another thread than the waiting one. FLUSH_STOP may follow at once, so
// the flag is cleared only once the streaming thread has left the element (its stream lock):
// a wait that had not yet seen the flush would otherwise go on and write during it.
inline void followFlushEvent(GstBaseTransform* Element, const GstEvent* Event, std::atomic<bool>& Flushing)
{
    if (GST_EVENT_TYPE(Event) == GST_EVENT_FLUSH_START) {
        unlock(Flushing);
    } else if (GST_EVENT_TYPE(Event) == GST_EVENT_FLUSH_STOP) {
        GST_PAD_STREAM_LOCK(Element->sinkpad);
        unlockStop(Flushing);
        GST_PAD_STREAM_UNLOCK(Element->sinkpad);
    }
}

inline void followStateChange(GstStateChange Transition, std::atomic<bool>& Flushing)
{
    if (Transition == GST_STATE_CHANGE_PAUSED_TO_READY)
        unlock(Flushing);
    else if (Transition == GST_STATE_CHANGE_READY_TO_PAUSED)
        unlockStop(Flushing);
}

} // namespace ombrix::filters
