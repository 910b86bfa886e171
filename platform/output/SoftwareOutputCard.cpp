// The software output card. Its playback thread wakes at absolute deadlines of the mode's frame
// rate (so a slow callback never shifts the cadence), shows the newest scheduled frame that is due,
// drops older due frames, and repeats the last picture when nothing new is due, as a card does.
// A frame that repeats the one shown before (black again, or marked a repeat by its user) is not
// drawn into the program's output window again, except once a second; every other sink gets it.
// The shown frame is copied into a pooled GStreamer buffer; the sink pipeline runs on its own
// threads and a full or failing sink never holds up the output.
#include "platform/output/SoftwareOutputCard.h"

#include "platform/output/GStreamerStart.h"
#include "platform/output/InternalKeyer.h"

#include "platform/system/Registry.h"

#include <QLoggingCategory>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/videooverlay.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace ombrix {

namespace {

Q_LOGGING_CATEGORY(lcCard, "ombrix.platform.card")

// The program's output window (see setOutputWindow).
std::mutex outputWindowMutex;
uintptr_t outputWindowHandle = 0;
std::function<void()> outputWindowUsed;
// Its size in pixels (0: not known yet), and the scalers of the pipelines whose sink draws into
// it (each holds a reference), all under outputWindowMutex.
int outputViewWidth = 0;
int outputViewHeight = 0;
std::vector<GstElement*> viewScalers;

// A pipeline built while the program has an output window gets a scaler in front of its sink
// (passing frames unchanged until a sink takes the window): a sink drawing a quarter-size view of
// every full output frame in software costs most of a core for what shrinking first costs a
// tenth of.
constexpr const char* ViewScalerName = "ombrixview";

// Lock held.
void applyViewSize(GstElement* scaler)
{
    GstCaps* caps = outputViewWidth > 0 && outputViewHeight > 0
        ? gst_caps_new_simple(
            "video/x-raw", "width", G_TYPE_INT, outputViewWidth, "height", G_TYPE_INT, outputViewHeight, nullptr)
        : gst_caps_new_any();
    g_object_set(scaler, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

// The view scaler of the pipeline an element belongs to (a new reference), or null.
GstElement* viewScalerOf(GstObject* element)
{
    GstObject* top = GST_OBJECT(gst_object_ref(element));
    while (GstObject* parent = gst_object_get_parent(top)) {
        gst_object_unref(top);
        top = parent;
    }
    GstElement* scaler = GST_IS_BIN(top) ? gst_bin_get_by_name(GST_BIN(top), ViewScalerName) : nullptr;
    gst_object_unref(top);
    return scaler;
}

// Whether the pipeline's sink draws into the output window.
bool drawsIntoWindow(GstElement* pipeline)
{
    GstElement* scaler = GST_IS_BIN(pipeline) ? gst_bin_get_by_name(GST_BIN(pipeline), ViewScalerName) : nullptr;
    if (!scaler)
        return false;
    bool bound = false;
    {
        std::lock_guard lock(outputWindowMutex);
        bound = std::find(viewScalers.begin(), viewScalers.end(), scaler) != viewScalers.end();
    }
    gst_object_unref(scaler);
    return bound;
}

// The pipeline goes: its scaler no longer follows the window.
void forgetViewScaler(GstElement* pipeline)
{
    GstElement* scaler = GST_IS_BIN(pipeline) ? gst_bin_get_by_name(GST_BIN(pipeline), ViewScalerName) : nullptr;
    if (!scaler)
        return;
    {
        std::lock_guard lock(outputWindowMutex);
        const auto found = std::find(viewScalers.begin(), viewScalers.end(), scaler);
        if (found != viewScalers.end()) {
            gst_object_unref(*found);
            viewScalers.erase(found);
        }
    }
    gst_object_unref(scaler);
}

// Runs on the thread of the element that posts: a video sink asks for a window while it starts,
// and must get it before it makes its own.
GstBusSyncReply giveOutputWindow(GstBus*, GstMessage* message, gpointer)
{
    if (!gst_is_video_overlay_prepare_window_handle_message(message))
        return GST_BUS_PASS;
    uintptr_t handle = 0;
    std::function<void()> used;
    {
        std::lock_guard lock(outputWindowMutex);
        handle = outputWindowHandle;
        used = outputWindowUsed;
    }
    if (handle == 0)
        return GST_BUS_PASS;
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(GST_MESSAGE_SRC(message)), guintptr(handle));
    if (GstElement* scaler = viewScalerOf(GST_MESSAGE_SRC(message))) {
        std::lock_guard lock(outputWindowMutex);
        if (std::find(viewScalers.begin(), viewScalers.end(), scaler) == viewScalers.end()) {
            viewScalers.push_back(scaler);
            applyViewSize(scaler);
        } else {
            gst_object_unref(scaler);
        }
    }
    if (used)
        used();
    gst_message_unref(message);
    return GST_BUS_DROP;
}

constexpr const char* SourceName = "ombrixsrc";
// Frames the appsrc may hold before it drops the oldest: a stalled sink costs frames, not time.
constexpr guint64 SourceQueueFrames = 4;

struct ModeRow {
    const char* name;
    int width;
    int height;
    int64_t duration;
    int64_t scale;
    uint32_t code;
};

constexpr ModeRow ModeRows[] = {
    {"1080i50", 1920, 1080, 1000, 25000, ModeHD1080i50},
    {"1080p25", 1920, 1080, 1000, 25000, ModeHD1080p25},
    {"1080p50", 1920, 1080, 1000, 50000, ModeHD1080p50},
    {"1080i59.94", 1920, 1080, 1001, 30000, ModeHD1080i5994},
    {"1080p29.97", 1920, 1080, 1001, 30000, ModeHD1080p2997},
    {"720p50", 1280, 720, 1000, 50000, ModeHD720p50},
    {"720p59.94", 1280, 720, 1001, 60000, ModeHD720p5994},
    {"PAL", 720, 576, 1000, 25000, ModePAL},
    {"NTSC", 720, 486, 1001, 30000, ModeNTSC},
};

QString messageText(GstMessage* message)
{
    GError* err = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &err, &debug);
    QString text = err ? QString::fromUtf8(err->message) : QStringLiteral("unknown error");
    if (err)
        g_error_free(err);
    g_free(debug);
    return text;
}

// Calls visit with every element inside the pipeline, at any depth. When the pipeline changes
// while it is walked, restart runs and the walk begins again.
void forEachElement(GstElement* pipeline, const std::function<void(GstElement*)>& visit,
                    const std::function<void()>& restart)
{
    if (!GST_IS_BIN(pipeline))
        return;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    for (bool done = false; !done;) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK:
            visit(GST_ELEMENT(g_value_get_object(&item)));
            g_value_reset(&item);
            break;
        case GST_ITERATOR_RESYNC:
            restart();
            gst_iterator_resync(it);
            break;
        default:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}

bool isFakeSink(GstElement* element)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    const QLatin1String kind(factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "");
    return kind == QLatin1String("fakesink") || kind == QLatin1String("fakevideosink");
}

