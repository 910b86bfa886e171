#include "players/video/TDecklinkVideo.h"

#include "platform/system/WindowsPath.h"

#include "medialib/media/MediaGraph.h"
#include "players/video/AlphaMergeElement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcVideo, "ombrix.players.video", QtWarningMsg)

namespace {

// Larger pictures than this are no playout material; a file claiming them is refused rather than
// made to allocate gigabytes.
constexpr int MaxFrameSide = 8192;
// Audio delays beyond a minute are typing errors, not lip-sync corrections.
constexpr int MaxAudioDelayMs = 60000;
constexpr std::int64_t FrameNs = GST_SECOND / 25;
constexpr int ConvertThreads = 4;
constexpr int MaxPlacementSide = 4096;
constexpr int DevicePollMs = 100;
constexpr int StreamSourceTimeoutS = 30;

std::atomic<bool> realTime {true};
std::atomic<bool> fakeAudio {false};

bool padIs(GstPad* pad, const char* prefix)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    bool result = false;
    bool known = false;
    if (caps && gst_caps_get_size(caps) > 0 && !gst_caps_is_any(caps)) {
        known = true;
        result = g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), prefix);
    }
    if (caps)
        gst_caps_unref(caps);
    // The URI source's pads may come before their caps are settled; their stream says what they carry.
    if (!known) {
        if (GstStream* stream = gst_pad_get_stream(pad)) {
            const GstStreamType type = gst_stream_get_stream_type(stream);
            result = (std::strcmp(prefix, "video/") == 0 && (type & GST_STREAM_TYPE_VIDEO))
                || (std::strcmp(prefix, "audio/") == 0 && (type & GST_STREAM_TYPE_AUDIO));
            gst_object_unref(stream);
        }
    }
    return result;
}

// The picture size a pad carries; false while it is not known.
bool padSize(GstPad* pad, int& width, int& height)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        return false;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const bool ok = gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height);
    gst_caps_unref(caps);
    return ok;
}

GstElement* add(GstElement* graph, const char* factory, const char* name = nullptr)
{
    return AddGraphElement(graph, factory, name ? QString::fromLatin1(name) : QString());
}

void setCaps(GstElement* filter, const QString& description)
{
    GstCaps* caps = gst_caps_from_string(description.toLatin1().constData());
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

// Schemes of the streams a panel may name; any other name is a file.
constexpr const char* StreamSchemes[] = {"http", "https", "rtsp", "rtsps", "udp", "file"};

QString wavFileName(const QString& clip)
{
    const QFileInfo info(clip);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".wav"));
}

} // namespace

namespace {

// What a bus message tells of why a play is about to fail: an element missing, or an HTTP source
// that got no answer at all (no status: the connection failed); empty for any other message.
QString streamFailureCause(GstMessage* message)
{
    if (QString missing = MissingElementText(message); !missing.isEmpty())
        return missing;
    const GstStructure* s = gst_message_get_structure(message);
    guint status = 1;
    if (s && gst_structure_has_name(s, "http-headers") && gst_structure_get_uint(s, "http-status-code", &status)
        && status == 0) {
        const char* uri = gst_structure_get_string(s, "uri");
        return QStringLiteral("could not connect to %1").arg(QString::fromUtf8(uri ? uri : "the server"));
    }
    return {};
}

} // namespace

