/*
 * Wraps GStreamer for the programs: InitMedia starts it once and registers the program's own
 * element folders, and every helper here checks that start first. Audio devices are listed once
 * per kind into a process-wide list, and each caller gets its own references from it. A link to an
 * output that appears later lives in a heap record owned by the upstream's pad-added handler.
 * TMediaGraph takes a built pipeline and prerolls it under a bus sync handler. Once built, that
 * handler keeps only end and error messages and queues an announcement to the object's thread, and
 * HandleEvents drains them through PopGraphEvents.
 */
#include "medialib/media/MediaGraph.h"

#include "platform/output/GStreamerStart.h"
#include "platform/system/ProgramStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

Q_LOGGING_CATEGORY(lcMedia, "ombrix.media", QtWarningMsg)

namespace {
// The longest SetPositionTime waits for the graph to settle after a flushing seek.
constexpr GstClockTime SeekSettleNs = 2 * GST_SECOND;
} // namespace

// AddGraphAudioDevice falls back to the system's sink only for an output asked for by this name
// that no device carries.
const QString DefaultAudioDeviceName = QStringLiteral("Default DirectSound Device");

namespace {

// Stops the monitor before dropping its reference; held by unique_ptr so every path out of the
// listing releases it.
struct MonitorDeleter {
    void operator()(GstDeviceMonitor* monitor) const
    {
        gst_device_monitor_stop(monitor);
        gst_object_unref(monitor);
    }
};

// The audio devices of one kind, listed once per process: every start of a device monitor opens
// the providers' connections anew and some of them (ALSA's without a sound server) leave
// descriptors behind when it stops, so a monitor per graph would leak a few with every play.
class AudioDeviceList {
public:
    // The devices, each with a reference of the caller's.
    std::vector<GstDevice*> take(AudioDeviceKind kind)
    {
        // Serialises the first listing and the copying; listed_ is set first, so even a listing
        // that found nothing is never repeated.
        std::lock_guard lock(lock_);
        if (!listed_) {
            listed_ = true;
            std::unique_ptr<GstDeviceMonitor, MonitorDeleter> monitor(gst_device_monitor_new());
            gst_device_monitor_add_filter(monitor.get(),
                                          kind == AudioDeviceKind::Output ? "Audio/Sink" : "Audio/Source", nullptr);
            // Providers that cannot start (no sound server) simply contribute no devices.
            gst_device_monitor_start(monitor.get());
            // The list holds references of its own: each device gets one more for devices_, then
            // g_list_free_full drops the list's.
            GList* devices = gst_device_monitor_get_devices(monitor.get());
            for (GList* item = devices; item; item = item->next)
                devices_.push_back(GST_DEVICE(gst_object_ref(item->data)));
            g_list_free_full(devices, gst_object_unref);
        }
        // devices_ keeps its references for the whole process; the copies handed out are the
        // caller's to unref.
        std::vector<GstDevice*> result;
        for (GstDevice* device : devices_)
            result.push_back(GST_DEVICE(gst_object_ref(device)));
        return result;
    }

private:
    std::mutex lock_;
    bool listed_ = false;
    std::vector<GstDevice*> devices_;
};

AudioDeviceList& audioDevices(AudioDeviceKind kind)
{
    // Kept to the end of the process: a device's element may be made at any time, from any thread.
    static auto* lists = new AudioDeviceList[2];
    // Output takes the first list and Input the second, matching the filter take() sets from the
    // same kind.
    return lists[kind == AudioDeviceKind::Output ? 0 : 1];
}

// Runs F(device) for each audio device of Kind until it returns true.
template <typename F>
void forEachAudioDevice(AudioDeviceKind kind, F&& f)
{
    // Without GStreamer f never runs, so callers see no devices.
    if (!InitMedia())
        return;
    const std::vector<GstDevice*> devices = audioDevices(kind).take(kind);
    bool done = false;
    for (GstDevice* device : devices) {
        // Once f has returned true the later devices are only released, not passed to f.
        if (!done)
            done = f(device);
        gst_object_unref(device);
    }
}

QString deviceName(GstDevice* device)
{
    // The display name may be null, which gives an empty string; the returned copy is freed here.
    gchar* name = gst_device_get_display_name(device);
    const QString result = QString::fromUtf8(name ? name : "");
    g_free(name);
    return result;
}

bool padCarries(GstPad* pad, const char* prefix)
{
    // Prefers the negotiated caps and falls back to what the pad could carry; only the first
    // structure's name is checked, so "audio/x-raw" matches the prefix "audio/", and an empty
    // prefix matches any name.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    bool result = false;
    if (caps && gst_caps_get_size(caps) > 0) {
        const char* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
        result = name && g_str_has_prefix(name, prefix);
    }
    if (caps)
        gst_caps_unref(caps);
    return result;
}

// A link that waits for its upstream's pads.
struct PendingLink {
    GstElement* downstream;     // not referenced: both sit in the same bin, which outlives the handlers
    // Held as its own string so the caller's prefix pointer need not outlive the link.
    std::string prefix;
    // Pads may be added on a streaming thread; once one link has taken, later pads are ignored.
    std::atomic<bool> linked {false};
};

void onPadAdded(GstElement* upstream, GstPad* pad, gpointer data)
{
    auto* link = static_cast<PendingLink*>(data);
    // Only source pads whose caps carry the wanted media are considered.
    if (link->linked.load() || GST_PAD_DIRECTION(pad) != GST_PAD_SRC || !padCarries(pad, link->prefix.c_str()))
        return;
    // The compatible pad comes back referenced; it is released below whether or not the link took,
    // and a pad already linked is left alone.
    GstPad* sink = gst_element_get_compatible_pad(link->downstream, pad, nullptr);
    if (!sink)
        return;
    if (!gst_pad_is_linked(sink) && gst_pad_link(pad, sink) == GST_PAD_LINK_OK)
        link->linked = true;
    gst_object_unref(sink);
    (void)upstream;
}

void onNoMorePads(GstElement* upstream, gpointer data)
{
    auto* link = static_cast<PendingLink*>(data);
    // Posted as an element error on the upstream, so a PrerollGraph waiting on the bus stops on it
    // instead of running into its timeout.
    if (!link->linked.load())
        GST_ELEMENT_ERROR(upstream, STREAM, FAILED, ("no %s stream", link->prefix.c_str()), (nullptr));
}

// The destroy notify of the pad-added handler frees the record; the no-more-pads handler uses the
// same record and frees nothing.
void deletePendingLink(gpointer data, GClosure*)
{
    delete static_cast<PendingLink*>(data);
}

bool hasSometimesSource(GstElement* element)
{
    // True when the element's class has any source template of "sometimes" presence, as demuxers
    // do, whose outputs appear only at run time.
    for (const GList* item = gst_element_class_get_pad_template_list(GST_ELEMENT_GET_CLASS(element)); item;
         item = item->next) {
        auto* templ = static_cast<GstPadTemplate*>(item->data);
        if (GST_PAD_TEMPLATE_DIRECTION(templ) == GST_PAD_SRC && GST_PAD_TEMPLATE_PRESENCE(templ) == GST_PAD_SOMETIMES)
            return true;
    }
    return false;
}

} // namespace

