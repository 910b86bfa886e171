#include "medialib/media/TAudioThread.h"

#include "medialib/layers/AudioLayerLayout.h"
#include "medialib/layers/TAudioLayer.h"
#include "medialib/media/TAudioSource.h"

#include <chrono>
#include <thread>

namespace A = AudioLayerLayout;

namespace {
constexpr int FirstBlockWaitMs = 10;
// The pump polls the ring and the decoder; a short sleep keeps it off the CPU while it waits.
constexpr int PollMs = 1;

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
} // namespace

TAudioThread::TAudioThread(const QString& FileName, int Number, QObject* NotifyWindow, bool Loop, bool Paused,
                           int Mode)
{
    const int blockSize = Mode == 1 ? A::PumpBlockSizeLong : A::PumpBlockSizeShort;
    audioLayer_ = TAudioLayer::Create(A::NamePrefix, Number, blockSize, A::PumpBlockCount);
    if (audioLayer_->IsValid()) {
        // Cut the sound to the blocks the layer really has (the audio layer element makes 40 ms
        // blocks), so no block is cut short.
        const int layerBlockSize = audioLayer_->GetBlockSize();
        stream_ = QByteArray(layerBlockSize, '\0');
        source_ = std::make_unique<TAudioSource>(FileName, NotifyWindow, Loop, Paused, layerBlockSize);
    }
    start();
}

TAudioThread::~TAudioThread()
{
    Terminate();
    WaitFor();
    source_.reset();
    if (audioLayer_)
        audioLayer_->SetRunning(0);
}

void TAudioThread::run()
{
    if (!source_)
        return;
    TSampleAudioGrabberCB& grabber = source_->GrabberCB();
    TAudioLayer& layer = *audioLayer_;

    // A sound that has ended gives its last, partial block too; a looping one goes on filling
    // that block from its start.
    const auto takeBlock = [&] {
        return grabber.ReadBlock(stream_, false)
               || (grabber.Ended.load() && !source_->Loop() && grabber.ReadBlock(stream_, true));
    };

    bool pending = false;
    if (grabber.ConnectionOK.load()) {
        while (!isInterruptionRequested() && !(pending = takeBlock()))
            pause(FirstBlockWaitMs);
    }
    while (!isInterruptionRequested()) {
        if (!grabber.ConnectionOK.load()) {
            pause(PollMs);
            continue;
        }
        if (pending) {
            layer.SetState(0);
            layer.SetRunning(1);
            if (layer.IsWriteBlockFree() && layer.WriteBlock(stream_))
                pending = false;
            else
                pause(PollMs);
            continue;
        }
        pending = takeBlock();
        if (!pending)
            pause(PollMs);
    }
    layer.WaitDrained();
}
