// The blocks the programs and the capture elements share: a video layer's control block as each
// kind of creator leaves it, seen through a reader as the control panel opens it, and one audio
// ring written in turn by the playout program's pump and the audio element with block counts that
// are not powers of two, read by the outside reader's step.
#include "filters/core/OmbrixAudioMap.h"
#include "filters/core/OmbrixMap.h"
#include "medialib/layers/AudioLayerLayout.h"
#include "medialib/layers/AudioRingHandshake.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/TAudioLayer.h"
#include "medialib/layers/TMemoryLayer.h"
#include "support/TestEnvironment.h"

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <string>
#include <functional>
#include <memory>
#include <vector>

namespace L = LayerLayout;
namespace A = AudioLayerLayout;
using filtertest::RawMapping;

namespace {

class SharedBlocksTest : public ::testing::Test {
protected:
    void SetUp() override { ombrix::test::freshConfigDir(); }
    // The element never removes the layers it made: the next test makes them afresh.
    void TearDown() override { ombrix::test::removeLayerObjects(ProgramLayers::Subtitle + 2); }
};

std::int32_t rawInt(const std::uint8_t* block, int offset)
{
    std::int32_t v;
    std::memcpy(&v, block + offset, 4);
    return v;
}

TEST_F(SharedBlocksTest, EachCreatorLeavesTheBlockItsReadersExpect)
{
    // Each field a creator sets, as a reader of the block sees it: through the control panel's
    // accessors, or the raw byte where no program reads the field. Columns: the programs' creator
    // (720 x 576, 16:9) and the capture element's, for each program layer and for the first layer
    // past the subtitle layer; "%1" stands for the layer's number.
    struct Field {
        const char* name;
        std::function<QString(const TMemoryLayer&, const std::uint8_t* raw)> read;
        const char* programLayer;
        const char* elementLayer;
        const char* programAbove;
        const char* elementAbove;
    };
    const auto n = [](int v) { return QString::number(v); };
    const Field fields[] = {
        {"OnAir", [&](const TMemoryLayer& r, auto*) { return n(r.GetOnAir()); }, "0", "0", "0", "0"},
        {"SlotReady 0-3",
         [&](const TMemoryLayer& r, auto*) {
             return QStringList {n(r.GetSlotReady(0)), n(r.GetSlotReady(1)), n(r.GetSlotReady(2)), n(r.GetSlotReady(3))}
                 .join(',');
         },
         "0,1,0,0", "0,1,0,0", "0,1,0,0", "0,1,0,0"},
        {"ReadIndex", [&](const TMemoryLayer& r, auto*) { return n(r.GetReadIndex()); }, "1", "1", "1", "1"},
        {"WriteIndex", [&](const TMemoryLayer& r, auto*) { return n(r.GetWriteIndex()); }, "2", "2", "2", "2"},
        {"GpiOutputDisabled", [&](const TMemoryLayer& r, auto*) { return n(r.GetGpiOutputDisabled()); }, "0", "0", "0",
         "0"},
        {"AlphaOutput", [&](const TMemoryLayer& r, auto*) { return n(r.GetAlphaOutput()); }, "1", "1", "1", "1"},
        {"OutputDisabled", [&](const TMemoryLayer& r, auto*) { return n(r.GetOutputDisabled()); }, "0", "0", "0", "0"},
        {"LayerEnabled", [&](const TMemoryLayer& r, auto*) { return n(r.GetLayerEnabled()); }, "1", "1", "0", "1"},
        {"Flag11", [&](const TMemoryLayer&, const std::uint8_t* b) { return n(b[L::Flag11]); }, "0", "0", "0", "0"},
        {"X, Y",
         [&](const TMemoryLayer&, const std::uint8_t* b) { return n(rawInt(b, L::X)) + "," + n(rawInt(b, L::Y)); },
         "0,0", "0,0", "0,0", "0,0"},
        {"size", [&](const TMemoryLayer& r, auto*) { return n(r.GetWidth()) + "x" + n(r.GetHeight()); }, "720x576",
         "1920x1080", "720x576", "1920x1080"},
        {"AspectRatio", [&](const TMemoryLayer& r, auto*) { return n(r.GetAspectRatio()); }, "1", "0", "1", "0"},
        {"LevelEnabled", [&](const TMemoryLayer& r, auto*) { return n(r.GetLevelEnabled()); }, "0", "0", "0", "0"},
        {"Level", [&](const TMemoryLayer& r, auto*) { return n(r.GetLevel()); }, "255", "0", "255", "0"},
        {"LevelStep", [&](const TMemoryLayer& r, auto*) { return n(r.GetLevelStep()); }, "-10", "0", "-10", "0"},
        {"LevelFading", [&](const TMemoryLayer& r, auto*) { return n(r.GetLevelFading()); }, "1", "0", "1", "0"},
        {"ShortName", [&](const TMemoryLayer& r, auto*) { return r.GetShortName(); }, "L%1", "L%1", "S", "L%1"},
        {"LayerName", [&](const TMemoryLayer& r, auto*) { return r.GetLayerName(); }, "Layer%1", "Layer%1", "Subtitle",
         "Layer%1"},
        {"AudioDevice", [&](const TMemoryLayer& r, auto*) { return r.GetAudioDevice(); }, "Default DirectSound Device",
         "Decklink Audio Render", "Default DirectSound Device", "Decklink Audio Render"},
        {"Text length",
         [&](const TMemoryLayer&, const std::uint8_t* b) { return n(b[L::TextLength] | b[L::TextLength + 1] << 8); },
         "0", "0", "0", "0"},
        // Every reader takes a stored 0 as 4 and writes 4 back when it opens the layer.
        {"FrameCount after a reader opened it",
         [&](const TMemoryLayer& r, auto*) { return n(r.GetFrameCount()) + "/" + n(r.CachedFrameCount()); }, "4/4",
         "4/4", "4/4", "4/4"},
    };

    // The element always names its layers "OmbrixMap<n>"; the programs' layers here get a prefix
    // of their own, so both creators make a fresh layer of the same number in one test world.
    struct Creation {
        const char* who;
        const char* prefix;
        int layer;
        const char* storedFrameCount;   // byte 100 as the creator left it
        const char* Field::*expected;
    };
    std::vector<Creation> creations;
    for (int n = 0; n < ProgramLayers::Count; ++n) {
        creations.push_back({"the programs' creator", "ProgramMap", n, "4", &Field::programLayer});
        creations.push_back({"the capture element", "OmbrixMap", n, "0", &Field::elementLayer});
    }
    const int above = ProgramLayers::Subtitle + 1;
    creations.push_back({"the programs' creator", "ProgramMap", above, "4", &Field::programAbove});
    creations.push_back({"the capture element", "OmbrixMap", above, "0", &Field::elementAbove});
    for (const Creation& c : creations) {
        SCOPED_TRACE(std::string(c.who) + ", layer " + std::to_string(c.layer));
        const bool element = QString(c.prefix) == "OmbrixMap";
        std::unique_ptr<TMemoryLayer> program;
        ombrix::filters::OmbrixMap map;
        if (element) {
            ASSERT_TRUE(map.Attach(c.layer)) << map.LastError().toStdString();
            ASSERT_TRUE(map.CreatedControlBlock());
        } else {
            program = TMemoryLayer::CreateOrOpen(720, 576, 1, c.prefix, std::uint8_t(c.layer));
            ASSERT_TRUE(program->IsValid()) << program->LastError().toStdString();
        }
        const RawMapping raw(c.prefix + QString::number(c.layer) + "Data");
        ASSERT_GE(raw.size(), L::ControlBytes);
        EXPECT_EQ(QString::number(raw.data()[L::FrameCount]).toStdString(), c.storedFrameCount);

        const auto reader = TMemoryLayer::OpenExisting(c.prefix, std::uint8_t(c.layer));
        ASSERT_TRUE(reader->IsValid()) << reader->LastError().toStdString();
        for (const Field& f : fields)
            EXPECT_EQ(f.read(*reader, raw.data()), QString(f.*c.expected).replace("%1", QString::number(c.layer)))
                << f.name;
    }
}

TEST_F(SharedBlocksTest, PumpAndElementShareAnAudioRingOfAnyBlockCount)
{
    // The pump creates the ring with Count blocks; the element opens it and keeps the count. They
    // write in turn and the outside reader takes each block once it is ready: every block must
    // land where the index says, in order, and nothing past the ring's last block may change.
    constexpr int Size = 256;
    for (int count : {3, 5, 6, 7, 8}) {
        SCOPED_TRACE(count);
        const int number = 60 + count;
        auto pump = TAudioLayer::Create(A::NamePrefix, number, Size, count);
        ASSERT_TRUE(pump->IsValid()) << pump->LastError().toStdString();
        ombrix::filters::OmbrixAudioMap element;
        ASSERT_TRUE(element.Attach(number)) << element.LastError().toStdString();
        EXPECT_FALSE(element.CreatedMapping());
        EXPECT_EQ(element.BlockCount(), count);
        EXPECT_EQ(element.BlockSize(), Size);
        const RawMapping raw(QString::fromStdString(A::LayerName(number)));
        ASSERT_GE(raw.size(), A::MappingBytes);
        std::uint8_t* d = raw.data();

        int write = A::InitialWriteIndex;
        for (int k = 0; k < 3 * count; ++k) {
            SCOPED_TRACE(k);
            QByteArray pcm(Size, char(k + 1));
            if (k % 2 == 0) {
                ASSERT_EQ(pump->GetBlockReady(pump->GetWriteIndex()), 0);
                ASSERT_TRUE(pump->WriteBlock(pcm));
            } else {
                ASSERT_TRUE(element.WaitFreeSlot());
                element.WriteBlock(reinterpret_cast<const std::uint8_t*>(pcm.constData()), Size);
            }
            const int written = write;
            write = (write + 1) % count;
            ASSERT_EQ(d[A::WriteIndex], write);
            ASSERT_EQ(AudioRingHandshake::takeNext(d, count), written);
            ASSERT_EQ(std::memcmp(d + A::BlockOffset(written), pcm.constData(), Size), 0);
        }
        EXPECT_TRUE(AudioRingHandshake::drained(d, count));
        for (int b = count; b < A::MaxBlockCount; ++b) {
            const std::uint8_t* block = d + A::BlockOffset(b);
            EXPECT_EQ(std::count(block, block + Size, 0), Size) << "block " << b << " lies past the ring";
            EXPECT_EQ(d[A::BlockReady + b], 0) << "flag " << b << " lies past the ring";
        }
    }
}

} // namespace
