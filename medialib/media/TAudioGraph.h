// The sound of a layer's audio slot: a file (or an audio input) played to the audio device the
// layer names. A device whose name contains "NDI" is a network-video output whose sound travels
// through an audio layer, so for it the decoded sound goes through the audio layer element into
// audio layer FilterLayer instead, paced by a clock-synchronised null sink.
//
// Any failed step leaves the graph unbuilt and silent (Built() false); callers test that and try
// something else. Build and control it on one thread, which receives its events.
#pragma once

#include "medialib/media/MediaGraph.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class TAudioGraph : public TMediaGraph {
    Q_OBJECT
public:
    // Plays FileName on Device. NotifyMessage is MediaMessages::AudioSlot1 or AudioSlot2; it
    // also picks the audio layer of the "NDI" path (0 for slot 1, 1 otherwise).
    static std::unique_ptr<TAudioGraph> CreateForFile(const QString& Device, QObject* NotifyWindow,
                                                      const QString& FileName, bool Paused, bool Loop,
                                                      int NotifyMessage);
    // Plays an audio input (the first one when InputDevice is empty) on Device, running at once.
    static std::unique_ptr<TAudioGraph> CreateForInput(const QString& Device, const QString& InputDevice);
    ~TAudioGraph() override;

    // The first audio input's name (empty when there is none); every name also goes to
    // DeviceList when the caller has made one.
    QString ListInputDevices();

    bool Paused() const { return paused_; }
    std::uint8_t FilterLayer() const { return filterLayer_; }

    std::unique_ptr<QStringList> DeviceList;

private:
    TAudioGraph(QObject* NotifyWindow, int NotifyMessage, bool Loop, bool Paused);
    bool buildDevicePath(const QString& device, const QString& fileName);
    bool buildLayerPath(const QString& fileName);

    bool paused_ = false;
    std::uint8_t filterLayer_ = 0;
};

// The factory name of the audio layer element.
extern const char* const AudioLayerElementName;