// Runs on the streaming threads: only flags and queued calls, never the owner's work.
struct DecklinkVideoBus {
    static GstBusSyncReply onMessage(GstBus*, GstMessage* message, gpointer data)
    {
        auto* self = static_cast<TDecklinkVideo*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
        case GST_MESSAGE_ERROR:
            self->announce();
            return GST_BUS_PASS;      // kept for HandleGraphEvents
        case GST_MESSAGE_ELEMENT:
            // A bin that finds no element for a part of the play, or an HTTP source that reached no
            // server, says so before the play fails with a bare stream error; that is what the
            // operator is told.
            if (const QString cause = streamFailureCause(message); !cause.isEmpty()) {
                std::lock_guard lock(self->textLock_);
                if (self->missingText_.isEmpty())
                    self->missingText_ = cause;
            }
            return GST_BUS_DROP;
        case GST_MESSAGE_WARNING:
            // A layer element that cannot use its layer: the clip plays on, the operator is told.
            self->noteWarning(message);
            break;
        case GST_MESSAGE_ASYNC_DONE:
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(self->graph_)) {
                if (!self->started_.exchange(true))
                    self->announce();
                // A run asked for before the first frame: the graph goes on once it is paused.
                if (self->runRequested_.exchange(false))
                    gst_element_call_async(self->graph_, &DecklinkVideoBus::play, nullptr, nullptr);
            }
            break;
        default:
            break;
        }
        // A dropped message is the handler's to release: it holds its element, and the graph's
        // own messages hold the graph, which would never be freed.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    static void padAdded(GstElement*, GstPad* pad, gpointer data)
    {
        static_cast<TDecklinkVideo*>(data)->onPadAdded(pad, false);
    }
    static void mattePadAdded(GstElement*, GstPad* pad, gpointer data)
    {
        static_cast<TDecklinkVideo*>(data)->onPadAdded(pad, true);
    }
    static void wavPadAdded(GstElement*, GstPad* pad, gpointer data)
    {
        auto* self = static_cast<TDecklinkVideo*>(data);
        if (padIs(pad, "audio/") && !self->audioLinked_.exchange(true))
            self->addAudioChain(pad);
    }
    static void play(GstElement* graph, gpointer) { gst_element_set_state(graph, GST_STATE_PLAYING); }
    // A network source's own time-out (seconds) is set past the player's start bound, so a stream
    // that never answers is reported by that bound, with its own words; it still ends a stream
    // that stalls later.
    static void sourceSetup(GstElement*, GstElement* source, gpointer)
    {
        GParamSpec* timeout = g_object_class_find_property(G_OBJECT_GET_CLASS(source), "timeout");
        if (timeout && timeout->value_type == G_TYPE_UINT)
            g_object_set(source, "timeout", guint(StreamSourceTimeoutS), nullptr);
    }
    static void noMorePads(GstElement*, gpointer data) { static_cast<TDecklinkVideo*>(data)->onNoMorePads(); }
};

TDecklinkVideo::TDecklinkVideo(QObject* Parent) : QObject(Parent)
{
    // The queued announcement was seen to go missing now and then for an end of stream that
    // was on the bus all the same; a slow look at the bus makes sure no end is ever missed.
    pollTimer_.setInterval(DevicePollMs);
    connect(&pollTimer_, &QTimer::timeout, this, [this] {
        if (!graph_)
            return;
        GstBus* bus = gst_element_get_bus(graph_);
        const bool waiting = gst_bus_have_pending(bus);
        gst_object_unref(bus);
        if (waiting)
            emit graphEvent();
    });
}

TDecklinkVideo::~TDecklinkVideo()
{
    freeGraph();
}

void TDecklinkVideo::SetRealTimeForTesting(bool RealTime)
{
    realTime = RealTime;
}

void TDecklinkVideo::SetAudioToFakeSinkForTesting(bool Fake)
{
    fakeAudio = Fake;
}

QString TDecklinkVideo::MatteFileName(const QString& FileName)
{
    const int dot = FileName.lastIndexOf(QLatin1Char('.'));
    const int slash = std::max(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\')));
    if (dot <= slash)
        return FileName + QStringLiteral(".matte");
    return FileName.left(dot + 1) + QStringLiteral("matte") + FileName.mid(dot);
}

bool TDecklinkVideo::HasMatte() const
{
    return !stream_ && !fileName_.isEmpty() && QFileInfo(MatteFileName(fileName_)).isFile();
}

QString TDecklinkVideo::StreamUri(const QString& FileName)
{
    const qsizetype colon = FileName.indexOf(QLatin1String("://"));
    if (colon > 0) {
        const QString scheme = FileName.left(colon).toLower();
        for (const char* known : StreamSchemes)
            if (scheme == QLatin1String(known))
                return FileName;
        return {};
    }
    // A playlist on disk plays through the same source as one on a server.
    if (FileName.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive) && QFileInfo(FileName).isFile())
        return QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath()).toEncoded());
    return {};
}

