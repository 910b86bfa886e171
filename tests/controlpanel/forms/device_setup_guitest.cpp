// The device setup dialog: opening it changes nothing, every control reaches its setter and the
// stored value at once, the mode and card lists restart the output, and the counters follow the
// device on the GUI thread.
#include "controlpanel/links/SerialLine.h"
#include "controlpanel/output/TDecklinkDevice.h"
#include "controlpanel/forms/TDeviceSetup.h"

#include "platform/system/Registry.h"
#include "platform/output/SoftwareOutputCard.h"

#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using controlpanel::TDeviceSetup;

using namespace ombrix;

namespace {

// The registry key under which the device keeps its settings; every store and stored helper below
// reads or writes values under it.
const QString Key = QString::fromLatin1(TDecklinkDevice::RegistryKey);
// The mode's full item text: the dialog's mode list is searched for it with exact matching
// (findText), so it must equal an entry word for word.
const QString PalText = QStringLiteral("PAL 720x576 25 FPS");
// The one name is used both as the card's display name and as its driver registration name, so the
// name chosen in the card list finds this driver.
const QString PlainCardName = QStringLiteral("Plain Card");

// A software card that cannot key.
class PlainCard : public SoftwareOutputCard {
public:
    using SoftwareOutputCard::SoftwareOutputCard;
    QString displayName() const override { return PlainCardName; }
    // Both attributes are false; the keyer test expects a card built this way to disable the
    // internal and external keyer buttons and to hide both mixing groups.
    std::optional<CardAttributes> attributes() const override { return CardAttributes{false, false}; }
};

using test::waitFor;

// Each test builds its own device and dialog from values written into a fresh configuration
// directory, so no setting carries over from one test to the next.
class SetupTest : public ::testing::Test {
protected:
    // Both drivers are registered before any device is built, because a device picks its card by
    // the stored VideoDeviceName and would find no factory otherwise.
    void SetUp() override
    {
        test::freshConfigDir();
        registerOutputDriver(QString::fromLatin1(SoftwareOutputCard::DriverName),
                             [] { return std::make_unique<SoftwareOutputCard>(std::make_shared<VirtualOutputClock>()); });
        registerOutputDriver(PlainCardName,
                             [] { return std::make_unique<PlainCard>(std::make_shared<VirtualOutputClock>()); });
        // Mixer ports point at paths that do not exist, so no test opens a real serial port.
        for (int n = 1; n <= 8; ++n)
            RegistryKey(QString::fromLatin1(SerialPortsKey))
                .writeString(QStringLiteral("COM%1").arg(n), QStringLiteral("/nonexistent/ombrix-tty%1").arg(n));
    }
    // Takes away exactly the two drivers SetUp registered, so the next test starts with only the
    // drivers it registers itself.
    void TearDown() override
    {
        unregisterOutputDriver(QString::fromLatin1(SoftwareOutputCard::DriverName));
        unregisterOutputDriver(PlainCardName);
    }

    // The QString overload writes a text value; the qint32 overload below writes a number, so
    // store("Mirror", 1) keeps an integer and store("Keyer", ...) keeps a string.
    static void store(const char* name, const QString& value)
    {
        RegistryKey(Key).writeString(QString::fromLatin1(name), value);
    }
    static void store(const char* name, qint32 value) { RegistryKey(Key).writeInteger(QString::fromLatin1(name), value); }
    static std::optional<qint32> storedNumber(const QString& name) { return RegistryKey(Key).readInteger(name); }
    static std::optional<QString> storedText(const QString& name) { return RegistryKey(Key).readString(name); }
    // True for a value of any kind, so a check that a default deleted its value passes only when
    // nothing at all is left under the name.
    static bool stored(const QString& name) { return RegistryKey(Key).kind(name) != RegistryKind::None; }

    // A software card in PAL opens a real output at 720x576, which the mode, counter and restart
    // tests need.
    static void selectSoftwarePal()
    {
        store("VideoDeviceName", QString::fromLatin1(SoftwareOutputCard::DriverName));
        store("VideoFormatName", PalText);
    }
    // The virtual device opens no output (the card-change test checks that Output() is null), so
    // tests that need no frames use it.
    static void selectVirtual() { store("VideoDeviceName", QString::fromLatin1(TDecklinkDevice::VirtualDeviceName)); }

