// The output device: card and mode lists, the stored settings, the keyer, the three circulating
// frames and what happens to each frame after the compositor filled it.
#include "controlpanel/output/TDecklinkDevice.h"
#include "controlpanel/output/TOutputCompositor.h"

#include "medialib/layers/OutputFrameRate.h"
#include "platform/system/Registry.h"
#include "platform/output/SoftwareOutputCard.h"

#include "support/TestEnvironment.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace ombrix;
using namespace std::chrono_literals;

namespace {

const QString Key = QString::fromLatin1(TDecklinkDevice::RegistryKey);
const QString PalText = QStringLiteral("PAL 720x576 25 FPS");

// A card that offers whatever modes a test gives it.
class FakeCard : public OutputCard {
public:
    QString displayName() const override { return QStringLiteral("Fake"); }
    // attrs is returned as set. CardAttributes is built as {internal keying, external keying}, and
    // the cases below show that order. std::nullopt stands for a card that reports no attributes
    // at all.
    std::optional<CardAttributes> attributes() const override { return attrs; }
    bool hasOutput() const override { return output; }
    std::vector<DisplayModeInfo> displayModes() const override { return modes; }
    // From here on, every output method returns null or false. This card can only feed
    // BuildModeList, never a running output.
    OutputKeyer* keyer() override { return nullptr; }
    OutputConfiguration* configuration() override { return nullptr; }
    bool enableVideoOutput(uint32_t) override { return false; }
    bool disableVideoOutput() override { return false; }
    OutputFramePtr createVideoFrame(int, int, int) override { return nullptr; }
    bool setScheduledFrameCompletionCallback(VideoOutputCallback*) override { return false; }
    bool setScreenPreviewCallback(ScreenPreviewCallback*) override { return false; }
    bool scheduleVideoFrame(const OutputFramePtr&, int64_t, int64_t, int64_t) override { return false; }
    bool startScheduledPlayback(int64_t, int64_t, double) override { return false; }
    bool stopScheduledPlayback(int64_t, int64_t) override { return false; }
    bool isScheduledPlaybackRunning() const override { return false; }

    // Left empty by default. A test sets it to say which keyers the card offers.
    std::optional<CardAttributes> attrs;
    bool output = true;
    std::vector<DisplayModeInfo> modes;
};

// Returns the whole Texts list, so EXPECT_EQ checks both the entries and their order.
QStringList texts(const TDecklinkMode& modes)
{
    return modes.Texts;
}

// The list BuildModeList falls back to when the card cannot be used: no card, no output, or no
// usable mode. All three entries run at 25 FPS.
const QStringList BuiltInTexts = {QStringLiteral("PAL 720x576 25 FPS"), QStringLiteral("720p25 1280x720 25 FPS"),
                                  QStringLiteral("1080i50 1920x1080 25 FPS")};

// Each test gets a fresh registry; the software card runs on a virtual clock with a frame tap.
class DeviceTest : public ::testing::Test {
protected:
    // freshConfigDir empties the registry, so every device built in a test starts as a new
    // installation. The driver factory builds the software card on a virtual clock. A tap depth of
    // 2 keeps the last two shown frames, and nextShown only reads the newest.
    void SetUp() override
    {
        test::freshConfigDir();
        registerOutputDriver(QString::fromLatin1(SoftwareOutputCard::DriverName), [] {
            auto card = std::make_unique<SoftwareOutputCard>(std::make_shared<VirtualOutputClock>());
            card->setFrameTapDepth(2);
            return card;
        });
    }
    // Unregistered so that the next SetUp registers its own factory and clock.
    void TearDown() override { unregisterOutputDriver(QString::fromLatin1(SoftwareOutputCard::DriverName)); }

    // The store and read helpers go straight to the registry, around the device. They set up
    // stored settings before a device is built, and they change a value behind a running device's
    // back.
    static void store(const char* name, const QString& value)
    {
        RegistryKey(Key).writeString(QString::fromLatin1(name), value);
    }
    static void store(const char* name, qint32 value)
    {
        RegistryKey(Key).writeInteger(QString::fromLatin1(name), value);
    }
    static std::optional<QString> storedText(const char* name)
    {
        return RegistryKey(Key).readString(QString::fromLatin1(name));
    }
    static std::optional<qint32> storedNumber(const char* name)
    {
        return RegistryKey(Key).readInteger(QString::fromLatin1(name));
    }
    // True for a value of any kind. A setter that deletes its value at the default makes this
    // false.
    static bool stored(const char* name)
    {
        return RegistryKey(Key).kind(QString::fromLatin1(name)) != RegistryKind::None;
    }

    // The virtual device never opens an output, so tests of settings alone run without a card
    // thread.
    static void selectVirtual() { store("VideoDeviceName", QString::fromLatin1(TDecklinkDevice::VirtualDeviceName)); }
    // Fixes both the card and its mode, so the open frames are 720x576. The frame handlers below
    // fill exactly that size.
    static void selectSoftwarePal()
    {
        store("VideoDeviceName", QString::fromLatin1(SoftwareOutputCard::DriverName));
        store("VideoFormatName", PalText);
    }

    static SoftwareOutputCard* card(const TDecklinkDevice& device)
    {
        // Null when the output is closed, as after StopOutput. It is also null when the open card
        // is not the software card.
        return dynamic_cast<SoftwareOutputCard*>(device.Output());
    }

