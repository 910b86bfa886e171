// The video layer: the byte layout other processes rely on, the creator/opener rules, the slot
// handshake across processes, the fades of a mix and what hostile control-block values do.
#include "medialib/layers/LayerRawAccess.h"
#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"

#include "platform/ipc/IpcName.h"
#include "platform/ipc/SharedMemory.h"
#include "platform/system/Registry.h"
#include "platform/graphics/TBitmap32.h"
#include "support/LayerReader.h"
#include "support/RawMapping.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>


#include <algorithm>
#include <array>
#include <chrono>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace L = LayerLayout;

namespace {

// Exercises the shared-memory video layer from outside its code: it rebuilds the creator's control
// block byte by byte, reads and pokes the block and ring through separate mappings, and drives the
// writer, mixer and reader calls against it. The LayerTest fixture gives each test its own name
// prefix, so the layers of one test never meet those of another. RecordingConsumer wraps a
// LayerReader that steps the ring as the compositor does and records the probed alphas, and
// showMix reruns a mix when that reader was starved. Helper processes cover the handshake and the
// creation race across processes.
const QString DecklinkKey = QStringLiteral("\\Software\\Ombrix\\DecklinkCard");

using ombrix::test::RawMapping;

// Stores a 16-bit field little-endian, low byte first: 1920 (0x0780) becomes 0x80 at offset and
// 0x07 at offset + 1. There is no bounds check, so offset + 1 must lie inside the block.
void putWord(std::vector<std::uint8_t>& b, int offset, std::uint16_t v)
{
    b[offset] = std::uint8_t(v);
    b[offset + 1] = std::uint8_t(v >> 8);
}

// Writes a length word counting UTF-16 code units, then two little-endian bytes per unit: "L3"
// gives length 2, then 'L', 0, '3', 0. Nothing is cut here, so the caller passes names that fit
// their field.
void putWide(std::vector<std::uint8_t>& b, int lengthOffset, int charsOffset, const QString& s)
{
    putWord(b, lengthOffset, std::uint16_t(s.size()));
    for (int i = 0; i < s.size(); ++i)
        putWord(b, charsOffset + 2 * i, s[i].unicode());
}

// Builds the control block a creator must leave, with every byte not set below left zero. The rest
// of the ring state follows from these: slot 1 is ready and on show (ReadIndex 1), the writer
// starts at slot 2, the level is full, FrameCount is 4 and the audio device field holds a fixed
// name.
std::vector<std::uint8_t> expectedBlock(int width, int height, int aspect, const QString& name, const QString& shortName,
                                        std::uint8_t enabled)
{
    std::vector<std::uint8_t> b(L::ControlBytes, 0);
    // The slot on show keeps its ready flag until the consumer steps past it, which is why slot 1
    // carries the only set flag.
    b[L::SlotReady + 1] = 1;
    b[L::ReadIndex] = 1;
    b[L::WriteIndex] = 2;
    b[L::AlphaOutput] = 1;
    b[L::LayerEnabled] = enabled;
    putWord(b, L::Width, std::uint16_t(width));
    putWord(b, L::Height, std::uint16_t(height));
    b[L::AspectRatio] = std::uint8_t(aspect);
    b[L::Level] = 255;
    b[L::LevelStep] = 246;
    b[L::LevelFading] = 1;
    putWide(b, L::ShortNameLength, L::ShortNameChars, shortName);
    putWide(b, L::LayerNameLength, L::LayerNameChars, name);
    b[L::FrameCount] = 4;
    // The device name is stored as 8-bit characters with a one-byte length, unlike the wide layer
    // names. Only its 26 characters are copied, without the terminating zero.
    const char device[] = "Default DirectSound Device";
    b[L::AudioDeviceLength] = 26;
    std::memcpy(b.data() + L::AudioDeviceChars, device, 26);
    return b;
}

TBitmap32 solid(int w, int h, Color32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

// Slots use the fixed RowStride whatever the active width, so pixel (719, 575) of a 720-wide layer
// sits at 575 * RowStride + 2876 bytes from the slot start. The memcpy reads the pixel without
// assuming any alignment.
Color32 slotPixel(const TMemoryLayer& layer, int slot, int x, int y)
{
    Color32 c;
    std::memcpy(&c, layer.FrameAddress(slot) + std::size_t(y) * L::RowStride + std::size_t(x) * 4, 4);
    return c;
}

// The compositor's rule: advance only when the next slot is ready, release the one left.
bool advance(TMemoryLayer& layer)
{
    // TakeNextFrame returns the slot it stepped onto or -1 when nothing was ready, so true means a
    // new slot is now on show.
    return layer.TakeNextFrame() >= 0;
}

class LayerTest : public ::testing::Test {
protected:
    // The registry and configuration are reset before each test, so name and MixerSpeed lookups
    // start from an empty state.
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        // Each test gets names of its own: layers outlive objects while anything holds them.
        prefix_ = QString("T%1_").arg(counter_++);
    }
    QString prefix_;
    // Shared by every LayerTest in the process and never reset, it gives prefixes T0_, T1_, and so
    // on.
    static inline int counter_ = 0;
};

// Covers every program layer plus two subtitle numbers, and compares the whole control block with
// expectedBlock before checking the size of the ring mapping.
TEST_F(LayerTest, CreatedControlBlockIsByteExact)
{
    struct Case {
        std::uint8_t number;
        int width, height, aspect;
        QString name;
        QString shortName;
        std::uint8_t enabled;
    };
    // Every program layer is made enabled under its own number's names, whatever the count; the
    // subtitle layer and any number past it are made disabled under the subtitle layer's.
    std::vector<Case> cases;
    // Odd layers are made SD 16:9, even ones HD.
    for (int n = 0; n < ProgramLayers::Count; ++n) {
        // Odd numbers give 720 x 576 with aspect 1, even ones 1920 x 1080 with aspect 0, so both
        // sizes are checked against the same layout.
        const bool sd = n % 2 == 1;
        cases.push_back({std::uint8_t(n), sd ? 720 : 1920, sd ? 576 : 1080, sd ? 1 : 0, QString("Layer%1").arg(n),
                         QString("L%1").arg(n), 1});
    }
    cases.push_back({std::uint8_t(ProgramLayers::Subtitle), 1920, 1080, 0, "Subtitle", "S", 0});
    // A number three past the subtitle layer must still get the subtitle layer's names and be
    // disabled.
    cases.push_back({std::uint8_t(ProgramLayers::Subtitle + 3), 720, 576, 0, "Subtitle", "S", 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("layer %1, %2x%3").arg(c.number).arg(c.width).arg(c.height).toStdString());
        auto layer = TMemoryLayer::CreateOrOpen(c.width, c.height, c.aspect, prefix_, c.number);
        ASSERT_TRUE(layer->LastError().isEmpty()) << layer->LastError().toStdString();
        // For prefix T0_ and layer 3 the control block is "T0_3Data" and the ring is "T0_3".
        RawMapping raw(prefix_ + QString::number(c.number) + "Data");
        ASSERT_NE(raw.data(), nullptr);
        ASSERT_EQ(raw.size(), L::ControlBytes);
        const auto expected = expectedBlock(c.width, c.height, c.aspect, c.name, c.shortName, c.enabled);
        for (std::size_t i = 0; i < L::ControlBytes; ++i)
            ASSERT_EQ(raw.data()[i], expected[i]) << "byte " << i;
        RawMapping ring(prefix_ + QString::number(c.number));
        EXPECT_EQ(ring.size(), L::RingBytes);
    }
}

TEST_F(LayerTest, NamesComeFromRegistryAndAreWrittenBack)
{
    ASSERT_TRUE(ombrix::RegistryKey::create(DecklinkKey));
    ombrix::RegistryKey key(DecklinkKey);
    key.writeString("LayerName4", "Lower third");
    key.writeString("ShortLayerName4", "LT");
    // Layer 9 is expected to pick up the names stored under LayerName4 and ShortLayerName4, while
    // the setters below write under LayerName9 and ShortLayerName9.
    auto layer = TMemoryLayer::CreateOrOpen(1920, 1080, 0, prefix_, 9);
    EXPECT_EQ(layer->GetLayerName(), "Lower third");
    EXPECT_EQ(layer->GetShortName(), "LT");

    // A 40-character name is kept as 29 characters, and the registry gets the same cut value.
    layer->SetLayerName(QString(40, 'x'));
    EXPECT_EQ(layer->GetLayerName(), QString(29, 'x'));
    EXPECT_EQ(key.readString("LayerName9").value_or(QString()), QString(29, 'x'));
    // An empty name falls back to "Layer" plus the layer number rather than staying empty.
    layer->SetLayerName(QString());
    EXPECT_EQ(layer->GetLayerName(), "Layer9");
    layer->SetShortName("ABCDEF");
    EXPECT_EQ(layer->GetShortName(), "ABCD");
    EXPECT_EQ(key.readString("ShortLayerName9").value_or(QString()), "ABCD");
}

// Without the registry key, SetLayerName still changes the name in the block but must not create
// the key.
TEST_F(LayerTest, NameWriteBackNeedsAnExistingKey)
{
    auto layer = TMemoryLayer::CreateOrOpen(720, 576, 0, prefix_, 1);
    layer->SetLayerName("News");
    EXPECT_EQ(layer->GetLayerName(), "News");
    EXPECT_FALSE(ombrix::RegistryKey::exists(DecklinkKey)); // a wide string never creates the key
}

TEST_F(LayerTest, SecondCreatorOpensAndKeepsTheFirstLayer)
{
    // The first creator's size, aspect, name and one written frame must all survive a second
    // CreateOrOpen.
    auto first = TMemoryLayer::CreateOrOpen(720, 576, 1, prefix_, 2);
    first->SetLayerName("Sport");
    TBitmap32 frame = solid(720, 576, 0xFF102030);
    LayerRawAccess::WriteFrame(*first, &frame);

    // A different size is passed on purpose: opening an existing layer keeps its stored 720 x 576
    // and ignores the arguments.
    auto second = TMemoryLayer::CreateOrOpen(1920, 1080, 0, prefix_, 2);
    ASSERT_TRUE(second->LastError().isEmpty());
    EXPECT_EQ(second->GetWidth(), 720);
    EXPECT_EQ(second->GetHeight(), 576);
    EXPECT_EQ(second->GetAspectRatio(), 1);
    EXPECT_EQ(second->GetLayerName(), "Sport");
    // The first WriteFrame goes to the creator's write slot 2, and then advances the write index
    // to 3.
    EXPECT_EQ(slotPixel(*second, 2, 719, 575), 0xFF102030u);
    EXPECT_EQ(second->GetWriteIndex(), 3);
}

// Once the helper that created the layer has exited, the layer must be gone rather than left for
// others to open.
TEST_F(LayerTest, LayerLeftByExitedProcessesIsCreatedAfresh)
{
    // A helper creates the layer at SD, writes a frame and exits: nobody holds it any more.
    ASSERT_EQ(ombrix::test::runHelper("layer_helper", {"create-and-exit", prefix_, "5"}), 0);
    auto layer = TMemoryLayer::OpenExisting(prefix_, 5);
    EXPECT_FALSE(layer->LastError().isEmpty());
    // The error text is the data mapping's name, a colon and the system message for ENOENT.
    EXPECT_EQ(layer->LastError(), prefix_ + "5Data: " + ombrix::systemErrorMessage(ENOENT));

    auto fresh = TMemoryLayer::CreateOrOpen(1920, 1080, 0, prefix_, 5);
    ASSERT_TRUE(fresh->LastError().isEmpty());
    EXPECT_EQ(fresh->GetWidth(), 1920);
    // The fresh layer shows the creation state again: write slot 2 and a transparent frame in it.
    EXPECT_EQ(fresh->GetWriteIndex(), 2);
    EXPECT_TRUE(fresh->IsFrameEmpty(2));
}

// Every writer, setter and reader is called on a layer that failed to open. The getters must then
// return zero, an empty string or null, and the frame must count as empty.
TEST_F(LayerTest, FailedLayerIsASafeNoOp)
{
    auto layer = TMemoryLayer::OpenExisting(prefix_, 3);
    EXPECT_EQ(layer->LastError(), prefix_ + "3Data: " + ombrix::systemErrorMessage(ENOENT));
    TBitmap32 frame = solid(4, 4, 0xFFFFFFFF);
    LayerRawAccess::WriteFrame(*layer, &frame);
    LayerRawAccess::WriteFrameAt(*layer, 0, 0, &frame, 0);
    LayerRawAccess::FillFrame(*layer, 1);
    LayerWriter::Mix(*layer, &frame, 3, nullptr);
    LayerRawAccess::WaitFreeSlot(*layer);
    layer->SetOnAir(1);
    layer->SetLayerName("x");
    TBitmap32 out;
    layer->ReadFrame(0, out);
    EXPECT_EQ(layer->GetOnAir(), 0);
    EXPECT_EQ(layer->GetAudioDevice(), QString());
    EXPECT_EQ(layer->FrameAddress(0), nullptr);
    EXPECT_TRUE(layer->IsCurrentFrameEmpty());
}

TEST_F(LayerTest, IndexesAndFlagsWrapByFrameCount)
{
    auto layer = TMemoryLayer::CreateOrOpen(720, 576, 0, prefix_, 0);
    // With four frames, index 5 is stored as 5 mod 4 = 1, and slot 6 reads slot 2's flag.
    layer->SetReadIndex(5);
    EXPECT_EQ(layer->GetReadIndex(), 1);
    RawMapping raw(prefix_ + "0Data");
    raw.data()[L::SlotReady + 2] = 1;
    EXPECT_EQ(layer->GetSlotReady(6), 1);
    EXPECT_EQ(layer->FrameAddress(5), layer->FrameAddress(1));
}

TEST_F(LayerTest, WriteFrameCopiesOnlyTheOverlap)
{
    auto layer = TMemoryLayer::CreateOrOpen(720, 576, 0, prefix_, 0);
    // FillFrame fills write slot 2 and advances, so the write index is set back to 2 for the small
    // bitmap to land on the filled slot.
    LayerRawAccess::FillFrame(*layer, 0x11111111); // slot 2
    layer->SetWriteIndex(2);
    TBitmap32 small = solid(100, 50, 0xFFAA0000);
    LayerRawAccess::WriteFrame(*layer, &small);
    EXPECT_EQ(slotPixel(*layer, 2, 99, 49), 0xFFAA0000u);
    // Only the 100 x 50 overlap is copied, so column 100 and row 50 keep the fill.
    EXPECT_EQ(slotPixel(*layer, 2, 100, 49), 0x11111111u); // outside the bitmap: kept
    EXPECT_EQ(slotPixel(*layer, 2, 99, 50), 0x11111111u);

    TBitmap32 large = solid(1920, 1080, 0xFF00BB00);
    // This lands in slot 3 and is cut to the active 720 x 576; pixels beyond that stay as the
    // creator zeroed them.
    LayerRawAccess::WriteFrame(*layer, &large); // slot 3
    EXPECT_EQ(slotPixel(*layer, 3, 719, 575), 0xFF00BB00u);
    EXPECT_EQ(slotPixel(*layer, 3, 720, 575), 0u); // beyond the active size: untouched
    EXPECT_EQ(slotPixel(*layer, 3, 719, 576), 0u);

    // A null bitmap writes a transparent frame into slot 0 (3 + 1 wraps to 0), marks it ready and
    // moves the write index to 1.
    LayerRawAccess::WriteFrame(*layer, nullptr); // slot 0: a fully transparent frame
    EXPECT_TRUE(layer->IsFrameEmpty(0));
    EXPECT_EQ(layer->GetSlotReady(0), 1);
    EXPECT_EQ(layer->GetWriteIndex(), 1);
}

// WriteFrameAt places the bitmap at (x, y) in the full frame, clips it to the frame edges and
// fills every uncovered pixel with the given colour.
TEST_F(LayerTest, WriteFrameAtClipsAgainstTheWholeFrame)
{
    struct Case {
        const char* what;
        int x, y;
        int probeX, probeY;  // a frame pixel to check
        Color32 expected;
    };
    // The bitmap is 300 x 100 with its column number in the blue byte (mod 256) and opaque alpha.
    const Case cases[] = {
        {"right edge: left 120 columns land at 1800..1919", 1800, 10, 1919, 10, 0xFF000000u | 119},
        {"right edge: first column", 1800, 10, 1800, 10, 0xFF000000u},
        {"left edge: column 100 lands at 0", -100, 0, 0, 0, 0xFF000000u | 100},
        {"bottom edge, one row overlaps", 0, 1079, 5, 1079, 0xFF000000u | 5},
        {"outside: colour only", 2000, 0, 0, 0, 0xFF0000FFu},
    };
    // Column 119 carries 119 in its low byte, so a probe shows which bitmap column landed where.
    // At x = 1800 only 120 columns fit, which puts column 119 at 1919; at x = -100, column 100
    // lands at 0.
    TBitmap32 bitmap(300, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x)
            bitmap.SetPixel(x, y, 0xFF000000u | std::uint32_t(x & 0xFF));
    auto layer = TMemoryLayer::CreateOrOpen(1920, 1080, 0, prefix_, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each WriteFrameAt advances the write index, so the slot is taken before the call to know
        // where to probe.
        const int slot = layer->GetWriteIndex();
        LayerRawAccess::WriteFrameAt(*layer, c.x, c.y, &bitmap, 0xFF0000FF);
        EXPECT_EQ(slotPixel(*layer, slot, c.probeX, c.probeY), c.expected);
    }
}

TEST_F(LayerTest, IsFrameEmptySeesColourUnderZeroAlpha)
{
    auto layer = TMemoryLayer::CreateOrOpen(720, 576, 0, prefix_, 0);
    EXPECT_TRUE(layer->IsCurrentFrameEmpty());
    TBitmap32 frame(720, 576);
    // Alpha 0 with a non-zero colour must count as not empty: the whole pixel is tested, not only
    // its alpha byte.
    frame.SetPixel(719, 575, 0x00010000); // transparent but coloured
    LayerRawAccess::WriteFrame(*layer, &frame);
    EXPECT_FALSE(layer->IsFrameEmpty(2));
    TBitmap32 back;
    layer->ReadFrame(2, back);
    EXPECT_EQ(back.Width(), 720);
    EXPECT_EQ(back.Pixel(719, 575), 0x00010000u);
}

TEST_F(LayerTest, WaitFreeSlotEndsAtItsLimitWithoutAConsumer)
{
    // At creation slot 1 is on show and ready, and slot 2 is free.
    auto layer = TMemoryLayer::CreateOrOpen(720, 576, 0, prefix_, 0);
    // Slot 2 is free at creation; fill the ring so the write slot is the shown one.
    for (int i = 0; i < 3; ++i)
        LayerRawAccess::WriteFrame(*layer, nullptr);
    ASSERT_EQ(layer->GetSlotReady(layer->GetWriteIndex()), 1);
    const auto start = std::chrono::steady_clock::now();
    LayerRawAccess::WaitFreeSlot(*layer);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The wait must run out its full limit before giving up.
    EXPECT_GE(waited, std::chrono::milliseconds(160));
}

// A consumer thread that follows the compositor's rule and records what it shows.
struct Shown {
    std::uint8_t onAir;
    std::uint8_t evenAlpha;
    std::uint8_t oddAlpha;
};

class RecordingConsumer {
public:
    // The reader probes column 3 of the first two rows, one in each field.
    explicit RecordingConsumer(TMemoryLayer& layer)
        : reader_(layer, {QPoint(3, 0), QPoint(3, 1)})
    {
    }
    // Waits until the newest frame written has been shown, then stops and keeps what was shown.
    void stop()
    {
        // Must be called before shown is read, because shown is only filled here, from the
        // reader's record after it has stopped.
        EXPECT_TRUE(reader_.waitDrained());
        reader_.stop();
        shown.clear();
        for (const auto& frame : reader_.shown())
            shown.push_back({frame.onAir, std::uint8_t(frame.probes[0] >> 24), std::uint8_t(frame.probes[1] >> 24)});
    }
    // False when the machine starved the reader past the producer's wait for a free slot: the
    // producer then overwrote frames by design, and what was shown proves nothing.
    bool keptPace() const { return reader_.keptPace(); }
    std::vector<Shown> shown;

private:
    ombrix::test::LayerReader reader_;
};

// Runs a mix on a fresh layer and keeps what a reader showed, made again (a few times) when the
// machine starved the reader.
template <typename Run>
std::vector<Shown> showMix(Run run)
{
    std::vector<Shown> shown;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        bool keptPace = false;
        run(shown, keptPace);
        if (keptPace)
            break;
    }
    return shown;
}

