// Video clips frame by frame, exactly in step with the output: the clip's decoding graph is
// never run but kept paused and moved by accurate seeks, 1/25 s per output frame, so every seek
// gives exactly one decoded frame whatever the clip's own frame rate and whatever the clock
// does. A matte clip beside it (shot.avi -> shot.matte.avi) is decoded in step in the same graph
// and its green channel becomes each frame's alpha. Frames reach the player through the ring of
// TFrameSource, with its loop, end hold and backward play. A one-frame form fetches a single
// frame for thumbnails and previews.
//
// GStreamer stays in the .cpp.
#pragma once

#include "medialib/media/TFrameSource.h"

#include <QString>

#include <memory>

class TAviSource : public TFrameSource {
public:
    // The time base of every clip.
    static constexpr int FramesPerSecond = 25;
    // The message number graph events are announced with.
    static constexpr int GraphMessage = 0x0400 + 100;

    // The players' source. Width and Height of 0 or less keep the clip's size.
    static std::unique_ptr<TAviSource> Create(const QString& FileName, bool Narrow, int Width, int Height, bool Loop,
                                              bool LastFrameOnAir, bool Revers, int LastFrameTime, int BufferCount);
    // One frame into Bitmap: FrameIndex when it is a frame of the clip, else min(FrameCount / 2,
    // 12). The frame is there when the call returns.
    static std::unique_ptr<TAviSource> CreateForFrame(int FrameIndex, bool Narrow, const QString& FileName);
    // Only the clip's format: Width, Height and BitCount; no frames.
    static std::unique_ptr<TAviSource> CreateForFormat(bool Narrow, const QString& FileName);

    ~TAviSource() override;

    void WaitBuffered() override;
    // Moves the loader to frame N: Restarted set, Delivered := N.
    void SeekFrame(int N);
    // The graph's position and length in seconds; 0 without a graph. SetPosition moves the graph
    // itself, for a source whose loader does not run (the loader seeks for every frame).
    double GetPosition() const;
    void SetPosition(double Seconds);
    double GetDuration() const;

    // Probes the clip in a graph of its own: Width and Height (narrowed when Narrow) and BitCount.
    bool ReadVideoFormat();

    const QString& FileName() const { return fileName_; }
    // name.ext -> name.matte.ext
    QString MatteFileName() const;
    bool HasMatte() const;
    // Bits per pixel of the decoder's output (32), 0 before a probe.
    int BitCount() const { return bitCount_; }
    bool OneFrame() const { return oneFrame_; }
    bool OneFrameReady() const { return oneFrameReady_; }
    int OneFrameIndex() const { return oneFrameIndex_; }

    // Picture's alpha := the green byte of Matte's pixel, over the area both cover.
    static void CopyMatteToAlpha(TBitmap32& Picture, const TBitmap32& Matte);

protected:
    FetchResult fetchFrame(int Index, TBitmap32& Target) override;

private:
    struct Impl;

    TAviSource(const QString& FileName, const Settings& settings);
    // The clip's graph (with the matte chain when the matte exists), paused on its first frame.
    bool BuildGraph();
    void CloseGraph();
    bool waitForFrames();

    QString fileName_;
    int bitCount_ = 0;
    bool oneFrame_ = false;
    bool oneFrameReady_ = false;
    int oneFrameIndex_ = 0;
    std::unique_ptr<Impl> d_;
};
