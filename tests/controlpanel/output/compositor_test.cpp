// The output compositor: the reader side of the slot handshake, the rules of the composite and
// its pixel kernels, the level fades, clipping of layers larger than the output, the view's
// hand-over and the frame event.
#include "controlpanel/output/CompositeKernels.h"
#include "controlpanel/output/TOutputCompositor.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/ipc/AutoResetEvent.h"
#include "platform/ipc/IpcName.h"
#include "platform/ipc/SharedMemory.h"
#include "support/KernelReport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace L = LayerLayout;

namespace {

constexpr Color32 argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The over operator on real numbers, rounded at the end: the yardstick of the kernels.
double exactChannel(int s, int d, int fa, int da)
{
    const double ws = 255.0 * fa;
    const double wd = double(da) * (255 - fa);
    return (s * ws + d * wd) / (ws + wd);
}

class CompositorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        prefix_ = QString("C%1_").arg(counter_++);
    }
    void TearDown() override
    {
        // Rings are 33 MB each: give the memory back instead of leaving it to the test world.
        for (auto& layer : layers_) {
            if (!layer)
                continue;
            const QString name = layer->Name();
            layer.reset();
            ::shm_unlink(ombrix::shmObjectName(name).c_str());
            ::shm_unlink(ombrix::shmObjectName(name + "Data").c_str());
        }
    }

    // Layer n at the given size, enabled, on air, keyed, no level; its ring holds nothing
    // ready apart from the slot on show (ReadIndex 0), and every slot is transparent.
    TMemoryLayer& makeLayer(int n, int width, int height)
    {
        auto& layer = layers_[std::size_t(n)];
        layer = TMemoryLayer::CreateOrOpen(width, height, 0, prefix_, std::uint8_t(n));
        EXPECT_TRUE(layer->IsValid()) << layer->LastError().toStdString();
        layer->SetLayerEnabled(1);
        layer->SetOnAir(1);
        layer->SetAlphaOutput(1);
        layer->SetLevelEnabled(0);
        for (int i = 0; i < 4; ++i)
            layer->SetSlotReady(i, 0);
        layer->SetSlotReady(0, 1);
        layer->SetReadIndex(0);
        layer->SetWriteIndex(1);
        return *layer;
    }
    std::array<TMemoryLayer*, 5> pointers() const
    {
        std::array<TMemoryLayer*, 5> p {};
        for (int n = 0; n < 5; ++n)
            p[std::size_t(n)] = layers_[std::size_t(n)].get();
        return p;
    }
    // Fills the slot on show with one colour.
    static void fillShown(TMemoryLayer& layer, Color32 c)
    {
        auto* slot = reinterpret_cast<Color32*>(layer.FrameAddress(layer.GetReadIndex()));
        std::fill(slot, slot + L::SlotBytes / 4, c);
    }
    static Color32 shownPixel(TMemoryLayer& layer, int x, int y)
    {
        Color32 c;
        std::memcpy(&c, layer.FrameAddress(layer.GetReadIndex()) + std::size_t(y) * L::RowStride + std::size_t(x) * 4,
                    4);
        return c;
    }

    QString prefix_;
    std::array<std::unique_ptr<TMemoryLayer>, 5> layers_;
    static inline int counter_ = 0;
};

// ---- the kernels ------------------------------------------------------------------------------

TEST(OverKernel, ReferenceMatchesTheFormula)
{
    const int colours[][2] = {{0, 255}, {255, 0}, {17, 200}, {128, 127}, {254, 1}};
    for (int fa = 0; fa < 256; ++fa) {
        for (int da = 0; da < 256; ++da) {
            for (const auto& c : colours) {
                const Color32 s = argb(std::uint32_t(fa), std::uint32_t(c[0]), std::uint32_t(c[1]), 90);
                const Color32 d = argb(std::uint32_t(da), std::uint32_t(c[1]), std::uint32_t(c[0]), 210);
                const Color32 r = ombrix::overPixel(s, d);
                SCOPED_TRACE(testing::Message() << "Fa " << fa << " Da " << da << " S " << c[0] << " D " << c[1]);
                if (fa == 0) {
                    ASSERT_EQ(r, d);
                    continue;
                }
                const int expectedAlpha = int(std::lround(fa + da * (255.0 - fa) / 255.0));
                ASSERT_EQ(int(AlphaOf(r)), expectedAlpha);
                // One share per pixel, then the integer blend: within one of the quotient rounded.
                const double red = exactChannel(c[0], c[1], fa, da);
                ASSERT_LE(std::abs(int(RedOf(r)) - int(std::floor(red + 0.5))), 1) << red;
                if (da == 255) {
                    // Over an opaque picture: D + (S - D) x Fa / 255, the key stays solid.
                    ASSERT_EQ(int(RedOf(r)), int(std::lround(c[1] + (c[0] - c[1]) * fa / 255.0)));
                    ASSERT_EQ(int(AlphaOf(r)), 255);
                }
                if (da == 0) {
                    ASSERT_EQ(r, s);
                }
            }
        }
    }
}