TEST_F(LayerTest, MixFadesFieldByField)
{
    struct Case {
        const char* what;
        int speed;
        bool onAirBefore;
        bool withBitmap;
        std::vector<std::pair<int, int>> alphas; // (even row, odd row) per published frame
        std::uint8_t onAirAfter;
    };
    // Fade levels are n/(2S + 1) of 255, rounded. With S = 3 the out frames are (6/7, 5/7), (4/7,
    // 3/7), (2/7, 1/7) = (219, 182), (146, 109), (73, 36); the in frames mirror them and a full
    // frame ends, 2S + 1 frames in all. The even row leads going out and the odd row leads coming
    // in. From off air only the S in steps and the full frame run: S = 2 gives 51, 102, 153, 204,
    // then 255.
    const Case cases[] = {
        {"cut", 0, true, true, {{255, 255}}, 1},
        {"S=1 out and in", 1, true, true, {{170, 85}, {85, 170}, {255, 255}}, 1},
        {"S=3 out and in: 7 frames", 3, true, true,
         {{219, 182}, {146, 109}, {73, 36}, {36, 73}, {109, 146}, {182, 219}, {255, 255}}, 1},
        {"S=2 from off air: fade in only", 2, false, true, {{51, 102}, {153, 204}, {255, 255}}, 1},
        {"S=1 to nothing: faded frame, then the unfaded one queued off air", 1, true, false,
         {{170, 85}, {255, 255}}, 0},
        {"cut to nothing: only OnAir", 0, true, false, {}, 0},
    };
    std::uint8_t number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t onAirAfter = 0;
        const std::vector<Shown> shown = showMix([&](std::vector<Shown>& seen, bool& keptPace) {
            // number is taken by reference and bumped, so each retry gets a fresh layer.
            auto layer = TMemoryLayer::CreateOrOpen(720, 576, 0, prefix_, number++);
            TBitmap32 old = solid(720, 576, 0xFF336699);
            LayerRawAccess::WriteFrame(*layer, &old);
            // The old frame goes into slot 2 and is stepped onto, so the mix has a frame on show
            // to fade out from.
            advance(*layer); // show it
            layer->SetOnAir(c.onAirBefore ? 1 : 0);
            TBitmap32 fresh = solid(720, 576, 0xFF00FF00);
            RecordingConsumer consumer(*layer);
            LayerWriter::Mix(*layer, c.withBitmap ? &fresh : nullptr, c.speed, nullptr);
            consumer.stop();
            seen = consumer.shown;
            keptPace = consumer.keptPace();
            // OnAir is read after the reader stops, so it is the mix's final value.
            onAirAfter = layer->GetOnAir();
        });
        ASSERT_EQ(shown.size(), c.alphas.size());
        for (std::size_t i = 0; i < c.alphas.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(shown[i].evenAlpha, c.alphas[i].first);
            EXPECT_EQ(shown[i].oddAlpha, c.alphas[i].second);
        }
        EXPECT_EQ(onAirAfter, c.onAirAfter);
    }
}

