// The audio layer: the header bytes an outside reader relies on, the creator/opener rules, block
// writing, and headers from a hostile process that must not turn into writes outside a block.
#include "medialib/layers/TAudioLayer.h"

#include "support/AudioTestSupport.h"
#include "medialib/layers/AudioLayerLayout.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/SharedMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace A = AudioLayerLayout;
using audiotest::RawAudioLayer;

namespace {

QString layerName(int number)
{
    return QString::fromStdString(A::LayerName(number));
}

} // namespace

TEST(AudioLayer, FreshLayerHeaderBytes)
{
    auto layer = TAudioLayer::Create(A::NamePrefix, 3, 30720, 4);
    ASSERT_TRUE(layer->IsValid()) << layer->LastError().toStdString();
    EXPECT_EQ(layer->Name(), "OmbrixAudioLayer3");
    EXPECT_TRUE(layer->LastError().isEmpty());

    RawAudioLayer raw(layer->Name());
    ASSERT_TRUE(raw.isOpen());
    const std::uint8_t* p = raw.data();
    EXPECT_EQ(p[A::State], 0);
    const std::uint8_t ready[8] = {0, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(p + 1, ready, 8), 0);
    EXPECT_EQ(p[9], 1);             // ReadIndex
    EXPECT_EQ(p[10], 2);            // WriteIndex
    EXPECT_EQ(p[11], 0);            // Running
    EXPECT_EQ(p[100], 4);           // BlockCount
    EXPECT_EQ(p[102] | (p[103] << 8), 30720);
    // Everything else, header and blocks alike, starts zeroed.
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < A::MappingBytes; ++i) {
        if (i >= 1 && i <= 11)
            continue;
        if (i == 100 || i == 102 || i == 103)
            continue;
        nonZero += p[i] != 0;
    }
    EXPECT_EQ(nonZero, 0u);
    EXPECT_TRUE(ombrix::NamedMutex::exists("OmbrixAudioLayer3Mutex"));
}

TEST(AudioLayer, LaterOpenerKeepsTheCreatorsGeometry)
{
    auto first = TAudioLayer::Create(A::NamePrefix, 4, 7680, 8);
    ASSERT_TRUE(first->IsValid());
    first->SetWriteIndex(5);
    auto second = TAudioLayer::Create(A::NamePrefix, 4, 30720, 4);
    ASSERT_TRUE(second->IsValid()) << second->LastError().toStdString();
    EXPECT_EQ(second->GetBlockCount(), 8);
    EXPECT_EQ(second->GetBlockSize(), 7680);
    EXPECT_EQ(second->GetWriteIndex(), 5);      // an opener never resets the handshake

    // Zeros in an existing header are filled with the opener's values.
    first->SetBlockCount(0);
    first->SetBlockSize(0);
    auto third = TAudioLayer::Create(A::NamePrefix, 4, 30720, 4);
    ASSERT_TRUE(third->IsValid());
    EXPECT_EQ(third->GetBlockCount(), 4);
    EXPECT_EQ(third->GetBlockSize(), 30720);
}

TEST(AudioLayer, WriteBlockZeroesTheTailMarksReadyAndWraps)
{
    auto layer = TAudioLayer::Create(A::NamePrefix, 5, 7680, 4);
    ASSERT_TRUE(layer->IsValid());
    RawAudioLayer raw(layer->Name());
    ASSERT_TRUE(raw.isOpen());
    // Dirty every block so a missing zero fill shows.
    for (int i = 0; i < 4; ++i)
        std::memset(raw.data() + A::BlockOffset(i), 0xAB, A::BlockStride);

    const QByteArray full(7680, 'x');
    const QByteArray shortStream(1000, 'y');
    const QByteArray longStream(9000, 'z');

    ASSERT_TRUE(layer->WriteBlock(full));           // block 2
    ASSERT_TRUE(layer->WriteBlock(shortStream));    // block 3
    ASSERT_TRUE(layer->WriteBlock(longStream));     // block 0: wraps
    EXPECT_EQ(layer->GetWriteIndex(), 1);
    EXPECT_EQ(raw.byte(A::BlockReady + 2), 1);
    EXPECT_EQ(raw.byte(A::BlockReady + 3), 1);
    EXPECT_EQ(raw.byte(A::BlockReady + 0), 1);

    const std::uint8_t* b2 = raw.data() + A::BlockOffset(2);
    const std::uint8_t* b3 = raw.data() + A::BlockOffset(3);
    const std::uint8_t* b0 = raw.data() + A::BlockOffset(0);
    EXPECT_EQ(std::memcmp(b2, full.constData(), 7680), 0);
    EXPECT_EQ(std::memcmp(b3, shortStream.constData(), 1000), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b3) + 1000, 6680), QByteArray(6680, '\0'));
    EXPECT_EQ(std::memcmp(b0, longStream.constData(), 7680), 0);
    // Nothing past the block size is touched, even by a longer stream.
    EXPECT_EQ(b0[7680], 0xAB);
    EXPECT_EQ(b2[7680], 0xAB);
}

