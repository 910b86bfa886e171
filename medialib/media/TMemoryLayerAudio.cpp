// The audio operations of a video layer: each layer carries two sounds (slot 1: the clip's or
// clock's sound, slot 2: the page sound), played on the audio device its control block names,
// or streamed into audio layer 0 when that device is a streaming program's. They live here, beside
// the graphs and the pump they drive, so the layers themselves need nothing from media/: the
// layer holds its sounds only as the opaque TLayerAudio this file defines.
#include "medialib/layers/TMemoryLayer.h"

#include "medialib/layers/AudioLayerLayout.h"
#include "medialib/media/TAudioGraph.h"
#include "medialib/media/TAudioSource.h"
#include "medialib/media/TAudioThread.h"
#include "platform/system/WindowsPath.h"

#include <QFileInfo>
#include <QWidget>

#include <array>

namespace {

constexpr int StreamingAudioLayer = 0;
constexpr int StreamingMode = 1;        // 160 ms blocks

// The window that receives a graph's events: Owner itself or its first ancestor that is one.
QObject* notifyWindowOf(QObject* owner)
{
    for (QObject* object = owner; object; object = object->parent()) {
        if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isWindow())
            return widget;
    }
    return nullptr;
}

bool validSlot(int slot)
{
    return slot == 1 || slot == 2;
}

} // namespace

// Slot 1 holds either a graph or, for a streaming device, the pump.
struct TLayerAudio {
    std::array<std::unique_ptr<TAudioGraph>, 2> graphs;
    std::unique_ptr<TAudioThread> pump;

    void close(int slot)
    {
        if (slot == 1 && pump) {
            pump->Terminate();
            pump->WaitFor();
            pump.reset();
        }
        graphs[slot - 1].reset();
    }

    // The graph of a slot's sound: the slot's own graph or the pump's source.
    TMediaGraph* media(int slot) const
    {
        if (slot == 1 && pump)
            return pump->Source();
        return graphs[slot - 1].get();
    }
};

void TMemoryLayer::AudioDeleter::operator()(TLayerAudio* audio) const
{
    audio->close(1);
    audio->close(2);
    delete audio;
}

bool TMemoryLayer::IsStreamingAudioDevice() const
{
    return GetAudioDevice().contains(QLatin1String("StreamLabs"), Qt::CaseSensitive);
}

void TMemoryLayer::OpenAudio(QObject* Owner, const QString& FileName, int Slot, bool Loop, bool Paused)
{
    // Pages and settings keep the Windows programs' names ("C:\Sounds\jingle.wav"); the graphs
    // map the name again when they open it, and keep it as stored.
    if (!validSlot(Slot) || !ombrix::storedFileExists(FileName))
        return;
    if (!audio_)
        audio_.reset(new TLayerAudio);
    QObject* window = notifyWindowOf(Owner);
    const bool streaming = IsStreamingAudioDevice();
    const int slot = streaming ? 1 : Slot;
    audio_->close(slot);
    if (streaming) {
        audio_->pump = std::make_unique<TAudioThread>(FileName, StreamingAudioLayer, window, Loop, Paused,
                                                      StreamingMode);
    } else {
        audio_->graphs[slot - 1] = TAudioGraph::CreateForFile(
            GetAudioDevice(), window, FileName, Paused, Loop,
            slot == 1 ? MediaMessages::AudioSlot1 : MediaMessages::AudioSlot2);
    }
}

bool TMemoryLayer::IsAudioOpen(int Slot) const
{
    if (!validSlot(Slot) || !audio_)
        return false;
    const TMediaGraph* media = audio_->media(IsStreamingAudioDevice() ? 1 : Slot);
    return media && media->Built();
}

std::int64_t TMemoryLayer::GetAudioPosition(int Slot) const
{
    if (!validSlot(Slot) || !audio_)
        return 0;
    const TMediaGraph* media = audio_->media(IsStreamingAudioDevice() ? 1 : Slot);
    std::int64_t position = 0;
    return media && media->GetPosition(position) ? position / 10000 : 0;
}

void TMemoryLayer::SetAudioPosition(int Slot, std::int64_t Milliseconds)
{
    if (!validSlot(Slot) || !audio_)
        return;
    if (TMediaGraph* media = audio_->media(IsStreamingAudioDevice() ? 1 : Slot))
        media->SetPositionTime(Milliseconds * 10000);
}

void TMemoryLayer::RunAudio(int Slot)
{
    if (!validSlot(Slot) || !audio_)
        return;
    if (TMediaGraph* media = audio_->media(IsStreamingAudioDevice() ? 1 : Slot))
        media->Run();
}

void TMemoryLayer::SetAudioLoop(int Slot, bool Loop)
{
    if (!validSlot(Slot) || !audio_)
        return;
    if (TMediaGraph* media = audio_->media(IsStreamingAudioDevice() ? 1 : Slot))
        media->SetLoop(Loop);
}

void TMemoryLayer::CloseAudio(int Slot)
{
    if (!validSlot(Slot) || !audio_)
        return;
    audio_->close(IsStreamingAudioDevice() ? 1 : Slot);
}

bool TMemoryLayer::GetAudioProgress(int Slot) const
{
    if (!validSlot(Slot) || !audio_)
        return false;
    const TMediaGraph* media = audio_->media(IsStreamingAudioDevice() ? 1 : Slot);
    std::int64_t position = 0;
    std::int64_t duration = 0;
    return media && media->GetPosition(position) && media->GetDuration(duration) && position + 1 < duration;
}

int TMemoryLayer::HandleAudioEvents(int Slot)
{
    if (!validSlot(Slot) || !audio_)
        return 0;
    TMediaGraph* media = audio_->media(Slot);
    return media ? media->HandleEvents() : 0;
}

TAudioGraph* TMemoryLayer::AudioGraph(int Slot) const
{
    return validSlot(Slot) && audio_ ? audio_->graphs[Slot - 1].get() : nullptr;
}

TAudioThread* TMemoryLayer::AudioThread() const
{
    return audio_ ? audio_->pump.get() : nullptr;
}