// An alpha of 0 scales to 0 at every level, so a clear bitmap must stay clear through the whole
// fade.
TEST_F(LayerTest, MixKeepsTransparentPixelsTransparent)
{
    auto layer = TMemoryLayer::CreateOrOpen(720, 576, 0, prefix_, 0);
    TBitmap32 frame = solid(720, 576, 0x00FFFFFF);
    RecordingConsumer consumer(*layer);
    LayerWriter::Mix(*layer, &frame, 2, nullptr);
    consumer.stop();
    for (const Shown& s : consumer.shown) {
        EXPECT_EQ(s.evenAlpha, 0);
        EXPECT_EQ(s.oddAlpha, 0);
    }
}

// A speed of -1 makes Mix read MixerSpeed from the registry. A new layer is off air, so S + 1
// frames are shown: 1 gives 2, and 300 clamped to 255 gives 256. If 300 wrapped as a byte it would
// be 44 and give 45 frames.
TEST_F(LayerTest, MixerSpeedComesFromTheRegistryAndIsClamped)
{
    struct Case {
        const char* what;
        qint32 stored;
        std::size_t frames;
    };
    // From off air only the fade-in runs: S steps and the full frame.
    const Case cases[] = {
        {"one frame of mixing", 1, 2},
        {"300 is clamped to 255, not wrapped to 44", 300, 256},
    };
    ASSERT_TRUE(ombrix::RegistryKey::create(DecklinkKey));
    std::uint8_t number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ombrix::RegistryKey(DecklinkKey).writeInteger("MixerSpeed", c.stored);
        const std::vector<Shown> shown = showMix([&](std::vector<Shown>& seen, bool& keptPace) {
            auto layer = TMemoryLayer::CreateOrOpen(16, 16, 0, prefix_, number++);
            TBitmap32 frame = solid(16, 16, 0xFFFFFFFF);
            RecordingConsumer consumer(*layer);
            LayerWriter::Mix(*layer, &frame, -1, nullptr);
            consumer.stop();
            seen = consumer.shown;
            keptPace = consumer.keptPace();
        });
        EXPECT_EQ(shown.size(), c.frames);
    }
}

