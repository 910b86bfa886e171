// "ombrixalphamerge": puts a matte clip's green channel into the alpha of a picture clip, so the
// layer receives the picture cut out by its matte. Two request pads: "sink_0" takes the picture,
// "sink_1" the matte, both BGRA; the frames are paired by their times (the element is a video
// aggregator), and a matte that ends first keeps giving its last frame. Without a matte frame the
// picture keeps its own alpha. Registered inside the program, not as a plugin library, because
// only the video player builds it.
#pragma once

// Registers the element with the process's GStreamer once; false when GStreamer does not run.
bool RegisterAlphaMergeElement();

// The factory name of the element.
inline constexpr const char* AlphaMergeFactory = "ombrixalphamerge";