// The fake sinks an auto-plugging sink (autovideosink) fell back to because no real sink works
// here, by the name of the element that chose them. A fakesink written into the pipeline is the
// user's choice and is not listed.
QStringList substitutedFakeSinks(GstElement* pipeline)
{
    QStringList found;
    const GType autoDetect = g_type_from_name("GstAutoDetect");
    if (autoDetect == 0)
        return found;   // no auto-plugging element has been loaded
    forEachElement(
        pipeline,
        [&](GstElement* element) {
            if (!isFakeSink(element))
                return;
            if (GstObject* parent = gst_object_get_parent(GST_OBJECT(element))) {
                if (g_type_is_a(G_OBJECT_TYPE(parent), autoDetect))
                    found << QString::fromUtf8(GST_OBJECT_NAME(parent));
                gst_object_unref(parent);
            }
        },
        [&] { found.clear(); });
    return found;
}

// Whether every sink of the pipeline is a fake one (written into it by the user, as the stored
// default "fakesink" is): the output then goes nowhere anyone can see.
bool onlyFakeSinks(GstElement* pipeline)
{
    int sinks = 0;
    int fakes = 0;
    forEachElement(
        pipeline,
        [&](GstElement* element) {
            if (GST_IS_BIN(element) || !GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK))
                return;
            ++sinks;
            if (isFakeSink(element))
                ++fakes;
        },
        [&] { sinks = fakes = 0; });
    return sinks > 0 && sinks == fakes;
}

// Nanoseconds from the start of playback to the start of output frame n.
int64_t frameStartNs(int64_t n, const DisplayModeInfo& mode)
{
    return int64_t(__int128(n) * mode.frameDuration * 1000000000 / mode.timeScale);
}

// The output frame on show at t nanoseconds after the start of playback.
int64_t frameAtNs(int64_t t, const DisplayModeInfo& mode)
{
    return int64_t(__int128(t) * mode.timeScale / (__int128(mode.frameDuration) * 1000000000));
}

int64_t floorDiv(__int128 a, __int128 b)
{
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return int64_t(q);
}

} // namespace

