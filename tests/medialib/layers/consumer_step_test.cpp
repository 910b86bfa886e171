// The consumer's step on a video layer's ring, the one the control panel takes once per output
// frame: on the block's bytes as another program leaves them, and through a layer object as the
// compositor calls it.
#include "medialib/layers/LayerLayout.h"
#include "medialib/layers/RingHandshake.h"
#include "medialib/layers/TMemoryLayer.h"
#include "support/RawMapping.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace L = LayerLayout;

namespace {

struct Case {
    const char* name;
    int count;                          // FrameCount
    std::uint8_t readByte;              // ReadIndex as stored
    std::vector<std::uint8_t> flags;    // ready flags of slots 0 .. count - 1
    int taken;                          // the step's result
    std::uint8_t readAfter;             // ReadIndex as stored after the step
    std::vector<std::uint8_t> flagsAfter;
};

const Case cases[] = {
    {"the next slot is ready: shown, the one left freed", 4, 1, {0, 1, 1, 0}, 2, 2, {0, 0, 1, 0}},
    {"several ready: one step only", 4, 1, {0, 1, 1, 1}, 2, 2, {0, 0, 1, 1}},
    {"nothing ready: the slot on show stays with its flag", 4, 1, {0, 1, 0, 0}, -1, 1, {0, 1, 0, 0}},
    {"a ready slot behind the one on show is not next", 4, 1, {1, 1, 0, 0}, -1, 1, {1, 1, 0, 0}},
    {"wraps from the last slot to the first", 4, 3, {1, 0, 0, 1}, 0, 0, {1, 0, 0, 0}},
    {"a stored index past the ring is taken mod the count", 4, 7, {1, 0, 0, 1}, 0, 0, {1, 0, 0, 0}},
    {"three slots wrap mod three", 3, 2, {1, 0, 1}, 0, 0, {1, 0, 0}},
    {"ring of two", 2, 0, {1, 1}, 1, 1, {0, 1}},
    {"five slots keep their flags from byte 101", 5, 4, {1, 0, 0, 0, 1}, 0, 0, {1, 0, 0, 0, 0}},
};

int flagOffset(int count)
{
    return count >= 5 ? L::SlotReadyHigh : L::SlotReady;
}

TEST(ConsumerStep, TakesTheNextReadySlotAndFreesTheOneLeft)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> block(L::ControlBytes, 0);
        block[L::FrameCount] = std::uint8_t(c.count);
        block[L::ReadIndex] = c.readByte;
        block[L::WriteIndex] = 0x55;
        for (int i = 0; i < c.count; ++i)
            block[std::size_t(flagOffset(c.count) + i)] = c.flags[std::size_t(i)];
        std::vector<std::uint8_t> expected = block;
        expected[L::ReadIndex] = c.readAfter;
        for (int i = 0; i < c.count; ++i)
            expected[std::size_t(flagOffset(c.count) + i)] = c.flagsAfter[std::size_t(i)];

        EXPECT_EQ(RingHandshake::takeNext(block.data(), c.count), c.taken);
        // The step changes the two flags and ReadIndex and nothing else: never WriteIndex.
        for (std::size_t i = 0; i < block.size(); ++i)
            ASSERT_EQ(int(block[i]), int(expected[i])) << "byte " << i;
    }
}

TEST(ConsumerStep, ARingWithoutSlotsIsNeverStepped)
{
    std::vector<std::uint8_t> block(L::ControlBytes, 1);
    const std::vector<std::uint8_t> before = block;
    EXPECT_EQ(RingHandshake::takeNext(block.data(), 0), -1);
    EXPECT_EQ(RingHandshake::nextReady(block.data(), -3), -1);
    RingHandshake::moveOnto(block.data(), 0, 1);
    EXPECT_EQ(block, before);
}

class ConsumerStepLayerTest : public ::testing::Test {
protected:
    void SetUp() override { ombrix::test::freshConfigDir(); }
};

// The same cases through the layer object the compositor steps (rings of up to four slots: a
// layer never uses more slots than its ring holds).
TEST_F(ConsumerStepLayerTest, TheLayerTakesTheSameStep)
{
    int number = 0;
    for (const Case& c : cases) {
        if (c.count > L::SlotCount)
            continue;
        SCOPED_TRACE(c.name);
        auto layer = TMemoryLayer::CreateOrOpen(720, 576, 0, "StepMap", std::uint8_t(number));
        ASSERT_TRUE(layer->IsValid()) << layer->LastError().toStdString();
        const ombrix::test::RawMapping raw(layer->Name() + "Data");
        ASSERT_GE(raw.size(), L::ControlBytes);
        layer->SetFrameCount(std::uint8_t(c.count));
        std::uint8_t* b = raw.data();
        b[L::ReadIndex] = c.readByte;
        for (int i = 0; i < L::SlotCount; ++i)
            b[L::SlotReady + i] = i < c.count ? c.flags[std::size_t(i)] : 0;

        EXPECT_EQ(layer->TakeNextFrame(), c.taken);
        EXPECT_EQ(b[L::ReadIndex], c.readAfter);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(b[L::SlotReady + i], c.flagsAfter[std::size_t(i)]) << "slot " << i;
        ++number;
    }
    // A layer that could not be opened takes no step.
    auto missing = TMemoryLayer::OpenExisting("NoSuchMap", 9);
    ASSERT_FALSE(missing->IsValid());
    EXPECT_EQ(missing->TakeNextFrame(), -1);
}

} // namespace