// Every alpha pair, and blocks of eight that fall into each of the fast paths and the general
// one, and every line length 1..33 for the tails: every vector line gives the reference's bytes.
TEST(OverKernel, VectorLinesGiveTheReferenceBytes)
{
    struct Kernel {
        const char* name;
        ombrix::OverLineFunction line;
    };
    const Kernel kernels[] = {
        {"SSE2", ombrix::overLineSse2()}, {"AVX2", ombrix::overLineAvx2()}, {"AVX-512", ombrix::overLineAvx512()}};
    ombrix::test::reportKernels(kernels, [](const Kernel& k) { return k.line != nullptr; });
    std::mt19937 random(7);
    std::vector<Color32> src;
    std::vector<Color32> dst;
    for (int fa = 0; fa < 256; ++fa) {
        for (int da = 0; da < 256; ++da) {
            src.push_back((random() & 0x00FFFFFFu) | (std::uint32_t(fa) << 24));
            dst.push_back((random() & 0x00FFFFFFu) | (std::uint32_t(da) << 24));
        }
    }
    // Blocks whose alphas are uniform (all transparent, all solid, over solid, over empty) for
    // every width up to sixteen, after a block with one odd pixel.
    for (std::uint32_t sa : {0u, 255u, 100u}) {
        for (std::uint32_t da : {0u, 255u, 60u}) {
            for (int i = 0; i < 32; ++i) {
                src.push_back((random() & 0x00FFFFFFu) | ((i == 3 ? 200u : sa) << 24));
                dst.push_back((random() & 0x00FFFFFFu) | (da << 24));
            }
        }
    }
    std::vector<Color32> expected = dst;
    ombrix::overLinePlain(src.data(), expected.data(), int(src.size()));
    for (const Kernel& kernel : kernels) {
        SCOPED_TRACE(kernel.name);
        if (!kernel.line)
            continue;   // not built for, or not offered by, this processor
        std::vector<Color32> got = dst;
        kernel.line(src.data(), got.data(), int(src.size()));
        for (std::size_t i = 0; i < src.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << "src " << std::hex << src[i] << " dst " << dst[i];

        for (int count = 1; count <= 33; ++count) {
            SCOPED_TRACE(count);
            std::vector<Color32> a(dst.begin(), dst.begin() + count + 1);
            std::vector<Color32> b = a;
            ombrix::overLinePlain(src.data() + 300, a.data(), count);
            kernel.line(src.data() + 300, b.data(), count);
            ASSERT_EQ(a, b);
            ASSERT_EQ(b[std::size_t(count)], dst[std::size_t(count)]) << "wrote past the line";
        }
    }
}

// ---- the slot handshake -----------------------------------------------------------------------

TEST_F(CompositorTest, ReaderHandshake)
{
    struct Case {
        const char* name;
        std::uint8_t enabled;
        std::uint8_t onAir;
        std::array<std::uint8_t, 4> ready;     // before the frame
        std::uint8_t read;
        std::array<std::uint8_t, 4> readyAfter;
        std::uint8_t readAfter;
        bool shown;
    };
    const Case cases[] = {
        {"next ready: advance, release the old slot", 1, 1, {1, 1, 0, 0}, 0, {0, 1, 0, 0}, 1, true},
        {"next not ready: show again, keep the flag", 1, 1, {1, 0, 0, 0}, 0, {1, 0, 0, 0}, 0, true},
        {"wraps round the ring", 1, 1, {1, 0, 0, 1}, 3, {1, 0, 0, 0}, 0, true},
        {"one step per frame although more are ready", 1, 1, {1, 1, 1, 1}, 1, {1, 0, 1, 1}, 2, true},
        {"disabled layer untouched", 0, 1, {1, 1, 1, 0}, 0, {1, 1, 1, 0}, 0, false},
        {"off air: consumed, not shown", 1, 0, {0, 1, 1, 0}, 1, {0, 0, 1, 0}, 2, false},
    };
    const int w = 64;
    const int h = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryLayer& layer = makeLayer(0, w, h);
        for (int i = 0; i < 4; ++i) {
            layer.SetSlotReady(i, c.ready[std::size_t(i)]);
            auto* slot = reinterpret_cast<Color32*>(layer.FrameAddress(i));
            std::fill(slot, slot + L::SlotBytes / 4, argb(255, std::uint32_t(10 + i), 0, 0));
        }
        layer.SetReadIndex(c.read);
        layer.SetLayerEnabled(c.enabled);
        layer.SetOnAir(c.onAir);
        TOutputCompositor compositor;
        compositor.SetLayers(pointers());
        std::vector<Color32> frame(std::size_t(w) * h, 0xDEADBEEF);
        compositor.Render(reinterpret_cast<std::uint8_t*>(frame.data()), w, h);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(layer.GetSlotReady(i), c.readyAfter[std::size_t(i)]) << "slot " << i;
        EXPECT_EQ(layer.GetReadIndex(), c.readAfter);
        EXPECT_EQ(frame[5], c.shown ? argb(255, std::uint32_t(10 + c.readAfter), 0, 0) : 0u);
        layers_[0].reset();
        prefix_ += "x";
    }
}