struct SoftwareOutputCard::Impl {
    struct Keyer : OutputKeyer {
        Impl* d;
        explicit Keyer(Impl* impl) : d(impl) {}
        bool enable(bool external) override
        {
            std::lock_guard lock(d->mutex);
            d->keyerState = external ? KeyerState::External : KeyerState::Internal;
            return true;
        }
        bool disable() override
        {
            std::lock_guard lock(d->mutex);
            d->keyerState = KeyerState::Off;
            return true;
        }
        bool setLevel(uint8_t level) override
        {
            std::lock_guard lock(d->mutex);
            d->keyerLevel = level;
            return true;
        }
    };

    struct Configuration : OutputConfiguration {
        Impl* d;
        explicit Configuration(Impl* impl) : d(impl) {}
        bool setReferenceTimingOffset(int32_t offset) override
        {
            std::lock_guard lock(d->mutex);
            d->reference = offset;
            return true;
        }
        int32_t referenceTimingOffset() const override
        {
            std::lock_guard lock(d->mutex);
            return d->reference;
        }
    };

    struct Scheduled {
        OutputFramePtr frame;
        int64_t tick;
        uint64_t order;
    };

    explicit Impl(std::shared_ptr<OutputClock> c) : clock(c ? std::move(c) : defaultOutputClock()) {}

    std::shared_ptr<OutputClock> clock;
    Keyer keyerObject{this};
    Configuration configurationObject{this};

    mutable std::mutex mutex; // everything below unless noted
    mutable std::condition_variable shown;
    KeyerState keyerState = KeyerState::Off;
    uint8_t keyerLevel = 255;
    int32_t reference = 0;
    bool enabled = false;
    DisplayModeInfo mode;
    std::vector<Scheduled> queue;
    uint64_t nextOrder = 0;
    bool running = false;
    QString status;
    int tapDepth = 0;
    std::deque<TappedFrame> tap;
    uint64_t completed = 0;
    uint64_t late = 0;
    uint64_t dropped = 0;
    uint64_t repeated = 0;

    // Held while a callback runs, so that clearing a callback waits for the one in progress.
    std::recursive_mutex callbackMutex;
    VideoOutputCallback* callback = nullptr;
    ScreenPreviewCallback* preview = nullptr;

    std::thread thread;
    std::atomic<bool> stopRequested{false};
    // The picture the internal keyer puts out, made once per enabled mode; the playback thread's.
    std::unique_ptr<OutputFrame> keyed;

    // The sink pipeline: built when the output is enabled, used by the playback thread.
    std::mutex pipelineMutex;
    GstElement* pipeline = nullptr;
    GstElement* source = nullptr;
    GstBufferPool* pool = nullptr;
    GstBuffer* lastBuffer = nullptr;
    bool lastBufferBlack = false; // lastBuffer came from a frame marked black
    QString pipelineText;

    void reportPipelineFailure(const QString& text, const QString& error);
    bool buildPipeline(const QString& text, QString* error);
    void startPipeline();
    void stopPipeline();
    void checkPipeline();
    // sameAsShown: the frame holds the picture last shown (see OutputFrame::isRepeat).
    void pushFrame(const OutputFrame* frame, int64_t tick, bool sameAsShown);
    void pushRepeat(int64_t tick);
    // An unchanged picture need not be drawn into the output window at every tick.
    bool skipUnchanged(int64_t tick) const;
    void run(OutputClock::TimePoint start, int64_t firstTick);
    void stopThread();
};

void SoftwareOutputCard::Impl::reportPipelineFailure(const QString& text, const QString& error)
{
    const QString line = QStringLiteral("Output pipeline \"%1\" failed: %2; the output goes to %3 instead")
                             .arg(text, error, QString::fromLatin1(DefaultPipeline));
    qCWarning(lcCard).noquote() << "software output:" << line;
    std::lock_guard lock(mutex);
    status = line;
}

