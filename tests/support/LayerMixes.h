// The wait a test makes after an on-air action of a window (Alt+A, a cut, a fade, Direct Show):
// every write queued so far on the output layers has run, so the layers show its result. A window
// never waits for its layer queue; the test stands in for a thread that may (automation, the
// sequencer) and blocks on the queue's own wait.
//     d.key(Qt::Key_A, Qt::AltModifier);
//     ASSERT_TRUE(waitForLayerMixes(form.OnAirQueue()));
//     EXPECT_EQ(OutputLayers[0]->GetOnAir(), 1);
#pragma once

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/layers/LayerQueue.h"
#include "platform/system/ThreadRules.h"

#include <gtest/gtest.h>

namespace ombrix::test {

// The longest fade (255 frames) and a little more.
constexpr int LayerMixWaitMs = 15000;

// Blocks until Queue (a window's layer queue) has run every job queued so far for Layer, at most
// timeoutMs; fails naming the layer still busy.
inline ::testing::AssertionResult waitForLayerMix(const LayerQueue& Queue, const TMemoryLayer& Layer,
                                                  int timeoutMs = LayerMixWaitMs)
{
    const ombrix::WaitOnWindowThreadAllowed waits; // the test stands in for a thread that may wait
    if (!Queue.WaitIdle(Layer, timeoutMs))
        return ::testing::AssertionFailure() << "layer " << int(Layer.Number()) << " still writing after " << timeoutMs
                                             << " ms";
    return ::testing::AssertionSuccess();
}

// The same for each open output layer, at most timeoutMs a layer. Jobs a finished job's Done
// queues behind it on the window's thread are not awaited: they are not queued yet.
inline ::testing::AssertionResult waitForLayerMixes(const LayerQueue& Queue, int timeoutMs = LayerMixWaitMs)
{
    for (const auto& layer : OutputLayers)
        if (layer)
            if (::testing::AssertionResult mixed = waitForLayerMix(Queue, *layer, timeoutMs); !mixed)
                return mixed;
    return ::testing::AssertionSuccess();
}

} // namespace ombrix::test