QString TDecklinkVideo::ErrorText() const
{
    std::lock_guard lock(textLock_);
    return errorText_;
}

QString TDecklinkVideo::AudioRoute() const
{
    std::lock_guard lock(textLock_);
    return audioRoute_;
}

void TDecklinkVideo::fail(const QString& Text)
{
    {
        std::lock_guard lock(textLock_);
        if (errorText_.isEmpty())
            errorText_ = Text;
    }
    failed_ = true;
    qCWarning(lcVideo).noquote() << fileName_ << ":" << Text;
}

void TDecklinkVideo::noteWarning(GstMessage* Message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_warning(Message, &error, &debug);
    const QString text = QString::fromUtf8(error ? error->message : "a warning without text");
    qCWarning(lcVideo).noquote() << fileName_ << ":" << text << "(" << (debug ? debug : "") << ")";
    g_clear_error(&error);
    g_free(debug);
    {
        std::lock_guard lock(textLock_);
        // Kept short: a stream that warns on every frame must not grow it without end.
        if (warningText_.size() < 1000)
            warningText_ += (warningText_.isEmpty() ? QString() : QStringLiteral("\n")) + text;
    }
    announce();
}

QString TDecklinkVideo::TakeWarnings()
{
    std::lock_guard lock(textLock_);
    return std::exchange(warningText_, QString());
}

void TDecklinkVideo::announce()
{
    // Queued to the owner's thread; an object destroyed first takes the call with it.
    QMetaObject::invokeMethod(this, [this] { emit graphEvent(); }, Qt::QueuedConnection);
}

bool TDecklinkVideo::CreatePlay(const TPlacement& Placement, int AudioDelay, bool Loop, bool LastFrameOnAir,
                                bool ShowFirstFrame, int Layer, const QString& AudioDevice, const QString& FileName)
{
    freeGraph();
    placement_ = Placement;
    // A resize far beyond the layer's 1920 x 1080 shows nothing more and would only make the
    // scaler allocate huge frames; 0 and below mean the clip's own size.
    placement_.Width = placement_.Width > 0 ? std::min(placement_.Width, MaxPlacementSide) : -1;
    placement_.Height = placement_.Height > 0 ? std::min(placement_.Height, MaxPlacementSide) : -1;
    audioDelay_ = std::clamp(AudioDelay, 0, MaxAudioDelayMs);
    (void)Loop;       // the window sets the loop from its box
    loop_ = false;
    lastFrameOnAir_ = LastFrameOnAir;
    showFirstFrame_ = ShowFirstFrame;
    layer_ = Layer;
    audioDevice_ = AudioDevice;
    // Clip and playlist names may be in the stored (Windows) form the set-up files carry; an
    // address of a stream is taken as it is.
    fileName_ = FileName.contains(QLatin1String("://")) ? FileName : ombrix::localPathFromStored(FileName);
    finished_ = false;
    failed_ = false;
    started_ = false;
    runRequested_ = false;
    {
        std::lock_guard lock(textLock_);
        errorText_.clear();
        missingText_.clear();
        warningText_.clear();
        audioRoute_.clear();
    }
    streamUri_ = StreamUri(fileName_);
    stream_ = !streamUri_.isEmpty();
    if (!stream_ && (fileName_.isEmpty() || !QFileInfo(fileName_).isFile())) {
        fail(QStringLiteral("the clip does not exist"));
        return false;
    }
    if (!InitMedia()) {
        fail(QStringLiteral("GStreamer does not run"));
        return false;
    }
    QString error;
    bool built = false;
    if (HasMatte()) {
        built = buildGraph(true, &error);
        if (!built)
            qCWarning(lcVideo).noquote() << fileName_ << ": the matte cannot be used (" << error << "), playing without it";
    }
    if (!built)
        built = buildGraph(false, &error);
    if (!built) {
        fail(error);
        return false;
    }
    GstBus* bus = gst_element_get_bus(graph_);
    gst_bus_set_sync_handler(bus, &DecklinkVideoBus::onMessage, this, nullptr);
    gst_object_unref(bus);
    pollTimer_.start();
    // Paused, the graph prerolls: the first frame goes through the layer element. Otherwise it
    // only opens the file, so a held clip leaves the layer as it is until it runs.
    const GstStateChangeReturn result =
        gst_element_set_state(graph_, ShowFirstFrame ? GST_STATE_PAUSED : GST_STATE_READY);
    if (result == GST_STATE_CHANGE_FAILURE) {
        fail(QStringLiteral("the graph cannot start"));
        freeGraph();
        return false;
    }
    return true;
}