bool SoftwareOutputCard::Impl::buildPipeline(const QString& text, QString* error)
{
    bool window = false;
    {
        std::lock_guard lock(outputWindowMutex);
        window = outputWindowHandle != 0;
    }
    const QString scaler = window ? QStringLiteral("videoscale ! capsfilter name=%1 ! ").arg(QLatin1String(ViewScalerName))
                                  : QString();
    const QString description
        = QStringLiteral("appsrc name=%1 ! %2%3").arg(QString::fromLatin1(SourceName), scaler, text);
    GError* err = nullptr;
    GstElement* built = gst_parse_launch(description.toUtf8().constData(), &err);
    if (err) {
        // A partly built pipeline (a missing element in a branch) counts as a failure too.
        *error = QString::fromUtf8(err->message);
        g_error_free(err);
        if (built)
            gst_object_unref(built);
        return false;
    }
    if (!built) {
        *error = QStringLiteral("the pipeline could not be built");
        return false;
    }
    GstElement* src = GST_IS_BIN(built) ? gst_bin_get_by_name(GST_BIN(built), SourceName) : nullptr;
    if (!src || !GST_IS_APP_SRC(src)) {
        *error = QStringLiteral("the pipeline has no video input");
        if (src)
            gst_object_unref(src);
        gst_object_unref(built);
        return false;
    }

    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRA", "width", G_TYPE_INT,
                                        mode.width, "height", G_TYPE_INT, mode.height, "framerate",
                                        GST_TYPE_FRACTION, int(mode.timeScale), int(mode.frameDuration), nullptr);
    GstAppSrc* app = GST_APP_SRC(src);
    gst_app_src_set_caps(app, caps);
    gst_app_src_set_stream_type(app, GST_APP_STREAM_TYPE_STREAM);
    gst_app_src_set_max_buffers(app, SourceQueueFrames);
    gst_app_src_set_leaky_type(app, GST_APP_LEAKY_TYPE_DOWNSTREAM);
    // Live, stamped on arrival, one frame of latency: a synchronised sink shows frames at the
    // card's pace instead of judging them by the time the pipeline started.
    g_object_set(src, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE, "block", FALSE,
                 "min-latency", gint64(frameStartNs(1, mode)), nullptr);

    GstBufferPool* newPool = gst_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(newPool);
    gst_buffer_pool_config_set_params(config, caps, guint(mode.width) * 4 * guint(mode.height), 2, 0);
    gst_buffer_pool_set_config(newPool, config);
    gst_buffer_pool_set_active(newPool, TRUE);
    gst_caps_unref(caps);

    if (GstBus* bus = gst_element_get_bus(built)) {
        gst_bus_set_sync_handler(bus, giveOutputWindow, nullptr, nullptr);
        gst_object_unref(bus);
    }

    if (gst_element_set_state(built, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = QStringLiteral("the pipeline refused to start");
        if (GstBus* bus = gst_element_get_bus(built)) {
            if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
                *error = messageText(message);
                gst_message_unref(message);
            }
            gst_object_unref(bus);
        }
        gst_element_set_state(built, GST_STATE_NULL);
        gst_buffer_pool_set_active(newPool, FALSE);
        gst_object_unref(newPool);
        gst_object_unref(src);
        gst_object_unref(built);
        return false;
    }
    pipeline = built;
    source = src;
    pool = newPool;
    pipelineText = text;
    return true;
}

void SoftwareOutputCard::Impl::startPipeline()
{
    std::lock_guard lock(pipelineMutex);
    QString error;
    if (!StartGStreamer(&error)) {
        qCWarning(lcCard).noquote() << "software output: no pipeline:" << error;
        std::lock_guard statusLock(mutex);
        status = QStringLiteral("Output pipeline unavailable: %1").arg(error);
        return;
    }
    // The environment wins over the stored setting, so a one-off run can send the output
    // elsewhere without touching the user's settings.
    QString text = qEnvironmentVariable(PipelineVariable).trimmed();
    if (text.isEmpty())
        text = RegistryKey(QString::fromLatin1(SettingsKey))
                   .readString(QString::fromLatin1(PipelineValue))
                   .value_or(QString())
                   .trimmed();
    if (text.isEmpty())
        text = QString::fromLatin1(DefaultPipeline);
    if (buildPipeline(text, &error)) {
        // An auto-plugging sink decides while the pipeline starts: a fake one means a desktop
        // without a usable video sink, and the operator would otherwise see no output and no reason.
        const QStringList fakes = substitutedFakeSinks(pipeline);
        QString line;
        if (!fakes.isEmpty()) {
            line = QStringLiteral("Output pipeline \"%1\": %2 found no usable video sink; the output "
                                  "goes to a fake sink and is not shown")
                       .arg(text, fakes.join(QStringLiteral(", ")));
        } else if (onlyFakeSinks(pipeline)) {
            // The stored default: fine for a machine without a screen, but an operator who
            // expects a picture has to learn where it went.
            line = QStringLiteral("The output is not shown: pipeline \"%1\" ends in a fake sink; set \"%2\" "
                                  "(or %3) to a sink with a window, for example \"videoconvert ! autovideosink\"")
                       .arg(text, QString::fromLatin1(PipelineValue), QString::fromLatin1(PipelineVariable));
        }
        if (!line.isEmpty()) {
            if (fakes.isEmpty())
                qCInfo(lcCard).noquote() << "software output:" << line;   // the user's own choice
            else
                qCWarning(lcCard).noquote() << "software output:" << line;
            std::lock_guard statusLock(mutex);
            status = line;
        }
        return;
    }
    reportPipelineFailure(text, error);
    const QString fallback = QString::fromLatin1(DefaultPipeline);
    if (text != fallback && !buildPipeline(fallback, &error))
        qCWarning(lcCard).noquote() << "software output: fallback pipeline failed:" << error;
}