QStringList OwnElementFolders()
{
    // The program's own folder, not the working folder: a launcher may start it from anywhere.
    const QString program = ombrix::programFolder();
    // An unknown program folder yields no folders at all.
    if (program.isEmpty())
        return {};
    const QDir dir(program);
    QStringList folders;
    // Checked in this order; each candidate is cleaned, kept only when it exists as a folder, and
    // kept once when two of them clean to the same path.
    for (const char* relative : {"gst-plugins", "../gst-plugins", "../lib/ombrix/gst-plugins"}) {
        const QString folder = QDir::cleanPath(dir.filePath(QString::fromLatin1(relative)));
        if (QFileInfo(folder).isDir() && !folders.contains(folder))
            folders << folder;
    }
    return folders;
}

bool InitMedia()
{
    // call_once makes concurrent first callers wait for a single start; the result is cached and a
    // failed start is not retried.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        QString error;
        ok = ombrix::StartGStreamer(&error);
        if (!ok) {
            qCWarning(lcMedia).noquote() << "media: GStreamer did not start:" << error;
            return;
        }
        // The missing-plugin and codec-description calls MissingElementText uses come from this
        // library.
        gst_pb_utils_init();
        // The capture elements come with the programs, not with GStreamer: however a program was
        // started (a launcher, a desktop entry, a shell without GST_PLUGIN_PATH), it finds its own.
        for (const QString& folder : OwnElementFolders()) {
            // Adds the elements found in the folder to the default registry.
            gst_registry_scan_path(gst_registry_get(), QFile::encodeName(folder).constData());
            qCDebug(lcMedia).noquote() << "media: elements of" << folder << "registered";
        }
    });
    return ok;
}