// ---- composite rules --------------------------------------------------------------------------

TEST_F(CompositorTest, CompositeRules)
{
    const int w = 40;
    const int h = 6;
    struct Case {
        const char* name;
        Color32 layer0;
        Color32 layer1;
        std::uint8_t onAir0;
        std::uint8_t onAir1;
        Color32 expected;
    };
    const Case cases[] = {
        // The first layer is copied: its transparent pixels stay transparent, colour and all.
        {"first layer copied with its alpha", argb(0, 9, 8, 7), 0, 1, 0, argb(0, 9, 8, 7)},
        {"first layer half transparent", argb(128, 200, 100, 50), 0, 1, 0, argb(128, 200, 100, 50)},
        {"higher layer wins on opaque pixels", argb(255, 1, 2, 3), argb(255, 200, 100, 50), 1, 1,
         argb(255, 200, 100, 50)},
        // 100 + (200 - 100) x 128 / 255 = 150.2; the key stays solid.
        {"half over opaque keeps alpha 255", argb(255, 100, 100, 100), argb(128, 200, 0, 100), 1, 1,
         argb(255, 150, 50, 100)},
        {"transparent upper layer leaves the lower", argb(255, 1, 2, 3), argb(0, 200, 100, 50), 1, 1,
         argb(255, 1, 2, 3)},
        {"only layer 1 on air is copied", argb(255, 1, 2, 3), argb(77, 5, 6, 7), 0, 1, argb(77, 5, 6, 7)},
        {"all off air gives a zero frame", argb(255, 1, 2, 3), argb(255, 4, 5, 6), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryLayer& l0 = makeLayer(0, w, h);
        TMemoryLayer& l1 = makeLayer(1, w, h);
        fillShown(l0, c.layer0);
        fillShown(l1, c.layer1);
        l0.SetOnAir(c.onAir0);
        l1.SetOnAir(c.onAir1);
        TOutputCompositor compositor;
        compositor.SetLayers(pointers());
        std::vector<Color32> frame(std::size_t(w) * h, 0xDEADBEEF);
        EXPECT_FALSE(compositor.Render(reinterpret_cast<std::uint8_t*>(frame.data()), w, h));
        for (std::size_t i = 0; i < frame.size(); ++i)
            ASSERT_EQ(frame[i], c.expected) << "pixel " << i;
        const auto view = compositor.LockView();
        ASSERT_EQ(view.View().Width(), w);
        ASSERT_EQ(view.View().Height(), h);
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), view.View().Bits()));
        TearDown();
        prefix_ += "x";
    }
}