TEST_F(LayerTest, HostileControlBlockValuesStayInsideTheRing)
{
    struct Case {
        const char* what;
        std::uint8_t frameCount;
        std::uint16_t width, height;
        std::uint8_t readIndex, writeIndex;
        std::uint8_t expectedCount;
    };
    // A FrameCount of 0 or 200 must be read as 4, while 1 is kept. The indexes are far past the
    // ring, and the sizes are beyond 1920 x 1080.
    const Case cases[] = {
        {"FrameCount 0 is read as 4", 0, 720, 576, 1, 2, 4},
        {"FrameCount 200", 200, 720, 576, 77, 250, 4},
        {"Width 9999, Height 60000", 4, 9999, 60000, 3, 3, 4},
        {"FrameCount 1", 1, 1920, 1080, 9, 9, 1},
    };
    std::uint8_t number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The creator stays alive for the whole iteration, so the mapping still exists when
        // OpenExisting runs.
        auto creator = TMemoryLayer::CreateOrOpen(720, 576, 0, prefix_, number);
        {
            // The scope releases the raw view before the layer is reopened.
            RawMapping raw(prefix_ + QString::number(number) + "Data");
            raw.data()[L::FrameCount] = c.frameCount;
            std::memcpy(raw.data() + L::Width, &c.width, 2);
            std::memcpy(raw.data() + L::Height, &c.height, 2);
            raw.data()[L::ReadIndex] = c.readIndex;
            raw.data()[L::WriteIndex] = c.writeIndex;
            // Both name lengths claim 255, and the reader must cap them at 29 and 4.
            raw.data()[L::ShortNameLength] = 0xFF;
            raw.data()[L::LayerNameLength] = 0xFF;
        }
        auto layer = TMemoryLayer::OpenExisting(prefix_, number++);
        ASSERT_TRUE(layer->LastError().isEmpty());
        EXPECT_EQ(layer->CachedFrameCount(), c.expectedCount);
        EXPECT_LE(layer->GetWidth(), 1920);
        EXPECT_LE(layer->GetHeight(), 1080);
        EXPECT_LT(layer->GetWriteIndex(), layer->CachedFrameCount());
        EXPECT_LE(layer->GetLayerName().size(), 29);
        EXPECT_LE(layer->GetShortName().size(), 4);
        // A 2000 x 1200 bitmap, a negative position, slot 200 and slot -1 all reach past the ring;
        // each call must stay within the clamped size and count.
        TBitmap32 big = solid(2000, 1200, 0xFFFFFFFF);
        LayerRawAccess::WriteFrame(*layer, &big);
        LayerRawAccess::WriteFrameAt(*layer, -5, -5, &big, 0xFF000000);
        LayerRawAccess::FillFrame(*layer, 0);
        LayerWriter::Mix(*layer, &big, 1, nullptr);
        TBitmap32 out;
        layer->ReadFrame(200, out);
        EXPECT_LE(out.Width(), 1920);
        layer->IsFrameEmpty(-1);
    }
}