QString MissingElementText(GstMessage* Message)
{
    if (!Message || !gst_is_missing_plugin_message(Message))
        return {};
    const GstStructure* s = gst_message_get_structure(Message);
    const QString type = QString::fromUtf8(gst_structure_get_string(s, "type"));
    const GValue* detail = gst_structure_get_value(s, "detail");
    if ((type == QLatin1String("decoder") || type == QLatin1String("encoder")) && detail && GST_VALUE_HOLDS_CAPS(detail)) {
        const GstCaps* caps = gst_value_get_caps(detail);
        const GstStructure* format = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
        const QString media = format ? QString::fromUtf8(gst_structure_get_name(format)) : QString();
        gboolean system = FALSE;
        // A container is either MPEG-TS or any caps marked "systemstream" true; such a missing
        // decoder is named a demuxer.
        const bool container = media == QLatin1String("video/mpegts")
            || (format && gst_structure_get_boolean(format, "systemstream", &system) && system);
        QString what;
        if (media == QLatin1String("video/mpegts")) {
            what = QStringLiteral("MPEG-TS");
        } else if (caps) {
            // The readable codec name comes from pbutils; when it is empty the caps' media name
            // stands in.
            gchar* codec = gst_pb_utils_get_codec_description(caps);
            what = QString::fromUtf8(codec ? codec : "");
            g_free(codec);
        }
        if (what.isEmpty())
            what = media;
        // Worked case: a missing "decoder" for "video/mpegts" gives "no demuxer for MPEG-TS"; a
        // missing encoder is always called an encoder.
        const char* role = type == QLatin1String("encoder") ? "encoder" : container ? "demuxer" : "decoder";
        return QStringLiteral("no %1 for %2").arg(QLatin1String(role), what);
    }
    if ((type == QLatin1String("urisource") || type == QLatin1String("urisink")) && detail && G_VALUE_HOLDS_STRING(detail))
        return QStringLiteral("no %1 for %2:// addresses")
            .arg(type == QLatin1String("urisource") ? QLatin1String("source") : QLatin1String("sink"),
                 QString::fromUtf8(g_value_get_string(detail)));
    if (type == QLatin1String("element") && detail && G_VALUE_HOLDS_STRING(detail))
        return QStringLiteral("no element %1").arg(QString::fromUtf8(g_value_get_string(detail)));
    // Any other missing-plugin message falls back to GStreamer's own description, or "an element"
    // without one.
    gchar* description = gst_missing_plugin_message_get_description(Message);
    const QString text = QStringLiteral("missing: %1").arg(QString::fromUtf8(description ? description : "an element"));
    g_free(description);
    return text;
}

