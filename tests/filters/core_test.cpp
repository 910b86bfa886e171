// The capture elements' plain parts: the frame copy into a slot, the video and audio layer
// views (creation bytes, opening other programs' layers, hostile headers) and the block cutter.
#include "filters/core/AudioBlocks.h"
#include "filters/core/FrameCopy.h"
#include "filters/core/OmbrixAudioMap.h"
#include "filters/core/OmbrixMap.h"
#include "medialib/layers/AudioLayerLayout.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/SharedMemory.h"
#include "support/TestEnvironment.h"

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace L = LayerLayout;
namespace A = AudioLayerLayout;
using namespace ombrix::filters;
using filtertest::elementControlBlock;
using filtertest::expectedPixel;
using filtertest::RawMapping;

namespace {

// ---- frame copy ---------------------------------------------------------------------------------

TEST(FrameCopy, PlacesClipsAndClearsTheWholeSlot)
{
    struct Case {
        const char* what;
        SourcePixels kind;
        int srcW, srcH, stridePad;
        FramePlacement place;
    };
    const Case cases[] = {
        {"full HD BGRA at the origin", SourcePixels::Bgra, 1920, 1080, 0, {0, 0, 1920, 1080}},
        {"SD BGR at the origin, opaque", SourcePixels::Bgr, 720, 576, 0, {0, 0, 720, 576}},
        {"full HD at X 100 loses 100 columns", SourcePixels::Bgrx, 1920, 1080, 0, {100, 0, 1920, 1080}},
        {"bottom-right corner clipped", SourcePixels::Bgra, 300, 200, 8, {1800, 1000, 300, 200}},
        {"negative position", SourcePixels::Bgra, 300, 200, 0, {-100, -50, 300, 200}},
        {"size smaller than the picture", SourcePixels::Bgr, 300, 200, 4, {10, 20, 100, 60}},
        {"size larger than the picture", SourcePixels::Bgrx, 300, 200, 0, {10, 20, 5000, 5000}},
        {"width 0 gives an empty slot", SourcePixels::Bgra, 300, 200, 0, {0, 0, 0, 200}},
        {"entirely right of the frame", SourcePixels::Bgra, 300, 200, 0, {5000, 0, 300, 200}},
        {"extreme positions", SourcePixels::Bgra, 300, 200, 0, {INT_MIN, INT_MAX, INT_MAX, INT_MAX}},
        {"one pixel in the last row and column", SourcePixels::Bgra, 300, 200, 0, {1919, 1079, 300, 200}},
    };
    std::mt19937 random(7);
    std::vector<std::uint8_t> slot(L::SlotBytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int bpp = c.kind == SourcePixels::Bgr ? 3 : 4;
        const int stride = c.srcW * bpp + c.stridePad;
        std::vector<std::uint8_t> src(std::size_t(stride) * c.srcH);
        for (auto& b : src)
            b = std::uint8_t(random());
        std::fill(slot.begin(), slot.end(), 0xAB); // what the slot held before
        CopyFrameToSlot(slot.data(), src.data(), stride, c.srcW, c.srcH, c.kind, c.place);
        int wrong = 0;
        for (int y = 0; y < L::FrameHeight && wrong < 5; ++y) {
            for (int x = 0; x < L::FrameWidth && wrong < 5; ++x) {
                std::uint32_t got;
                std::memcpy(&got, slot.data() + std::size_t(y) * L::RowStride + std::size_t(x) * 4, 4);
                const std::uint32_t want = expectedPixel(src, stride, c.srcW, c.srcH, c.kind, c.place, x, y);
                if (got != want) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << got << " instead of " << want;
                    ++wrong;
                }
            }
        }
    }
}

// ---- video layer view ---------------------------------------------------------------------------

class VideoMapTest : public ::testing::Test {
protected:
    void SetUp() override { ombrix::test::freshConfigDir(); }
    static QString ringName(int n) { return "OmbrixMap" + QString::number(n); }
};

TEST_F(VideoMapTest, CreatesALayerWithItsOwnDefaults)
{
    for (int layer : {3, 12}) {
        SCOPED_TRACE(layer);
        OmbrixMap map;
        ASSERT_TRUE(map.Attach(layer)) << map.LastError().toStdString();
        EXPECT_TRUE(map.CreatedControlBlock());
        RawMapping control(ringName(layer) + "Data");
        ASSERT_EQ(control.size(), L::ControlBytes);
        const auto expected = elementControlBlock(layer);
        for (std::size_t i = 0; i < L::ControlBytes; ++i)
            ASSERT_EQ(control.data()[i], expected[i]) << "byte " << i;
        RawMapping ring(ringName(layer));
        EXPECT_EQ(ring.size(), L::RingBytes);
        // No mutex: the element never takes one.
        EXPECT_FALSE(ombrix::NamedMutex::exists(ringName(layer) + "Mutex"));
    }
}