TEST_F(LayerTest, ProducerAndConsumerInTwoProcessesAgreeFrameByFrame)
{
    // The helper produces this many frames, each a solid 0xFF000000 | n for n = 1 .. 40.
    constexpr int Frames = 40;
    // A writer waits at most 160 ms for a slot and then takes it: a consumer starved that long
    // by the machine (not by the ring) may rightly miss a frame, and such a run proves nothing.
    // It is made again on a fresh layer.
    constexpr auto Starved = std::chrono::milliseconds(120);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        auto layer = TMemoryLayer::CreateOrOpen(1920, 1080, 0, prefix_, std::uint8_t(attempt));
        QProcess producer;
        producer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        producer.start(ombrix::test::helperPath("layer_helper"),
                       {"produce", prefix_, QString::number(attempt), QString::number(Frames)});
        ASSERT_TRUE(producer.waitForStarted(5000));

        // Follow the reader rule; every frame shown must be whole and the next number.
        int expected = 1;
        bool torn = false;
        bool skipped = false;
        auto longestGap = std::chrono::steady_clock::duration::zero();
        auto last = std::chrono::steady_clock::now();
        const auto deadline = last + std::chrono::seconds(30);
        while (expected <= Frames && std::chrono::steady_clock::now() < deadline) {
            if (advance(*layer)) {
                // After a step, the slot on show is the one at ReadIndex.
                const auto* slot = reinterpret_cast<const std::uint32_t*>(layer->FrameAddress(layer->GetReadIndex()));
                const std::uint32_t first = slot[0];
                // Every 97th word plus the last one is sampled. Any word that differs from the
                // first means the producer wrote the slot while it was on show.
                for (std::size_t i = 0; i < L::SlotBytes / 4; i += 97)
                    torn |= slot[i] != first;
                torn |= slot[L::SlotBytes / 4 - 1] != first;
                if (first != 0) { // 0: the creator's transparent slots
                    skipped |= first != (0xFF000000u | std::uint32_t(expected));
                    // Counting resumes from the number shown, so one gap is flagged once and does
                    // not fail every later frame.
                    expected = int(first & 0xFFFFFF) + 1;
                }
            }
            // The gap is measured over both the step's work and the sleep, so a stall in either
            // phase counts as starvation.
            const auto now = std::chrono::steady_clock::now();
            longestGap = std::max(longestGap, now - last);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            last = std::chrono::steady_clock::now();
            longestGap = std::max(longestGap, last - now);
        }

        // With the consumer gone, the producer's waits end at their limit: it still finishes.
        ASSERT_TRUE(producer.waitForFinished(20000));
        const QString output = QString::fromLocal8Bit(producer.readAllStandardOutput());
        EXPECT_EQ(producer.exitCode(), 0) << output.toStdString();
        // A failure is forgiven only when the consumer was starved past 120 ms and attempts are
        // left; on the last attempt the checks apply whatever the gap.
        if ((torn || skipped) && longestGap >= Starved && attempt < 3)
            continue;
        EXPECT_FALSE(torn);
        EXPECT_FALSE(skipped);
        EXPECT_EQ(expected, Frames + 1);
        // The four writes after the three released slots each wait out the whole limit (a
        // loaded machine may add more, never fewer).
        const int stalled = output.section(QStringLiteral("stalled waits: "), 1).trimmed().toInt();
        EXPECT_GE(stalled, 4) << output.toStdString();
        break;
    }
}