bool RunGraphToEnd(const QString& Description, int TimeoutMs, QString* Error)
{
    // Stores the reason when asked for it and returns false, so every failure path is a single
    // return.
    const auto failed = [Error](const QString& text) {
        if (Error)
            *Error = text;
        return false;
    };
    if (!InitMedia())
        return failed(QStringLiteral("GStreamer does not run"));
    GError* error = nullptr;
    GstElement* graph = gst_parse_launch(Description.toUtf8().constData(), &error);
    // A graph returned together with an error still counts as a failure and is released.
    if (!graph || error) {
        const QString text = QString::fromUtf8(error ? error->message : "no graph");
        g_clear_error(&error);
        if (graph)
            gst_object_unref(graph);
        return failed(text);
    }
    gst_element_set_state(graph, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(graph);
    // A negative timeout becomes 0, so the bus is checked once without waiting.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, GstClockTime(std::max(TimeoutMs, 0)) * GST_MSECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    QString text;
    if (!message) {
        text = QStringLiteral("no end within %1 ms").arg(TimeoutMs);
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* failure = nullptr;
        gst_message_parse_error(message, &failure, nullptr);
        text = QString::fromUtf8(failure ? failure->message : "error");
        g_clear_error(&failure);
    }
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // Brought to NULL before the last reference goes, whatever the outcome.
    gst_element_set_state(graph, GST_STATE_NULL);
    gst_object_unref(graph);
    // text stays empty only when an end of stream arrived; otherwise failed() records it and gives
    // false.
    return text.isEmpty() || failed(text);
}

QStringList ListAudioDevices(AudioDeviceKind Kind)
{
    QStringList names;
    forEachAudioDevice(Kind, [&](GstDevice* device) {
        names << deviceName(device);
        // Returning false keeps the walk going, so every device's name is collected.
        return false;
    });
    return names;
}

GstElement* AddGraphElement(GstElement* Graph, const char* Factory, const QString& Name)
{
    if (!InitMedia() || !Graph || !GST_IS_BIN(Graph) || !Factory)
        return nullptr;
    const QByteArray name = Name.toUtf8();
    // An empty Name passes null, letting GStreamer choose the element's name.
    GstElement* element = gst_element_factory_make(Factory, Name.isEmpty() ? nullptr : name.constData());
    if (!element) {
        qCDebug(lcMedia, "media: no element factory \"%s\"", Factory);
        return nullptr;
    }
    if (!gst_bin_add(GST_BIN(Graph), element)) {
        gst_object_unref(element);      // floating reference: a refused add leaves it to us
        return nullptr;
    }
    return element;
}

GstElement* AddGraphAudioDevice(GstElement* Graph, AudioDeviceKind Kind, const QString& Name)
{
    if (!InitMedia() || !Graph || !GST_IS_BIN(Graph))
        return nullptr;
    GstElement* element = nullptr;
    bool anyDevice = false;
    forEachAudioDevice(Kind, [&](GstDevice* device) {
        anyDevice = true;
        // Exact comparison of display names; the first device that matches makes the element and
        // ends the walk.
        if (deviceName(device) != Name)
            return false;
        element = gst_device_create_element(device, nullptr);
        return true;
    });
    // Fallback for the default output: with no output device at all a fakesink synced to the
    // clock, else the automatic sink.
    if (!element && Kind == AudioDeviceKind::Output && Name == DefaultAudioDeviceName) {
        element = gst_element_factory_make(anyDevice ? "autoaudiosink" : "fakesink", nullptr);
        if (element && !anyDevice)
            g_object_set(element, "sync", TRUE, nullptr);
    }
    if (!element)
        return nullptr;
    // A bin that refuses the element leaves it to be released here.
    if (!gst_bin_add(GST_BIN(Graph), element)) {
        gst_object_unref(element);
        return nullptr;
    }
    return element;
}

bool ConnectGraphElements(GstElement* Upstream, GstElement* Downstream, const char* MediaPrefix)
{
    if (!Upstream || !Downstream)
        return false;
    // Some parsers make their one output only once they have read the header.
    if (!hasSometimesSource(Upstream) && Upstream->numsrcpads > 0)
        return gst_element_link(Upstream, Downstream);
    // Returns true for a waiting link even though nothing is linked yet; failure then shows as the
    // stream error from no-more-pads.
    auto* link = new PendingLink;
    link->downstream = Downstream;
    link->prefix = MediaPrefix ? MediaPrefix : "";
    // The link record goes with the pad-added handler; no-more-pads only reads it.
    g_signal_connect_data(Upstream, "pad-added", G_CALLBACK(onPadAdded), link, deletePendingLink, GConnectFlags(0));
    g_signal_connect(Upstream, "no-more-pads", G_CALLBACK(onNoMorePads), link);
    return true;
}

bool PrerollGraph(GstElement* Graph, int TimeoutMs)
{
    if (!Graph)
        return false;
    const GstStateChangeReturn result = gst_element_set_state(Graph, GST_STATE_PAUSED);
    if (result == GST_STATE_CHANGE_FAILURE)
        return false;
    // A change that completes without going asynchronous, a live source's "no preroll" among them,
    // counts as prerolled without waiting.
    if (result != GST_STATE_CHANGE_ASYNC)
        return true;
    GstBus* bus = gst_element_get_bus(Graph);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    bool prerolled = false;
    for (;;) {
        // The time left is recomputed each round, so all messages together are waited on for at
        // most TimeoutMs.
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        GstMessage* message = gst_bus_timed_pop_filtered(bus, GstClockTime(left.count()),
                                                         GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE));
        if (!message)
            break;
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        // Children post their own async-done; only the graph's own one means the whole graph has
        // prerolled.
        const bool fromGraph = GST_MESSAGE_SRC(message) == GST_OBJECT(Graph);
        if (type == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            qCDebug(lcMedia, "media: %s: %s", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)),
                    error ? error->message : "error");
            g_clear_error(&error);
        }
        gst_message_unref(message);
        // An error from any element ends the preroll as a failure.
        if (type == GST_MESSAGE_ERROR)
            break;
        if (fromGraph) {
            prerolled = true;
            break;
        }
    }
    gst_object_unref(bus);
    return prerolled;
}