// Control blocks come from other processes: a block that gives no picture (Width or Height 0)
// makes the layer absent. The frame before leaves opaque rows in the compositor's working rows,
// which must not show through the half-transparent layer above.
TEST_F(CompositorTest, LayerWithoutAPictureCountsAsAbsent)
{
    const int w = 24;
    const int h = 8;
    const Color32 below = argb(255, 1, 2, 3);
    const Color32 above = argb(128, 200, 100, 50);
    struct Case {
        const char* name;
        int width;
        int height;
        bool abovePreviewOnly;
    };
    const Case cases[] = {
        {"width 0", 0, h, false},
        {"height 0", w, 0, false},
        {"width and height 0", 0, 0, false},
        {"width 0, upper layer only in the preview", 0, h, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryLayer& l0 = makeLayer(0, w, h);
        TMemoryLayer& l1 = makeLayer(1, w, h);
        fillShown(l0, below);
        fillShown(l1, above);
        l1.SetAlphaOutput(c.abovePreviewOnly ? 0 : 1);
        for (int threads : {1, 2}) {
            SCOPED_TRACE(threads);
            TOutputCompositor compositor(threads);
            compositor.SetLayers(pointers());
            std::vector<Color32> frame(std::size_t(w) * h);
            l0.SetWidth(std::uint16_t(w));
            l0.SetHeight(std::uint16_t(h));
            compositor.Render(reinterpret_cast<std::uint8_t*>(frame.data()), w, h);
            l0.SetWidth(std::uint16_t(c.width));
            l0.SetHeight(std::uint16_t(c.height));
            compositor.Render(reinterpret_cast<std::uint8_t*>(frame.data()), w, h);
            // The upper layer is now the first: copied, not laid over anything.
            const Color32 output = c.abovePreviewOnly ? 0u : above;
            for (std::size_t i = 0; i < frame.size(); ++i)
                ASSERT_EQ(frame[i], output) << "output pixel " << i;
            const auto view = compositor.LockView();
            for (std::size_t i = 0; i < frame.size(); ++i)
                ASSERT_EQ(view.View().Bits()[i], above) << "view pixel " << i;
        }
        TearDown();
        prefix_ += "x";
    }
}

// A ring shorter than its block claims: the layer uses the slots that exist, or none when not
// even one slot is there; the other layers composite as usual.
TEST_F(CompositorTest, ShortRingsAreReadWithinTheirSlots)
{
    const int w = 16;
    const int h = 4;
    const Color32 colour = argb(255, 40, 50, 60);
    const Color32 top = argb(255, 7, 7, 7);
    for (std::size_t ringBytes : {L::SlotBytes, L::SlotBytes + 100, L::SlotBytes / 2}) {
        SCOPED_TRACE(ringBytes);
        const QString name = prefix_ + "0";
        bool existed = false;
        int error = 0;
        auto ring = ombrix::SharedMemory::create(name, ringBytes, existed, error);
        auto block = ombrix::SharedMemory::create(name + "Data", L::ControlBytes, existed, error);
        ASSERT_TRUE(ring && block);
        auto* b = static_cast<std::uint8_t*>(block->map(L::ControlBytes));
        auto* pixels = static_cast<Color32*>(ring->map(ringBytes));
        ASSERT_TRUE(b && pixels);
        std::fill(pixels, pixels + ringBytes / 4, colour);
        // Four slots claimed, the one on show beyond the ring, slot 0 flagged ready.
        b[L::FrameCount] = 4;
        b[L::ReadIndex] = 3;
        b[L::SlotReady + 0] = 1;
        b[L::OnAir] = 1;
        b[L::AlphaOutput] = 1;
        b[L::LayerEnabled] = 1;
        const std::uint16_t wh[2] = {std::uint16_t(w), std::uint16_t(h)};
        std::memcpy(b + L::Width, wh, 4);
        layers_[0] = TMemoryLayer::OpenExisting(prefix_, 0);
        TMemoryLayer& upper = makeLayer(1, w, h);
        fillShown(upper, 0);
        std::memcpy(upper.FrameAddress(upper.GetReadIndex()) + 4 * 5, &top, 4);

        TOutputCompositor compositor;
        compositor.SetLayers(pointers());
        std::vector<Color32> frame(std::size_t(w) * h, 0xDEADBEEF);
        compositor.Render(reinterpret_cast<std::uint8_t*>(frame.data()), w, h);
        const Color32 expected = ringBytes >= L::SlotBytes ? colour : 0u;
        EXPECT_EQ(frame[5], top);
        EXPECT_EQ(frame[6], expected);
        EXPECT_EQ(frame.back(), expected);
        TearDown();
        prefix_ += "x";
    }
}

TEST_F(CompositorTest, OutputDisabledOnOneLayerReportsItAndTheViewKeepsThePicture)
{
    const int w = 16;
    const int h = 4;
    fillShown(makeLayer(0, w, h), argb(255, 10, 20, 30));
    TMemoryLayer& top = makeLayer(3, w, h);
    top.SetOnAir(0);
    top.SetOutputDisabled(1);
    TOutputCompositor compositor;
    compositor.SetLayers(pointers());
    std::vector<Color32> frame(std::size_t(w) * h);
    EXPECT_TRUE(compositor.Render(reinterpret_cast<std::uint8_t*>(frame.data()), w, h));
    EXPECT_EQ(compositor.LockView().View().Pixel(3, 2), argb(255, 10, 20, 30));
    top.SetOutputDisabled(0);
    EXPECT_FALSE(compositor.Render(reinterpret_cast<std::uint8_t*>(frame.data()), w, h));
}

// A layer kept off the key output is seen only in the view, which then shows every on-air
// layer, also when nothing at all goes to the output.
TEST_F(CompositorTest, LayerWithoutAlphaOutputOnlyInThePreview)
{
    const int w = 16;
    const int h = 4;
    TMemoryLayer& bottom = makeLayer(0, w, h);
    TMemoryLayer& top = makeLayer(2, w, h);
    fillShown(bottom, argb(255, 100, 100, 100));
    fillShown(top, argb(255, 7, 8, 9));
    for (std::uint8_t keyed = 0; keyed < 2; ++keyed) {
        bottom.SetAlphaOutput(keyed);
        top.SetAlphaOutput(0);
        SCOPED_TRACE(keyed ? "bottom keyed" : "nothing keyed");
        TOutputCompositor compositor;
        compositor.SetLayers(pointers());
        std::vector<Color32> frame(std::size_t(w) * h, 0xDEADBEEF);
        compositor.Render(reinterpret_cast<std::uint8_t*>(frame.data()), w, h);
        EXPECT_EQ(frame[17], keyed ? argb(255, 100, 100, 100) : 0u);
        EXPECT_EQ(compositor.LockView().View().Pixel(1, 1), argb(255, 7, 8, 9));
    }
    // A disabled layer without key output still makes the view a preview; nothing in it is empty.
    top.SetLayerEnabled(0);
    bottom.SetOnAir(0);
    TOutputCompositor compositor;
    compositor.SetLayers(pointers());
    std::vector<Color32> frame(std::size_t(w) * h);
    compositor.Render(reinterpret_cast<std::uint8_t*>(frame.data()), w, h);
    EXPECT_EQ(compositor.LockView().View().Pixel(1, 1), 0u);
}

// ---- clipping ---------------------------------------------------------------------------------

TEST_F(CompositorTest, LargerLayerStaysInsideASmallerOutput)
{
    const int w = 720;
    const int h = 576;
    TMemoryLayer& big = makeLayer(0, 1920, 1080);
    TMemoryLayer& over = makeLayer(1, 1920, 1080);
    fillShown(big, argb(255, 1, 2, 3));
    fillShown(over, argb(128, 200, 0, 0));
    // The frame sits between guard areas the compositor must never touch.
    const std::size_t guard = 4096;
    std::vector<Color32> memory(guard + std::size_t(w) * h + guard, 0xA5A5A5A5);
    TOutputCompositor compositor;
    compositor.SetLayers(pointers());
    compositor.Render(reinterpret_cast<std::uint8_t*>(memory.data() + guard), w, h);
    for (std::size_t i = 0; i < guard; ++i) {
        ASSERT_EQ(memory[i], 0xA5A5A5A5u);
        ASSERT_EQ(memory[memory.size() - 1 - i], 0xA5A5A5A5u);
    }
    // Rows keep the output's stride: the last pixel of every row is the layer's.
    const Color32 mixed = ombrix::overPixel(argb(128, 200, 0, 0), argb(255, 1, 2, 3));
    EXPECT_EQ(memory[guard + std::size_t(w) * h - 1], mixed);
    EXPECT_EQ(memory[guard + std::size_t(w) * 100 + 719], mixed);
}

TEST_F(CompositorTest, SmallerFirstLayerClearsWhatItDoesNotCover)
{
    const int w = 32;
    const int h = 10;
    fillShown(makeLayer(0, 20, 6), argb(255, 1, 2, 3));
    fillShown(makeLayer(1, 10, 8), argb(255, 9, 9, 9));
    TOutputCompositor compositor;
    compositor.SetLayers(pointers());
    std::vector<Color32> frame(std::size_t(w) * h, 0xDEADBEEF);
    compositor.Render(reinterpret_cast<std::uint8_t*>(frame.data()), w, h);
    auto at = [&](int x, int y) { return frame[std::size_t(y) * w + std::size_t(x)]; };
    EXPECT_EQ(at(5, 2), argb(255, 9, 9, 9));
    EXPECT_EQ(at(15, 2), argb(255, 1, 2, 3));
    EXPECT_EQ(at(25, 2), 0u);     // right of layer 0
    EXPECT_EQ(at(5, 7), argb(255, 9, 9, 9));
    EXPECT_EQ(at(15, 7), 0u);     // below layer 0
    EXPECT_EQ(at(5, 9), 0u);
}

// ---- level fades ------------------------------------------------------------------------------

TEST_F(CompositorTest, ApplyLevelScalesAlphaPerField)
{
    TMemoryLayer& layer = makeLayer(0, 1920, 1080);
    std::vector<std::uint8_t> frame(L::SlotBytes);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = std::uint8_t(i * 7 + 3);
    const std::vector<std::uint8_t> original = frame;

    layer.SetLevel(255);
    layer.SetLevelFading(0);
    layer.ApplyLevel(frame.data());
    EXPECT_EQ(frame, original) << "level 255 without a fade leaves the frame";

    layer.SetLevel(200);
    layer.SetLevelStep(-10);
    layer.SetLevelFading(1);
    layer.ApplyLevel(frame.data());
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const std::size_t row = i / L::RowStride;
        if (i % 4 != 3) {
            ASSERT_EQ(frame[i], original[i]);
            continue;
        }
        const int level = row % 2 == 0 ? 190 : 200;
        ASSERT_EQ(frame[i], std::uint8_t(std::lround(original[i] * level / 255.0))) << "row " << row;
    }
    EXPECT_EQ(layer.GetLevel(), 200) << "ApplyLevel does not step";
}

