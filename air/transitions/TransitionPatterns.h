// The patterns of the frame-by-frame transitions, apart from any layer: which rows or tiles of the
// new picture each step reveals, and when a step is written. A pattern fills a work picture (the
// frame on screen when it starts) from the new picture and hands every finished step to a writer;
// the layer routines in Transitions.cpp write those steps into the ring, tests and benchmarks
// record or time them.
//
// Rows are grouped by parity: the two fields of an interlaced frame advance half a step apart.
// Whatever a pattern's row formula leaves out (rows past its last band, rows a rounded step size
// never reaches), the last step copies, so every transition ends with the new picture whole.
#pragma once

#include "medialib/layers/LayerWriter.h"

#include <cstdint>
#include <functional>
#include <vector>

class TBitmap32;

namespace Transition {
// The transitions' numbers, names, kinds, sizes and patterns are in TransitionTable.h.
// Frame counts from outside (automation, sequencer) are held to what a mix accepts: 1..255.
constexpr int MaxFrames = 255;
// Tile size of the mosaic and band height of the blinds.
constexpr int MinSize = 2;
constexpr int MaxSize = 100;
} // namespace Transition

// Set by an owner that needs the layer back at once (closing, a take that cannot wait): the running
// transition skips its remaining steps and writes the new picture whole as its last frame.
// LayerWriter::NoStop: the transition runs to its end, and its last frame waits for as long as
// another program holds the layer. A cut is one frame anyway; a mix skips its fading steps left.
using TransitionStop = LayerStop;

class TransitionCanvas {
public:
    // Work is the frame the transition starts from and keeps its size. A new picture of another
    // size counts as transparent black outside its own area.
    TransitionCanvas(TBitmap32& Work, const TBitmap32& NewPicture);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const TBitmap32& Work() const { return work_; }

    // Row y of the new picture replaces row y of the work picture; rows outside are ignored.
    void CopyRow(int y);
    // Rows First, First + 2, ... (Count rows of one parity).
    void CopyRows(int First, int Count);
    // The rectangle left/top inclusive, right/bottom exclusive, clipped to the picture.
    void CopyRect(int Left, int Top, int Right, int Bottom);
    // Tiles are not tracked by row: a pattern that has copied the whole picture in tiles says so.
    void MarkComplete();
    // Copies every row not yet copied by CopyRow (or marked complete).
    void CopyRemaining();

private:
    TBitmap32& work_;
    const TBitmap32* source_;
    std::vector<std::uint32_t> padded_; // the new picture brought to the work size when they differ
    std::vector<std::uint8_t> rowCopied_;
    int width_ = 0;
    int height_ = 0;

    const std::uint32_t* sourceRow(int y) const;
};

// Receives each step's finished work picture.
using TransitionStepWriter = std::function<void(const TBitmap32& Work)>;

// Each pattern writes its steps through Write; when Stop is set between steps it copies what is
// left, writes that as its last step and returns. Sizes and frame counts are taken as given after
// the same limits RunTransition applies (Size 2..100, Frames 1..255).
void PlayBlinds(
    TransitionCanvas& Canvas, int Size, int Frames, const TransitionStepWriter& Write, TransitionStop Stop);
// Seed picks the order of the tiles; every order reveals all of them.
void PlayMosaic(TransitionCanvas& Canvas, int Size, int Frames, unsigned Seed, const TransitionStepWriter& Write,
    TransitionStop Stop);
void PlayWipeIn(TransitionCanvas& Canvas, int Frames, const TransitionStepWriter& Write, TransitionStop Stop);
void PlayWipeOut(
    TransitionCanvas& Canvas, int Frames, const TransitionStepWriter& Write, TransitionStop Stop);
void PlayWipeDown(
    TransitionCanvas& Canvas, int Frames, const TransitionStepWriter& Write, TransitionStop Stop);
void PlayWipeUp(TransitionCanvas& Canvas, int Frames, const TransitionStepWriter& Write, TransitionStop Stop);
