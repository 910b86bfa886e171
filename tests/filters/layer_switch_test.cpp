// Changing the layer of a running capture element: the streaming thread swaps the layer between
// frames while consumers drain every layer, across good, hostile and not yet existing layers and
// audio block sizes that shrink and grow. Meant to run under the sanitizers as well: a frame
// written through a released mapping or past a block buffer shows there.
#include "filters/core/OmbrixMap.h"
#include "medialib/layers/AudioLayerLayout.h"
#include "medialib/layers/AudioRingHandshake.h"
#include "medialib/layers/RingHandshake.h"
#include "platform/ipc/SharedMemory.h"
#include "support/TestEnvironment.h"

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace L = LayerLayout;
namespace A = AudioLayerLayout;
using filtertest::Pipeline;

namespace {

const auto* const layerSwitchGstEnvironment = ::testing::AddGlobalTestEnvironment(new filtertest::GstEnvironment);

// Drains rings the way the layers' readers do (each ring's own consumer step), counting what
// each delivered, until stopped.
class Drainer {
public:
    struct Ring {
        std::function<int()> step;      // the slot or block taken, -1 when none was ready
        std::atomic<int> taken{0};
    };
    void add(std::function<int()> step)
    {
        rings_.push_back(std::make_unique<Ring>());
        rings_.back()->step = std::move(step);
    }
    void start()
    {
        thread_ = std::thread([this] {
            while (!done_) {
                for (auto& ring : rings_) {
                    if (ring->step() >= 0)
                        ++ring->taken;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    void stop()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    ~Drainer() { stop(); }
    int taken(std::size_t i) const { return rings_[i]->taken; }

    // After all the switching the element must still feed each layer it is sent to.
    bool feeds(GstElement* element, std::size_t ring, int layer)
    {
        const int before = taken(ring);
        g_object_set(element, "layer", layer, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (taken(ring) < before + 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return taken(ring) >= before + 2;
    }

private:
    std::vector<std::unique_ptr<Ring>> rings_;
    std::thread thread_;
    std::atomic<bool> done_{false};
};

// Switches the element's layer through the list, a little over a millisecond apart.
void switchLayers(GstElement* element, const std::vector<int>& layers, int rounds, Pipeline& pipeline)
{
    for (int i = 0; i < rounds; ++i) {
        g_object_set(element, "layer", layers[std::size_t(i) % layers.size()], nullptr);
        std::this_thread::sleep_for(std::chrono::microseconds(1500));
        ASSERT_EQ(pipeline.pendingError(), "") << "round " << i;
    }
}

class LayerSwitchTest : public ::testing::Test {
protected:
    void SetUp() override { ombrix::test::freshConfigDir(); }
};

TEST_F(LayerSwitchTest, VideoLayerChangesWhilePlaying)
{
    // Held by the test so they outlive every switch. (Only layout constants come from the media
    // library: this binary also runs under ThreadSanitizer, which the bitmap's dispatch defeats.)
    std::vector<std::unique_ptr<ombrix::filters::OmbrixMap>> layers;
    Drainer drainer;
    for (int n : {40, 41, 42}) {
        layers.push_back(std::make_unique<ombrix::filters::OmbrixMap>());
        ASSERT_TRUE(layers.back()->Attach(n));
    }
    std::vector<std::unique_ptr<filtertest::RawMapping>> controls;
    for (int n : {40, 41, 42}) {
        controls.push_back(std::make_unique<filtertest::RawMapping>("OmbrixMap" + QString::number(n) + "Data"));
        drainer.add([block = controls.back()->data()] { return RingHandshake::takeNext(block, L::SlotCount); });
    }
    // Layer 43 is hostile (refused: frames only pass), 44 does not exist yet (the element makes it).
    bool existed = false;
    int error = 0;
    auto hostileRing = ombrix::SharedMemory::create("OmbrixMap43", L::RingBytes, existed, error);
    auto hostile = ombrix::SharedMemory::create("OmbrixMap43Data", L::ControlBytes, existed, error);
    ASSERT_TRUE(hostileRing && hostile);
    static_cast<std::uint8_t*>(hostile->map(0))[L::FrameCount] = 77;

    Pipeline pipeline("videotestsrc ! video/x-raw,format=BGRA,width=64,height=48,framerate=1000/1"
                      " ! ombrixvideo name=v layer=40 x=-8 y=1060 ! fakesink");
    ASSERT_TRUE(pipeline.get() && pipeline.parseError().empty()) << pipeline.parseError();
    drainer.start();
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    switchLayers(pipeline.element("v"), {40, 41, 43, 42, 44, 40, 42}, 400, pipeline);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(drainer.feeds(pipeline.element("v"), i, 40 + int(i)));
        EXPECT_EQ(controls[i]->data()[L::OnAir], 1);
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    drainer.stop();
    auto* frames = static_cast<std::uint8_t*>(hostileRing->map(0));
    EXPECT_EQ(std::count(frames, frames + L::RingBytes, 0), long(L::RingBytes));
}

TEST_F(LayerSwitchTest, AudioLayerChangesWhilePlaying)
{
    // 8 x 7680 (the element's), 4 x 30720 (the pump's), 2 x 32768 and a hostile header.
    struct Shape {
        int layer, count, size;
    };
    const Shape shapes[] = {{50, 8, 7680}, {51, 4, 30720}, {52, 2, 32768}, {53, 8, 60000}};
    std::vector<std::unique_ptr<ombrix::SharedMemory>> mappings;
    Drainer drainer;
    for (const Shape& s : shapes) {
        bool existed = false;
        int error = 0;
        mappings.push_back(ombrix::SharedMemory::create(QString::fromStdString(A::LayerName(s.layer)),
                                                        A::MappingBytes, existed, error));
        ASSERT_TRUE(mappings.back());
        auto* d = static_cast<std::uint8_t*>(mappings.back()->map(0));
        AudioRingHandshake::create(d, s.count, s.size);
        if (s.layer != 53)
            drainer.add([d, count = s.count] { return AudioRingHandshake::takeNext(d, count); });
    }

    Pipeline pipeline("audiotestsrc wave=white-noise samplesperbuffer=441"
                      " ! audio/x-raw,format=S16LE,channels=2,rate=48000 ! ombrixaudio name=a layer=50 ! fakesink");
    ASSERT_TRUE(pipeline.get() && pipeline.parseError().empty()) << pipeline.parseError();
    drainer.start();
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    switchLayers(pipeline.element("a"), {50, 51, 51, 51, 50, 52, 52, 53, 51, 51, 54}, 440, pipeline);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(drainer.feeds(pipeline.element("a"), i, shapes[i].layer));
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    drainer.stop();
    auto* hostile = static_cast<std::uint8_t*>(mappings[3]->data());
    EXPECT_EQ(std::count(hostile + A::HeaderBytes, hostile + A::MappingBytes, 0),
              long(A::MappingBytes - A::HeaderBytes));
}

} // namespace
