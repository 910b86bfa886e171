// The small set of media operations every graph of the programs is built from: elements made by
// factory name, audio sinks and sources picked by their device's name, links that wait for a
// demuxer's pads, a synchronous preroll, and TMediaGraph, the pipeline owner that reports its
// events to its owner's thread the way a graph posts its window message.
//
// GStreamer types stay opaque here (forward declarations only) so forms can include this header
// next to Qt without GLib's headers.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

// Messages inside one program keep their window-message numbers, so handlers read like the
// messages they serve.
namespace MediaMessages {
constexpr int WM_APP = 0x8000;
constexpr int AudioSlot1 = WM_APP + 200;        // audio graph events of audio slot 1
constexpr int AudioSlot2 = WM_APP + 201;        // and of audio slot 2
} // namespace MediaMessages

// Event codes HandleEvents returns.
namespace GraphEvents {
constexpr int None = 0;
constexpr int Complete = 1;                     // the stream reached its end
constexpr int ErrorAbort = 3;                   // playback stopped on an error
} // namespace GraphEvents

// The device name that means "the system's default output".
extern const QString DefaultAudioDeviceName;

// Takes every end-of-stream and error message waiting on Graph's bus, in order: OnEnd runs for
// each end, OnError with the failing element's name, its message and the debug details. Returns
// the last event's code (GraphEvents::None without events). Players call it from their own loop.
int PopGraphEvents(GstElement* Graph, const std::function<void()>& OnEnd,
                   const std::function<void(const QString& Source, const QString& Message, const char* Debug)>& OnError);

// For a bus message saying that no installed element could do a part of the play (a demuxer, a
// decoder, a network source), what is missing in the operator's words ("no demuxer for MPEG-TS");
// empty for any other message. Any thread.
QString MissingElementText(GstMessage* Message);

// Starts GStreamer once per process and registers the program's own elements (OwnElementFolders);
// false when it cannot start. Every user of GStreamer in the programs starts it through here.
bool InitMedia();
// Runs a gst-launch style Description until its end of stream; false (the reason in Error) when it
// cannot be built, reports an error or has not ended within TimeoutMs.
bool RunGraphToEnd(const QString& Description, int TimeoutMs, QString* Error = nullptr);
// The folders of this build's or installation's own GStreamer elements that exist, found from the
// program's file: beside it ("gst-plugins"), beside its folder (the build tree's bin/ and
// gst-plugins/) and in the installed layout (bin/ and lib/ombrix/gst-plugins/).
QStringList OwnElementFolders();

enum class AudioDeviceKind { Output, Input };

// Display names of the audio devices the system reports, in its order. The system is asked once per
// process; every later call (and every device a graph adds) comes from that list.
QStringList ListAudioDevices(AudioDeviceKind Kind);

// Makes an element by factory name and adds it to Graph under Name (empty: GStreamer's own name).
// Null when the factory is missing or Graph is not a bin.
GstElement* AddGraphElement(GstElement* Graph, const char* Factory, const QString& Name);

// Adds the element of the audio device named Name (exact match). The default output is the
// system's default sink, or a clock-synchronised fakesink when there is no output device at all,
// so timing stays real. Null when no device has that name.
GstElement* AddGraphAudioDevice(GstElement* Graph, AudioDeviceKind Kind, const QString& Name);

// Links Upstream to Downstream. An output that appears later (a demuxer's pad) is linked when it
// appears, taking the first one whose caps start with MediaPrefix ("audio/", "audio/x-raw");
// when Upstream has announced all its pads and none matched, it posts a stream error, so a
// preroll fails instead of waiting.
bool ConnectGraphElements(GstElement* Upstream, GstElement* Downstream, const char* MediaPrefix);

// Brings Graph to PAUSED and waits until it has prerolled; false on an error or after TimeoutMs.
bool PrerollGraph(GstElement* Graph, int TimeoutMs);

// "file://..." for a local path.
QString FileUri(const QString& FileName);

// The graph event posted to the owner window: Message is the window message it stands for.
class TGraphNotifyEvent : public QEvent {
public:
    explicit TGraphNotifyEvent(int Message) : QEvent(EventType()), message_(Message) {}
    static QEvent::Type EventType();
    int Message() const { return message_; }

private:
    int message_;
};

// Owns one pipeline. End of stream and errors are announced on the thread that built the graph:
// as graphNotify(Message) and, when a notify window was given, as a TGraphNotifyEvent posted to
// it. The owner then calls HandleEvents, which rewinds a looping graph or stops it.
class TMediaGraph : public QObject {
    Q_OBJECT
public:
    ~TMediaGraph() override;

    bool Built() const { return built_; }
    bool Loop() const { return loop_; }
    // The operator changed the loop while the sound plays: the next end rewinds or stops by it.
    void SetLoop(bool Loop) { loop_ = Loop; }
    int NotifyMessage() const { return message_; }

    void Run();
    void Pause();
    // Halts playback where it is; the position stays readable.
    void Stop();
    // Position and length in 100 ns units; false when they cannot be read.
    bool GetPosition(std::int64_t& Position) const;
    bool GetDuration(std::int64_t& Duration) const;
    void SetPosition(double Seconds);
    void SetPositionTime(std::int64_t Position);
    // Takes every pending event; on completion rewinds to 0 when looping, else stops. Returns
    // the last event's code (GraphEvents::None without events).
    int HandleEvents();

signals:
    void graphNotify(int Message);

protected:
    TMediaGraph(QObject* NotifyWindow, int NotifyMessage, bool Loop);

    // Takes Graph over, prerolls it and runs it unless Paused. False (graph released) when it
    // does not preroll.
    bool startGraph(GstElement* Graph, bool Paused, int TimeoutMs = 10000);
    void closeGraph();
    GstElement* graph() const { return graph_; }
    void setBuilt(bool Built) { built_ = Built; }

    // Called before a flushing seek and before the graph stops, so a streaming thread that
    // waits on the owner can let go.
    virtual void beforeFlush() {}

private:
    friend struct MediaGraphBus;
    void announce();

    GstElement* graph_ = nullptr;
    QPointer<QObject> notifyWindow_;
    int message_ = 0;
    std::atomic<bool> loop_ {false};
    bool built_ = false;
    std::atomic<bool> building_ {false};
};