TEST_F(CompositorTest, FadeFrom255StepsOncePerFrameEvenWithAPreview)
{
    const int w = 8;
    const int h = 4;
    TMemoryLayer& layer = makeLayer(0, w, h);
    fillShown(layer, argb(255, 50, 60, 70));
    layer.SetLevelEnabled(1);
    layer.SetLevel(255);
    layer.SetLevelStep(-10);
    layer.SetLevelFading(1);
    // Another layer without key output makes a preview: the faded layer goes in twice.
    makeLayer(4, w, h).SetAlphaOutput(0);
    layers_[4]->SetOnAir(0);

    TOutputCompositor compositor;
    compositor.SetLayers(pointers());
    std::vector<Color32> frame(std::size_t(w) * h);
    // First field (even rows) / second field (odd rows), then Level after the frame.
    struct Step { int even; int odd; int levelAfter; };
    std::vector<Step> steps;
    for (int odd = 255; odd > 15; odd -= 20)
        steps.push_back({odd - 10, odd, odd - 20});
    steps.push_back({5, 15, 0});
    steps.push_back({0, 0, 0});
    steps.push_back({0, 0, 0});
    ASSERT_EQ(steps[1].even, 225);
    ASSERT_EQ(steps[1].odd, 235);
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.even << "/" << s.odd);
        compositor.Render(reinterpret_cast<std::uint8_t*>(frame.data()), w, h);
        EXPECT_EQ(AlphaOf(frame[0]), s.even);
        EXPECT_EQ(AlphaOf(frame[w]), s.odd);
        EXPECT_EQ(RedOf(frame[w]), 50) << "colour stays";
        const auto view = compositor.LockView();
        EXPECT_EQ(AlphaOf(view.View().Pixel(0, 0)), s.even) << "the preview shows the same level";
        EXPECT_EQ(AlphaOf(view.View().Pixel(0, 1)), s.odd);
        EXPECT_EQ(layer.GetLevel(), s.levelAfter);
    }
    EXPECT_EQ(layer.GetLevelFading(), 1) << "a fade that ends stays on";
    EXPECT_EQ(shownPixel(layer, 0, 0), argb(255, 50, 60, 70)) << "the slot itself is never faded";
}

