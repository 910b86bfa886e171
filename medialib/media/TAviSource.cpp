#include "medialib/media/TAviSource.h"

#include "medialib/media/MediaGraph.h"
#include "medialib/pictures/PictureLoader.h"
#include "medialib/media/TSampleGrabberCB.h"
#include "medialib/settings/WideStrings.h"
#include "platform/system/WindowsPath.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QThread>

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcFrames)

namespace {

constexpr std::int64_t UnitsPerSecond = 10000000;       // graph times are in 100 ns units
constexpr int EventPollMs = 10;
// A frame that has not come this long after the one before never will: the graph is stuck.
constexpr int FrameWaitLimitMs = 5000;
constexpr int PreviewFrameLimit = 12;
// Further ahead than this a jump seeks rather than decoding its way there.
constexpr std::int64_t JumpAheadNs = GST_SECOND;

std::int64_t frameTime(int index)
{
    return std::int64_t(index) * std::int64_t(GST_SECOND) / TAviSource::FramesPerSecond;
}

// The clip's graph: decoding runs freely, held back only by the grabbers' queues, and is moved by
// accurate seeks where the frames asked for leave the order.
class ClipGraph : public TMediaGraph {
public:
    ClipGraph() : TMediaGraph(nullptr, TAviSource::GraphMessage, false) {}
    bool Start(GstElement* Graph, bool Paused) { return startGraph(Graph, Paused); }

    // Flushing and accurate: every chain starts again with the frame shown at Ns.
    bool SeekTo(std::int64_t Ns)
    {
        return graph()
            && gst_element_seek_simple(graph(), GST_FORMAT_TIME,
                                       GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), std::max<gint64>(Ns, 0));
    }

    // True once an element has reported an error: its chain delivers nothing more, so nobody
    // should wait for it.
    bool Failed()
    {
        if (failed_ || !graph())
            return failed_;
        GstBus* bus = gst_element_get_bus(graph());
        if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            qCWarning(lcFrames, "clip: %s: %s", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)),
                      error ? error->message : "error");
            g_clear_error(&error);
            gst_message_unref(message);
            failed_ = true;
        }
        gst_object_unref(bus);
        return failed_;
    }

private:
    bool failed_ = false;
};

// file ! decodebin ! grabber. Only the video stream is decoded; the grabber converts.
bool addClipChain(GstElement* graph, const QString& path, const QString& suffix, TSampleGrabberCB& grabber,
                  GstElement** grabberSink = nullptr)
{
    GstElement* source = AddGraphElement(graph, "filesrc", QStringLiteral("Source") + suffix);
    GstElement* decoder = AddGraphElement(graph, "decodebin", QStringLiteral("Video Decoder") + suffix);
    GstElement* sink = AddGraphElement(graph, "appsink", QStringLiteral("Grabber") + suffix);
    if (!source || !decoder || !sink)
        return false;
    g_object_set(source, "location", QFile::encodeName(path).constData(), nullptr);
    GstCaps* videoOnly = gst_caps_from_string("video/x-raw(ANY)");
    g_object_set(decoder, "caps", videoOnly, "expose-all-streams", FALSE, nullptr);
    gst_caps_unref(videoOnly);
    grabber.Attach(sink);
    if (grabberSink)
        *grabberSink = sink;
    return gst_element_link(source, decoder) && ConnectGraphElements(decoder, sink, "video/");
}

int framesIn(std::int64_t duration)
{
    return int(std::llround(double(duration) * TAviSource::FramesPerSecond / double(UnitsPerSecond)));
}

} // namespace

struct TAviSource::Impl {
    QString localPath;
    QString mattePath;
    bool hasMatte = false;
    // Taken by whoever moves the graph and its grabbers: the loader, or a caller setting the
    // position of a source whose loader does not run.
    std::mutex graphLock;
    TBitmap32 matteBitmap;               // the matte frame last seen, kept past the matte's end
    std::atomic<std::int64_t> position {0};
    std::unique_ptr<TSampleGrabberCB> clipGrabber;
    std::unique_ptr<TSampleGrabberCB> matteGrabber;
    GstElement* clipSink = nullptr;          // owned by the graph
    // Declared last so it goes first: the grabbers hold its sinks' frames.
    std::unique_ptr<ClipGraph> graph;
};

TAviSource::TAviSource(const QString& FileName, const Settings& settings)
    : TFrameSource(settings), fileName_(FileName), d_(std::make_unique<Impl>())
{
    d_->localPath = ombrix::localPathFromStored(FileName);
    d_->mattePath = ombrix::localPathFromStored(MatteFileName());
    d_->hasMatte = !FileName.isEmpty() && FileExistsW(d_->mattePath);
}

TAviSource::~TAviSource()
{
    stopLoader();
    CloseGraph();
}