void SoftwareOutputCard::Impl::stopPipeline()
{
    std::lock_guard lock(pipelineMutex);
    if (lastBuffer) {
        gst_buffer_unref(lastBuffer);
        lastBuffer = nullptr;
    }
    if (!pipeline)
        return;
    // End the stream so that files being written are closed properly; a sink that does not
    // finish within a second is cut off.
    gst_app_src_end_of_stream(GST_APP_SRC(source));
    if (GstBus* bus = gst_element_get_bus(pipeline)) {
        if (GstMessage* message = gst_bus_timed_pop_filtered(
                bus, GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)))
            gst_message_unref(message);
        gst_object_unref(bus);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    forgetViewScaler(pipeline);
    gst_buffer_pool_set_active(pool, FALSE);
    gst_object_unref(pool);
    gst_object_unref(source);
    gst_object_unref(pipeline);
    pool = nullptr;
    source = nullptr;
    pipeline = nullptr;
    pipelineText.clear();
}

// Called by the playback thread with pipelineMutex held: a sink that failed while running is
// replaced by fakesink, so the output goes on.
void SoftwareOutputCard::Impl::checkPipeline()
{
    if (!pipeline)
        return;
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = bus ? gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR) : nullptr;
    if (bus)
        gst_object_unref(bus);
    if (!message)
        return;
    const QString error = messageText(message);
    gst_message_unref(message);
    const QString failed = pipelineText;
    if (lastBuffer) {
        gst_buffer_unref(lastBuffer);
        lastBuffer = nullptr;
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    forgetViewScaler(pipeline);
    gst_buffer_pool_set_active(pool, FALSE);
    gst_object_unref(pool);
    gst_object_unref(source);
    gst_object_unref(pipeline);
    pool = nullptr;
    source = nullptr;
    pipeline = nullptr;
    pipelineText.clear();
    reportPipelineFailure(failed, error);
    QString fallbackError;
    if (failed != QLatin1String(DefaultPipeline))
        buildPipeline(QString::fromLatin1(DefaultPipeline), &fallbackError);
}

void SoftwareOutputCard::Impl::pushFrame(const OutputFrame* frame, int64_t tick, bool sameAsShown)
{
    std::lock_guard lock(pipelineMutex);
    checkPipeline();
    if (!pipeline)
        return;
    if (lastBuffer && ((frame->isBlack() && lastBufferBlack) || sameAsShown)) {
        // A window keeps showing the picture it has; a file or a card gets every frame.
        if (skipUnchanged(tick))
            return;
        // The picture already sent (black with nothing on air, or a page standing still) goes
        // again, uncopied.
        GstBuffer* copy = gst_buffer_copy(lastBuffer); // shares the pixels
        GST_BUFFER_OFFSET(copy) = guint64(tick);
        GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(copy) = GstClockTime(frameStartNs(1, mode));
        gst_app_src_push_buffer(GST_APP_SRC(source), copy);
        return;
    }
    GstBuffer* buffer = nullptr;
    if (gst_buffer_pool_acquire_buffer(pool, &buffer, nullptr) != GST_FLOW_OK || !buffer) {
        // The last picture sent is no longer the one on show: a repeat must not send it again.
        if (lastBuffer)
            gst_buffer_unref(lastBuffer);
        lastBuffer = nullptr;
        return;
    }
    const size_t packedRow = size_t(frame->width()) * 4;
    if (size_t(frame->rowBytes()) == packedRow) {
        gst_buffer_fill(buffer, 0, frame->bytes(), packedRow * size_t(frame->height()));
    } else {
        for (int y = 0; y < frame->height(); ++y)
            gst_buffer_fill(buffer, packedRow * size_t(y), frame->bytes() + size_t(y) * size_t(frame->rowBytes()),
                            packedRow);
    }
    GST_BUFFER_OFFSET(buffer) = guint64(tick);
    GST_BUFFER_DURATION(buffer) = GstClockTime(frameStartNs(1, mode));
    if (lastBuffer)
        gst_buffer_unref(lastBuffer);
    lastBuffer = gst_buffer_ref(buffer);
    lastBufferBlack = frame->isBlack();
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
}