    // Returns the first item whose text contains part, or -1 when none does; the full text of a
    // mode is not known ahead of time, only part of it, such as "1920x1080".
    static int indexContaining(QComboBox* box, const QString& part)
    {
        for (int i = 0; i < box->count(); ++i) {
            if (box->itemText(i).contains(part))
                return i;
        }
        return -1;
    }
};

// Every control calls its setter: the device's field and the stored value change at once, and the
// value is deleted again when the control returns to the default.
TEST_F(SetupTest, EachControlStoresItsSettingAndDeletesItAtTheDefault)
{
    // Values are stored before the device is built, so it starts from them; here only the device
    // name is stored, so every other setting begins at its default.
    selectVirtual();
    TDecklinkDevice device;
    TDeviceSetup setup(nullptr, &device);

    using Action = std::function<void(TDeviceSetup&)>;
    using Check = std::function<bool(const TDecklinkDevice&)>;
    // One row per control: the action that moves it away from its default, what must be stored,
    // how the device must read, and the action that brings it back.
    struct Case {
        const char* value;
        Action set;
        // For each row exactly one of number and text is set; the text rows are the keyer, whose
        // stored value arrives later than the others.
        std::optional<qint32> number; // the stored number after set, or
        std::optional<QString> text;  // the stored text after set
        Check changed;
        Action reset; // back to the default: the value is deleted
        Check restored;
    };
    // Both keyer rows reset by clicking External, because External is the keyer default whose
    // stored value is deleted.
    const Case cases[] = {
        {"MixerLevel", [](auto& s) { s.MixLevel->setValue(128); }, 128, {},
         [](auto& d) { return d.MixerLevel() == 128; }, [](auto& s) { s.MixLevel->setValue(255); },
         [](auto& d) { return d.MixerLevel() == 255; }},
        {"MixerSpeed", [](auto& s) { s.MixSpeed->setValue(25); }, 25, {},
         [](auto& d) { return d.MixerSpeed() == 25; }, [](auto& s) { s.MixSpeed->setValue(0); },
         [](auto& d) { return d.MixerSpeed() == 0; }},
        {"AlphaPosition", [](auto& s) { s.AlphaX->setValue(-68); }, -68, {},
         [](auto& d) { return d.AlphaPosition() == -68; }, [](auto& s) { s.AlphaX->setValue(0); },
         [](auto& d) { return d.AlphaPosition() == 0; }},
        {"ReferenceOutputTiming", [](auto& s) { s.ReferenceOffset->setValue(254); }, 254, {},
         [](auto& d) { return d.ReferenceOutputTiming() == 254; }, [](auto& s) { s.ReferenceOffset->setValue(0); },
         [](auto& d) { return d.ReferenceOutputTiming() == 0; }},
        {"TitlePosition", [](auto& s) { s.sbTitlePosition->setValue(-1920); }, -1920, {},
         [](auto& d) { return d.TitlePosition() == -1920; }, [](auto& s) { s.sbTitlePosition->setValue(0); },
         [](auto& d) { return d.TitlePosition() == 0; }},
        {"Mirror", [](auto& s) { s.MirrorCheckBox->click(); }, 1, {}, [](auto& d) { return d.Mirror(); },
         [](auto& s) { s.MirrorCheckBox->click(); }, [](auto& d) { return !d.Mirror(); }},
        {"RemoveFirstPixel", [](auto& s) { s.RemovePixel->click(); }, 1, {},
         [](auto& d) { return d.RemoveFirstPixel(); }, [](auto& s) { s.RemovePixel->click(); },
         [](auto& d) { return !d.RemoveFirstPixel(); }},
        {"AspectRatio", [](auto& s) { s.AspectRatio16x9->click(); }, 1, {},
         [](auto& d) { return d.AspectRatio(); }, [](auto& s) { s.AspectRatio4x3->click(); },
         [](auto& d) { return !d.AspectRatio(); }},
        {"Keyer", [](auto& s) { s.KeyOff->click(); }, {}, QStringLiteral("Off"),
         [](auto& d) { return d.KeyerType() == TDecklinkDevice::KeyerOff; }, [](auto& s) { s.KeyExternal->click(); },
         [](auto& d) { return d.KeyerType() == TDecklinkDevice::KeyerExternal; }},
        {"Keyer", [](auto& s) { s.KeyInternal->click(); }, {}, QStringLiteral("Internal"),
         [](auto& d) { return d.KeyerType() == TDecklinkDevice::KeyerInternal; },
         [](auto& s) { s.KeyExternal->click(); },
         [](auto& d) { return d.KeyerType() == TDecklinkDevice::KeyerExternal; }},
    };
    // Every row runs on the same dialog, in order, so each row must leave its value deleted; the
    // second keyer row's starting check depends on the first row's reset.
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.value);
        SCOPED_TRACE(c.value);
        // An ASSERT here ends the whole test, since a value left by an earlier row would make
        // every later check meaningless.
        ASSERT_FALSE(stored(name)) << "starts at its default";
        c.set(setup);
        EXPECT_TRUE(c.changed(device));
        if (c.number) {
            EXPECT_EQ(storedNumber(name), c.number);
        }
        // The keyer type is stored once it has settled, a moment after the change.
        if (c.text) {
            EXPECT_TRUE(ombrix::test::waitFor([&] { return storedText(name) == c.text; }))
                << "stored " << qPrintable(*c.text);
        }
        c.reset(setup);
        EXPECT_TRUE(c.restored(device));
        // The deletion is waited for as well as the storing, which covers the keyer rows, whose
        // stored value also settles late.
        EXPECT_TRUE(ombrix::test::waitFor([&] { return !stored(name); })) << "the default deletes the value";
    }
}