// ---- threads, view, timing ---------------------------------------------------------------------

TEST_F(CompositorTest, RowBandsGiveTheSameFrame)
{
    const int w = 1280;
    const int h = 720;
    std::mt19937 random(3);
    for (int n = 0; n < 5; ++n) {
        TMemoryLayer& layer = makeLayer(n, n == 2 ? 600 : w, n == 3 ? 333 : h);
        auto* slot = reinterpret_cast<Color32*>(layer.FrameAddress(0));
        for (std::size_t i = 0; i < L::SlotBytes / 4; ++i)
            slot[i] = random() & (n == 0 ? 0xFFFFFFFFu : 0xC3FFFFFFu);
    }
    layers_[1]->SetLevelEnabled(1);
    layers_[1]->SetLevel(180);
    layers_[1]->SetLevelFading(0);
    layers_[4]->SetAlphaOutput(0);
    std::vector<Color32> one(std::size_t(w) * h);
    std::vector<Color32> view;
    {
        TOutputCompositor compositor(1);
        compositor.SetLayers(pointers());
        compositor.Render(reinterpret_cast<std::uint8_t*>(one.data()), w, h);
        const auto lock = compositor.LockView();
        view.assign(lock.View().Bits(), lock.View().Bits() + one.size());
    }
    for (int threads : {2, 3}) {
        SCOPED_TRACE(threads);
        TOutputCompositor compositor(threads);
        compositor.SetLayers(pointers());
        std::vector<Color32> banded(one.size());
        compositor.Render(reinterpret_cast<std::uint8_t*>(banded.data()), w, h);
        EXPECT_TRUE(banded == one);
        const auto lock = compositor.LockView();
        EXPECT_TRUE(std::equal(view.begin(), view.end(), lock.View().Bits()));
    }
}

