// The output end to end in one process: a producer writes frames into layers 0 and 1, the
// software card runs at ten times real time, the device hands each completed frame to the
// compositor, and the card's frame tap shows what went out.
#include "controlpanel/output/CompositeKernels.h"
#include "controlpanel/output/TDecklinkDevice.h"
#include "controlpanel/output/TOutputCompositor.h"
#include "medialib/layers/LayerRawAccess.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/ipc/IpcName.h"
#include "platform/system/Registry.h"
#include "platform/output/SoftwareOutputCard.h"
#include "platform/graphics/TBitmap32.h"
#include "support/JoiningThread.h"
#include "support/TestEnvironment.h"
#include "support/ViewSink.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <chrono>
#include <cstring>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int W = 720;
constexpr int H = 576;
constexpr int TapDepth = 64;

Color32 pixelAt(const ombrix::SoftwareOutputCard::TappedFrame& frame, int x, int y)
{
    Color32 c = 0;
    if (frame.width == W && frame.height == H)
        std::memcpy(&c, frame.pixels.constData() + (std::size_t(y) * W + std::size_t(x)) * 4, 4);
    return c;
}

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ombrix::registerOutputDriver(QString::fromLatin1(ombrix::SoftwareOutputCard::DriverName), [] {
            auto card = std::make_unique<ombrix::SoftwareOutputCard>(
                std::make_shared<ombrix::AcceleratedOutputClock>(10.0));
            card->setFrameTapDepth(TapDepth);
            return card;
        });
        ombrix::RegistryKey key(QString::fromLatin1(TDecklinkDevice::RegistryKey));
        key.writeString("VideoDeviceName", QString::fromLatin1(ombrix::SoftwareOutputCard::DriverName));
        key.writeString("VideoFormatName", "PAL 720x576 25 FPS");
        for (int n = 0; n < 5; ++n) {
            auto layer = TMemoryLayer::CreateOrOpen(W, H, 0, "E2E", std::uint8_t(n));
            layer->SetLayerEnabled(n < 2);
            layer->SetOnAir(0);
            layers_[std::size_t(n)] = std::move(layer);
        }
    }
    void TearDown() override
    {
        ombrix::unregisterOutputDriver(QString::fromLatin1(ombrix::SoftwareOutputCard::DriverName));
        for (auto& layer : layers_) {
            const QString name = layer->Name();
            layer.reset();
            ::shm_unlink(ombrix::shmObjectName(name).c_str());
            ::shm_unlink(ombrix::shmObjectName(name + "Data").c_str());
        }
    }
    std::array<TMemoryLayer*, 5> pointers() const
    {
        std::array<TMemoryLayer*, 5> p {};
        for (int n = 0; n < 5; ++n)
            p[std::size_t(n)] = layers_[std::size_t(n)].get();
        return p;
    }
    // A producer's frame: layer 0 a solid picture, layer 1 a half-transparent box on nothing.
    void publish(const TBitmap32& picture, const TBitmap32& graphic)
    {
        LayerRawAccess::WaitFreeSlot(*layers_[0]);
        LayerRawAccess::WriteFrame(*layers_[0], &picture);
        layers_[0]->SetOnAir(1);
        LayerRawAccess::WaitFreeSlot(*layers_[1]);
        LayerRawAccess::WriteFrame(*layers_[1], &graphic);
        layers_[1]->SetOnAir(1);
    }
    static int64_t lastTick(ombrix::SoftwareOutputCard& card)
    {
        const auto tapped = card.tappedFrames();
        return tapped.empty() ? -1 : tapped.back().tick;
    }
    // How many frames the card showed after the one with tick `after` up to and including the
    // first for which `shows` holds. Counted in shown frames, not ticks: on a busy machine the
    // accelerated clock runs ahead of the card and ticks are skipped.
    using Tapped = ombrix::SoftwareOutputCard::TappedFrame;
    static std::optional<int> framesUntil(ombrix::SoftwareOutputCard& card, int64_t after,
                                          const std::function<bool(const Tapped&)>& shows)
    {
        EXPECT_TRUE(card.waitForShownFrames(card.completedFrames() + 8, 10s));
        int count = 0;
        for (const auto& frame : card.tappedFrames()) {
            if (frame.tick <= after)
                continue;
            ++count;
            if (shows(frame))
                return count;
        }
        return std::nullopt;
    }

    // The compositor over this test's layers and the device that hands it every completed frame.
    struct CompositedOutput {
        explicit CompositedOutput(const std::array<TMemoryLayer*, 5>& layers)
        {
            compositor.SetLayers(layers);
            device = std::make_unique<TDecklinkDevice>(TDecklinkDevice::DeviceEvent {}, TDecklinkDevice::PreviewEvent {},
                [this](TDecklinkDevice* d, std::uint8_t* buffer) { compositor.RenderOutputFrame(d, buffer); });
            card = dynamic_cast<ombrix::SoftwareOutputCard*>(device->Output());
        }
        TOutputCompositor compositor;
        std::unique_ptr<TDecklinkDevice> device;
        ombrix::SoftwareOutputCard* card = nullptr;
    };

    std::array<std::unique_ptr<TMemoryLayer>, 5> layers_;
};