bool TDecklinkVideo::buildGraph(bool WithMatte, QString* Error)
{
    freeGraph();
    // A build that failed half-way leaves no pointer into its released elements.
    videoEntry_ = nullptr;
    matteEntry_ = nullptr;
    layerElement_ = nullptr;
    scaleCaps_ = nullptr;
    videoLinked_ = false;
    audioLinked_ = false;
    usesMatte_ = false;
    if (WithMatte && !RegisterAlphaMergeElement()) {
        *Error = QStringLiteral("no alpha merge element");
        return false;
    }
    GstElement* graph = gst_pipeline_new("video");
    const auto fault = [&](const char* what) {
        *Error = QString::fromLatin1(what);
        gst_object_unref(graph);
        return false;
    };
    // A stream comes through the URI source, which picks the network source and the demuxer
    // (the streams-aware one: adaptive streams such as HLS need it); a file through the plain
    // file source and decoder, whose end of pads lets a clip without sound take its ".wav".
    GstElement* source = stream_ ? nullptr : add(graph, "filesrc", "Source");
    GstElement* decoder = stream_ ? add(graph, "uridecodebin3", "Decoder") : add(graph, "decodebin", "Decoder");
    GstElement* queue = add(graph, "queue", "Video Queue");
    GstElement* convert = add(graph, "videoconvert", "Video Convert");
    GstElement* caps = add(graph, "capsfilter", "Video Format");
    // Decoding and writing the layer each take a good part of a frame's time at 1080: a queue
    // between them lets them overlap.
    GstElement* layerQueue = add(graph, "queue", "Layer Queue");
    GstElement* layer = add(graph, "ombrixvideo", "Ombrix Video");
    GstElement* sink = add(graph, "fakesink", "Null");
    if ((!source && !stream_) || !decoder || !queue || !convert || !caps || !layerQueue || !sink)
        return fault("a GStreamer element is missing");
    if (!layer)
        return fault("the layer element \"ombrixvideo\" is not installed");
    if (stream_) {
        g_object_set(decoder, "uri", streamUri_.toUtf8().constData(), nullptr);
        g_signal_connect(decoder, "source-setup", G_CALLBACK(&DecklinkVideoBus::sourceSetup), nullptr);
    }
    else
        g_object_set(source, "location", QFile::encodeName(fileName_).constData(), nullptr);
    g_object_set(sink, "sync", gboolean(realTime.load()), nullptr);
    // The converter only works for formats the layer element does not take (it converts the
    // decoders' YUV itself, straight into the layer) and for the matte merge, which needs BGRA.
    // A 1080 picture converted on one core costs most of a frame's time; the decoder already
    // runs on threads of its own.
    g_object_set(convert, "n-threads", guint(ConvertThreads), nullptr);
    g_object_set(layerQueue, "max-size-buffers", guint(3), "max-size-bytes", guint(0), "max-size-time", guint64(0), nullptr);
    g_object_set(layer, "layer", std::clamp(layer_, 0, 9), nullptr);
    setCaps(caps, WithMatte ? QStringLiteral("video/x-raw,format=BGRA") : QStringLiteral("video/x-raw"));
    if ((source && !gst_element_link(source, decoder)) || !gst_element_link(queue, convert))
        return fault("the decoder cannot be connected");

    GstElement* pictureEnd = convert;
    const bool resize = !WithMatte && (placement_.Width > 0 || placement_.Height > 0);
    if (resize) {
        GstElement* scale = add(graph, "videoscale", "Resizer");
        if (!scale || !gst_element_link(convert, scale))
            return fault("no resizer");
        g_object_set(scale, "add-borders", FALSE, nullptr);
        pictureEnd = scale;
        scaleCaps_ = caps;     // its size is set when the clip's is known
    }
    if (!gst_element_link(pictureEnd, caps))
        return fault("the picture format cannot be set");

    if (WithMatte) {
        GstElement* merge = add(graph, AlphaMergeFactory, "Ombrix Alpha to RGB");
        GstElement* matteSource = add(graph, "filesrc", "Matte Source");
        GstElement* matteDecoder = add(graph, "decodebin", "Matte Decoder");
        GstElement* matteQueue = add(graph, "queue", "Matte Queue");
        GstElement* matteConvert = add(graph, "videoconvert", "Matte Convert");
        GstElement* matteCaps = add(graph, "capsfilter", "Matte Format");
        if (!merge || !matteSource || !matteDecoder || !matteQueue || !matteConvert || !matteCaps)
            return fault("a matte element is missing");
        g_object_set(matteSource, "location", QFile::encodeName(MatteFileName(fileName_)).constData(), nullptr);
        GstCaps* videoOnly = gst_caps_from_string("video/x-raw(ANY)");
        g_object_set(matteDecoder, "caps", videoOnly, "expose-all-streams", FALSE, nullptr);
        gst_caps_unref(videoOnly);
        setCaps(matteCaps, QStringLiteral("video/x-raw,format=BGRA"));
        GstPad* pictureIn = gst_element_request_pad_simple(merge, "sink_0");
        GstPad* matteIn = gst_element_request_pad_simple(merge, "sink_1");
        bool linked = pictureIn && matteIn;
        if (matteIn)
            g_object_set(matteIn, "repeat-after-eos", TRUE, nullptr);    // a short matte keeps its last frame
        if (linked) {
            GstPad* capsOut = gst_element_get_static_pad(caps, "src");
            GstPad* matteOut = gst_element_get_static_pad(matteCaps, "src");
            linked = gst_pad_link(capsOut, pictureIn) == GST_PAD_LINK_OK && gst_pad_link(matteOut, matteIn) == GST_PAD_LINK_OK;
            gst_object_unref(capsOut);
            gst_object_unref(matteOut);
        }
        if (pictureIn)
            gst_object_unref(pictureIn);
        if (matteIn)
            gst_object_unref(matteIn);
        if (!linked || !gst_element_link(matteSource, matteDecoder) || !gst_element_link_many(matteQueue, matteConvert, matteCaps, nullptr)
            || !gst_element_link_many(merge, layerQueue, layer, sink, nullptr))
            return fault("the matte chain cannot be connected");
        g_signal_connect(matteDecoder, "pad-added", G_CALLBACK(&DecklinkVideoBus::mattePadAdded), this);
        matteEntry_ = matteQueue;
        usesMatte_ = true;
    } else {
        if (!gst_element_link_many(caps, layerQueue, layer, sink, nullptr))
            return fault("the layer element cannot be connected");
        g_object_set(layer, "x", placement_.X, "y", placement_.Y, nullptr);
        // Resized pictures arrive at the placement's size; the element takes the input's.
        if (!resize)
            g_object_set(layer, "width", placement_.Width, "height", placement_.Height, nullptr);
    }
    g_signal_connect(decoder, "pad-added", G_CALLBACK(&DecklinkVideoBus::padAdded), this);
    g_signal_connect(decoder, "no-more-pads", G_CALLBACK(&DecklinkVideoBus::noMorePads), this);
    videoEntry_ = queue;
    layerElement_ = layer;
    graph_ = graph;
    return true;
}