TEST_F(VideoMapTest, OpensAPlayoutLayerAndFollowsItsHandshake)
{
    auto playout = TMemoryLayer::CreateOrOpen(720, 576, 1, "OmbrixMap", 4);
    ASSERT_TRUE(playout->IsValid());
    OmbrixMap map;
    ASSERT_TRUE(map.Attach(4)) << map.LastError().toStdString();
    EXPECT_FALSE(map.CreatedControlBlock());
    EXPECT_EQ(playout->GetWidth(), 720); // the creator's header stays
    // Two views of one ring: a byte written through one shows where the other expects it.
    map.WriteSlot()[5] = 0x77;
    EXPECT_EQ(playout->FrameAddress(2)[5], 0x77);

    ASSERT_TRUE(map.WaitFreeSlot());
    map.Publish();
    EXPECT_EQ(playout->GetSlotReady(2), 1);
    EXPECT_EQ(playout->GetOnAir(), 1);
    EXPECT_EQ(playout->GetWriteIndex(), 3);
    map.WriteSlot()[5] = 0x78;
    EXPECT_EQ(playout->FrameAddress(3)[5], 0x78);
}

TEST_F(VideoMapTest, HostileControlBlocksAreRefusedOrReduced)
{
    struct Case {
        const char* what;
        std::size_t ringBytes, controlBytes;
        std::uint8_t frameCount, writeIndex;
        bool usable;
        int slot, nextWriteIndex;
    };
    const Case cases[] = {
        {"frame count past the ring", L::RingBytes, L::ControlBytes, 9, 2, false, 0, 0},
        {"frame count 5 would move the flags", L::RingBytes, L::ControlBytes, 5, 2, false, 0, 0},
        {"ring smaller than four slots", 4096, L::ControlBytes, 4, 2, false, 0, 0},
        {"control block smaller than the layout", L::RingBytes, 100, 4, 2, false, 0, 0},
        {"write index past the ring is reduced", L::RingBytes, L::ControlBytes, 0, 255, true, 3, 0},
        {"two-slot ring", L::RingBytes, L::ControlBytes, 2, 7, true, 1, 0},
    };
    int layer = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++layer;
        bool existed = false;
        int error = 0;
        auto ring = ombrix::SharedMemory::create(ringName(layer), c.ringBytes, existed, error);
        auto control = ombrix::SharedMemory::create(ringName(layer) + "Data", c.controlBytes, existed, error);
        ASSERT_TRUE(ring && control);
        auto* block = static_cast<std::uint8_t*>(control->map(0));
        if (c.controlBytes > L::FrameCount) {
            block[L::FrameCount] = c.frameCount;
            block[L::WriteIndex] = c.writeIndex;
        }
        OmbrixMap map;
        EXPECT_EQ(map.Attach(layer), c.usable) << map.LastError().toStdString();
        if (!c.usable) {
            EXPECT_FALSE(map.LastError().isEmpty());
            EXPECT_EQ(map.WriteSlot(), nullptr);
            EXPECT_FALSE(map.WaitFreeSlot());
            map.Publish(); // does nothing
            continue;
        }
        auto* frames = static_cast<std::uint8_t*>(ring->map(0));
        map.WriteSlot()[9] = 0x66;
        EXPECT_EQ(frames[std::size_t(c.slot) * L::SlotBytes + 9], 0x66);
        map.Publish();
        EXPECT_EQ(block[L::SlotReady + c.slot], 1);
        EXPECT_EQ(block[L::WriteIndex], c.nextWriteIndex);
    }
}

TEST_F(VideoMapTest, WaitGivesUpAfterTheLimitAndReturnsWhenFreed)
{
    OmbrixMap map;
    ASSERT_TRUE(map.Attach(5));
    RawMapping control(ringName(5) + "Data");
    control.data()[L::SlotReady + 2] = 1;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(map.WaitFreeSlot());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(160));
    EXPECT_LT(waited, std::chrono::seconds(2));

    std::thread consumer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::atomic_ref<std::uint8_t>(control.data()[L::SlotReady + 2]).store(0);
    });
    EXPECT_TRUE(map.WaitFreeSlot());
    consumer.join();
}

// ---- audio layer view ---------------------------------------------------------------------------

