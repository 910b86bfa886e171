/*
 * Builds the GStreamer pipelines behind an audio slot and hands each one to the base graph.
 * CreateForFile chooses between a path to an output device and a path into an audio layer, records
 * the outcome with setBuilt, and returns the object even when building failed. Each builder
 * creates a pipeline, adds every element, links them, and starts it with paused_ only if nothing
 * failed. Any earlier failure goes through dropGraph instead. CreateForInput wires an input device
 * straight to an output device and starts it unpaused.
 */
#include "medialib/media/TAudioGraph.h"

#include "platform/system/WindowsPath.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <gst/gst.h>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

const char* const AudioLayerElementName = "ombrixaudio";

namespace {

// What the audio layer takes: 16-bit stereo PCM. The rate is left as decoded, so a sound that is
// not 48 kHz fails to connect rather than reaching the layer.
constexpr const char* LayerPcmCaps = "audio/x-raw,format=S16LE,channels=2,layout=interleaved";

GstElement* newGraph()
{
    // No pipeline is made until the media library is initialised; the null result makes every
    // builder report failure.
    return InitMedia() ? gst_pipeline_new("graph") : nullptr;
}

// Releases a graph that never reached the owner.
void dropGraph(GstElement* graph)
{
    if (!graph)
        return;
    // The state goes to NULL before the last reference is dropped, so the added elements, which
    // the bin owns, release their resources with it.
    gst_element_set_state(graph, GST_STATE_NULL);
    gst_object_unref(graph);
}

} // namespace

TAudioGraph::TAudioGraph(QObject* NotifyWindow, int NotifyMessage, bool Loop, bool Paused)
    : TMediaGraph(NotifyWindow, NotifyMessage, Loop), paused_(Paused),
      filterLayer_(NotifyMessage == MediaMessages::AudioSlot1 ? 0 : 1)
{
}

TAudioGraph::~TAudioGraph()
{
    closeGraph();
}

std::unique_ptr<TAudioGraph> TAudioGraph::CreateForFile(const QString& Device, QObject* NotifyWindow,
                                                        const QString& FileName, bool Paused, bool Loop,
                                                        int NotifyMessage)
{
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<TAudioGraph> audio(new TAudioGraph(NotifyWindow, NotifyMessage, Loop, Paused));
    // Sound names come from pages and settings in the Windows programs' form.
    const QString path = ombrix::localPathFromStored(FileName);
    // The test is case-sensitive: "NDI Out 1" takes the layer path, while "ndi out" goes to a
    // device.
    const bool built = Device.contains(QLatin1String("NDI")) ? audio->buildLayerPath(path)
                                                             : audio->buildDevicePath(Device, path);
    // The object is returned even when unbuilt, so callers must test Built().
    audio->setBuilt(built);
    if (!built)
        qCDebug(lcMedia, "audio: \"%s\" on \"%s\" not built", qUtf8Printable(FileName), qUtf8Printable(Device));
    return audio;
}

// File source, then a parser by extension (an AVI splitter for ".avi", the WAVE parser for every
// other file), a decoder for whatever the parser gives, and the device.
bool TAudioGraph::buildDevicePath(const QString& device, const QString& fileName)
{
    GstElement* graph = newGraph();
    if (!graph)
        return false;
    GstElement* source = AddGraphElement(graph, "filesrc", "AudioSource");
    GstElement* renderer = AddGraphAudioDevice(graph, AudioDeviceKind::Output, device);
    // The suffix comparison ignores case, so "CLIP.AVI" gets avidemux.
    const bool avi = QFileInfo(fileName).suffix().compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0;
    GstElement* splitter = AddGraphElement(graph, avi ? "avidemux" : "wavparse", "Splitter");
    GstElement* decoder = AddGraphElement(graph, "decodebin", "Decoder");
    GstElement* convert = AddGraphElement(graph, "audioconvert", "Convert");
    GstElement* resample = AddGraphElement(graph, "audioresample", "Resample");
    if (!source || !renderer || !splitter || !decoder || !convert || !resample) {
        dropGraph(graph);
        return false;
    }
    g_object_set(source, "location", QFile::encodeName(fileName).constData(), nullptr);
    // Static pads are linked directly; the splitter and decoder create their pads while running,
    // so ConnectGraphElements joins them by caps prefix. The && chain stops at the first link that
    // fails.
    const bool linked = gst_element_link(source, splitter) && ConnectGraphElements(splitter, decoder, "audio/")
                        && ConnectGraphElements(decoder, convert, "audio/x-raw")
                        && gst_element_link_many(convert, resample, renderer, nullptr);
    if (!linked) {
        dropGraph(graph);
        return false;
    }
    return startGraph(graph, paused_);
}