bool SoftwareOutputCard::Impl::skipUnchanged(int64_t tick) const
{
    // A window shows the picture it was given until it gets another: drawing the same picture
    // again every frame on a desktop without a graphics card costs a good part of a core for
    // nothing. Once a second it is drawn anyway, in case the window lost it.
    const int64_t perSecond = std::max<int64_t>(1, mode.timeScale / std::max<int64_t>(1, mode.frameDuration));
    return tick % perSecond != 0 && drawsIntoWindow(pipeline);
}

void SoftwareOutputCard::Impl::pushRepeat(int64_t tick)
{
    std::lock_guard lock(pipelineMutex);
    checkPipeline();
    if (!pipeline || !lastBuffer || skipUnchanged(tick))
        return;
    GstBuffer* copy = gst_buffer_copy(lastBuffer); // shares the pixels
    GST_BUFFER_OFFSET(copy) = guint64(tick);
    GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
    gst_app_src_push_buffer(GST_APP_SRC(source), copy);
}

void SoftwareOutputCard::Impl::run(OutputClock::TimePoint start, int64_t firstTick)
{
    const DisplayModeInfo m = mode; // fixed while playback runs
    int64_t n = firstTick;
    // The order of the frame shown last; a repeat of it needs nothing new on the sink.
    std::optional<uint64_t> shownOrder;
    // Whether the keyer made the picture shown last (it is in `keyed`), and at which level.
    bool keyedShown = false;
    uint8_t keyedLevel = 255;
    std::vector<Scheduled> due;
    while (!stopRequested.load()) {
        clock->sleepUntil(start + std::chrono::nanoseconds(frameStartNs(n, m)));
        if (stopRequested.load())
            break;
        const int64_t elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(clock->now() - start).count();
        const int64_t nowTick = std::max(n, frameAtNs(elapsed, m));

        due.clear();
        {
            std::lock_guard lock(mutex);
            auto isDue = [nowTick](const Scheduled& s) { return s.tick <= nowTick; };
            std::copy_if(queue.begin(), queue.end(), std::back_inserter(due), isDue);
            queue.erase(std::remove_if(queue.begin(), queue.end(), isDue), queue.end());
        }
        std::sort(due.begin(), due.end(), [](const Scheduled& a, const Scheduled& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
        });

        if (due.empty()) {
            pushRepeat(nowTick);
            std::lock_guard lock(mutex);
            ++repeated;
        } else {
            const Scheduled& show = due.back();
            const FrameResult result = show.tick < nowTick ? FrameResult::DisplayedLate : FrameResult::Completed;
            // The frame holds the picture last shown when it and every frame dropped since that
            // one were scheduled right after each other, each a repeat of the one before.
            bool sameAsShown = shownOrder.has_value();
            for (size_t i = 0; sameAsShown && i < due.size(); ++i)
                sameAsShown = due[i].order == *shownOrder + 1 + i && due[i].frame->isRepeat();
            // The internal keyer lays the graphics over black at its level; a black frame stays
            // black. A new keyer setting makes the same picture a new one.
            KeyerState keyerNow = KeyerState::Off;
            uint8_t levelNow = 255;
            {
                std::lock_guard lock(mutex);
                keyerNow = keyerState;
                levelNow = keyerLevel;
            }
            const bool keying = keyerNow == KeyerState::Internal && !show.frame->isBlack();
            if (keying != keyedShown || (keying && levelNow != keyedLevel))
                sameAsShown = false;
            const OutputFrame* out = show.frame.get();
            if (keying) {
                if (!sameAsShown)
                    keyOverBlack(show.frame->bytes(), show.frame->rowBytes(), keyed->bytes(), keyed->rowBytes(),
                                 keyed->width(), keyed->height(), levelNow);
                out = keyed.get();
            }
            keyedShown = keying;
            keyedLevel = levelNow;
            pushFrame(out, nowTick, sameAsShown);
            shownOrder = show.order;
            {
                std::lock_guard lock(mutex);
                ++completed;
                if (result == FrameResult::DisplayedLate)
                    ++late;
                dropped += due.size() - 1;
                if (tapDepth > 0) {
                    TappedFrame tapped;
                    tapped.tick = nowTick;
                    tapped.result = result;
                    tapped.width = out->width();
                    tapped.height = out->height();
                    const int packedRow = tapped.width * 4;
                    tapped.pixels.resize(qsizetype(packedRow) * tapped.height);
                    const uint8_t* from = out->bytes();
                    for (int y = 0; y < tapped.height; ++y)
                        std::memcpy(tapped.pixels.data() + qsizetype(y) * packedRow,
                                    from + size_t(y) * size_t(out->rowBytes()), size_t(packedRow));
                    tap.push_back(std::move(tapped));
                    while (int(tap.size()) > tapDepth)
                        tap.pop_front();
                }
            }
            shown.notify_all();

            std::lock_guard callbackLock(callbackMutex);
            try {
                if (preview)
                    preview->drawFrame(out);
                // Completions go out in display order: the dropped frames first, then the one shown.
                if (callback) {
                    for (size_t i = 0; i + 1 < due.size(); ++i)
                        callback->scheduledFrameCompleted(due[i].frame, FrameResult::Dropped);
                    callback->scheduledFrameCompleted(show.frame, result);
                }
            } catch (const std::exception& e) {
                qCWarning(lcCard) << "software output: frame callback failed:" << e.what();
            } catch (...) {
                qCWarning(lcCard) << "software output: frame callback failed";
            }
        }
        n = nowTick + 1;
    }
}