class AudioMapTest : public ::testing::Test {
protected:
    static QString name(int n) { return QString::fromStdString(A::LayerName(n)); }

    // A mapping made by another writer, with the given header bytes.
    static std::unique_ptr<ombrix::SharedMemory> makeLayer(int n, int count, int size, int writeIndex = 2)
    {
        bool existed = false;
        int error = 0;
        auto m = ombrix::SharedMemory::create(name(n), A::MappingBytes, existed, error);
        if (!m)
            return m;
        auto* d = static_cast<std::uint8_t*>(m->map(0));
        d[A::BlockCount] = std::uint8_t(count);
        const std::uint16_t s = std::uint16_t(size);
        std::memcpy(d + A::BlockSize, &s, 2);
        d[A::WriteIndex] = std::uint8_t(writeIndex);
        return m;
    }
};

TEST_F(AudioMapTest, CreatesEightBlocksOf7680)
{
    OmbrixAudioMap map;
    ASSERT_TRUE(map.Attach(2)) << map.LastError().toStdString();
    EXPECT_TRUE(map.CreatedMapping());
    RawMapping raw(name(2));
    ASSERT_EQ(raw.size(), A::MappingBytes);
    std::vector<std::uint8_t> expected(A::MappingBytes, 0);
    expected[A::BlockReady + 1] = 1;
    expected[A::ReadIndex] = 1;
    expected[A::WriteIndex] = 2;
    expected[A::BlockCount] = 8;
    expected[A::BlockSize] = 7680 & 0xFF;
    expected[A::BlockSize + 1] = 7680 >> 8;
    for (std::size_t i = 0; i < A::MappingBytes; ++i)
        ASSERT_EQ(raw.data()[i], expected[i]) << "byte " << i;
    EXPECT_FALSE(ombrix::NamedMutex::exists(name(2) + "Mutex"));
}

TEST_F(AudioMapTest, HeadersFromOtherWritersAreKeptCheckedOrRefused)
{
    struct Case {
        const char* what;
        int count, size, writeIndex;
        bool usable;
        int wantCount, wantSize, block;
    };
    const Case cases[] = {
        {"the pump's 4 x 30720", 4, 30720, 2, true, 4, 30720, 2},
        {"zeros take the element's sizes", 0, 0, 2, true, 8, 7680, 2},
        {"largest block with 8", 8, 32512, 2, true, 8, 32512, 2},
        {"full stride with 4", 4, 32768, 2, true, 4, 32768, 2},
        {"write index reduced by the count", 8, 7680, 250, true, 8, 7680, 2},
        {"3 blocks wrap mod the count", 3, 7680, 2, true, 3, 7680, 2},
        {"9 blocks have no flags for the last", 9, 7680, 2, false, 0, 0, 0},
        {"16 blocks run past the mapping", 16, 7680, 2, false, 0, 0, 0},
        {"8 blocks of 32600 overrun the mapping", 8, 32600, 2, false, 0, 0, 0},
        {"blocks overlapping the next", 4, 40000, 2, false, 0, 0, 0},
        {"less than one sample frame", 8, 2, 2, false, 0, 0, 0},
    };
    int layer = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++layer;
        auto other = makeLayer(layer, c.count, c.size, c.writeIndex);
        ASSERT_TRUE(other);
        auto* d = static_cast<std::uint8_t*>(other->data());
        OmbrixAudioMap map;
        EXPECT_EQ(map.Attach(layer), c.usable) << map.LastError().toStdString();
        EXPECT_FALSE(map.CreatedMapping());
        if (!c.usable) {
            EXPECT_FALSE(map.LastError().isEmpty());
            EXPECT_FALSE(map.WaitFreeSlot());
            map.WriteBlock(d, 16); // does nothing
            EXPECT_EQ(std::count(d + A::HeaderBytes, d + A::MappingBytes, 0), long(A::MappingBytes - A::HeaderBytes));
            continue;
        }
        EXPECT_EQ(map.BlockCount(), c.wantCount);
        EXPECT_EQ(map.BlockSize(), c.wantSize);
        std::vector<std::uint8_t> pcm(std::size_t(c.wantSize), 0x5A);
        ASSERT_TRUE(map.WaitFreeSlot());
        map.WriteBlock(pcm.data(), c.wantSize);
        EXPECT_EQ(d[A::BlockReady + c.block], 1);
        EXPECT_EQ(d[A::WriteIndex], (c.block + 1) % c.wantCount);
        EXPECT_EQ(d[A::Running], 1);
        EXPECT_EQ(std::memcmp(d + A::BlockOffset(c.block), pcm.data(), pcm.size()), 0);
    }
}