void TDecklinkVideo::onPadAdded(GstPad* Pad, bool Matte)
{
    if (Matte) {
        if (!padIs(Pad, "video/"))
            return;
        GstPad* in = gst_element_get_static_pad(matteEntry_, "sink");
        if (!gst_pad_is_linked(in))
            gst_pad_link(Pad, in);
        gst_object_unref(in);
        return;
    }
    if (padIs(Pad, "video/")) {
        if (videoLinked_.exchange(true))
            return;      // a second picture stream stays unused
        if (scaleCaps_) {
            int width = 0;
            int height = 0;
            if (padSize(Pad, width, height)) {
                width = placement_.Width > 0 ? placement_.Width : std::clamp(width, 1, MaxFrameSide);
                height = placement_.Height > 0 ? placement_.Height : std::clamp(height, 1, MaxFrameSide);
                setCaps(scaleCaps_, QStringLiteral("video/x-raw,width=%1,height=%2").arg(width).arg(height));
            }
        }
        GstPad* in = gst_element_get_static_pad(videoEntry_, "sink");
        if (gst_pad_link(Pad, in) != GST_PAD_LINK_OK)
            GST_ELEMENT_ERROR(graph_, STREAM, FAILED, ("the clip's pictures cannot be shown"), (nullptr));
        gst_object_unref(in);
    } else if (padIs(Pad, "audio/") && !audioLinked_.exchange(true)) {
        addAudioChain(Pad);
    }
}