void SoftwareOutputCard::Impl::stopThread()
{
    stopRequested = true;
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // stopped from inside a callback: the loop ends when it returns
        else
            thread.join();
    }
    std::lock_guard lock(mutex);
    running = false;
    queue.clear();
}

std::vector<DisplayModeInfo> SoftwareOutputCard::supportedModes()
{
    std::vector<DisplayModeInfo> modes;
    for (const ModeRow& row : ModeRows)
        modes.push_back({QString::fromLatin1(row.name), row.width, row.height, row.duration, row.scale, row.code});
    return modes;
}

SoftwareOutputCard::SoftwareOutputCard(std::shared_ptr<OutputClock> clock)
    : d_(std::make_unique<Impl>(std::move(clock)))
{
}

SoftwareOutputCard::~SoftwareOutputCard()
{
    disableVideoOutput();
}

QString SoftwareOutputCard::displayName() const
{
    return QString::fromLatin1(DriverName);
}

std::optional<CardAttributes> SoftwareOutputCard::attributes() const
{
    return CardAttributes{true, true};
}

std::vector<DisplayModeInfo> SoftwareOutputCard::displayModes() const
{
    return supportedModes();
}

OutputKeyer* SoftwareOutputCard::keyer()
{
    return &d_->keyerObject;
}

OutputConfiguration* SoftwareOutputCard::configuration()
{
    return &d_->configurationObject;
}

bool SoftwareOutputCard::enableVideoOutput(uint32_t modeCode)
{
    const std::vector<DisplayModeInfo> modes = supportedModes();
    const auto found = std::find_if(modes.begin(), modes.end(),
                                    [modeCode](const DisplayModeInfo& m) { return m.code == modeCode; });
    if (found == modes.end())
        return false;
    {
        std::lock_guard lock(d_->mutex);
        if (d_->enabled)
            return false;
        d_->enabled = true;
        d_->mode = *found;
        d_->status.clear();
        d_->completed = d_->late = d_->dropped = d_->repeated = 0;
        d_->tap.clear();
    }
    d_->keyed = std::make_unique<OutputFrame>(found->width, found->height, found->width * 4);
    d_->startPipeline();
    return true;
}

bool SoftwareOutputCard::disableVideoOutput()
{
    {
        std::lock_guard lock(d_->mutex);
        if (!d_->enabled)
            return false;
    }
    d_->stopThread();
    d_->stopPipeline();
    d_->keyed.reset();
    std::lock_guard lock(d_->mutex);
    d_->enabled = false;
    return true;
}

OutputFramePtr SoftwareOutputCard::createVideoFrame(int width, int height, int rowBytes)
{
    std::lock_guard lock(d_->mutex);
    if (!d_->enabled || width != d_->mode.width || height != d_->mode.height || rowBytes < width * 4)
        return nullptr;
    return std::make_shared<OutputFrame>(width, height, rowBytes);
}

bool SoftwareOutputCard::setScheduledFrameCompletionCallback(VideoOutputCallback* callback)
{
    std::lock_guard lock(d_->callbackMutex);
    d_->callback = callback;
    return true;
}

bool SoftwareOutputCard::setScreenPreviewCallback(ScreenPreviewCallback* callback)
{
    std::lock_guard lock(d_->callbackMutex);
    d_->preview = callback;
    return true;
}

