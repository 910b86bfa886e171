#include "medialib/media/TAudioSource.h"

#include "medialib/layers/AudioLayerLayout.h"
#include "platform/system/WindowsPath.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

namespace A = AudioLayerLayout;

namespace {

constexpr int StreamWaitMs = 10;

// Format and channels are fixed here; the rate stays as decoded so the grabber can refuse what
// is not 48 kHz.
constexpr const char* GrabberCaps = "audio/x-raw,format=S16LE,channels=2,layout=interleaved";

GstFlowReturn onNewSample(GstAppSink* sink, gpointer data)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample) {
        static_cast<TSampleAudioGrabberCB*>(data)->SampleCB(sample);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

GstFlowReturn onNewPreroll(GstAppSink* sink, gpointer data)
{
    // Check the format as soon as it is known, so the owner sees a refused sound at once.
    GstSample* sample = gst_app_sink_pull_preroll(sink);
    if (sample) {
        static_cast<TSampleAudioGrabberCB*>(data)->CheckFormat(sample);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

void onEos(GstAppSink*, gpointer data)
{
    static_cast<TSampleAudioGrabberCB*>(data)->Ended = true;
}

// Name with its extension replaced by ".wav" (or ".wav" added); both separators count, since
// the name may be stored in either form.
QString withWavExtension(const QString& name)
{
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot > slash ? name.left(dot) : name) + QStringLiteral(".wav");
}

} // namespace

// ---- TSampleAudioGrabberCB ----------------------------------------------------------------------

TSampleAudioGrabberCB::TSampleAudioGrabberCB(int BlockSize) : blockSize_(std::max(BlockSize, 1))
{
    for (Stream& stream : streams_)
        stream.data = QByteArray(blockSize_, '\0');
}

TSampleAudioGrabberCB::~TSampleAudioGrabberCB()
{
    Stopping = true;
}

bool TSampleAudioGrabberCB::CheckFormat(GstSample* Sample)
{
    GstCaps* caps = gst_sample_get_caps(Sample);
    if (caps && caps == checkedCaps_)
        return true;
    GstAudioInfo info;
    const bool ok = caps && gst_audio_info_from_caps(&info, caps) && GST_AUDIO_INFO_FORMAT(&info) == GST_AUDIO_FORMAT_S16LE
                    && GST_AUDIO_INFO_CHANNELS(&info) == A::Channels && GST_AUDIO_INFO_RATE(&info) == A::SampleRate
                    && GST_AUDIO_INFO_LAYOUT(&info) == GST_AUDIO_LAYOUT_INTERLEAVED;
    if (!ok) {
        if (ConnectionOK.exchange(false))
            qCDebug(lcMedia, "audio source: not 48 kHz 16-bit stereo, nothing reaches the layer");
        return false;
    }
    checkedCaps_ = caps;
    return true;
}

void TSampleAudioGrabberCB::SampleCB(GstSample* Sample)
{
    if (!CheckFormat(Sample))
        return;
    GstBuffer* buffer = gst_sample_get_buffer(Sample);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    Ended = false;
    const int generation = FlushGeneration.load();
    std::size_t offset = 0;
    while (offset < map.size) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            Stream& stream = streams_[writeSlot_];
            if (stream.free) {
                const std::size_t n = std::min<std::size_t>(map.size - offset, std::size_t(blockSize_ - stream.used));
                std::memcpy(stream.data.data() + stream.used, map.data + offset, n);
                stream.used += int(n);
                offset += n;
                if (stream.used == blockSize_) {
                    stream.free = false;
                    writeSlot_ = (writeSlot_ + 1) % StreamCount;
                }
                continue;
            }
        }
        if (Stopping.load() || FlushGeneration.load() != generation)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(StreamWaitMs));
    }
    gst_buffer_unmap(buffer, &map);
}

bool TSampleAudioGrabberCB::ReadBlock(QByteArray& Stream, bool Partial)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto& stream = streams_[readSlot_];
    if (stream.free && !(Partial && stream.used > 0))
        return false;
    // The stream's tail past `used` is zero: streams are cleared when they are emptied.
    Stream = stream.data;
    stream.data.fill('\0');
    stream.used = 0;
    stream.free = true;
    if (writeSlot_ == readSlot_ && Partial)
        writeSlot_ = (writeSlot_ + 1) % StreamCount;      // the writer continues in the next stream
    readSlot_ = (readSlot_ + 1) % StreamCount;
    return true;
}

// ---- TAudioSource -------------------------------------------------------------------------------

TAudioSource::TAudioSource(const QString& FileName, QObject* NotifyWindow, bool Loop, bool Paused, int BlockSize)
    : TMediaGraph(NotifyWindow, MediaMessages::AudioSlot1, Loop), fileName_(FileName), blockSize_(BlockSize)
{
    setBuilt(false);
    setBuilt(BuildGraph(Paused));
}

TAudioSource::~TAudioSource()
{
    CloseGraph();
}

void TAudioSource::beforeFlush()
{
    if (grabber_) {
        grabber_->Ended = false;
        ++grabber_->FlushGeneration;
    }
}

// Built once the graph exists, whether or not the file could be decoded; ConnectionOK tells.
bool TAudioSource::BuildGraph(bool Paused)
{
    if (!InitMedia())
        return false;
    grabber_ = std::make_unique<TSampleAudioGrabberCB>(blockSize_);
    // The name is stored in the Windows programs' form; so is the ".wav" beside it, which the
    // mapping then finds whatever the case of its letters.
    const QString path = ombrix::localPathFromStored(fileName_);
    bool connected = buildChain(path, Paused);
    if (!connected) {
        const QString wav = ombrix::localPathFromStored(withWavExtension(fileName_));
        if (wav != path && QFileInfo::exists(wav))
            connected = buildChain(wav, Paused);
    }
    if (!connected)
        grabber_->ConnectionOK = false;
    return true;
}

bool TAudioSource::buildChain(const QString& fileName, bool paused)
{
    GstElement* graph = gst_pipeline_new("audio-source");
    GstElement* source = AddGraphElement(graph, "uridecodebin", "Source");
    GstElement* convert = AddGraphElement(graph, "audioconvert", "AudioDecoder");
    GstElement* resample = AddGraphElement(graph, "audioresample", "Resample");
    GstElement* sink = AddGraphElement(graph, "appsink", "AudioSample");
    if (!source || !convert || !resample || !sink) {
        gst_object_unref(graph);
        return false;
    }
    GstCaps* audioOnly = gst_caps_from_string("audio/x-raw");
    g_object_set(source, "uri", FileUri(fileName).toUtf8().constData(), "caps", audioOnly, nullptr);
    gst_caps_unref(audioOnly);
    GstCaps* pcm = gst_caps_from_string(GrabberCaps);
    // Not synchronised: the decoder runs ahead and only the grabber's free streams hold it back.
    g_object_set(sink, "caps", pcm, "sync", FALSE, nullptr);
    gst_caps_unref(pcm);
    GstAppSinkCallbacks callbacks {};
    callbacks.eos = onEos;
    callbacks.new_preroll = onNewPreroll;
    callbacks.new_sample = onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, grabber_.get(), nullptr);
    if (!ConnectGraphElements(source, convert, "audio/x-raw") || !gst_element_link_many(convert, resample, sink, nullptr)) {
        gst_object_unref(graph);
        return false;
    }
    grabber_->ConnectionOK = true;
    if (!startGraph(graph, paused)) {
        grabber_->ConnectionOK = false;
        return false;
    }
    return true;
}

void TAudioSource::CloseGraph()
{
    if (grabber_)
        grabber_->Stopping = true;
    closeGraph();
}