void TDecklinkVideo::onNoMorePads()
{
    if (!videoLinked_.load())
        GST_ELEMENT_ERROR(graph_, STREAM, WRONG_TYPE, ("the file has no picture"), (nullptr));
    else if (!audioLinked_.load())
        addWavSource();
}

void TDecklinkVideo::addWavSource()
{
    const QString wav = wavFileName(fileName_);
    if (!QFileInfo(wav).isFile())
        return;
    GstElement* source = add(graph_, "filesrc", "Audio");
    GstElement* decoder = add(graph_, "decodebin", "Audio Decoder");
    if (!source || !decoder)
        return;
    g_object_set(source, "location", QFile::encodeName(wav).constData(), nullptr);
    g_signal_connect(decoder, "pad-added", G_CALLBACK(&DecklinkVideoBus::wavPadAdded), this);
    if (gst_element_link(source, decoder)) {
        gst_element_sync_state_with_parent(decoder);
        gst_element_sync_state_with_parent(source);
    }
}

void TDecklinkVideo::addAudioChain(GstPad* Pad)
{
    // Runs on a streaming thread while the graph starts: the new elements follow its state.
    GstElement* queue = add(graph_, "queue");
    GstElement* convert = add(graph_, "audioconvert");
    GstElement* resample = add(graph_, "audioresample");
    if (!queue || !convert || !resample)
        return;
    const bool ndi = audioDevice_.contains(QLatin1String("NDI"));
    std::vector<GstElement*> chain {queue, convert, resample};
    GstElement* renderer = nullptr;
    QString route;
    if (ndi) {
        GstElement* format = add(graph_, "capsfilter");
        GstElement* layer = add(graph_, "ombrixaudio", "Ombrix Audio");
        renderer = add(graph_, "fakesink", "Null Audio");
        if (!format || !layer || !renderer) {
            qCWarning(lcVideo).noquote() << fileName_ << ": the audio layer element is missing, the clip plays silent";
            return;
        }
        setCaps(format, QStringLiteral("audio/x-raw,format=S16LE,rate=48000,channels=2,layout=interleaved"));
        g_object_set(layer, "layer", std::clamp(layer_, 0, 9), nullptr);
        chain.push_back(format);
        chain.push_back(layer);
        route = QStringLiteral("audio layer %1").arg(layer_);
    } else if (fakeAudio.load()) {
        renderer = add(graph_, "fakesink", "Audio Renderer");
        route = QStringLiteral("fakesink");
    } else {
        renderer = AddGraphAudioDevice(graph_, AudioDeviceKind::Output, audioDevice_);
        route = audioDevice_;
    }
    if (!renderer) {
        qCWarning(lcVideo).noquote() << fileName_ << ": no audio device" << audioDevice_ << "- the clip plays silent";
        for (GstElement* e : chain) {
            gst_element_set_state(e, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(graph_), e);
        }
        return;
    }
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(renderer), "sync"))
        g_object_set(renderer, "sync", gboolean(realTime.load()), nullptr);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(renderer), "ts-offset"))
        g_object_set(renderer, "ts-offset", gint64(audioDelay_) * GST_MSECOND, nullptr);
    chain.push_back(renderer);
    bool linked = true;
    for (std::size_t i = 0; i + 1 < chain.size() && linked; ++i)
        linked = gst_element_link(chain[i], chain[i + 1]);
    GstPad* in = gst_element_get_static_pad(queue, "sink");
    linked = linked && gst_pad_link(Pad, in) == GST_PAD_LINK_OK;
    gst_object_unref(in);
    if (!linked) {
        qCWarning(lcVideo).noquote() << fileName_ << ": the sound cannot be connected, the clip plays silent";
        return;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        gst_element_sync_state_with_parent(*it);
    std::lock_guard lock(textLock_);
    audioRoute_ = route;
}

