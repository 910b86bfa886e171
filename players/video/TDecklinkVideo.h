// The play graph of a video clip or stream on a layer, and the frame grab for thumbnails.
//
// Play: file -> decodebin (a stream: its URI -> uridecodebin3) [-> videoscale to the placement's
// size] -> "ombrixvideo" (the layer, position and size; it converts the decoder's YUV into the
// layer itself, so a converter runs before it only for formats it does not take) -> a
// clock-synchronised fakesink, so the clip runs at its own speed.
// With a matte clip beside it (clip.mov -> clip.matte.mov) a second decoding chain feeds the
// matte, and "ombrixalphamerge" puts its green channel into the picture's alpha before the layer
// element; the placement is then not used. The sound goes to the audio device named by the layer,
// or through "ombrixaudio" into the audio layer for "NDI" devices; a clip without sound plays the
// ".wav" file of the same name when there is one.
//
// Nothing here waits on the thread that owns the object: the graph is built at once and only
// started (paused at the first frame, or running) asynchronously. End of stream, errors and the
// first frame are announced on the owner's thread (the graphEvent signal, which the player window
// forwards to its own graphEvent slot), where HandleGraphEvents takes them. A graph that cannot
// be built, or that fails later, is reported through Failed() and ErrorText(); it never reports
// Finished.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <mutex>

typedef struct _GstElement GstElement;

class TDecklinkVideo : public QObject {
    Q_OBJECT
public:
    // The window message graph events stand for.
    static constexpr int VideoEventMessage = 0x0400 + 100;

    struct TPlacement {
        int X = 0;
        int Y = 0;
        int Width = -1;      // -1: the clip's own
        int Height = -1;
    };

    explicit TDecklinkVideo(QObject* Parent = nullptr);
    ~TDecklinkVideo() override;
    TDecklinkVideo(const TDecklinkVideo&) = delete;
    TDecklinkVideo& operator=(const TDecklinkVideo&) = delete;

    // Builds the play graph. With ShowFirstFrame the graph prerolls, which puts the first frame
    // on the layer, and waits paused; otherwise nothing reaches the layer before Run. Loop is
    // stored cleared: the window sets it from its box. False (Failed, ErrorText) when the graph
    // cannot be built; errors found while it starts come later through graphEvent. FileName may be
    // a stream's address or a clip or playlist name in the stored (Windows) form.
    bool CreatePlay(const TPlacement& Placement, int AudioDelay, bool Loop, bool LastFrameOnAir, bool ShowFirstFrame,
                    int Layer, const QString& AudioDevice, const QString& FileName);

    void Run();
    void Pause();
    // Seconds; 0 when unknown (no graph, not started, or a stream without length).
    double GetPosition() const;
    double GetDuration() const;
    void SetPosition(double Seconds);

    // Takes every pending graph event on the owner's thread: at the end a looping clip starts
    // again, any other is Finished and paused on its last frame; an error makes the graph Failed.
    // Returns the last event (GraphEvents codes of MediaGraph.h; None without events).
    int HandleGraphEvents();

    void SetLoop(bool Value) { loop_ = Value; }
    void SetLastFrameOnAir(bool Value) { lastFrameOnAir_ = Value; }
    void SetShowFirstFrame(bool Value) { showFirstFrame_ = Value; }
    bool Loop() const { return loop_; }
    bool LastFrameOnAir() const { return lastFrameOnAir_; }
    bool ShowFirstFrame() const { return showFirstFrame_; }

    // Read from any thread.
    bool Finished() const { return finished_; }
    bool Failed() const { return failed_; }
    // The first frame has passed the layer element (the graph has prerolled or runs).
    bool Started() const { return started_; }
    // Where the graph has come to rest: Ready (built, nothing flows), Paused (prerolled: the
    // first frame has passed and the next one waits for Run), Playing; Moving while a change is
    // on its way, None without a graph.
    enum class GraphState { None, Moving, Ready, Paused, Playing };
    GraphState SettledState() const;
    QString ErrorText() const;
    // The warnings an element posted since the last call (a layer it cannot use: the clip plays
    // on without reaching it), one a line; empty when none came. Each is announced like an event.
    QString TakeWarnings();

    const QString& FileName() const { return fileName_; }
    // The URI a panel's name plays from when it is a stream (an "http", "https", "rtsp", "rtsps",
    // "udp" or "file" URI, or a ".m3u8" playlist on disk); empty for a clip file.
    static QString StreamUri(const QString& FileName);
    // The graph plays a stream (built on the URI source; no matte, no sibling ".wav").
    bool IsStream() const { return stream_; }
    // clip.mov -> clip.matte.mov
    static QString MatteFileName(const QString& FileName);
    bool HasMatte() const;
    // The graph combines a matte.
    bool UsesMatte() const { return usesMatte_; }
    // The audio chain that took the sound ("" when the clip plays silent).
    QString AudioRoute() const;

    // Benchmarks run the graph as fast as it decodes (false) instead of in real time; tests send
    // the sound to a fakesink instead of a device. Process-wide, set before CreatePlay.
    static void SetRealTimeForTesting(bool RealTime);
    static void SetAudioToFakeSinkForTesting(bool Fake);

signals:
    // A graph event waits for HandleGraphEvents (queued to the owner's thread).
    void graphEvent();

private:
    friend struct DecklinkVideoBus;
    void fail(const QString& Text);
    bool buildGraph(bool WithMatte, QString* Error);
    void addAudioChain(struct _GstPad* Pad);
    void onPadAdded(struct _GstPad* Pad, bool Matte);
    void onNoMorePads();
    void addWavSource();
    void announce();
    void noteWarning(struct _GstMessage* Message);
    void freeGraph();

    GstElement* graph_ = nullptr;
    GstElement* videoEntry_ = nullptr;       // where the clip's decoded pictures go in
    GstElement* matteEntry_ = nullptr;
    GstElement* layerElement_ = nullptr;
    GstElement* scaleCaps_ = nullptr;        // set from the clip's size when it is known
    std::atomic<bool> videoLinked_ {false};
    TPlacement placement_;
    int audioDelay_ = 0;
    int layer_ = 0;
    QString audioDevice_;
    QString fileName_;
    QString streamUri_;
    bool stream_ = false;
    std::atomic<bool> loop_ {false};
    std::atomic<bool> lastFrameOnAir_ {false};
    std::atomic<bool> showFirstFrame_ {false};
    std::atomic<bool> finished_ {false};
    std::atomic<bool> failed_ {false};
    std::atomic<bool> started_ {false};
    std::atomic<bool> runRequested_ {false};
    std::atomic<bool> audioLinked_ {false};
    bool usesMatte_ = false;
    QTimer pollTimer_;
    mutable std::mutex textLock_;            // streaming threads write these
    QString errorText_;
    QString missingText_;                    // why the play fails, when an element said so before
    QString warningText_;                    // warnings not yet taken (TakeWarnings)
    QString audioRoute_;
};

// Grabs frame FrameNumber (at FrameNumber x 0.04 s) of a clip into Bitmap as 32-bit BGRA.
// 0 on success; -1 when the clip cannot be decoded, the frame does not come within TimeoutMs
// (Bitmap then stays as it was), or the frame is larger than 8192 on a side. FileName may be in the
// stored (Windows) form.
int GrabVideoFrame(const QString& FileName, int FrameNumber, TBitmap32& Bitmap, int TimeoutMs = 20000);
