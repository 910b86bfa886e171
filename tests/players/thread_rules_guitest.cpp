// The thread rules are checked: a call that waits (the layer writer's, the layer queue's wait)
// aborts on the window thread, a call that belongs to the window (the player list, opening and
// releasing players, a player's end) aborts on any other thread, and each passes where it belongs.
#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/layers/TransitionWorker.h"
#include "platform/graphics/TBitmap32.h"
#include "platform/system/ThreadRules.h"
#include "players/core/TPlayerWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

struct ThreadCall {
    const char* Name;       // the call as the abort message names it
    std::function<void(TMemoryLayer& Layer)> Call;
};

// Calls that wait for the layer or another thread: each returns quickly on a fresh layer nobody
// reads, so the passing cases do not wait long either.
const std::vector<ThreadCall>& waitingCalls()
{
    static const std::vector<ThreadCall> calls = {
        {"LayerWriter::WaitDrained", [](TMemoryLayer& l) { LayerWriter::WaitDrained(l, 20, LayerWriter::NoStop); }},
        {"LayerWriter::Offer", [](TMemoryLayer& l) { LayerWriter::Offer(l, [](std::uint8_t*) {}, 20, LayerWriter::NoStop); }},
        {"LayerWriter::Land", [](TMemoryLayer& l) { LayerWriter::Land(l, [](std::uint8_t*) {}, LayerWriter::NoStop); }},
        {"LayerWriter::ClearAtEnd", [](TMemoryLayer& l) { LayerWriter::ClearAtEnd(l, true, LayerWriter::NoStop); }},
        {"EndPlayOnLayer", [](TMemoryLayer& l) { EndPlayOnLayer(l, TPlayEnd::Keep, LayerWriter::NoStop); }},
        {"CutToLayer", [](TMemoryLayer& l) { CutToLayer(TBitmap32(16, 16), l, false, LayerWriter::NoStop); }},
        {"TransitionWorker::WaitIdle", [](TMemoryLayer& l) { TransitionWorker().WaitIdle(l, 20); }},
    };
    return calls;
}

TLayerRelease releaseOf(const TMemoryLayer& Layer)
{
    TLayerRelease release;
    release.Layer = int(Layer.Number());
    return release;
}

const std::vector<ThreadCall>& windowCalls()
{
    static const std::vector<ThreadCall> calls = {
        {"OpenPlayers", [](TMemoryLayer&) { OpenPlayers(); }},
        {"PlayersToRelease", [](TMemoryLayer& l) { PlayersToRelease(releaseOf(l)); }},
        {"ReleaseLayerPlayers", [](TMemoryLayer& l) { ReleaseLayerPlayers(releaseOf(l)); }},
        {"OpenPlayer", [](TMemoryLayer&) {
             QString error;
             OpenPlayer(TPlayerRequest{}, &error);
         }},
    };
    return calls;
}

void onWorker(const std::function<void()>& Call)
{
    std::thread(Call).join();
}

class ThreadRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer_ = TMemoryLayer::CreateOrOpen(64, 32, 0, QStringLiteral("Tr_"), 1);
        ASSERT_TRUE(layer_->IsValid());
    }

    std::unique_ptr<TMemoryLayer> layer_;
};

TEST_F(ThreadRulesTest, AWaitOnTheWindowThreadAbortsNamingTheCall)
{
    ASSERT_TRUE(ombrix::onWindowThread());
    for (const ThreadCall& c : waitingCalls()) {
        SCOPED_TRACE(c.Name);
        EXPECT_DEATH(c.Call(*layer_), std::string("Thread rule broken: .*") + c.Name + ".* waits, .*the window thread");
    }
}

TEST_F(ThreadRulesTest, AWindowCallFromAnotherThreadAbortsNamingTheCall)
{
    for (const ThreadCall& c : windowCalls()) {
        SCOPED_TRACE(c.Name);
        EXPECT_DEATH(onWorker([&] { c.Call(*layer_); }),
                     std::string("Thread rule broken: .*") + c.Name + ".* runs off the window thread");
    }
}

TEST_F(ThreadRulesTest, EachCallPassesWhereItBelongs)
{
    for (const ThreadCall& c : waitingCalls()) {
        SCOPED_TRACE(c.Name);
        onWorker([&] { c.Call(*layer_); });
        // A test standing in for the thread that waits.
        const ombrix::WaitOnWindowThreadAllowed allowed;
        c.Call(*layer_);
    }
    for (const ThreadCall& c : windowCalls()) {
        SCOPED_TRACE(c.Name);
        c.Call(*layer_);
    }
    EXPECT_FALSE([] {
        bool onWindow = true;
        onWorker([&] { onWindow = ombrix::onWindowThread(); });
        return onWindow;
    }());
}

} // namespace