std::unique_ptr<TAviSource> TAviSource::Create(const QString& FileName, bool Narrow, int Width, int Height, bool Loop,
                                               bool LastFrameOnAir, bool Revers, int LastFrameTime, int BufferCount)
{
    Settings settings;
    settings.Narrow = Narrow;
    settings.Loop = Loop;
    settings.LastFrameOnAir = LastFrameOnAir;
    settings.Revers = Revers;
    settings.LastFrameTime = LastFrameTime;
    settings.BufferCount = BufferCount;
    std::unique_ptr<TAviSource> source(new TAviSource(FileName, settings));
    if (!source->BuildGraph())
        return source;
    source->frameCount_ = framesIn(std::int64_t(source->GetDuration() * UnitsPerSecond));
    if (source->frameCount_ <= 0)
        return source;
    const int probedHeight = source->d_->clipGrabber->VideoHeight();
    if (source->probedWidth() > TSampleGrabberCB::MaxFrameSide || probedHeight > TSampleGrabberCB::MaxFrameSide) {
        qCWarning(lcFrames, "clip %s: frames of %d x %d are too large to play", qUtf8Printable(FileName),
                  source->d_->clipGrabber->VideoWidth(), probedHeight);
        source->frameCount_ = 0;
        source->CloseGraph();
        return source;
    }
    // The ring starts at the size asked for; each frame then brings its own.
    source->width_ = std::min(Width > 0 ? Width : source->probedWidth(), int(TSampleGrabberCB::MaxFrameSide));
    source->height_ = std::min(Height > 0 ? Height : probedHeight, int(TSampleGrabberCB::MaxFrameSide));
    source->bitmap_.SetSize(source->width_, source->height_);
    source->bitmap_.Clear(0);
    source->setupRing(BufferCount, source->width_, source->height_);
    source->Resume();
    return source;
}

std::unique_ptr<TAviSource> TAviSource::CreateForFrame(int FrameIndex, bool Narrow, const QString& FileName)
{
    Settings settings;
    settings.Narrow = Narrow;
    std::unique_ptr<TAviSource> source(new TAviSource(FileName, settings));
    source->oneFrame_ = true;
    if (!source->BuildGraph())
        return source;
    const int count = framesIn(std::int64_t(source->GetDuration() * UnitsPerSecond));
    source->frameCount_ = count;
    if (count <= 0)
        return source;
    source->oneFrameIndex_ = FrameIndex >= 0 && FrameIndex < count ? FrameIndex : std::min(count / 2, PreviewFrameLimit);
    source->oneFrameReady_ = source->fetchFrame(source->oneFrameIndex_, source->bitmap_) == FetchResult::Loaded;
    source->width_ = source->bitmap_.Width();
    source->height_ = source->bitmap_.Height();
    return source;
}

std::unique_ptr<TAviSource> TAviSource::CreateForFormat(bool Narrow, const QString& FileName)
{
    Settings settings;
    settings.Narrow = Narrow;
    std::unique_ptr<TAviSource> source(new TAviSource(FileName, settings));
    source->ReadVideoFormat();
    return source;
}

QString TAviSource::MatteFileName() const
{
    return ombrix::matteFileName(fileName_);
}

bool TAviSource::HasMatte() const
{
    return d_->hasMatte;
}

int TAviSource::probedWidth() const
{
    const int width = d_->clipGrabber ? d_->clipGrabber->VideoWidth() : 0;
    return Narrow() ? ombrix::narrowWidth(width) : width;
}

bool TAviSource::ReadVideoFormat()
{
    if (fileName_.isEmpty() || !FileExistsW(d_->localPath) || !InitMedia())
        return false;
    TSampleGrabberCB grabber(false);
    ClipGraph probe;
    GstElement* graph = gst_pipeline_new("probe");
    if (!addClipChain(graph, d_->localPath, QString(), grabber)) {
        gst_object_unref(graph);
        return false;
    }
    if (!probe.Start(graph, true) || !grabber.TakePreroll(FrameWaitLimitMs))
        return false;
    width_ = Narrow() ? ombrix::narrowWidth(grabber.VideoWidth()) : grabber.VideoWidth();
    height_ = grabber.VideoHeight();
    bitCount_ = grabber.BitCount();
    return true;
}

bool TAviSource::BuildGraph()
{
    if (fileName_.isEmpty() || !FileExistsW(d_->localPath) || !InitMedia())
        return false;
    Impl& d = *d_;
    d.clipGrabber = std::make_unique<TSampleGrabberCB>(Narrow());
    GstElement* graph = gst_pipeline_new("clip");
    bool built = addClipChain(graph, d.localPath, QString(), *d.clipGrabber, &d.clipSink);
    if (built && d.hasMatte) {
        d.matteGrabber = std::make_unique<TSampleGrabberCB>(Narrow());
        built = addClipChain(graph, d.mattePath, QStringLiteral(" Matte"), *d.matteGrabber);
    }
    if (!built) {
        gst_object_unref(graph);
        d.clipGrabber.reset();
        d.matteGrabber.reset();
        return false;
    }
    d.graph = std::make_unique<ClipGraph>();
    if (!d.graph->Start(graph, false)) {
        qCWarning(lcFrames, "clip %s: cannot be decoded", qUtf8Printable(fileName_));
        CloseGraph();
        return false;
    }
    // The first frame tells the clip's size and depth; it stays held for frame 0.
    if (d.clipGrabber->FrameAt(0, FrameWaitLimitMs, [&d] { return d.graph->Failed(); })
        != TSampleGrabberCB::Result::Frame) {
        qCWarning(lcFrames, "clip %s: no frame", qUtf8Printable(fileName_));
        CloseGraph();
        return false;
    }
    bitCount_ = d.clipGrabber->BitCount();
    return true;
}