// Each row checks the label text right after a setValue: moving a bar runs its handler, and the
// handler rewrites the label.
TEST_F(SetupTest, BarsShowTheirValuesAsText)
{
    selectVirtual();
    TDecklinkDevice device;
    TDeviceSetup setup(nullptr, &device);
    struct Case {
        const char* name;
        QSlider* bar;
        int position;
        QLabel* label;
        const char* text;
    };
    // The expected percentages are position×100/255 rounded to the nearest whole number: 128 gives
    // 50.2 and so 50%, 2 gives 0.78 and so 1%, 1 gives 0.39 and so 0%, 100 gives 39.2 and so 39%.
    const Case cases[] = {
        {"mix level 128", setup.MixLevel, 128, setup.MixLevelLabel, "Level : 50%"},
        {"mix level 0", setup.MixLevel, 0, setup.MixLevelLabel, "Level : 0%"},
        {"mix level 1", setup.MixLevel, 1, setup.MixLevelLabel, "Level : 0%"},
        {"mix level 2", setup.MixLevel, 2, setup.MixLevelLabel, "Level : 1%"},
        {"external level 255", setup.ExtLevel, 255, setup.ExtLevelLabel, "Level : 100%"},
        {"external level 100", setup.ExtLevel, 100, setup.ExtLevelLabel, "Level : 39%"},
        {"mixing time", setup.MixSpeed, 200, setup.MixSpeedLabel, "Mixing time : 200 frames"},
        {"reference", setup.ReferenceOffset, -254, setup.ReferenceOffsetLabel, "-254"},
        {"alpha", setup.AlphaX, 68, setup.AlphaXLabel, "68"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.bar->setValue(c.position);
        EXPECT_EQ(c.label->text(), QString::fromLatin1(c.text));
    }
    // The last mix level set was 2, so the tooltip must read "Level : 1%", the same as the label.
    EXPECT_EQ(setup.MixLevel->toolTip(), setup.MixLevelLabel->text());
    // The last external level set was 100; the bar reaches the device's field as well as the
    // label.
    EXPECT_EQ(device.ExternalLevel(), 100) << "the external bar sets the device's level";
}

// Opening the dialog fills every control from the device without calling a single setter: the
// stored values and the running output stay as they were.
TEST_F(SetupTest, OpeningTheDialogShowsTheSettingsAndChangesNothing)
{
    // Every value is stored away from its default, so a setter that ran while the controls were
    // being filled would be caught either as a changed value or as a restarted output.
    selectSoftwarePal();
    store("MixerLevel", 128);
    store("MixerSpeed", 12);
    store("AlphaPosition", 7);
    store("ReferenceOutputTiming", -30);
    store("TitlePosition", 4);
    store("Mirror", 1);
    store("AspectRatio", 1);
    store("RemoveFirstPixel", 1);
    store("Keyer", QStringLiteral("Internal"));
    store("VideoWindow", 1);
    TDecklinkDevice device;
    ASSERT_NE(device.Output(), nullptr);
    // The pointer is kept so that the checks after the dialog opens can tell whether the output
    // card was replaced.
    OutputCard* const output = device.Output();
    // Taken after the device is built and before the dialog opens: equal name lists afterwards
    // mean no value was added or deleted.
    const QStringList before = RegistryKey(Key).valueNames();

    TDeviceSetup setup(nullptr, &device);
    EXPECT_EQ(setup.windowTitle(), QStringLiteral("Setup"));
    EXPECT_EQ(device.Output(), output) << "the output was not restarted";
    EXPECT_EQ(RegistryKey(Key).valueNames(), before);
    EXPECT_EQ(storedNumber(QStringLiteral("MixerLevel")), 128);

    EXPECT_EQ(setup.cbDecklinkDevice->currentText(), QString::fromLatin1(SoftwareOutputCard::DriverName));
    EXPECT_EQ(setup.cbDecklinkFormat->currentText(), PalText);
    EXPECT_EQ(setup.MixLevel->value(), 128);
    EXPECT_EQ(setup.MixLevelLabel->text(), QStringLiteral("Level : 50%"));
    EXPECT_EQ(setup.MixSpeed->value(), 12);
    EXPECT_EQ(setup.AlphaX->value(), 7);
    EXPECT_EQ(setup.AlphaXLabel->text(), QStringLiteral("7"));
    EXPECT_EQ(setup.ReferenceOffset->value(), -30);
    EXPECT_EQ(setup.sbTitlePosition->value(), 4);
    EXPECT_TRUE(setup.TitlePositionGroup->isHidden());
    EXPECT_TRUE(setup.MirrorCheckBox->isChecked());
    EXPECT_TRUE(setup.AspectRatio16x9->isChecked());
    EXPECT_FALSE(setup.AspectRatioGroup->isHidden()) << "PAL offers the aspect choice";
    EXPECT_TRUE(setup.RemovePixel->isChecked());
    EXPECT_TRUE(setup.KeyInternal->isChecked());
    EXPECT_FALSE(setup.MixingGroup->isHidden());
    EXPECT_FALSE(setup.ExternalMixingGroup->isHidden());
    EXPECT_TRUE(setup.KeyExternal->isEnabled());
    // One monitor: the secondary-monitor output is off whatever was stored.
    EXPECT_FALSE(setup.cbSecondaryMonitor->isEnabled());
    EXPECT_FALSE(setup.cbSecondaryMonitor->isChecked());
    // The label is the fixed prefix, with three spaces, followed by the device's API version text.
    EXPECT_EQ(setup.Label14->text(), QStringLiteral("Driver :   ") + device.ApiVersionText());
    // The software card has no vendor driver that could be too old.
    EXPECT_TRUE(setup.LabelVersion->isHidden());
}

// A card whose vendor driver reports the given major version.
class DriverCard : public SoftwareOutputCard {
public:
    // Each instance reports its own name and driver major version, so one class can stand for the
    // old, the current and the newer drivers.
    DriverCard(QString name, int major) : SoftwareOutputCard(std::make_shared<VirtualOutputClock>()), name_(std::move(name)), major_(major) {}
    QString displayName() const override { return name_; }
    std::optional<OutputApiInformation> driverVersion() const override
    {
        // The number holds the major version from bit 24 upward and 3 in bits 16 to 23 (<< binds
        // tighter than |); for major 10 this is 167772160 + 196608 = 167968768.
        return OutputApiInformation {QStringLiteral("%1.0.0").arg(major_), int64_t(major_) << 24 | 3 << 16};
    }

private:
    QString name_;
    int major_;
};

TEST_F(SetupTest, DriverWarningOnlyForAnOldDriver)
{
    // The rows expect a warning only for major 10; 11 and 12 pass, as does the software card,
    // which reports no driver.
    const struct {
        const char* card;
        int major; // 0: the software card, which reports no driver
        bool warned;
    } cases[] = {{"Old Driver Card", 10, true}, {"Current Driver Card", 11, false}, {"Newer Driver Card", 12, false},
                 {SoftwareOutputCard::DriverName, 0, false}};
    for (const auto& c : cases) {
        // The software card is already registered by SetUp, so only the driver cards are
        // registered here; the lambda captures its own copy of the row.
        if (c.major > 0)
            registerOutputDriver(c.card, [c] { return std::make_unique<DriverCard>(c.card, c.major); });
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        store("VideoDeviceName", QString::fromLatin1(c.card));
        store("VideoFormatName", PalText);
        TDecklinkDevice device;
        // A card that fails to open would leave nothing to judge, so the test stops there and
        // prints the device's status.
        ASSERT_TRUE(device.IsOutputOpen()) << device.OutputStatus().toStdString();
        TDeviceSetup setup(nullptr, &device);
        EXPECT_EQ(!setup.LabelVersion->isHidden(), c.warned);
    }
    // Choosing another card in the open dialog re-judges the line.
    store("VideoDeviceName", QString::fromLatin1(SoftwareOutputCard::DriverName));
    TDecklinkDevice device;
    TDeviceSetup setup(nullptr, &device);
    ASSERT_TRUE(setup.LabelVersion->isHidden());
    // Choosing the old driver's card while the dialog is open must show the warning line without
    // reopening the dialog.
    setup.cbDecklinkDevice->setCurrentIndex(setup.cbDecklinkDevice->findText("Old Driver Card"));
    EXPECT_FALSE(setup.LabelVersion->isHidden());
    // These drivers were registered inside the test, so they are removed here; TearDown only
    // removes the two that SetUp registered.
    for (const auto& c : cases) {
        if (c.major > 0)
            unregisterOutputDriver(c.card);
    }
}

TEST_F(SetupTest, KeyerGroupsFollowTheKeyerAndTheCard)
{
    struct Case {
        const char* name;
        QString card;
        // With no Keyer value stored, the device uses External, the default.
        const char* keyer; // stored "Keyer", null = absent (External)
        bool groupsShown;
        bool internalEnabled;
    };
    const Case cases[] = {
        {"keying card, external", QString::fromLatin1(SoftwareOutputCard::DriverName), nullptr, true, true},
        {"keying card, off", QString::fromLatin1(SoftwareOutputCard::DriverName), "Off", false, true},
        {"card without keying, internal", PlainCardName, "Internal", false, false},
        {"card without keying, external", PlainCardName, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty configuration, so a Keyer value stored by the previous row
        // cannot carry over.
        test::freshConfigDir();
        store("VideoDeviceName", c.card);
        store("VideoFormatName", PalText);
        if (c.keyer)
            store("Keyer", QString::fromLatin1(c.keyer));
        TDecklinkDevice device;
        TDeviceSetup setup(nullptr, &device);
        EXPECT_EQ(!setup.MixingGroup->isHidden(), c.groupsShown);
        EXPECT_EQ(!setup.ExternalMixingGroup->isHidden(), c.groupsShown);
        // Internal and external keying follow the card's attributes; Off stays enabled on every
        // card, as the check below it expects.
        EXPECT_EQ(setup.KeyInternal->isEnabled(), c.internalEnabled);
        EXPECT_EQ(setup.KeyExternal->isEnabled(), c.internalEnabled);
        EXPECT_TRUE(setup.KeyOff->isEnabled());
    }

    // Switching the keyer shows and hides both groups.
    test::freshConfigDir();
    selectSoftwarePal();
    TDecklinkDevice device;
    TDeviceSetup setup(nullptr, &device);
    // The keyer buttons are exclusive: clicking Off unchecks both of the others and hides both
    // mixing groups.
    setup.KeyOff->click();
    EXPECT_TRUE(setup.MixingGroup->isHidden());
    EXPECT_TRUE(setup.ExternalMixingGroup->isHidden());
    EXPECT_FALSE(setup.KeyInternal->isChecked());
    EXPECT_FALSE(setup.KeyExternal->isChecked());
    setup.KeyInternal->click();
    EXPECT_FALSE(setup.MixingGroup->isHidden());
    EXPECT_FALSE(setup.ExternalMixingGroup->isHidden());
    EXPECT_FALSE(setup.KeyOff->isChecked());
}

// A new mode reopens the output; a 1080-line mode has no aspect choice and turns it off.
TEST_F(SetupTest, ModeChangeRestartsTheOutputAndSettlesTheAspect)
{
    selectSoftwarePal();
    // Stored as 16:9 so that the HD switch below has a choice to undo.
    store("AspectRatio", 1);
    TDecklinkDevice device;
    TDeviceSetup setup(nullptr, &device);
    ASSERT_NE(device.Output(), nullptr);
    ASSERT_TRUE(setup.AspectRatio16x9->isChecked());

    const int hd = indexContaining(setup.cbDecklinkFormat, QStringLiteral("1920x1080"));
    ASSERT_GE(hd, 0);
    const QString hdText = setup.cbDecklinkFormat->itemText(hd);
    // Choosing the mode stores its name, reopens the output at 1080 lines, hides the aspect group,
    // checks 4:3 and deletes the stored AspectRatio value.
    setup.cbDecklinkFormat->setCurrentIndex(hd);
    EXPECT_EQ(device.VideoFormatName(), hdText);
    EXPECT_EQ(storedText(QStringLiteral("VideoFormatName")), hdText);
    ASSERT_NE(device.Output(), nullptr) << "the output runs again in the new mode";
    EXPECT_EQ(device.GetHeight(), 1080);
    EXPECT_TRUE(setup.AspectRatioGroup->isHidden());
    EXPECT_TRUE(setup.AspectRatio4x3->isChecked());
    EXPECT_FALSE(device.AspectRatio());
    EXPECT_FALSE(stored(QStringLiteral("AspectRatio")));

    // Back in PAL the aspect group is offered again, but the earlier 16:9 choice is not brought
    // back.
    setup.cbDecklinkFormat->setCurrentIndex(setup.cbDecklinkFormat->findText(PalText));
    EXPECT_FALSE(setup.AspectRatioGroup->isHidden());
    EXPECT_EQ(device.GetWidth(), 720);
    EXPECT_NE(device.Output(), nullptr);
}

// A new card fills the mode list with that card's modes, keeps the mode name when the card has
// it, and restarts the output; the virtual card never opens.
TEST_F(SetupTest, CardChangeFillsTheModesAndRestartsTheOutput)
{
    selectSoftwarePal();
    TDecklinkDevice device;
    TDeviceSetup setup(nullptr, &device);
    ASSERT_NE(device.Output(), nullptr);

    setup.cbDecklinkDevice->setCurrentIndex(
        setup.cbDecklinkDevice->findText(QString::fromLatin1(TDecklinkDevice::VirtualDeviceName)));
    EXPECT_EQ(device.VideoDeviceName(), QString::fromLatin1(TDecklinkDevice::VirtualDeviceName));
    EXPECT_EQ(storedText(QStringLiteral("VideoDeviceName")), device.VideoDeviceName());
    QStringList shown;
    for (int i = 0; i < setup.cbDecklinkFormat->count(); ++i)
        shown << setup.cbDecklinkFormat->itemText(i);
    // The mode list is refilled from the device's own list for the chosen card, in the same order.
    EXPECT_EQ(shown, device.Devices.Modes(device.Devices.IndexOf(device.VideoDeviceName())).Texts);
    // The virtual card also offers the PAL mode, so the mode name survives the card change.
    EXPECT_EQ(setup.cbDecklinkFormat->currentText(), PalText);
    EXPECT_EQ(device.Output(), nullptr) << "the virtual card has no output";

    setup.cbDecklinkDevice->setCurrentIndex(
        setup.cbDecklinkDevice->findText(QString::fromLatin1(SoftwareOutputCard::DriverName)));
    // Choosing the software card again opens a fresh output in the mode that was kept.
    EXPECT_NE(device.Output(), nullptr);
    EXPECT_EQ(device.VideoFormatName(), PalText);
}

TEST_F(SetupTest, AudioRendererIsStoredAndTheLayersAreTold)
{
    selectVirtual();
    TDecklinkDevice device;
    // Added before the dialog opens, since the renderer list is filled when the dialog is built.
    device.AudioDevices.append(QStringLiteral("Second Renderer"));
    int afterChange = 0;
    // Counts how many times the device signals a change, which is how the test sees that the
    // layers are told.
    device.OnAfterChange = [&](TDecklinkDevice*) { ++afterChange; };
    TDeviceSetup setup(nullptr, &device);
    EXPECT_TRUE(setup.AudioDeviceList->isEnabled());
    // Opening the dialog must not signal a change; only choosing a renderer does, and exactly
    // once.
    EXPECT_EQ(afterChange, 0);
    setup.AudioDeviceList->setCurrentIndex(setup.AudioDeviceList->findText(QStringLiteral("Second Renderer")));
    EXPECT_EQ(device.AudioDeviceName(), QStringLiteral("Second Renderer"));
    EXPECT_EQ(storedText(QStringLiteral("AudioDeviceName")), QStringLiteral("Second Renderer"));
    EXPECT_EQ(afterChange, 1);

    device.AudioDevices.clear();
    // A second dialog opened over an empty renderer list must disable the list.
    TDeviceSetup empty(nullptr, &device);
    EXPECT_FALSE(empty.AudioDeviceList->isEnabled());
}

TEST_F(SetupTest, SerialPortBoxChoosesTheMixerPort)
{
    selectVirtual();
    TDecklinkDevice device;
    TDeviceSetup setup(nullptr, &device);
    // Only ports 3 and 5 are listed, so the first port listed is COM3.
    setup.FillPortList({3, 5});
    ASSERT_FALSE(setup.cbMixerSerial->isChecked());
    EXPECT_TRUE(setup.MixerSerialPort->isHidden());

    // No port chosen yet: checking takes the first listed one.
    setup.cbMixerSerial->click();
    EXPECT_FALSE(setup.MixerSerialPort->isHidden());
    EXPECT_EQ(device.MixerComPort(), 3);
    EXPECT_EQ(storedNumber(QStringLiteral("MixerComPort")), 3);
    EXPECT_EQ(setup.MixerSerialPort->currentText(), QStringLiteral("COM3"));

    setup.MixerSerialPort->setCurrentIndex(setup.MixerSerialPort->findText(QStringLiteral("COM5")));
    EXPECT_EQ(device.MixerComPort(), 5);
    EXPECT_EQ(storedNumber(QStringLiteral("MixerComPort")), 5);

    setup.cbMixerSerial->click();
    EXPECT_TRUE(setup.MixerSerialPort->isHidden());
    // Unchecking sets the device's port to 0 and deletes the stored value.
    EXPECT_EQ(device.MixerComPort(), 0);
    EXPECT_FALSE(stored(QStringLiteral("MixerComPort")));

    // Checking again with a port stored elsewhere keeps that port.
    device.SetMixerComPort(5);
    setup.cbMixerSerial->click();
    EXPECT_EQ(device.MixerComPort(), 5);
    EXPECT_EQ(setup.MixerSerialPort->currentText(), QStringLiteral("COM5"));

    // A stored port shows the box checked and the list open when the dialog opens.
    TDeviceSetup reopened(nullptr, &device);
    EXPECT_TRUE(reopened.cbMixerSerial->isChecked());
    EXPECT_FALSE(reopened.MixerSerialPort->isHidden());
}

TEST_F(SetupTest, CountersFollowTheRunningOutput)
{
    selectSoftwarePal();
    TDecklinkDevice device;
    ASSERT_NE(device.Output(), nullptr);
    TDeviceSetup setup(nullptr, &device);
    // Silver is the idle colour of the GPI0 indicator; lime shows a black output.
    const QColor silver(0xC0, 0xC0, 0xC0);
    const QColor lime(0x00, 0xFF, 0x00);
    EXPECT_EQ(setup.GPI0->palette().color(QPalette::Window), silver);

    // Reads the shown count as a number; the text is expected to be plain digits.
    const auto shownCount = [&] { return setup.FrameCount->text().toLongLong(); };
    const int64_t first = shownCount();
    // More than three frames past the first reading shows the label keeps following a running
    // output.
    EXPECT_TRUE(waitFor([&] { return shownCount() > first + 3; })) << "frame count follows the device";
    // The label can lag the device but can never show more than it has scheduled.
    EXPECT_LE(shownCount(), device.ScheduledCount());

    device.SetOutputBlack(true);
    EXPECT_TRUE(waitFor([&] { return setup.GPI0->palette().color(QPalette::Window) == lime; }));
    device.SetOutputBlack(false);
    EXPECT_TRUE(waitFor([&] { return setup.GPI0->palette().color(QPalette::Window) == silver; }));

    // The mixer's level moves the bar, and the bar's handler its label.
    device.SetExternalLevel(100);
    EXPECT_TRUE(waitFor([&] { return setup.ExtLevel->value() == 100; }));
    // The bar's handler runs for a value that comes from the device as well: 100 gives 39%, as in
    // the bar test.
    EXPECT_EQ(setup.ExtLevelLabel->text(), QStringLiteral("Level : 39%"));
}

TEST_F(SetupTest, WithoutFramesTheIndicatorAndCountStay)
{
    selectVirtual();
    TDecklinkDevice device;
    // The virtual device has no output, so no frames are counted and no frame can carry the black
    // state.
    ASSERT_EQ(device.Output(), nullptr);
    TDeviceSetup setup(nullptr, &device);
    const QString count = setup.FrameCount->text();
    const QColor colour = setup.GPI0->palette().color(QPalette::Window);
    device.SetOutputBlack(true);
    // The marker: a level change, which the refresh that would show the black output shows too.
    device.SetExternalLevel(100);
    ASSERT_TRUE(ombrix::test::waitUntil("a refresh behind the black output", [&] { return setup.ExtLevel->value() == 100; }));
    // The count and colour read before the black request must stay unchanged once the refresh that
    // follows it has run.
    EXPECT_EQ(setup.FrameCount->text(), count);
    EXPECT_EQ(setup.GPI0->palette().color(QPalette::Window), colour);
}

TEST_F(SetupTest, OkHidesTheDialog)
{
    selectVirtual();
    TDecklinkDevice device;
    TDeviceSetup setup(nullptr, &device);
    setup.show();
    ASSERT_TRUE(setup.isVisible());
    // OK hides the dialog; the dialog object itself stays in place until the end of the test.
    setup.bOk->click();
    EXPECT_FALSE(setup.isVisible());
}

// With a second screen the preview covers that screen and the dialog offers and shows the stored
// secondary-monitor output (the test's own platform has one screen, so a helper starts on two).
TEST_F(SetupTest, SecondScreenCarriesThePreviewAndEnablesTheOutput)
{
    selectVirtual();
    // The secondary-monitor output is stored as on, which the helper must report as both enabled
    // and checked.
    store("VideoWindow", 1);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The screen layout goes into a file that is handed to the helper, which starts with two
    // screens side by side: Main at 0,0 and Second at 800,0.
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [
        {"name": "Main", "x": 0, "y": 0, "width": 800, "height": 600},
        {"name": "Second", "x": 800, "y": 0, "width": 1024, "height": 768}]})");
    file.close();
    QString output;
    // A helper that does not exit with 0 fails the test and prints what the helper wrote.
    ASSERT_EQ(test::runHelper(QStringLiteral("setup_two_screens"), {config}, 20000, &output), 0) << output.toStdString();
    // The preview must cover exactly the second screen's geometry, 800,0,1024,768, as written in
    // the layout file.
    EXPECT_TRUE(output.contains(QStringLiteral("screens=2 preview=800,0,1024,768 enabled=1 checked=1")))
        << output.toStdString();
}

} // namespace