// The control panel and a playout program create the same layer at the same moment: whichever
// loses the race to the ring must not find it without its block, or with a block still empty.
TEST_F(LayerTest, TwoProcessesCreatingOneLayerBothGetItWhole)
{
    constexpr int Rounds = 200;
    bool existed = false;
    int error = 0;
    const QString barrierName = prefix_ + "Barrier";
    // The barrier is a 4096-byte shared block that both racers open by name; existed and error are
    // outputs of create.
    auto barrier = ombrix::SharedMemory::create(barrierName, 4096, existed, error);
    ASSERT_TRUE(barrier && barrier->map(4096)) << error;

    const QStringList args = {"race", prefix_ + "R", barrierName, QString::number(Rounds)};
    std::array<QProcess, 2> racers;
    for (QProcess& racer : racers) {
        racer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        racer.start(ombrix::test::helperPath("layer_helper"), args);
        ASSERT_TRUE(racer.waitForStarted(5000));
    }
    for (QProcess& racer : racers) {
        ASSERT_TRUE(racer.waitForFinished(90000));
        const QString output = QString::fromLocal8Bit(racer.readAllStandardOutput());
        EXPECT_EQ(racer.exitCode(), 0) << output.toStdString();
        // Each racer reports how many times it found the layer without its block or with an empty
        // block, and both must report zero.
        EXPECT_TRUE(output.contains("half-open: 0")) << output.toStdString();
    }
}