void TAviSource::CloseGraph()
{
    d_->graph.reset();
    d_->clipSink = nullptr;
    d_->clipGrabber.reset();
    d_->matteGrabber.reset();
}

TFrameSource::FetchResult TAviSource::fetchFrame(int Index, TBitmap32& Target)
{
    Impl& d = *d_;
    std::lock_guard<std::mutex> lock(d.graphLock);
    if (!d.graph || !d.clipGrabber)
        return FetchResult::Fatal;
    const std::int64_t time = frameTime(Index);
    if (d.clipGrabber->NeedsSeek(time, JumpAheadNs)) {
        if (!d.graph->SeekTo(time)) {
            qCWarning(lcFrames, "clip %s: cannot seek to frame %d; the source ends", qUtf8Printable(fileName_), Index);
            return FetchResult::Fatal;
        }
        ++seekCount_;
        d.clipGrabber->Restart(time);
        if (d.matteGrabber)
            d.matteGrabber->Restart(time);
    }
    const auto stop = [this, &d] { return stopRequested() || d.graph->Failed(); };
    if (d.clipGrabber->FrameAt(time, FrameWaitLimitMs, stop) != TSampleGrabberCB::Result::Frame
        || (d.matteGrabber && d.matteGrabber->FrameAt(time, FrameWaitLimitMs, stop) == TSampleGrabberCB::Result::Timeout)) {
        if (!stopRequested())
            qCWarning(lcFrames, "clip %s: no frame %d; the source ends", qUtf8Printable(fileName_), Index);
        return FetchResult::Fatal;
    }
    d.position = time;
    // A frame that is not 32-bit leaves the buffer's previous picture in its place.
    const bool copied = d.clipGrabber->CopyTo(Target);
    if (d.matteGrabber) {
        // Past the end of a shorter matte its last frame goes on giving the alpha.
        d.matteGrabber->CopyTo(d.matteBitmap);
        CopyMatteToAlpha(Target, d.matteBitmap);
    }
    return copied ? FetchResult::Loaded : FetchResult::Unchanged;
}

void TAviSource::WaitBuffered()
{
    if (oneFrame_)
        return;
    // On the application's thread the events keep flowing meanwhile, as the rest of the
    // program expects of a wait on its main thread.
    QCoreApplication* app = QCoreApplication::instance();
    const bool mainThread = app && QThread::currentThread() == app->thread();
    while (stillFilling()) {
        if (mainThread)
            QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(EventPollMs));
    }
}

void TAviSource::SeekFrame(int N)
{
    jumpTo(N);
}

double TAviSource::GetPosition() const
{
    return d_->graph ? double(d_->position.load()) / double(GST_SECOND) : 0.0;
}

void TAviSource::SetPosition(double Seconds)
{
    Impl& d = *d_;
    std::lock_guard<std::mutex> lock(d.graphLock);
    if (!d.graph || !std::isfinite(Seconds))
        return;
    const std::int64_t time = std::int64_t(std::clamp(Seconds, 0.0, 1e9) * double(GST_SECOND));
    if (!d.graph->SeekTo(time))
        return;
    ++seekCount_;
    d.clipGrabber->Restart(time);
    if (d.matteGrabber)
        d.matteGrabber->Restart(time);
    d.position = time;
}

double TAviSource::GetDuration() const
{
    // The clip's own length: a longer matte must not add frames the clip does not have.
    gint64 ns = 0;
    if (!d_->graph || !d_->clipSink || !gst_element_query_duration(d_->clipSink, GST_FORMAT_TIME, &ns) || ns < 0)
        return 0.0;
    return double(ns) / double(GST_SECOND);
}

void TAviSource::CopyMatteToAlpha(TBitmap32& Picture, const TBitmap32& Matte)
{
    const int width = std::min(Picture.Width(), Matte.Width());
    const int height = std::min(Picture.Height(), Matte.Height());
    for (int y = 0; y < height; ++y) {
        Color32* p = Picture.ScanLine(y);
        const Color32* m = Matte.ScanLine(y);
        for (int x = 0; x < width; ++x)
            p[x] = (p[x] & 0x00FFFFFFu) | (Color32(GreenOf(m[x])) << 24);
    }
}