QString FileUri(const QString& FileName)
{
    // Fully encoded, so a space in the path becomes %20.
    return QUrl::fromLocalFile(FileName).toString(QUrl::FullyEncoded);
}

QEvent::Type TGraphNotifyEvent::EventType()
{
    // Registered once; every TGraphNotifyEvent carries the same type.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// ---- TMediaGraph -------------------------------------------------------------------------------

// The bus handler runs on whichever thread posts; it keeps only what HandleEvents takes (and the
// preroll's messages while the graph is built), so nothing piles up on the bus. A message it drops
// is its own to release: each holds its element, and through the graph's own messages the graph
// itself, which would otherwise never be freed (its decoder's buffers and threads with it).
struct MediaGraphBus {
    static GstBusSyncReply onMessage(GstBus*, GstMessage* message, gpointer data)
    {
        auto* self = static_cast<TMediaGraph*>(data);
        // EOS and errors always stay on the bus for HandleEvents; async-done passes only while
        // building, for PrerollGraph; everything else is dropped.
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
        case GST_MESSAGE_ERROR:
            // While building nothing is announced: PrerollGraph reads the error itself and
            // startGraph empties the bus afterwards.
            if (!self->building_.load())
                self->announce();
            return GST_BUS_PASS;
        case GST_MESSAGE_ASYNC_DONE:
            if (self->building_.load())
                return GST_BUS_PASS;
            break;
        default:
            break;
        }
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
};

TMediaGraph::TMediaGraph(QObject* NotifyWindow, int NotifyMessage, bool Loop)
    : notifyWindow_(NotifyWindow), message_(NotifyMessage), loop_(Loop)
{
}

TMediaGraph::~TMediaGraph()
{
    // Stops the pipeline and removes the sync handler, whose data is this object, before the
    // object goes.
    closeGraph();
}

void TMediaGraph::announce()
{
    // Queued to the graph's own thread: the owner handles the event where it built the graph.
    // A graph destroyed first takes the pending call with it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The signal and the posted event carry the same message number; the event is skipped
            // once the notify window is gone.
            emit graphNotify(message_);
            if (notifyWindow_)
                QCoreApplication::postEvent(notifyWindow_, new TGraphNotifyEvent(message_));
        },
        Qt::QueuedConnection);
}

bool TMediaGraph::startGraph(GstElement* Graph, bool Paused, int TimeoutMs)
{
    // Any earlier graph is released first; Graph's reference then belongs to this object, and is
    // released on failure as well.
    closeGraph();
    if (!Graph)
        return false;
    graph_ = Graph;
    // Set before the handler is installed so the preroll's messages pass instead of being
    // announced.
    building_ = true;
    GstBus* bus = gst_element_get_bus(graph_);
    // The handler runs on whichever thread posts, with this as its data; closeGraph removes it.
    gst_bus_set_sync_handler(bus, &MediaGraphBus::onMessage, this, nullptr);
    const bool prerolled = PrerollGraph(graph_, TimeoutMs);
    if (!prerolled) {
        gst_object_unref(bus);
        closeGraph();
        return false;
    }
    // Forget the preroll's messages; from now on only end and errors reach the bus.
    while (GstMessage* message = gst_bus_pop(bus))
        gst_message_unref(message);
    // From here an end or error is announced to the owner.
    building_ = false;
    gst_object_unref(bus);
    if (!Paused)
        Run();
    return true;
}