bool SoftwareOutputCard::scheduleVideoFrame(const OutputFramePtr& frame, int64_t displayTime, int64_t duration,
                                            int64_t timeScale)
{
    std::lock_guard lock(d_->mutex);
    if (!d_->enabled || !frame || timeScale <= 0 || duration < 0 || frame->width() != d_->mode.width ||
        frame->height() != d_->mode.height)
        return false;
    // The nearest output frame: a caller scheduling 1000 units per frame on a 1001-unit mode lands on
    // the frame it means, and two frames meet on one output frame only once in 1001 (one is dropped).
    const __int128 units = __int128(timeScale) * d_->mode.frameDuration;
    const int64_t tick = floorDiv(__int128(displayTime) * d_->mode.timeScale * 2 + units, units * 2);
    d_->queue.push_back({frame, tick, d_->nextOrder++});
    return true;
}

bool SoftwareOutputCard::startScheduledPlayback(int64_t startTime, int64_t timeScale, double speed)
{
    std::lock_guard lock(d_->mutex);
    if (!d_->enabled || d_->running || timeScale <= 0 || speed <= 0)
        return false;
    const int64_t firstTick =
        floorDiv(__int128(startTime) * d_->mode.timeScale, __int128(timeScale) * d_->mode.frameDuration);
    const OutputClock::TimePoint start =
        d_->clock->now() - std::chrono::nanoseconds(frameStartNs(firstTick, d_->mode));
    d_->stopRequested = false;
    d_->running = true;
    d_->thread = std::thread([impl = d_.get(), start, firstTick] { impl->run(start, firstTick); });
    return true;
}

bool SoftwareOutputCard::stopScheduledPlayback(int64_t, int64_t)
{
    {
        std::lock_guard lock(d_->mutex);
        if (!d_->running)
            return false;
    }
    d_->stopThread();
    VideoOutputCallback* callback = nullptr;
    {
        std::lock_guard lock(d_->callbackMutex);
        callback = d_->callback;
    }
    if (callback)
        callback->scheduledPlaybackHasStopped();
    return true;
}

bool SoftwareOutputCard::isScheduledPlaybackRunning() const
{
    std::lock_guard lock(d_->mutex);
    return d_->running;
}

QString SoftwareOutputCard::statusText() const
{
    std::lock_guard lock(d_->mutex);
    return d_->status;
}

SoftwareOutputCard::KeyerState SoftwareOutputCard::keyerState() const
{
    std::lock_guard lock(d_->mutex);
    return d_->keyerState;
}

uint8_t SoftwareOutputCard::keyerLevel() const
{
    std::lock_guard lock(d_->mutex);
    return d_->keyerLevel;
}

int32_t SoftwareOutputCard::referenceTimingOffset() const
{
    std::lock_guard lock(d_->mutex);
    return d_->reference;
}

QString SoftwareOutputCard::pipelineDescription() const
{
    std::lock_guard lock(d_->pipelineMutex);
    return d_->pipelineText;
}

uint64_t SoftwareOutputCard::completedFrames() const
{
    std::lock_guard lock(d_->mutex);
    return d_->completed;
}

uint64_t SoftwareOutputCard::lateFrames() const
{
    std::lock_guard lock(d_->mutex);
    return d_->late;
}

uint64_t SoftwareOutputCard::droppedFrames() const
{
    std::lock_guard lock(d_->mutex);
    return d_->dropped;
}

uint64_t SoftwareOutputCard::repeatedFrames() const
{
    std::lock_guard lock(d_->mutex);
    return d_->repeated;
}

void SoftwareOutputCard::setFrameTapDepth(int depth)
{
    std::lock_guard lock(d_->mutex);
    d_->tapDepth = std::max(depth, 0);
    while (int(d_->tap.size()) > d_->tapDepth)
        d_->tap.pop_front();
}

std::vector<SoftwareOutputCard::TappedFrame> SoftwareOutputCard::tappedFrames() const
{
    std::lock_guard lock(d_->mutex);
    return {d_->tap.begin(), d_->tap.end()};
}

bool SoftwareOutputCard::waitForShownFrames(uint64_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(d_->mutex);
    return d_->shown.wait_for(lock, timeout, [&] { return d_->completed >= count; });
}

void SoftwareOutputCard::setOutputWindow(uintptr_t handle, std::function<void()> onWindowUsed)
{
    std::lock_guard lock(outputWindowMutex);
    outputWindowHandle = handle;
    outputWindowUsed = std::move(onWindowUsed);
}

void SoftwareOutputCard::setOutputViewSize(int width, int height)
{
    std::lock_guard lock(outputWindowMutex);
    if (width == outputViewWidth && height == outputViewHeight)
        return;
    outputViewWidth = std::max(0, width);
    outputViewHeight = std::max(0, height);
    for (GstElement* scaler : viewScalers)
        applyViewSize(scaler);
}

} // namespace ombrix