    // The newest frame put on the output after at least `more` further frames were shown.
    static SoftwareOutputCard::TappedFrame nextShown(const TDecklinkDevice& device, uint64_t more = 6)
    {
        SoftwareOutputCard* output = card(device);
        EXPECT_NE(output, nullptr);
        // With no card there is nothing to wait on. The EXPECT above has already recorded the
        // failure.
        if (!output)
            return {};
        // Waits for `more` frames beyond those already completed, up to 10 s. Frames filled before
        // a setting changed have then left the output. A timeout fails the test, but the newest
        // tapped frame is still returned.
        EXPECT_TRUE(output->waitForShownFrames(output->completedFrames() + more, 10s));
        const auto tapped = output->tappedFrames();
        // An empty tap gives a default-built frame rather than reading past the end.
        return tapped.empty() ? SoftwareOutputCard::TappedFrame{} : tapped.back();
    }

    static uint32_t pixelAt(const SoftwareOutputCard::TappedFrame& frame, int x, int y)
    {
        uint32_t value = 0;
        // Pixels are 4 bytes each, row after row, width pixels per row. For x 10, y 3 in a
        // 720-wide frame the offset is (3 * 720 + 10) * 4 = 8680. The qsizetype cast happens
        // before the multiply, and memcpy makes no assumption about alignment.
        std::memcpy(&value, frame.pixels.constData() + (qsizetype(y) * frame.width + x) * 4, 4);
        return value;
    }
};

TEST(ModeList, UsableModesWithTheirTexts)
{
    FakeCard card;
    card.attrs = CardAttributes{true, false};
    // Of these nine modes, six are kept. NTSC, the 2048-wide 2K and the nameless mode are dropped.
    // 1080p23.98 stays even though its code is a bare number.
    card.modes = {
        {QStringLiteral("1080i50"), 1920, 1080, 1000, 25000, ModeHD1080i50},
        {QStringLiteral("720p50"), 1280, 720, 1000, 50000, ModeHD720p50},
        {QStringLiteral("PAL"), 720, 576, 1000, 25000, ModePAL},
        {QStringLiteral("NTSC"), 720, 486, 1001, 30000, ModeNTSC},
        {QStringLiteral("2K"), 2048, 1080, 1000, 24000, 100},
        {QString(), 1920, 1080, 1000, 25000, 101},
        {QStringLiteral("1080p29.97"), 1920, 1080, 1001, 30000, ModeHD1080p2997},
        {QStringLiteral("720p59.94"), 1280, 720, 1001, 60000, ModeHD720p5994},
        {QStringLiteral("1080p23.98"), 1920, 1080, 1001, 24000, 102},
    };
    TDecklinkMode modes;
    TDecklinkDevice::BuildModeList(&card, modes);
    // Each text is the name, width x height and the rate timeScale / frameDuration. 25000 / 1000
    // prints as 25, while 30000 / 1001 prints as 29.97 and 24000 / 1001 as 23.98.
    EXPECT_EQ(texts(modes), (QStringList{
                                QStringLiteral("1080i50 1920x1080 25 FPS"),
                                QStringLiteral("720p50 1280x720 50 FPS"),
                                QStringLiteral("PAL 720x576 25 FPS"),
                                QStringLiteral("1080p29.97 1920x1080 29.97 FPS"),
                                QStringLiteral("720p59.94 1280x720 59.94 FPS"),
                                QStringLiteral("1080p23.98 1920x1080 23.98 FPS"),
                            }));
    // Formats runs parallel to Texts. Index 3 is the fourth kept mode, 1080p29.97, not the fourth
    // mode the card listed.
    ASSERT_EQ(modes.Formats.size(), 6u);
    EXPECT_EQ(modes.Formats[3].DisplayMode, uint32_t(ModeHD1080p2997));
    EXPECT_EQ(modes.Formats[3].Width, 1920);
    EXPECT_EQ(modes.Formats[3].Height, 1080);
    // TimeScale keeps the card's own time scale (30000), not the rounded rate.
    EXPECT_EQ(modes.Formats[3].TimeScale, 30000);
    EXPECT_TRUE(modes.InternalKeying);
    EXPECT_FALSE(modes.ExternalKeying);
    // IndexOf counts in the kept list, where PAL is third.
    EXPECT_EQ(modes.IndexOf(QStringLiteral("pal 720X576 25 fps")), 2) << "names are found without regard to case";
}

TEST(ModeList, KeyingFlagsAndTheBuiltInList)
{
    const DisplayModeInfo pal{QStringLiteral("PAL"), 720, 576, 1000, 25000, ModePAL};
    // NTSC is the only mode of the last case, and NTSC is never kept. The card is then left with
    // nothing usable.
    const DisplayModeInfo ntsc{QStringLiteral("NTSC"), 720, 486, 1001, 30000, ModeNTSC};
    struct Case {
        const char* name;
        std::optional<CardAttributes> attrs;
        bool output;
        std::vector<DisplayModeInfo> modes;
        bool builtIn;
        bool internal;
        bool external;
    };
    // Whenever the built-in list is used (no output, or no usable mode), both keying flags come
    // out true, whatever the card reports. With attributes missing and a usable mode, neither flag
    // is set.
    const Case cases[] = {
        {"both keyers", CardAttributes{true, true}, true, {pal}, false, true, true},
        // External keying is asked only of a card that keys internally.
        {"external only", CardAttributes{false, true}, true, {pal}, false, false, false},
        {"no attributes", std::nullopt, true, {pal}, false, false, false},
        {"no output", CardAttributes{true, false}, false, {pal}, true, true, true},
        {"only unusable modes", CardAttributes{false, false}, true, {ntsc}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCard card;
        card.attrs = c.attrs;
        card.output = c.output;
        card.modes = c.modes;
        TDecklinkMode modes;
        TDecklinkDevice::BuildModeList(&card, modes);
        // True exactly when the list fell back to the built-in one.
        EXPECT_EQ(texts(modes) == BuiltInTexts, c.builtIn);
        EXPECT_EQ(modes.InternalKeying, c.internal);
        EXPECT_EQ(modes.ExternalKeying, c.external);
    }
    TDecklinkMode none;
    // A null card gets the built-in list as well.
    TDecklinkDevice::BuildModeList(nullptr, none);
    EXPECT_EQ(texts(none), BuiltInTexts);
    ASSERT_EQ(none.Formats.size(), 3u);
    EXPECT_EQ(none.Formats[0].DisplayMode, uint32_t(ModePAL));
    EXPECT_EQ(none.Formats[2].DisplayMode, uint32_t(ModeHD1080i50));
    EXPECT_EQ(none.Formats[1].Width, 1280);
    // Built-in formats carry no time scale (0). The frame-rate test below shows that their texts
    // still give 25/1.
    EXPECT_EQ(none.Formats[0].TimeScale, 0);
}

TEST_F(DeviceTest, NewInstallationSelectsTheFirstModeOfTheSoftwareCard)
{
    // Nothing is stored. The device lists the software card first and the virtual device second,
    // then chooses the first card and that card's first mode.
    TDecklinkDevice device;
    EXPECT_EQ(device.Devices.Names,
              (QStringList{QStringLiteral("Software Output"), QStringLiteral("Virtual DeckLink Device")}));
    const QStringList software = device.Devices.Modes(0).Texts;
    EXPECT_EQ(software.size(), 8) << "NTSC is not listed";
    EXPECT_EQ(software.value(0), QLatin1String("1080i50 1920x1080 25 FPS"));
    // The 29.97 FPS rate of a 1001 mode shows in the text even though the mode name reads 59.94.
    EXPECT_TRUE(software.contains(QLatin1String("1080i59.94 1920x1080 29.97 FPS")));
    EXPECT_TRUE(software.contains(PalText));
    // The virtual device has no card modes and shows the built-in list.
    EXPECT_EQ(device.Devices.Modes(1).Texts, BuiltInTexts);

    EXPECT_EQ(device.VideoDeviceName(), QLatin1String("Software Output"));
    EXPECT_EQ(device.VideoFormatName(), QLatin1String("1080i50 1920x1080 25 FPS"));
    EXPECT_EQ(device.GetWidth(), 1920);
    EXPECT_EQ(device.GetHeight(), 1080);
    // 25000 is the time scale of the software card's 1080i50 mode, the one chosen.
    EXPECT_EQ(device.GetTimeScale(), 25000);
    EXPECT_TRUE(device.SupportsInternalKeying());
    EXPECT_TRUE(device.SupportsExternalKeying());
    EXPECT_NE(device.ApiVersionText(), QLatin1String("Unknown"));
    EXPECT_TRUE(device.IsOutputOpen());
    EXPECT_EQ(device.AudioDevices.value(0), QLatin1String("Default DirectSound Device"));
    EXPECT_EQ(device.AudioDeviceName(), QLatin1String("Default DirectSound Device"));
    EXPECT_FALSE(stored("VideoDeviceName")) << "the defaults are not written";
}

// The playout learns the output's frame rate from the mode name stored here: every mode a card
// can list must come back as the card's own rate, the 1001 rates exactly.
TEST_F(DeviceTest, TheStoredModeTellsThePlayoutItsFrameRate)
{
    FakeCard card;
    // The software card's modes, plus five more, so that each rate appears with both a 1000 and a
    // 1001 frame duration.
    card.modes = SoftwareOutputCard::supportedModes();
    card.modes.push_back({QStringLiteral("1080p23.98"), 1920, 1080, 1001, 24000, 200});
    card.modes.push_back({QStringLiteral("1080p24"), 1920, 1080, 1000, 24000, 201});
    card.modes.push_back({QStringLiteral("1080p30"), 1920, 1080, 1000, 30000, 202});
    card.modes.push_back({QStringLiteral("1080p60"), 1920, 1080, 1000, 60000, 203});
    card.modes.push_back({QStringLiteral("1080p59.94"), 1920, 1080, 1001, 60000, 204});
    TDecklinkMode modes;
    TDecklinkDevice::BuildModeList(&card, modes);
    // Ten or more means the extra modes survived BuildModeList, not just the supported ones.
    ASSERT_GE(modes.Count(), 10);
    for (int i = 0; i < modes.Count(); ++i) {
        const QString text = modes.Texts.at(i);
        SCOPED_TRACE(text.toStdString());
        // Looks up the card mode this text was built from, by the code stored in the parallel
        // Formats entry.
        const auto mode = std::find_if(card.modes.begin(), card.modes.end(),
            [&](const DisplayModeInfo& m) { return m.code == modes.Formats[size_t(i)].DisplayMode; });
        ASSERT_NE(mode, card.modes.end());
        store("VideoFormatName", text);
        // OutputFrameRate takes no device. It works from the mode name just stored.
        const TFrameRate rate = OutputFrameRate();
        // The check is cross-multiplied so that fractions compare exactly. For 1080p29.97 a rate
        // of 30000/1001 gives 30000 * 1001 on both sides. A rounded 2997/100 would give 2997 *
        // 1001 = 2999997 against 30000 * 100 = 3000000 and fail.
        EXPECT_EQ(rate.Frames * mode->frameDuration, mode->timeScale * rate.Seconds)
            << rate.Frames << "/" << rate.Seconds;
    }
    // Every built-in text is 25 FPS, so each must come back as exactly 25/1.
    for (const QString& text : BuiltInTexts) {
        store("VideoFormatName", text);
        EXPECT_EQ(OutputFrameRate(), (TFrameRate {25, 1})) << text.toStdString();
    }
}

TEST_F(DeviceTest, StaleCardOrModeNamesAreReplacedAndWrittenBack)
{
    // Neither name is in the lists. Unlike the defaults of a new installation, the replacements
    // are written back.
    store("VideoDeviceName", QStringLiteral("Card That Left"));
    store("VideoFormatName", QStringLiteral("HD 4K 120 FPS"));
    TDecklinkDevice device;
    EXPECT_EQ(device.VideoDeviceName(), QLatin1String("Software Output"));
    EXPECT_EQ(device.VideoFormatName(), QLatin1String("1080i50 1920x1080 25 FPS"));
    EXPECT_EQ(storedText("VideoDeviceName"), QStringLiteral("Software Output"));
    EXPECT_EQ(storedText("VideoFormatName"), QStringLiteral("1080i50 1920x1080 25 FPS"));
}

TEST_F(DeviceTest, VirtualDeviceListsBuiltInModesAndNeverOpens)
{
    selectVirtual();
    // The stored mode is honoured on the virtual device, so the width becomes 1280 rather than the
    // first mode's 720.
    store("VideoFormatName", QStringLiteral("720p25 1280x720 25 FPS"));
    int frames = 0;
    int afterChange = 0;
    // The arguments are an event after a change, a preview event (left empty here) and the frame
    // handler. Neither counter may move, because the virtual device never runs an output.
    TDecklinkDevice device([&](TDecklinkDevice*) { ++afterChange; }, {},
                           [&](TDecklinkDevice*, uint8_t*) { ++frames; });
    EXPECT_EQ(device.GetWidth(), 1280);
    EXPECT_FALSE(device.IsOutputOpen());
    EXPECT_FALSE(device.OpenOutput());
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(afterChange, 0);
    EXPECT_EQ(device.ScheduledCount(), 0);
}

TEST_F(DeviceTest, StoredSettingsAreReadWithTheirRules)
{
    struct Case {
        const char* name;
        std::optional<QString> keyer;
        std::optional<qint32> videoWindow;
        uint8_t keyerType;
    };
    const Case cases[] = {
        {"absent keyer is external", std::nullopt, std::nullopt, TDecklinkDevice::KeyerExternal},
        {"capitals", QStringLiteral("INTERNAL"), 1, TDecklinkDevice::KeyerInternal},
        {"off", QStringLiteral("off"), 0, TDecklinkDevice::KeyerOff},
        {"external", QStringLiteral("External"), std::nullopt, TDecklinkDevice::KeyerExternal},
        {"other word", QStringLiteral("Both"), 1, TDecklinkDevice::KeyerOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the registry for each case, so one case's Keyer or VideoWindow cannot leak into
        // the next.
        test::freshConfigDir();
        selectVirtual();
        if (c.keyer)
            store("Keyer", *c.keyer);
        if (c.videoWindow)
            store("VideoWindow", *c.videoWindow);
        store("MixerLevel", 200);
        // A negative position is stored and read back as it is.
        store("TitlePosition", -12);
        TDecklinkDevice device;
        EXPECT_EQ(device.KeyerType(), c.keyerType);
        EXPECT_FALSE(device.VideoWindow()) << "one monitor: no preview window";
        EXPECT_EQ(device.MixerLevel(), 200);
        EXPECT_EQ(device.TitlePosition(), -12);
        // ExternalLevel is never stored in these cases, so it reads as 255.
        EXPECT_EQ(device.ExternalLevel(), 255);
    }
}

// Each setter stores a changed value and deletes it at its default.
TEST_F(DeviceTest, SettersStoreChangesAndDeleteDefaults)
{
    selectVirtual();
    TDecklinkDevice device;
    struct Case {
        const char* name;
        std::function<void(TDecklinkDevice&)> setValue;
        qint32 storedValue;
        std::function<void(TDecklinkDevice&)> setDefault;
    };
    // The defaults that delete the value are 0 for the numbers, 255 for MixerLevel and false for
    // the flags. SetReferenceTiming stores under ReferenceOutputTiming, and c.name holds the
    // stored name.
    const Case cases[] = {
        {"MixerComPort", [](auto& d) { d.SetMixerComPort(3); }, 3, [](auto& d) { d.SetMixerComPort(0); }},
        {"MixerLevel", [](auto& d) { d.SetMixerLevel(128); }, 128, [](auto& d) { d.SetMixerLevel(255); }},
        {"MixerSpeed", [](auto& d) { d.SetMixerSpeed(12); }, 12, [](auto& d) { d.SetMixerSpeed(0); }},
        {"Mirror", [](auto& d) { d.SetMirror(true); }, 1, [](auto& d) { d.SetMirror(false); }},
        {"AspectRatio", [](auto& d) { d.SetAspectRatio(true); }, 1, [](auto& d) { d.SetAspectRatio(false); }},
        {"AlphaPosition", [](auto& d) { d.SetAlphaPosition(-4); }, -4, [](auto& d) { d.SetAlphaPosition(0); }},
        {"TitlePosition", [](auto& d) { d.SetTitlePosition(10); }, 10, [](auto& d) { d.SetTitlePosition(0); }},
        {"VideoWindow", [](auto& d) { d.SetVideoWindow(true); }, 1, [](auto& d) { d.SetVideoWindow(false); }},
        {"RemoveFirstPixel", [](auto& d) { d.SetRemoveFirstPixel(true); }, 1,
         [](auto& d) { d.SetRemoveFirstPixel(false); }},
        {"ReferenceOutputTiming", [](auto& d) { d.SetReferenceTiming(-7); }, -7,
         [](auto& d) { d.SetReferenceTiming(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setValue(device);
        EXPECT_EQ(storedNumber(c.name), c.storedValue);
        // Setting the same value again writes nothing: a value changed behind the device's back stays.
        store(c.name, 99);
        // The stored 99 stays, so the setter compares against the value the device holds in
        // memory, not the stored one.
        c.setValue(device);
        EXPECT_EQ(storedNumber(c.name), 99);
        // The held value is still the non-default one, so going back to the default is a change
        // and the value is deleted.
        c.setDefault(device);
        EXPECT_FALSE(stored(c.name));
    }

    // The keyer is stored by name, and the default (External) by deleting it; the store follows
    // the change a moment later.
    int keyerChanges = 0;
    // OnKeyerChange is a public member, so a handler can be set after construction.
    device.OnKeyerChange = [&](TDecklinkDevice*) { ++keyerChanges; };
    device.SetKeyerMode(TDecklinkDevice::KeyerInternal);
    EXPECT_TRUE(ombrix::test::waitFor([] { return storedText("Keyer") == QStringLiteral("Internal"); }))
        << "Keyer stored as Internal";
    device.SetKeyerMode(TDecklinkDevice::KeyerOff);
    EXPECT_TRUE(ombrix::test::waitFor([] { return storedText("Keyer") == QStringLiteral("Off"); }))
        << "Keyer stored as Off";
    // Setting Off twice makes the second call no change at all.
    device.SetKeyerMode(TDecklinkDevice::KeyerOff);
    EXPECT_EQ(keyerChanges, 2) << "no event without a change";
    device.SetKeyerMode(TDecklinkDevice::KeyerExternal);
    EXPECT_TRUE(ombrix::test::waitFor([] { return !stored("Keyer"); })) << "Keyer deleted for External";
    EXPECT_EQ(keyerChanges, 3);

    // The format and audio names are stored at once, with no wait.
    device.SetVideoFormatName(PalText);
    EXPECT_EQ(storedText("VideoFormatName"), PalText);
    device.SetAudioDeviceName(QStringLiteral("Speakers"));
    EXPECT_EQ(storedText("AudioDeviceName"), QStringLiteral("Speakers"));
}

TEST_F(DeviceTest, KeyerLevelAndTheCardsKeyer)
{
    struct Case {
        uint8_t mixer;
        uint8_t external;
        uint8_t level;
    };
    // The levels fit mixer times external divided by 256, with 255 passing the other level through
    // unchanged. 128 * 128 / 256 = 64. 254 * 254 / 256 = 252.02 gives 252. 255 with 40 gives 40,
    // and 0 with anything gives 0.
    const Case cases[] = {{255, 255, 255}, {255, 40, 40}, {90, 255, 90}, {128, 128, 64}, {0, 200, 0}, {254, 254, 252}};

    // Internal is stored before construction, so the card is opened with its keyer already
    // internal.
    store("Keyer", QStringLiteral("Internal"));
    selectSoftwarePal();
    TDecklinkDevice device;
    SoftwareOutputCard* output = card(device);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->keyerState(), SoftwareOutputCard::KeyerState::Internal);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mixer) << " x " << int(c.external));
        device.SetMixerLevel(c.mixer);
        device.SetExternalLevel(c.external);
        EXPECT_EQ(device.KeyerLevel(), c.level);
        EXPECT_EQ(output->keyerLevel(), c.level) << "the card's keyer follows";
    }
    device.SetKeyerMode(TDecklinkDevice::KeyerOff);
    EXPECT_EQ(output->keyerState(), SoftwareOutputCard::KeyerState::Off);
    device.SetKeyerMode(TDecklinkDevice::KeyerExternal);
    EXPECT_EQ(output->keyerState(), SoftwareOutputCard::KeyerState::External);
    // The reference timing is passed on to the card, not only stored.
    device.SetReferenceTiming(5);
    EXPECT_EQ(output->referenceTimingOffset(), 5);
}

// Three frames go round: filled before playback starts, then refilled as each comes back.
TEST_F(DeviceTest, ThreeFramesCirculateAfterPreRoll)
{
    selectSoftwarePal();
    std::mutex mutex;
    std::vector<std::pair<std::thread::id, uint8_t*>> calls;
    // Calls are recorded with their thread and buffer. The card's thread adds to the list while
    // the test thread reads it, hence the mutex.
    TDecklinkDevice device({}, {}, [&](TDecklinkDevice* d, uint8_t* buffer) {
        EXPECT_NE(d, nullptr);
        std::lock_guard lock(mutex);
        calls.emplace_back(std::this_thread::get_id(), buffer);
    });
    {
        std::lock_guard lock(mutex);
        // Pre-roll fills at least three frames before the constructor returns.
        ASSERT_GE(calls.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(calls[size_t(i)].first, std::this_thread::get_id()) << "pre-roll runs on the starting thread";
    }
    // Thirty shown frames give many rounds of the three buffers.
    ASSERT_TRUE(card(device)->waitForShownFrames(30, 10s));
    device.StopOutput();
    EXPECT_FALSE(device.IsOutputOpen());

    std::lock_guard lock(mutex);
    std::set<uint8_t*> buffers;
    for (size_t i = 0; i < calls.size(); ++i) {
        buffers.insert(calls[i].second);
        if (i >= 3) {
            // Each buffer comes back three calls later, in the order the buffers went out: A, B,
            // C, A, B, C.
            ASSERT_EQ(calls[i].second, calls[i - 3].second) << "call " << i;
        }
    }
    EXPECT_EQ(buffers.size(), 3u);
    EXPECT_NE(calls[3].first, std::this_thread::get_id()) << "later frames come from the card";
    // Every filled frame was scheduled once. After StopOutput no more calls come, so both counts
    // are final.
    EXPECT_EQ(device.ScheduledCount(), int64_t(calls.size()));
}

// The setup dialog changes the selection on the GUI thread while the card's thread fills frames:
// the frame handler works with the size of the open card's frames, which a new mode name does
// not change until the card is reopened.
TEST_F(DeviceTest, FramesKeepTheOpenSizeWhileTheSelectionChanges)
{
    selectSoftwarePal();
    TDecklinkDevice device;
    ASSERT_NE(card(device), nullptr);
    EXPECT_EQ(device.FrameWidth(), 720);
    EXPECT_EQ(device.FrameHeight(), 576);
    const QString hd = QStringLiteral("1080i50 1920x1080 25 FPS");
    // Checks that the HD mode is in the open card's list before it is selected.
    ASSERT_GE(device.Devices.Modes(device.Devices.IndexOf(device.VideoDeviceName())).IndexOf(hd), 0);
    device.SetVideoFormatName(hd);
    EXPECT_EQ(device.GetWidth(), 1920) << "the selection changed";
    EXPECT_EQ(device.FrameWidth(), 720) << "the open frames did not";

    // A frame of the open size inside a buffer large enough for the new selection: nothing past
    // the frame may be written.
    const size_t frameBytes = size_t(720) * 576 * 4;
    // Big enough for the new 1920x1080 selection and filled with 0xA5. Any write past the 720 *
    // 576 * 4 = 1658880 bytes of the open frame then shows.
    std::vector<uint8_t> memory(size_t(1920) * 1080 * 4, 0xA5);
    TOutputCompositor compositor;
    // No layers are set on this compositor, and it writes zeros over exactly the open frame's
    // size.
    compositor.RenderOutputFrame(&device, memory.data());
    EXPECT_TRUE(std::all_of(memory.begin(), memory.begin() + std::ptrdiff_t(frameBytes), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(memory.begin() + std::ptrdiff_t(frameBytes), memory.end(), [](uint8_t b) { return b == 0xA5; }));

    device.StopOutput();
    // The stop sets the open frame size to 0, so the compositor writes nothing.
    EXPECT_EQ(device.FrameWidth(), 0);
    std::fill(memory.begin(), memory.end(), 0xA5);
    compositor.RenderOutputFrame(&device, memory.data());
    EXPECT_EQ(memory.front(), 0xA5) << "a closed card has no frame to fill";
    // Reopening uses the current selection, so the frames become 1920x1080.
    device.StartOutput();
    EXPECT_EQ(device.FrameWidth(), 1920);
    EXPECT_EQ(device.FrameHeight(), 1080);
}

// The main window sets its handler after the device started; it may be replaced while frames flow.
TEST_F(DeviceTest, HandlerSetWhileFramesFlow)
{
    selectSoftwarePal();
    TDecklinkDevice device;
    SoftwareOutputCard* output = card(device);
    ASSERT_NE(output, nullptr);
    // The handler is swapped only once the card thread is calling it.
    ASSERT_TRUE(output->waitForShownFrames(5, 10s));
    std::atomic<int> calls[2] = {0, 0};
    for (int i = 0; i < 200; ++i) {
        std::atomic<int>& counter = calls[i % 2];
        // Each handler owns heap memory that is freed when the next assignment replaces it, while
        // the card thread may be calling the handler it replaces.
        device.OnFrame = [&counter, payload = std::vector<int>(32, i)](TDecklinkDevice*, uint8_t*) {
            counter += payload.front() >= 0 ? 1 : 0;
        };
        std::this_thread::yield();
    }
    device.OnFrame = [&](TDecklinkDevice*, uint8_t* buffer) {
        ++calls[0];
        // Writes only the first pixel, whose four bytes read back as 0x40404040.
        std::memset(buffer, 0x40, 4);
    };
    const SoftwareOutputCard::TappedFrame frame = nextShown(device);
    EXPECT_EQ(pixelAt(frame, 0, 0), 0x40404040u);
    EXPECT_GT(calls[0].load(), 0);
    // OnFrame can be emptied, and it then tests false.
    device.OnFrame = nullptr;
    EXPECT_FALSE(device.OnFrame);
}

// The preview event sees every frame put on the output, after the adjustments.
TEST_F(DeviceTest, PreviewEventGetsTheShownFrames)
{
    selectSoftwarePal();
    std::atomic<int> previews{0};
    std::atomic<bool> sizeRight{true};
    std::atomic<uint32_t> firstPixel{0};
    TDecklinkDevice device(
        {},
        [&](int width, int height, const uint8_t* bytes) {
            sizeRight = sizeRight && width == 720 && height == 576;
            uint32_t pixel = 0;
            std::memcpy(&pixel, bytes, 4);
            firstPixel = pixel;
            ++previews;
        },
        [](TDecklinkDevice*, uint8_t* buffer) { std::memset(buffer, 0x33, 720 * 576 * 4); });
    // Removal happens after the handler. The preview seeing 0 shows that it gets the adjusted
    // frame.
    device.SetRemoveFirstPixel(true);
    nextShown(device);
    // The preview runs on the card's own preview thread: give it time to catch up with the output.
    for (int i = 0; i < 200 && previews.load() < 6; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(previews.load(), 6);
    EXPECT_TRUE(sizeRight);
    EXPECT_EQ(firstPixel.load(), 0u);
    // The stop takes the preview callback off the card under the lock its thread draws with, and
    // the card goes with its thread: once it is gone, nothing is left that could call a preview.
    device.StopOutput();
    // Counted after the stop. Any preview arriving later would raise the count.
    const int stopped = previews;
    ASSERT_EQ(device.Output(), nullptr) << "the card outlives the stop";
    EXPECT_EQ(previews.load(), stopped) << "no preview after the output stopped";
}

// A reference for one row: the pixel that ends up at x after a shift of n, or 0.
uint32_t shiftedPixel(const std::vector<uint32_t>& row, int x, int n)
{
    // The pixel at x came from x - n. In a row of 7 shifted by 2, x 0 and 1 get 0 and x 2 gets
    // row[0]. Shifted by -3, x 0 gets row[3] and x 4 to 6 get 0. A shift of 7 or -20 leaves the
    // whole row 0.
    const int from = x - n;
    return from >= 0 && from < int(row.size()) ? row[size_t(from)] : 0;
}

TEST(FrameAdjustments, ShiftMirrorAndFirstColumn)
{
    // The width is odd, so the mirror has a middle column that stays in place.
    constexpr int Width = 7;
    constexpr int Height = 3;
    std::vector<uint32_t> source(Width * Height);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = 0xA0000000u | uint32_t(i + 1) * 0x010101u; // alpha A0, a distinct colour per pixel

    enum Kind { Shift, Alpha, Mirror, FirstColumn };
    struct Case {
        const char* name;
        Kind kind;
        int n;
    };
    const Case cases[] = {
        {"shift 0", Shift, 0},          {"shift right 2", Shift, 2},     {"shift left 3", Shift, -3},
        {"shift width - 1", Shift, 6},  {"shift by width", Shift, 7},    {"shift left past width", Shift, -20},
        {"alpha right 2", Alpha, 2},    {"alpha left 1", Alpha, -1},     {"alpha by width", Alpha, 7},
        {"alpha left past width", Alpha, -9}, {"mirror", Mirror, 0},    {"first column", FirstColumn, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> frame = source;
        // The adjustments take bytes, 4 per pixel. Keeping the frame as uint32_t lets each pixel
        // be compared whole.
        auto* bytes = reinterpret_cast<uint8_t*>(frame.data());
        switch (c.kind) {
        case Shift: TDecklinkDevice::ShiftFrame(bytes, Width, Height, c.n); break;
        case Alpha: TDecklinkDevice::ShiftAlpha(bytes, Width, Height, c.n); break;
        case Mirror: TDecklinkDevice::MirrorFrame(bytes, Width, Height); break;
        case FirstColumn: TDecklinkDevice::ClearFirstColumn(bytes, Width, Height); break;
        }
        for (int y = 0; y < Height; ++y) {
            const std::vector<uint32_t> row(source.begin() + y * Width, source.begin() + (y + 1) * Width);
            for (int x = 0; x < Width; ++x) {
                uint32_t expected = row[size_t(x)];
                switch (c.kind) {
                case Shift: expected = shiftedPixel(row, x, c.n); break;
                // Only the alpha byte moves. With a shift of 2, x 1 keeps its colour and takes
                // alpha 0 from outside the row.
                case Alpha: expected = (expected & 0x00FFFFFFu) | (shiftedPixel(row, x, c.n) & 0xFF000000u); break;
                case Mirror: expected = row[size_t(Width - 1 - x)]; break;
                case FirstColumn: expected = x == 0 ? 0 : expected; break;
                }
                ASSERT_EQ(frame[size_t(y * Width + x)], expected) << "pixel " << x << ", row " << y;
            }
        }
    }
}

// After the frame handler: cleared when black or disabled, else shifted, mirrored and trimmed.
TEST_F(DeviceTest, EveryFrameIsAdjustedAfterTheHandler)
{
    selectSoftwarePal();
    TDecklinkDevice device({}, {}, [](TDecklinkDevice*, uint8_t* buffer) {
        // Opaque, with each pixel's column in its colour bytes.
        auto* pixels = reinterpret_cast<uint32_t*>(buffer);
        for (int y = 0; y < 576; ++y)
            for (int x = 0; x < 720; ++x)
                pixels[y * 720 + x] = 0xFF000000u | uint32_t(x + 1);
    });
    const auto column = [](int x) { return 0xFF000000u | uint32_t(x + 1); };

    SoftwareOutputCard::TappedFrame frame = nextShown(device);
    EXPECT_EQ(pixelAt(frame, 0, 0), column(0));
    EXPECT_EQ(pixelAt(frame, 719, 575), column(719));

    // The whole frame moves 10 pixels right, and pixel 10 shows column 0.
    device.SetTitlePosition(10);
    frame = nextShown(device);
    EXPECT_EQ(pixelAt(frame, 9, 3), 0u) << "vacated pixels are transparent black";
    EXPECT_EQ(pixelAt(frame, 10, 3), column(0));
    device.SetTitlePosition(0);

    // The alpha shift is not applied with the internal keyer, only with the external one below.
    device.SetKeyerMode(TDecklinkDevice::KeyerInternal);
    device.SetAlphaPosition(4);
    frame = nextShown(device);
    EXPECT_EQ(pixelAt(frame, 0, 5), column(0)) << "no alpha shift with the internal keyer";
    device.SetKeyerMode(TDecklinkDevice::KeyerExternal);
    frame = nextShown(device);
    // Pixel 3 takes its alpha from x -1, outside the row, so 0. Pixel 4 takes alpha from pixel 0,
    // which is also 0xFF, so it is unchanged.
    EXPECT_EQ(pixelAt(frame, 3, 5), column(3) & 0x00FFFFFFu) << "key moved right, colour stays";
    EXPECT_EQ(pixelAt(frame, 4, 5), column(4));
    device.SetAlphaPosition(0);

    device.SetMirror(true);
    device.SetRemoveFirstPixel(true);
    frame = nextShown(device);
    EXPECT_EQ(pixelAt(frame, 0, 7), 0u);
    // The mirror puts column 719 at pixel 0 and 718 at pixel 1. Only then is pixel 0 cleared, so
    // the order is mirror first, then clear.
    EXPECT_EQ(pixelAt(frame, 1, 7), column(718)) << "mirrored, then the first pixel cleared";
    device.SetMirror(false);
    device.SetRemoveFirstPixel(false);

    // SetOutputBlack clears the whole frame. Releasing it brings the handler's picture back.
    device.SetOutputBlack(true);
    frame = nextShown(device);
    EXPECT_TRUE(std::all_of(frame.pixels.begin(), frame.pixels.end(), [](char b) { return b == 0; }));
    device.SetOutputBlack(false);
    frame = nextShown(device);
    EXPECT_EQ(pixelAt(frame, 0, 0), column(0));

    // OutputDisabled is a public member and is read for each frame.
    device.OutputDisabled = true;
    frame = nextShown(device);
    EXPECT_TRUE(std::all_of(frame.pixels.begin(), frame.pixels.end(), [](char b) { return b == 0; }));
}

// A handler that fails leaves a cleared frame on the output, and the output keeps running.
TEST_F(DeviceTest, FailingFrameHandlerStillSchedulesAClearedFrame)
{
    selectSoftwarePal();
    std::atomic<int> calls{0};
    TDecklinkDevice device({}, {}, [&](TDecklinkDevice*, uint8_t* buffer) {
        ++calls;
        // Fills the first 100 rows with 0xFF before throwing.
        std::memset(buffer, 0xFF, 720 * 4 * 100); // half-written when it fails
        // Even calls throw a std::exception, odd calls an int. Both are caught, and neither stops
        // the card.
        if (calls % 2 == 0)
            throw std::runtime_error("layer vanished");
        throw 42;
    });
    SoftwareOutputCard* output = card(device);
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(output->waitForShownFrames(20, 10s)) << "the output stopped";
    const SoftwareOutputCard::TappedFrame frame = nextShown(device);
    // None of the 0xFF rows reach the output.
    EXPECT_TRUE(std::all_of(frame.pixels.begin(), frame.pixels.end(), [](char b) { return b == 0; }));
    EXPECT_GE(calls.load(), 20);
    // Every call throws, so failures keep pace with calls.
    EXPECT_GE(device.FrameFailures(), 20);
}

} // namespace