TEST_F(AudioMapTest, ShortBlockIsZeroFilledAndWriterWrapsWithTheCount)
{
    auto other = makeLayer(30, 4, 64);
    auto* d = static_cast<std::uint8_t*>(other->data());
    std::memset(d + A::BlockOffset(2), 0xEE, 64);
    d[A::State] = 7;
    OmbrixAudioMap map;
    ASSERT_TRUE(map.Attach(30));
    const std::uint8_t pcm[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    map.WriteBlock(pcm, 8);
    EXPECT_EQ(std::memcmp(d + A::BlockOffset(2), pcm, 8), 0);
    EXPECT_EQ(std::count(d + A::BlockOffset(2) + 8, d + A::BlockOffset(2) + 64, 0), 56);
    EXPECT_EQ(d[A::State], 0);
    map.WriteBlock(pcm, 8);
    EXPECT_EQ(d[A::WriteIndex], 0); // 3 + 1 wraps at 4 blocks
}

// ---- block cutter -------------------------------------------------------------------------------

struct Collector {
    std::vector<std::uint8_t> bytes;
    std::vector<int> sizes;
    AudioBlockCutter::Emit sink()
    {
        return [this](const std::uint8_t* b, int n) {
            bytes.insert(bytes.end(), b, b + n);
            sizes.push_back(n);
        };
    }
};

std::vector<std::uint8_t> counting(std::size_t n, int start = 0)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::uint8_t(start + int(i));
    return v;
}

TEST(AudioBlockCutter, CutsWholeFramesIntoBlocksInOrder)
{
    AudioBlockCutter cutter;
    cutter.SetBlockBytes(16);
    Collector out;
    // Buffers of odd sizes: a trailing partial frame of each is not collected.
    const std::size_t sizes[] = {10, 3, 24, 4, 17, 0, 32};
    std::vector<std::uint8_t> expected;
    int start = 0;
    for (std::size_t n : sizes) {
        const auto data = counting(n, start);
        start += int(n);
        cutter.Append(data.data(), data.size(), out.sink());
        expected.insert(expected.end(), data.begin(), data.begin() + std::ptrdiff_t(n / 4 * 4));
    }
    const std::size_t whole = expected.size() / 16 * 16;
    ASSERT_EQ(out.bytes.size(), whole);
    EXPECT_TRUE(std::equal(out.bytes.begin(), out.bytes.end(), expected.begin()));
    EXPECT_EQ(cutter.Position(), (expected.size() - whole) / 4);
    for (int s : out.sizes)
        EXPECT_EQ(s, 16);
}

TEST(AudioBlockCutter, ATenByteBufferCollectsTwoFrames)
{
    AudioBlockCutter cutter;
    cutter.SetBlockBytes(7680);
    Collector out;
    const auto data = counting(10);
    cutter.Append(data.data(), data.size(), out.sink());
    EXPECT_EQ(cutter.Position(), 2u);
    EXPECT_TRUE(out.sizes.empty());
}

TEST(AudioBlockCutter, CollectedFramesSurviveABlockSizeChange)
{
    // Shrinking: frames collected for a large block come out as several small ones, in order,
    // never written past the smaller block.
    AudioBlockCutter cutter;
    cutter.SetBlockBytes(32);
    Collector out;
    const auto first = counting(28);
    cutter.Append(first.data(), first.size(), out.sink());
    cutter.SetBlockBytes(8);
    const auto second = counting(4, 28);
    cutter.Append(second.data(), second.size(), out.sink());
    EXPECT_EQ(out.sizes, (std::vector<int>{8, 8, 8, 8}));
    EXPECT_EQ(out.bytes, counting(32));
    EXPECT_EQ(cutter.Position(), 0u);

    // Growing: the collected frames start the larger block.
    Collector grown;
    const auto third = counting(4, 32);
    cutter.Append(third.data(), third.size(), grown.sink());
    cutter.SetBlockBytes(7682); // rounded down to whole frames
    EXPECT_EQ(cutter.BlockBytes(), 7680);
    const auto fourth = counting(7676, 36);
    cutter.Append(fourth.data(), fourth.size(), grown.sink());
    ASSERT_EQ(grown.sizes, std::vector<int>{7680});
    EXPECT_EQ(grown.bytes, counting(7680, 32));

    // Size 0 (no usable layer) collects nothing and keeps what it has.
    cutter.SetBlockBytes(0);
    cutter.Append(fourth.data(), fourth.size(), grown.sink());
    EXPECT_EQ(grown.sizes.size(), 1u);
}

} // namespace
