// The transitions that put a still picture on an output layer: the hard cut, the cross-fade of the
// layer's mix, and the frame-by-frame blinds, mosaic and four wipes. Each writes its frames into the
// layer's ring at the output frame rate (every step waits for a free slot), so a call lasts as long
// as the transition is on screen: callers on the GUI thread hand it to a LayerQueue instead.
//
// The frame-by-frame transitions start from the frame the layer shows (or from transparent black
// when it is off air), copy rows or tiles of the new picture into it step by step, write each step
// under the layer's mutex, and end with the new picture whole: the last step copies every row the
// pattern has not reached yet.
#pragma once

#include "air/transitions/TransitionPatterns.h"
#include "medialib/layers/LayerQueue.h"
#include "medialib/layers/LayerWriter.h"
#include "platform/graphics/TBitmap32.h"

class TMemoryLayer;

// Runs the transition the table (TransitionTable.h) has under the low seven bits of Type, as its
// kind says: the cut writes the picture at once, the mix cross-fades over Frames frames, and the
// others play their pattern with Size (held to 2..100) and Frames (held to 1..255). A number the
// table lacks writes nothing.
// Returns what became of the picture the transition ends on: Written (on the layer, also when
// the transition was stopped early), Stopped (stopped before it went in), NoLayer, or MutexBusy
// when a mix could not have the layer and was not made; a number no transition has gives Failed.
LayerWriteResult RunTransition(
    int Type, int Size, int Frames, TMemoryLayer& Layer, const TBitmap32& NewPicture, TransitionStop Stop);
LayerWriteResult WipeUpTransition(int Frames, TMemoryLayer& Layer, const TBitmap32& NewPicture, TransitionStop Stop);

// The main window's transition settings at the moment of a take.
struct StillTransitionSettings {
    int Type = 0; // a number the window offers; 0 the cut
    int CutTime = 0; // frames of the cross-fade when Type is the cut; 0 = hard cut
    int Size = 0; // the size box of a transition that takes a size
    int TransitionTime = 75; // frames of the other transitions
};

// The transition every still take and "Title Off" uses. Picture is the new W x H picture; with
// Release the layer is being cleared (Picture is then a cleared frame): a hard cut queues a
// transparent frame without touching the on-air byte, and a cross-fade fades the shown frame out.
// The result is RunTransition's.
LayerWriteResult RunStillTransition(const StillTransitionSettings& Settings, TMemoryLayer& Layer,
    const TBitmap32& Picture, bool Release, TransitionStop Stop);

// Queues the still transition of a take or a release on the layer's queue, with its own copy of
// the picture.
LayerQueue::SubmitResult SubmitStill(LayerQueue& Queue, TMemoryLayer& Layer,
    const StillTransitionSettings& Settings, TBitmap32 Picture, bool Release, LayerQueue::BusyPolicy Policy,
    LayerQueue::Done Done = {});