TEST_F(CompositorTest, ViewIsNotWrittenWhileLocked)
{
    const int w = 8;
    const int h = 2;
    TMemoryLayer& layer = makeLayer(0, w, h);
    TOutputCompositor compositor;
    compositor.SetLayers(pointers());
    std::vector<Color32> frame(std::size_t(w) * h);
    fillShown(layer, argb(255, 1, 1, 1));
    compositor.Render(reinterpret_cast<std::uint8_t*>(frame.data()), w, h);
    {
        const auto view = compositor.LockView();
        for (std::uint32_t c = 2; c < 5; ++c) {
            // A producer's next frame: the slot after the one on show, made ready.
            const int next = (layer.GetReadIndex() + 1) % 4;
            auto* slot = reinterpret_cast<Color32*>(layer.FrameAddress(next));
            std::fill(slot, slot + L::SlotBytes / 4, argb(255, c, c, c));
            layer.SetSlotReady(next, 1);
            compositor.Render(reinterpret_cast<std::uint8_t*>(frame.data()), w, h);
            ASSERT_EQ(view.View().Pixel(0, 0), argb(255, 1, 1, 1)) << "painted view changed";
        }
    }
    EXPECT_EQ(compositor.LockView().View().Pixel(0, 0), argb(255, 4, 4, 4)) << "the newest frame next";
}

TEST_F(CompositorTest, FrameEventAndBlendTimes)
{
    TOutputCompositor compositor;
    compositor.SetLayers(pointers());
    EXPECT_FALSE(compositor.FrameEvent().WaitFor(0));
    std::vector<Color32> frame(64 * 64);
    compositor.Render(reinterpret_cast<std::uint8_t*>(frame.data()), 64, 64);
    EXPECT_TRUE(compositor.FrameEvent().WaitFor(0));
    EXPECT_FALSE(compositor.FrameEvent().WaitFor(0)) << "auto reset";
    EXPECT_GT(compositor.BlendTime(), 0.0);
    EXPECT_GE(compositor.MaxBlendTime(), compositor.BlendTime());
    compositor.ResetMaxBlendTime();
    EXPECT_EQ(compositor.MaxBlendTime(), 0.0);
    // Nothing to do without a frame.
    compositor.Render(nullptr, 64, 64);
    EXPECT_FALSE(compositor.FrameEvent().WaitFor(0));
}

// Card frames of one set, nothing on air: a frame already black goes out untouched and the view
// is not handed over again; anything that is not known black is still written.
TEST_F(CompositorTest, IdleFramesAlreadyBlackAreHandedBackAndEverythingElseIsWritten)
{
    const int w = 16;
    const int h = 4;
    TMemoryLayer& layer = makeLayer(0, w, h);
    fillShown(layer, argb(255, 10, 20, 30));
    layer.SetOnAir(0);
    TOutputCompositor compositor;
    compositor.SetLayers(pointers());
    const Color32 stale = argb(255, 1, 2, 3);
    std::array<std::vector<Color32>, 3> frames;
    for (auto& frame : frames)
        frame.assign(std::size_t(w) * h, stale);
    const auto render = [&](std::size_t n, std::uint64_t set) {
        compositor.Render(reinterpret_cast<std::uint8_t*>(frames[n].data()), w, h, set);
    };
    const auto black = [&](std::size_t n) {
        return std::all_of(frames[n].begin(), frames[n].end(), [](Color32 c) { return c == 0; });
    };

    // The first round writes every frame and both views.
    for (std::size_t n = 0; n < 3; ++n) {
        render(n, 1);
        EXPECT_TRUE(black(n)) << n;
    }
    // The second round changes nothing: a pixel a frame would have got is left as it is, and
    // the window gets no new view to paint.
    const std::uint64_t view = compositor.ViewNumber();
    frames[0][5] = stale;
    render(0, 1);
    EXPECT_EQ(frames[0][5], stale);
    EXPECT_EQ(compositor.ViewNumber(), view);

    // A new set of frames may sit where the old one was: it is written.
    render(0, 2);
    EXPECT_TRUE(black(0));
    // Without a set the caller's frame is always written.
    frames[1][5] = stale;
    compositor.Render(reinterpret_cast<std::uint8_t*>(frames[1].data()), w, h);
    EXPECT_TRUE(black(1));

    // On air: every frame shows the layer, and the view changes.
    layer.SetOnAir(1);
    for (std::size_t n = 0; n < 3; ++n) {
        render(n, 2);
        EXPECT_EQ(frames[n][5], argb(255, 10, 20, 30)) << n;
    }
    EXPECT_NE(compositor.ViewNumber(), view);
    EXPECT_EQ(compositor.LockView().View().Pixel(3, 2), argb(255, 10, 20, 30));
    // Off air again: the frames that showed it are cleared, none is taken for black too early.
    layer.SetOnAir(0);
    for (std::size_t n = 0; n < 3; ++n) {
        render(n, 2);
        EXPECT_TRUE(black(n)) << n;
    }
    EXPECT_EQ(compositor.LockView().View().Pixel(3, 2), 0u);
}

