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

#include <cstddef>

namespace ombrix::test {

// The longest fade (255 frames) and a little more.
constexpr int LayerMixWaitMs = 15000;

// Blocks until Queue (a window's layer queue) has run every job queued so far for each open
// output layer, at most timeoutMs a layer; fails naming the layer still busy. Jobs a finished
// job's Done queues behind it on the window's thread are not awaited: they are not queued yet.
inline ::testing::AssertionResult waitForLayerMixes(const LayerQueue& Queue, int timeoutMs = LayerMixWaitMs)
{
    const ombrix::WaitOnWindowThreadAllowed waits; // the test stands in for a thread that may wait
    for (std::size_t n = 0; n < OutputLayers.size(); ++n)
        if (OutputLayers[n] && !Queue.WaitIdle(*OutputLayers[n], timeoutMs))
            return ::testing::AssertionFailure() << "layer " << n << " still writing after " << timeoutMs << " ms";
    return ::testing::AssertionSuccess();
}

} // namespace ombrix::test
