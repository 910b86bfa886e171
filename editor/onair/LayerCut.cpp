#include "editor/onair/LayerCut.h"

#include "medialib/layers/TMemoryLayer.h"
#include "platform/ipc/NamedMutex.h"

#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

bool CutFrameIntoLayer(TMemoryLayer& Layer, const TBitmap32& Frame)
{
    if (!Layer.IsValid())
        return false;
    {
        ombrix::NamedMutexLocker lock(Layer.Mutex(), LayerCutLockTimeoutMs);
        // A writer that holds the mutex for seconds has hung; the frame is not worth a
        // frozen editor, and writing unlocked could tear the other writer's frame.
        if (!lock.isLocked()) {
            std::fprintf(stderr, "OmbrixEditor: layer %d is busy; the cut was not made\n", int(Layer.Number()));
            return false;
        }
        Layer.WaitFreeSlot();
        Layer.WriteFrame(&Frame);
    }
    Layer.SetOnAir(1);
    return true;
}

QFuture<bool> CutToLayer(TMemoryLayer& Layer, TBitmap32 Frame)
{
    return QtConcurrent::run([&Layer, frame = std::move(Frame)]() -> bool { return CutFrameIntoLayer(Layer, frame); });
}

QFuture<void> MixToLayer(TMemoryLayer& Layer, TBitmap32 Frame)
{
    return QtConcurrent::run([&Layer, frame = std::move(Frame)] {
        if (Layer.IsValid())
            Layer.MixFrame(frame.Empty() ? nullptr : &frame, -1);
    });
}
