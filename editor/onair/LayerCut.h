// A cut: the composed page goes into the next free slot of an output layer and the layer goes on
// air. The wait for a free slot (up to the ring's frame time) and for the layer's writers' mutex
// happens on a pool thread, so the window never stalls on a slow or absent control panel.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QFuture>

class TMemoryLayer;

// Longest wait for the other writers of the layer (the playout program, other editors).
constexpr int LayerCutLockTimeoutMs = 2000;

// The layer must outlive the returned future; an invalid layer does nothing. The future's result
// says whether the frame was written.
QFuture<bool> CutToLayer(TMemoryLayer& Layer, TBitmap32 Frame);
// The cut itself, on the calling thread (which may wait up to the lock time-out and a frame):
// for callers that already run off the GUI thread.
bool CutFrameIntoLayer(TMemoryLayer& Layer, const TBitmap32& Frame);

// A fade (the registry's mixer speed) of Frame onto the layer, or of the layer out when Frame is
// empty, on a pool thread: a mix waits for the ring frame by frame and may take seconds. The
// layer must outlive the returned future; an invalid layer does nothing.
QFuture<void> MixToLayer(TMemoryLayer& Layer, TBitmap32 Frame);
