// Video clips frame by frame, exactly in step with the output: output frame N shows the clip's
// frame at N / 25 s, whatever the clip's own frame rate. The clip is decoded on in order into a
// short queue and the loader takes from it the frame each output frame shows; it seeks (accurate,
// flushing) only where that order breaks: back to the start, the loop, the backward pass, a jump.
// A long-GOP clip therefore decodes each frame once instead of decoding from its key frame for
// every output frame. A matte clip beside it (shot.avi -> shot.matte.avi) is decoded in step in
// the same graph and its green channel becomes each frame's alpha. Frames reach the player through
// the ring of TFrameSource, with its loop, end hold and backward play. A one-frame form fetches a
// single frame for thumbnails and previews.
//
// GStreamer stays in the .cpp.
#pragma once

#include "medialib/media/TFrameSource.h"

#include <QString>

#include <atomic>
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
    // The clip's position (the time of the frame taken last, or the place set) and length in
    // seconds; 0 without a graph. SetPosition moves the graph itself, for a source whose loader
    // does not run.
    double GetPosition() const;
    void SetPosition(double Seconds);
    double GetDuration() const;
    // Seeks made to reach frames since the source was made: none while frames follow in order.
    int SeekCount() const { return seekCount_; }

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
    // The clip's graph (with the matte chain when the matte exists), decoding from the start.
    bool BuildGraph();
    void CloseGraph();
    // The width of the clip's frames as delivered (narrowed when Narrow).
    int probedWidth() const;

    QString fileName_;
    int bitCount_ = 0;
    bool oneFrame_ = false;
    bool oneFrameReady_ = false;
    int oneFrameIndex_ = 0;
    std::atomic<int> seekCount_ {0};
    std::unique_ptr<Impl> d_;
};