// A frame repeats the one before only when nothing that makes the picture changed: the same
// layers on air, levels, output state, size and set of frames, and either no new slot or, for the
// frames of a set, a frame that came out byte for byte as the one before (a producer writing the
// same picture again). A repeat leaves the window's view alone; anything else hands over a new view.
TEST_F(CompositorTest, AFrameRepeatsTheOneBeforeOnlyWhenNothingChanged)
{
    const int w = 16;
    const int h = 4;
    using Change = std::function<void(TMemoryLayer& first, TMemoryLayer& second)>;
    const Change nothing = [](TMemoryLayer&, TMemoryLayer&) {};
    // The next slot of the first layer, made ready, holds the same picture or another one.
    const auto newSlot = [](bool samePicture) {
        return [samePicture](TMemoryLayer& first, TMemoryLayer&) {
            std::memcpy(first.FrameAddress(1), first.FrameAddress(0), L::SlotBytes);
            if (!samePicture)
                reinterpret_cast<Color32*>(first.FrameAddress(1) + L::RowStride)[3] = argb(255, 1, 2, 3);
            first.SetSlotReady(1, 1);
        };
    };
    struct Case {
        const char* name;
        Change change;
        int width;
        std::uint64_t firstSet;
        std::uint64_t set;
        bool repeated;
    };
    const Case cases[] = {
        {"nothing", nothing, w, 1, 1, true},
        {"nothing, frames of no set", nothing, w, 0, 0, true},
        {"a new slot of the same picture", newSlot(true), w, 1, 1, true},
        {"a new slot of the same picture, frames of no set", newSlot(true), w, 0, 0, false},
        {"a new slot of another picture", newSlot(false), w, 1, 1, false},
        {"a layer goes off air", [](TMemoryLayer&, TMemoryLayer& second) { second.SetOnAir(0); }, w, 1, 1, false},
        {"a level", [](TMemoryLayer& first, TMemoryLayer&) {
             first.SetLevelEnabled(1);
             first.SetLevel(100);
             first.SetLevelFading(0);
         }, w, 1, 1, false},
        {"kept off the key output", [](TMemoryLayer&, TMemoryLayer& second) { second.SetAlphaOutput(0); }, w, 1, 1,
         false},
        {"output disabled", [](TMemoryLayer& first, TMemoryLayer&) { first.SetOutputDisabled(1); }, w, 1, 1, false},
        {"the output's size", nothing, w - 2, 1, 1, false},
        {"a new set of frames", nothing, w, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryLayer& first = makeLayer(0, w, h);
        TMemoryLayer& second = makeLayer(1, w, h);
        fillShown(first, argb(255, 10, 20, 30));
        fillShown(second, argb(128, 200, 0, 0));
        TOutputCompositor compositor;
        compositor.SetLayers(pointers());
        // Two frames taking turns, as a card's do.
        std::array<std::vector<Color32>, 2> frames;
        frames.fill(std::vector<Color32>(std::size_t(w) * h, 0));
        std::size_t next = 0;
        const auto render = [&](int width, std::uint64_t set) {
            compositor.Render(reinterpret_cast<std::uint8_t*>(frames[next].data()), width, h, set);
            next = 1 - next;
        };
        render(w, c.firstSet);
        EXPECT_FALSE(compositor.LastFrameRepeated()) << "the first frame";
        const std::uint64_t view = compositor.ViewNumber();
        c.change(first, second);
        render(c.width, c.set);
        EXPECT_EQ(compositor.LastFrameRepeated(), c.repeated);
        EXPECT_EQ(compositor.ViewNumber() == view, c.repeated);
        // And once nothing changes any more, the next frame repeats it.
        render(c.width, c.set);
        EXPECT_TRUE(compositor.LastFrameRepeated());
        layers_[0].reset();
        layers_[1].reset();
        prefix_ += "x";
    }
}

TEST(AutoResetEvent, WakesAWaiterOnceAndTimesOut)
{
    ombrix::AutoResetEvent event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.WaitFor(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
    event.Set();
    event.Set();
    EXPECT_TRUE(event.WaitFor(0));
    EXPECT_FALSE(event.WaitFor(0)) << "two sets before a wait count once";
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.Set();
    });
    EXPECT_TRUE(event.WaitFor(5000));
    setter.join();
}

} // namespace