TEST_F(LayerTest, OpenOutputLayersStartsTheControlPanelThenCreatesTheRest)
{
    // A stand-in control panel on PATH that only leaves a mark: the layers are then created here.
    QTemporaryDir bin;
    const QString marker = bin.path() + "/started";
    // A script named OmbrixControlPanel is put first on PATH. It only appends a line to the marker
    // file, so the layers must then be created in this process.
    QFile script(bin.path() + "/OmbrixControlPanel");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QString("#!/bin/sh\necho started >> '%1'\n").arg(marker).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + oldPath);
    // The programs use the fixed names; keep them apart from other tests by a private prefix.
    const QByteArray oldPrefix = qgetenv("OMBRIX_IPC_PREFIX");
    // The prefix is appended to OMBRIX_IPC_PREFIX so the fixed layer names don't clash with other
    // tests.
    qputenv("OMBRIX_IPC_PREFIX", oldPrefix + prefix_.toLocal8Bit());

    ombrix::RegistryKey::create(DecklinkKey);
    // The output size comes from this format name: every program layer is expected at 1920 x 1080,
    // and the output is not SD 16:9.
    ombrix::RegistryKey(DecklinkKey).writeString("VideoFormatName", "1080i50 1920x1080 25 FPS");
    OpenOutputLayers(200);
    for (int i = 0; i < ProgramLayers::Count; ++i) {
        ASSERT_TRUE(OutputLayers[i]);
        EXPECT_TRUE(OutputLayers[i]->LastError().isEmpty());
        EXPECT_EQ(OutputLayers[i]->GetWidth(), 1920);
    }
    EXPECT_EQ(OutputWidth(), 1920);
    EXPECT_EQ(OutputHeight(), 1080);
    EXPECT_FALSE(IsOutputSD16x9());
    ASSERT_TRUE(ombrix::test::waitUntil("the started control panel's marker", [&] { return QFile::exists(marker); }));
    QFile mark(marker);
    ASSERT_TRUE(mark.open(QIODevice::ReadOnly));
    // The script appends, so a single line proves it was started exactly once.
    EXPECT_EQ(mark.readAll(), "started\n"); // once

    // Closing clears the layer table and sets the output size back to 720 x 576.
    CloseOutputLayers();
    EXPECT_FALSE(OutputLayers[0]);
    EXPECT_EQ(OutputWidth(), 720);
    EXPECT_EQ(OutputHeight(), 576);
    qputenv("PATH", oldPath);
    qputenv("OMBRIX_IPC_PREFIX", oldPrefix);
}

// GetFileWriteTime must fail for a directory and for a missing path, and succeed for a file; two
// reads of the same file must compare equal under SameFileTime.
TEST(LayerFileTime, WriteTimeOfFilesOnly)
{
    QTemporaryDir dir;
    std::int64_t t = 0;
    EXPECT_FALSE(GetFileWriteTime(dir.path(), t));
    EXPECT_FALSE(GetFileWriteTime(dir.path() + "/missing", t));
    QFile f(dir.path() + "/page.pgw");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    std::int64_t a = 0;
    ASSERT_TRUE(GetFileWriteTime(f.fileName(), a));
    EXPECT_GT(a, 116444736000000000LL);
    std::int64_t b = 0;
    GetFileWriteTime(f.fileName(), b);
    EXPECT_TRUE(SameFileTime(a, b));
}

} // namespace
