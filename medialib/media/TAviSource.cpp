#include "medialib/media/TAviSource.h"

#include "medialib/media/MediaGraph.h"
#include "medialib/pictures/PictureLoader.h"
#include "medialib/media/TSampleGrabberCB.h"
#include "medialib/settings/WideStrings.h"
#include "platform/ipc/AutoResetEvent.h"
#include "platform/system/WindowsPath.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QThread>

#include <gst/gst.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcFrames)

namespace {

constexpr std::int64_t UnitsPerSecond = 10000000;       // graph times are in 100 ns units
constexpr int EventPollMs = 10;
// A frame that has not come this long after its seek never will: the graph is stuck.
constexpr int FrameWaitLimitMs = 5000;
constexpr int PreviewFrameLimit = 12;

// A paused graph that is only ever stepped by seeks.
class ClipGraph : public TMediaGraph {
public:
    ClipGraph() : TMediaGraph(nullptr, TAviSource::GraphMessage, false) {}
    bool Start(GstElement* Graph) { return startGraph(Graph, true); }
};

void copyPixels(const TBitmap32& src, TBitmap32& dst)
{
    dst.SetSize(src.Width(), src.Height());
    if (!src.Empty())
        std::memcpy(dst.Bits(), src.Bits(), src.ByteSize());
}

// file ! decodebin ! videoconvert ! BGRA ! grabber. Only the video stream is decoded.
bool addClipChain(GstElement* graph, const QString& path, const QString& suffix, TSampleGrabberCB& grabber,
                  GstElement** grabberSink = nullptr)
{
    GstElement* source = AddGraphElement(graph, "filesrc", QStringLiteral("Source") + suffix);
    GstElement* decoder = AddGraphElement(graph, "decodebin", QStringLiteral("Video Decoder") + suffix);
    GstElement* convert = AddGraphElement(graph, "videoconvert", QStringLiteral("Convert") + suffix);
    GstElement* format = AddGraphElement(graph, "capsfilter", QStringLiteral("Format") + suffix);
    GstElement* sink = AddGraphElement(graph, "appsink", QStringLiteral("Grabber") + suffix);
    if (!source || !decoder || !convert || !format || !sink)
        return false;
    g_object_set(source, "location", QFile::encodeName(path).constData(), nullptr);
    GstCaps* videoOnly = gst_caps_from_string("video/x-raw(ANY)");
    g_object_set(decoder, "caps", videoOnly, "expose-all-streams", FALSE, nullptr);
    gst_caps_unref(videoOnly);
    GstCaps* bgra = gst_caps_from_string("video/x-raw,format=BGRA");
    g_object_set(format, "caps", bgra, nullptr);
    gst_caps_unref(bgra);
    g_object_set(sink, "sync", FALSE, nullptr);
    grabber.Attach(sink);
    if (grabberSink)
        *grabberSink = sink;
    return gst_element_link(source, decoder) && ConnectGraphElements(decoder, convert, "video/")
        && gst_element_link_many(convert, format, sink, nullptr);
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
    ombrix::AutoResetEvent frameEvent;
    ombrix::AutoResetEvent matteEvent;
    std::mutex frameLock;
    std::mutex matteLock;
    TBitmap32 grabBitmap;
    TBitmap32 matteBitmap;
    std::unique_ptr<TSampleGrabberCB> clipGrabber;
    std::unique_ptr<TSampleGrabberCB> matteGrabber;
    GstElement* clipSink = nullptr;          // owned by the graph
    // Declared last so it goes first: its streaming threads use everything above.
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
    {
        std::lock_guard<std::mutex> lock(source->d_->frameLock);
        source->width_ = Width > 0 ? Width : source->d_->grabBitmap.Width();
        source->height_ = Height > 0 ? Height : source->d_->grabBitmap.Height();
    }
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

bool TAviSource::ReadVideoFormat()
{
    if (fileName_.isEmpty() || !FileExistsW(d_->localPath) || !InitMedia())
        return false;
    TBitmap32 frame;
    ombrix::AutoResetEvent event;
    std::mutex lock;
    TSampleGrabberCB grabber(&frame, false, &event, &lock);
    ClipGraph probe;
    GstElement* graph = gst_pipeline_new("probe");
    if (!addClipChain(graph, d_->localPath, QString(), grabber)) {
        gst_object_unref(graph);
        return false;
    }
    if (!probe.Start(graph) || grabber.SampleCount() <= 0)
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
    d.clipGrabber = std::make_unique<TSampleGrabberCB>(&d.grabBitmap, Narrow(), &d.frameEvent, &d.frameLock);
    GstElement* graph = gst_pipeline_new("clip");
    bool built = addClipChain(graph, d.localPath, QString(), *d.clipGrabber, &d.clipSink);
    if (built && d.hasMatte) {
        d.matteGrabber = std::make_unique<TSampleGrabberCB>(&d.matteBitmap, Narrow(), &d.matteEvent, &d.matteLock);
        built = addClipChain(graph, d.mattePath, QStringLiteral(" Matte"), *d.matteGrabber);
    }
    if (!built) {
        gst_object_unref(graph);
        return false;
    }
    d.graph = std::make_unique<ClipGraph>();
    if (!d.graph->Start(graph)) {
        qCWarning(lcFrames, "clip %s: cannot be decoded", qUtf8Printable(fileName_));
        d.graph.reset();
        d.clipSink = nullptr;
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

bool TAviSource::waitForFrames()
{
    auto waitFor = [this](ombrix::AutoResetEvent& event) {
        for (int waited = 0; waited < FrameWaitLimitMs; waited += EventPollMs) {
            if (event.WaitFor(EventPollMs))
                return true;
            if (stopRequested())
                return false;
        }
        qCWarning(lcFrames, "clip %s: no frame after a seek; the source ends", qUtf8Printable(fileName_));
        return false;
    };
    return waitFor(d_->frameEvent) && (!d_->hasMatte || waitFor(d_->matteEvent));
}

TFrameSource::FetchResult TAviSource::fetchFrame(int Index, TBitmap32& Target)
{
    if (!d_->graph)
        return FetchResult::Fatal;
    // Whatever was signalled belongs to the previous position.
    d_->frameEvent.WaitFor(0);
    if (d_->hasMatte)
        d_->matteEvent.WaitFor(0);
    d_->graph->SetPositionTime(std::int64_t(Index) * UnitsPerSecond / FramesPerSecond);
    if (!waitForFrames())
        return FetchResult::Fatal;
    std::lock_guard<std::mutex> frameLock(d_->frameLock);
    if (d_->hasMatte) {
        std::lock_guard<std::mutex> matteLock(d_->matteLock);
        CopyMatteToAlpha(d_->grabBitmap, d_->matteBitmap);
    }
    copyPixels(d_->grabBitmap, Target);
    return FetchResult::Loaded;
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
    std::int64_t position = 0;
    return d_->graph && d_->graph->GetPosition(position) ? double(position) / UnitsPerSecond : 0.0;
}

void TAviSource::SetPosition(double Seconds)
{
    if (d_->graph)
        d_->graph->SetPosition(Seconds);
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