TEST_F(OutputTest, ProducedFramesComeOutCompositedWithinThreeFrames)
{
    CompositedOutput output(pointers());
    TOutputCompositor& compositor = output.compositor;
    TDecklinkDevice& device = *output.device;
    auto* card = output.card;
    ASSERT_NE(card, nullptr) << device.OutputStatus().toStdString();
    ASSERT_EQ(device.GetWidth(), W);
    ASSERT_TRUE(card->waitForShownFrames(5, 10s));

    const Color32 box = Color32Of(200, 0, 100, 128);
    for (const Color32 background : {Color32Of(10, 20, 30), Color32Of(90, 80, 70)}) {
        SCOPED_TRACE(testing::Message() << std::hex << background);
        const Color32 mixed = ombrix::overPixel(box, background);
        TBitmap32 picture(W, H);
        picture.Clear(background);
        TBitmap32 graphic(W, H);
        graphic.FillRectS(100, 50, 200, 100, box);
        publish(picture, graphic);
        // Composited at the next completion, then shown three frames later.
        const int64_t before = lastTick(*card);
        const auto shown = framesUntil(*card, before, [&](const auto& frame) {
            return pixelAt(frame, 10, 10) == background && pixelAt(frame, 150, 60) == mixed &&
                   pixelAt(frame, 719, 575) == background;
        });
        ASSERT_TRUE(shown.has_value()) << "never shown";
        EXPECT_LE(*shown, 1 + 3);
    }

    // Any layer's OutputDisabled blacks out the output; the window's view keeps the picture.
    layers_[1]->SetOutputDisabled(1);
    const int64_t before = lastTick(*card);
    const auto cleared = framesUntil(*card, before, [](const auto& frame) {
        return frame.pixels.count('\0') == frame.pixels.size();
    });
    ASSERT_TRUE(cleared.has_value());
    EXPECT_LE(*cleared, 1 + 3);
    EXPECT_EQ(compositor.LockView().View().Pixel(10, 10), Color32Of(90, 80, 70));
    EXPECT_EQ(device.FrameFailures(), 0);
}