void TMediaGraph::closeGraph()
{
    if (!graph_)
        return;
    // Lets a streaming thread that waits on the owner go before the state change to NULL waits on
    // that thread.
    beforeFlush();
    gst_element_set_state(graph_, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(graph_);
    // Removed after the graph reaches NULL, so no later message reaches announce for this object.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(graph_);
    graph_ = nullptr;
}

void TMediaGraph::Run()
{
    if (graph_)
        gst_element_set_state(graph_, GST_STATE_PLAYING);
}

void TMediaGraph::Pause()
{
    if (graph_)
        gst_element_set_state(graph_, GST_STATE_PAUSED);
}

void TMediaGraph::Stop()
{
    // A paused graph keeps its place, so GetPosition still reads it.
    Pause();
}

bool TMediaGraph::GetPosition(std::int64_t& Position) const
{
    gint64 ns = 0;
    if (!graph_ || !gst_element_query_position(graph_, GST_FORMAT_TIME, &ns) || ns < 0)
        return false;
    // Nanoseconds to 100 ns units: 1.5 s is 1,500,000,000 ns and gives 15,000,000; a negative
    // answer counts as unreadable.
    Position = ns / 100;
    return true;
}

bool TMediaGraph::GetDuration(std::int64_t& Duration) const
{
    gint64 ns = 0;
    if (!graph_ || !gst_element_query_duration(graph_, GST_FORMAT_TIME, &ns) || ns < 0)
        return false;
    Duration = ns / 100;
    return true;
}

void TMediaGraph::SetPosition(double Seconds)
{
    // Seconds to 100 ns units: 2.5 s gives 25,000,000, which SetPositionTime turns into
    // 2,500,000,000 ns.
    SetPositionTime(std::int64_t(Seconds * 1e7));
}

void TMediaGraph::SetPositionTime(std::int64_t Position)
{
    if (!graph_)
        return;
    beforeFlush();
    // Negative positions are clamped to the start.
    const gint64 ns = std::max<std::int64_t>(Position, 0) * 100;
    // Flushing drops the queued data; accurate seeks land on the exact time instead of the nearest
    // key frame.
    if (!gst_element_seek_simple(graph_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 ns)) {
        qCDebug(lcMedia, "media: %s: seek to %lld ns refused", GST_OBJECT_NAME(graph_), (long long)ns);
        return;
    }
    // Callers read the position right after setting it: let the graph settle at the new place.
    gst_element_get_state(graph_, nullptr, nullptr, SeekSettleNs);
}

int TMediaGraph::HandleEvents()
{
    if (!graph_)
        return GraphEvents::None;
    return PopGraphEvents(
        graph_,
        [this] {
            // A looping graph is sought back to 0 and keeps its state; otherwise it is paused
            // where it ended.
            if (loop_)
                SetPositionTime(0);
            else
                Stop();
        },
        [](const QString& Source, const QString& Message, const char*) {
            qCWarning(lcMedia, "media: %s: %s", qPrintable(Source), qPrintable(Message));
        });
}

int PopGraphEvents(GstElement* Graph, const std::function<void()>& OnEnd,
                   const std::function<void(const QString& Source, const QString& Message, const char* Debug)>& OnError)
{
    int last = GraphEvents::None;
    GstBus* bus = gst_element_get_bus(Graph);
    // Pops without waiting; gst_bus_pop_filtered discards other message types that are queued
    // ahead.
    while (GstMessage* message = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            last = GraphEvents::Complete;
            OnEnd();
        } else {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            OnError(QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))),
                    QString::fromUtf8(error ? error->message : "error"), debug ? debug : "");
            g_clear_error(&error);
            g_free(debug);
            // last follows the final message, so an end followed by an error reports ErrorAbort.
            last = GraphEvents::ErrorAbort;
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return last;
}