void TDecklinkVideo::Run()
{
    if (!graph_ || failed_)
        return;
    // A short clip can reach its end while the graph is still on its way from READY to PLAYING
    // in one step, and then stays paused for good; so it is paused first and runs once it has
    // its first frame.
    runRequested_ = true;
    if (started_) {
        if (runRequested_.exchange(false))
            gst_element_set_state(graph_, GST_STATE_PLAYING);
    } else if (gst_element_set_state(graph_, GST_STATE_PAUSED) == GST_STATE_CHANGE_NO_PREROLL) {
        // A live stream (udp, rtsp) has no first frame before it runs.
        if (runRequested_.exchange(false))
            gst_element_set_state(graph_, GST_STATE_PLAYING);
    }
}

TDecklinkVideo::GraphState TDecklinkVideo::SettledState() const
{
    if (!graph_)
        return GraphState::None;
    GstState current = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    if (gst_element_get_state(graph_, &current, &pending, 0) != GST_STATE_CHANGE_SUCCESS ||
        pending != GST_STATE_VOID_PENDING)
        return GraphState::Moving;
    switch (current) {
    case GST_STATE_READY:
        return GraphState::Ready;
    case GST_STATE_PAUSED:
        return GraphState::Paused;
    case GST_STATE_PLAYING:
        return GraphState::Playing;
    default:
        return GraphState::None;
    }
}

void TDecklinkVideo::Pause()
{
    if (graph_ && !failed_)
        gst_element_set_state(graph_, GST_STATE_PAUSED);
}

double TDecklinkVideo::GetPosition() const
{
    gint64 ns = 0;
    if (!graph_ || !gst_element_query_position(graph_, GST_FORMAT_TIME, &ns) || ns < 0)
        return 0.0;
    return double(ns) / double(GST_SECOND);
}

double TDecklinkVideo::GetDuration() const
{
    gint64 ns = 0;
    if (!graph_ || !gst_element_query_duration(graph_, GST_FORMAT_TIME, &ns) || ns < 0)
        return 0.0;
    return double(ns) / double(GST_SECOND);
}

void TDecklinkVideo::SetPosition(double Seconds)
{
    if (!graph_ || failed_ || !std::isfinite(Seconds))
        return;
    const gint64 ns = gint64(std::clamp(Seconds, 0.0, 1e6) * double(GST_SECOND));
    gst_element_seek_simple(graph_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), ns);
}

int TDecklinkVideo::HandleGraphEvents()
{
    if (!graph_)
        return GraphEvents::None;
    return PopGraphEvents(
        graph_,
        [this] {
            if (loop_)
                gst_element_seek_simple(graph_, GST_FORMAT_TIME,
                                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0);
            else
                finished_ = true;
        },
        [this](const QString& Source, const QString& Message, const char* Debug) {
            QString missing;
            {
                std::lock_guard lock(textLock_);
                missing = missingText_;
            }
            fail(missing.isEmpty() ? QStringLiteral("%1: %2").arg(Source, Message) : missing);
            qCDebug(lcVideo, "%s", Debug);
        });
}