// Device Settings' keyer and mixing level act on what goes out: the internal keyer lays the
// graphics over black at the level, an opaque picture as a card's keyed output is; off and
// external pass the composited frame on as it is. Two pixels show it: a half-transparent box and
// an opaque square.
TEST_F(OutputTest, TheInternalKeyerPutsTheGraphicsOverBlackAtTheMixingLevel)
{
    CompositedOutput output(pointers());
    TDecklinkDevice& device = *output.device;
    auto* card = output.card;
    ASSERT_NE(card, nullptr) << device.OutputStatus().toStdString();
    ASSERT_TRUE(card->waitForShownFrames(5, 10s));

    TBitmap32 square(W, H);
    square.Clear(0);
    square.FillRectS(400, 300, 500, 400, Color32Of(10, 20, 30));
    TBitmap32 box(W, H);
    box.Clear(0);
    box.FillRectS(100, 50, 200, 100, Color32Of(200, 0, 100, 128));
    publish(square, box);

    struct Case {
        const char* name;
        std::uint8_t keyer;  // 0 off, 1 internal, 2 external
        std::uint8_t level;
        Color32 box;
        Color32 square;
        Color32 empty;
    };
    const Case cases[] = {
        {"internal, full level", 1, 255, Color32Of(100, 0, 50), Color32Of(10, 20, 30), Color32Of(0, 0, 0)},
        {"internal, half level", 1, 128, Color32Of(50, 0, 25), Color32Of(5, 10, 15), Color32Of(0, 0, 0)},
        {"internal, level 0", 1, 0, Color32Of(0, 0, 0), Color32Of(0, 0, 0), Color32Of(0, 0, 0)},
        {"external, half level", 2, 128, Color32Of(200, 0, 100, 128), Color32Of(10, 20, 30), 0},
        {"off, half level", 0, 128, Color32Of(200, 0, 100, 128), Color32Of(10, 20, 30), 0},
        {"internal again, a quarter", 1, 64, Color32Of(25, 0, 13), Color32Of(3, 5, 8), Color32Of(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.SetKeyerMode(c.keyer);
        device.SetMixerLevel(c.level);
        ASSERT_EQ(device.KeyerLevel(), c.level);
        const int64_t before = lastTick(*card);
        Color32 seenBox = 0;
        Color32 seenSquare = 0;
        const auto shown = framesUntil(*card, before, [&](const auto& frame) {
            seenBox = pixelAt(frame, 150, 60);
            seenSquare = pixelAt(frame, 450, 350);
            return seenBox == c.box && seenSquare == c.square && pixelAt(frame, 10, 10) == c.empty;
        });
        EXPECT_TRUE(shown.has_value()) << std::hex << "box " << seenBox << ", square " << seenSquare;
    }
    EXPECT_EQ(device.FrameFailures(), 0);
}

// A page standing still is drawn into the program's output window once (and again once a second),
// not at every frame, and the window's own view is not repainted; a moving page reaches the window
// at every frame; a sink of its own (as a card or a file is) gets every frame either way.
TEST_F(OutputTest, AStillPageIsNotDrawnIntoTheOutputWindowAgain)
{
    ASSERT_TRUE(ombrix::test::registerViewSink());
    struct Case {
        const char* name;
        const char* pipeline;
        bool moving;
        bool everyFrame;   // the sink gets (nearly) every frame shown
    };
    const Case cases[] = {
        {"still page, window", "ombrixtestviewsink sync=false", false, false},
        {"still page, own sink", "ombrixtestviewsink ask-window=false sync=false", false, true},
        {"moving page, window", "ombrixtestviewsink sync=false", true, true},
    };
    ombrix::SoftwareOutputCard::setOutputWindow(0x5a5a, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ombrix::RegistryKey(QString::fromLatin1(ombrix::SoftwareOutputCard::SettingsKey))
            .writeString(QString::fromLatin1(ombrix::SoftwareOutputCard::PipelineValue), QString::fromLatin1(c.pipeline));
        ombrix::test::viewSinkWindow = 0;
        TOutputCompositor compositor;
        compositor.SetLayers(pointers());
        TDecklinkDevice device({}, {}, [&compositor](TDecklinkDevice* d, std::uint8_t* buffer) {
            compositor.RenderOutputFrame(d, buffer);
        });
        auto* card = dynamic_cast<ombrix::SoftwareOutputCard*>(device.Output());
        ASSERT_NE(card, nullptr) << device.OutputStatus().toStdString();

        // Layer 0 gets one picture (still) or a new one for every frame (moving).
        std::atomic<bool> stop {false};
        ombrix::test::JoiningThread producer("the producer of layer 0", [&] {
            TBitmap32 picture(W, H);
            int n = 0;
            do {
                picture.Clear(Color32Of(std::uint8_t(n * 7), 40, std::uint8_t(200 - n % 100)));
                ++n;
                LayerRawAccess::WaitFreeSlot(*layers_[0]);
                LayerRawAccess::WriteFrame(*layers_[0], &picture);
                layers_[0]->SetOnAir(1);
            } while (c.moving && !stop);
        }, [&] { stop = true; });
        // Settled: on air, and the sink has its window (or not).
        ASSERT_TRUE(card->waitForShownFrames(card->completedFrames() + 30, 10s));
        EXPECT_EQ(ombrix::test::viewSinkWindow != 0, std::string(c.name).find("window") != std::string::npos);

        const int drawnBefore = ombrix::test::viewSinkFrames;
        const std::uint64_t viewBefore = compositor.ViewNumber();
        const std::uint64_t shownBefore = card->completedFrames();
        const std::uint64_t repeatedBefore = card->repeatedFrames();
        const std::uint64_t lateBefore = card->lateFrames();
        const std::uint64_t droppedBefore = card->droppedFrames();
        ASSERT_TRUE(card->waitForShownFrames(shownBefore + 100, 20s));
        const int drawn = ombrix::test::viewSinkFrames - drawnBefore;
        const auto shown = int(card->completedFrames() - shownBefore);
        const auto views = compositor.ViewNumber() - viewBefore;
        // The output frames that went by: those shown, those dropped behind a later one (a loaded
        // machine shows two or three frames' worth at once) and the repeats when nothing new came.
        const auto repeated = int(card->repeatedFrames() - repeatedBefore);
        const auto dropped = int(card->droppedFrames() - droppedBefore);
        const int outputFrames = shown + dropped + repeated;
        SCOPED_TRACE(testing::Message() << repeated << " repeated, " << card->lateFrames() - lateBefore << " late, "
                                        << dropped << " dropped");
        producer.Join();
        card->stopScheduledPlayback(0, 0);
        SCOPED_TRACE(testing::Message() << drawn << " drawn of " << shown << " shown, " << views << " views");
        if (c.everyFrame) {
            // A loaded machine may make the sink or the producer skip some; a quarter of them is
            // still far more than a still window gets.
            EXPECT_GE(drawn, shown / 4);
        } else {
            // Once a second of output (25 frames), and the frame about to go when counting started.
            EXPECT_LE(drawn, outputFrames / 25 + 2);
        }
        if (c.moving)
            EXPECT_GE(views, std::uint64_t(shown / 4));
        else
            EXPECT_EQ(views, 0u);
        layers_[0]->SetOnAir(0);
    }
    ombrix::SoftwareOutputCard::setOutputWindow(0, {});
}

} // namespace