// Decoded 16-bit stereo into the audio layer element, then a null sink that keeps real time.
bool TAudioGraph::buildLayerPath(const QString& fileName)
{
    GstElement* graph = newGraph();
    if (!graph)
        return false;
    GstElement* source = AddGraphElement(graph, "uridecodebin", "Source");
    GstElement* convert = AddGraphElement(graph, "audioconvert", "AudioDecoder");
    GstElement* format = AddGraphElement(graph, "capsfilter", "Format");
    GstElement* layer = AddGraphElement(graph, AudioLayerElementName, "AudioLayer");
    GstElement* null = AddGraphElement(graph, "fakesink", "Null");
    if (!source || !convert || !format || !layer || !null) {
        dropGraph(graph);
        return false;
    }
    // Limits which streams uridecodebin exposes to raw audio; each caps object is unreffed after
    // g_object_set, which keeps its own reference.
    GstCaps* audioOnly = gst_caps_from_string("audio/x-raw");
    g_object_set(source, "uri", FileUri(fileName).toUtf8().constData(), "caps", audioOnly, nullptr);
    gst_caps_unref(audioOnly);
    GstCaps* pcm = gst_caps_from_string(LayerPcmCaps);
    g_object_set(format, "caps", pcm, nullptr);
    gst_caps_unref(pcm);
    // The element's property takes an int, so the 8-bit layer number is widened.
    g_object_set(layer, "layer", int(filterLayer_), nullptr);
    // Without clock sync the sink would accept data as fast as it is decoded, and the whole file
    // would pass through the layer at once.
    g_object_set(null, "sync", TRUE, nullptr);
    const bool linked = ConnectGraphElements(source, convert, "audio/x-raw")
                        && gst_element_link_many(convert, format, layer, null, nullptr);
    if (!linked) {
        dropGraph(graph);
        return false;
    }
    return startGraph(graph, paused_);
}

std::unique_ptr<TAudioGraph> TAudioGraph::CreateForInput(const QString& Device, const QString& InputDevice)
{
    // There is no notify window; the graph loops and is never paused.
    std::unique_ptr<TAudioGraph> audio(new TAudioGraph(nullptr, MediaMessages::AudioSlot1, true, false));
    // With no inputs present, this yields an empty name, which is passed to AddGraphAudioDevice.
    const QString input = InputDevice.isEmpty() ? audio->ListInputDevices() : InputDevice;
    GstElement* graph = newGraph();
    // On failure the object is returned without setBuilt being called.
    if (!graph)
        return audio;
    GstElement* source = AddGraphAudioDevice(graph, AudioDeviceKind::Input, input);
    GstElement* convert = AddGraphElement(graph, "audioconvert", "Convert");
    GstElement* resample = AddGraphElement(graph, "audioresample", "Resample");
    GstElement* renderer = AddGraphAudioDevice(graph, AudioDeviceKind::Output, Device);
    if (!source || !convert || !resample || !renderer
        || !gst_element_link_many(source, convert, resample, renderer, nullptr)) {
        dropGraph(graph);
        return audio;
    }
    audio->setBuilt(audio->startGraph(graph, false));
    return audio;
}

QString TAudioGraph::ListInputDevices()
{
    const QStringList names = ::ListAudioDevices(AudioDeviceKind::Input);
    // DeviceList stays null unless the caller created it.
    if (DeviceList)
        *DeviceList << names;
    // value(0) yields an empty string when no input exists.
    return names.value(0);
}