void TDecklinkVideo::freeGraph()
{
    pollTimer_.stop();
    if (!graph_)
        return;
    gst_element_set_state(graph_, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(graph_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(graph_);
    graph_ = nullptr;
    videoEntry_ = nullptr;
    matteEntry_ = nullptr;
    layerElement_ = nullptr;
    scaleCaps_ = nullptr;
}

// ---- grab ---------------------------------------------------------------------------------------

namespace {

struct GraphDeleter {
    void operator()(GstElement* graph) const
    {
        gst_element_set_state(graph, GST_STATE_NULL);
        gst_object_unref(graph);
    }
};

bool copySample(GstSample* sample, TBitmap32& bitmap)
{
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRA)
        return false;
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    if (width <= 0 || height <= 0 || width > MaxFrameSide || height > MaxFrameSide)
        return false;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return false;
    bitmap.SetSize(width, height);
    const auto* base = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmap.ScanLine(y), base + std::size_t(y) * stride, std::size_t(width) * 4);
    gst_video_frame_unmap(&frame);
    return true;
}

// Waits until the graph has prerolled (after a start or a flushing seek); false on an error or
// when Timeout passes. An error does not end a pending state change by itself, so the bus is
// watched rather than the state.
bool waitPrerolled(GstElement* graph, GstClockTime timeout)
{
    GstBus* bus = gst_element_get_bus(graph);
    bool prerolled = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(timeout);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
        GstMessage* message = gst_bus_timed_pop_filtered(bus, GstClockTime(std::max<std::int64_t>(left.count(), 0)),
                                                         GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE));
        if (!message)
            break;
        const bool error = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
        const bool done = !error && GST_MESSAGE_SRC(message) == GST_OBJECT(graph);
        gst_message_unref(message);
        if (error)
            break;
        if (done) {
            prerolled = true;
            break;
        }
    }
    gst_object_unref(bus);
    return prerolled;
}

} // namespace

int GrabVideoFrame(const QString& FileName, int FrameNumber, TBitmap32& Bitmap, int TimeoutMs)
{
    constexpr int Failure = -1;
    const QString file = ombrix::localPathFromStored(FileName);
    if (file.isEmpty() || !QFileInfo(file).isFile() || !InitMedia())
        return Failure;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(TimeoutMs, 0));
    const auto left = [&] {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
        return GstClockTime(std::max<std::int64_t>(ns.count(), 0));
    };
    std::unique_ptr<GstElement, GraphDeleter> graph(gst_pipeline_new("grab"));
    GstElement* source = add(graph.get(), "filesrc", "Source");
    GstElement* decoder = add(graph.get(), "decodebin", "Decoder");
    GstElement* convert = add(graph.get(), "videoconvert");
    GstElement* caps = add(graph.get(), "capsfilter");
    GstElement* sink = add(graph.get(), "appsink", "Grabber");
    if (!source || !decoder || !convert || !caps || !sink)
        return Failure;
    g_object_set(source, "location", QFile::encodeName(file).constData(), nullptr);
    GstCaps* videoOnly = gst_caps_from_string("video/x-raw(ANY)");
    g_object_set(decoder, "caps", videoOnly, "expose-all-streams", FALSE, nullptr);
    gst_caps_unref(videoOnly);
    setCaps(caps, QStringLiteral("video/x-raw,format=BGRA"));
    g_object_set(sink, "sync", FALSE, nullptr);
    if (!gst_element_link(source, decoder) || !gst_element_link_many(convert, caps, sink, nullptr)
        || !ConnectGraphElements(decoder, convert, "video/"))
        return Failure;
    const GstStateChangeReturn started = gst_element_set_state(graph.get(), GST_STATE_PAUSED);
    if (started == GST_STATE_CHANGE_FAILURE
        || (started == GST_STATE_CHANGE_ASYNC && !waitPrerolled(graph.get(), left())))
        return Failure;
    if (FrameNumber > 0) {
        const gint64 time = gint64(FrameNumber) * FrameNs;
        // A frame past the end has no picture; seeking there would only wait for the limit.
        gint64 duration = 0;
        if (gst_element_query_duration(graph.get(), GST_FORMAT_TIME, &duration) && duration > 0 && time >= duration)
            return Failure;
        if (!gst_element_seek_simple(graph.get(), GST_FORMAT_TIME,
                                     GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), time)
            || !waitPrerolled(graph.get(), left()))
            return Failure;
    }
    GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), left());
    if (!sample)
        return Failure;
    TBitmap32 grabbed;
    const bool ok = copySample(sample, grabbed);
    gst_sample_unref(sample);
    if (!ok)
        return Failure;
    Bitmap = std::move(grabbed);
    return 0;
}