TEST(AudioLayer, WaitDrainedReturnsOnceTheReaderCaughtUpAndGivesUpOtherwise)
{
    // Eight blocks: a wait that gives up takes 800 ms, far from a wait that returns at once even
    // on a loaded machine.
    auto layer = TAudioLayer::Create(A::NamePrefix, 6, 7680, 8);
    ASSERT_TRUE(layer->IsValid());
    ASSERT_EQ(layer->GetBlockCount(), 8);
    QElapsedTimer timer;
    timer.start();
    layer->WaitDrained();                           // fresh: ReadIndex 1, WriteIndex 2
    EXPECT_LT(timer.elapsed(), 700) << "waited out its bound although the reader had caught up";

    layer->WriteBlock(QByteArray(10, 'a'));         // nobody reads
    timer.restart();
    layer->WaitDrained();
    EXPECT_GE(timer.elapsed(), 790);                // 8 blocks x 100 ms
    EXPECT_LT(timer.elapsed(), 20000) << "the wait did not give up";
}

// A header written by another process: block counts past the eight flags, and block sizes that
// would overlap the next block or run past the mapping. A count that is not a power of two is
// usable: indexes wrap mod the count.
TEST(AudioLayer, HostileHeadersAreRefused)
{
    struct Case {
        const char* name;
        int count;
        int size;
        bool usable;
    };
    const Case cases[] = {
        {"three blocks", 3, 7680, true},
        {"nine blocks", 9, 7680, false},
        {"255 blocks", 255, 7680, false},
        {"eight blocks just fit", 8, 32512, true},
        {"eight blocks one byte too big", 8, 32513, false},
        {"four blocks of a whole stride", 4, 32768, true},
        {"four blocks overlapping", 4, 32769, false},
        {"largest 16-bit size", 1, 65535, false},
    };
    int number = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = layerName(number);
        bool existed = false;
        int error = 0;
        auto hostile = ombrix::SharedMemory::create(name, A::MappingBytes, existed, error);
        ASSERT_TRUE(hostile);
        auto* p = static_cast<std::uint8_t*>(hostile->map(A::MappingBytes));
        ASSERT_TRUE(p);
        p[A::BlockCount] = std::uint8_t(c.count);
        p[A::BlockSize] = std::uint8_t(c.size & 0xff);
        p[A::BlockSize + 1] = std::uint8_t(c.size >> 8);
        p[A::WriteIndex] = 200;                     // reduced by the count before use

        auto layer = TAudioLayer::Create(A::NamePrefix, number, 7680, 4);
        EXPECT_EQ(layer->IsValid(), c.usable);
        EXPECT_EQ(layer->LastError().isEmpty(), c.usable) << layer->LastError().toStdString();
        if (c.usable) {
            EXPECT_TRUE(layer->WriteBlock(QByteArray(c.size, 'q')));
            EXPECT_EQ(p[A::BlockReady + 200 % c.count], 1);
        } else {
            EXPECT_FALSE(layer->WriteBlock(QByteArray(100, 'q')));
            EXPECT_EQ(layer->BlockAddress(0), nullptr);
        }
        ++number;
    }
}

TEST(AudioLayer, ObjectSmallerThanTheLayoutIsRefused)
{
    const QString name = layerName(40);
    bool existed = false;
    int error = 0;
    auto small = ombrix::SharedMemory::create(name, 4096, existed, error);
    ASSERT_TRUE(small);
    auto layer = TAudioLayer::Create(A::NamePrefix, 40, 7680, 4);
    EXPECT_FALSE(layer->IsValid());
    EXPECT_TRUE(layer->LastError().startsWith("OmbrixAudioLayer40: ")) << layer->LastError().toStdString();
    EXPECT_FALSE(layer->WriteBlock(QByteArray(10, 'a')));
}

// The header changes under a writer that opened a sound layer: each block write checks again.
TEST(AudioLayer, HeaderTurnedHostileAfterOpenStopsWriting)
{
    auto layer = TAudioLayer::Create(A::NamePrefix, 41, 30720, 4);
    ASSERT_TRUE(layer->IsValid());
    RawAudioLayer raw(layer->Name());
    ASSERT_TRUE(raw.isOpen());
    std::memset(raw.data() + A::BlockOffset(0), 0xCD, A::MappingBytes - A::HeaderBytes);

    raw.setBlockSize(32769);                        // would overlap the next block
    EXPECT_FALSE(layer->WriteBlock(QByteArray(32769, 'h')));
    raw.setBlockSize(30720);
    raw.setByte(A::BlockCount, 9);                  // more blocks than the header has flags
    EXPECT_FALSE(layer->WriteBlock(QByteArray(30720, 'h')));
    EXPECT_EQ(layer->GetReadIndex(), 0);            // no usable count: indexes read as 0
    raw.setByte(A::BlockCount, 8);
    raw.setBlockSize(32513);                        // the eighth block would run past the mapping
    EXPECT_FALSE(layer->WriteBlock(QByteArray(32513, 'h')));
    raw.setBlockSize(30720);
    for (std::size_t i = A::HeaderBytes; i < A::MappingBytes; ++i) {
        if (raw.data()[i] != 0xCD)
            FAIL() << "byte " << i << " written";
    }
    raw.setByte(A::BlockCount, 4);
    EXPECT_TRUE(layer->WriteBlock(QByteArray(30720, 'h')));
}
