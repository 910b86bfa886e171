// The playout program's registry values and the set-up XML: what a first start, a stored key and
// a damaged key give; a store written and read back; files from elsewhere that must change
// nothing.
#include "air/remote/PlayoutSettings.h"
#include "air/remote/RemoteControl.h"
#include "air/remote/SetupXml.h"

#include "air/panels/TPanelSettings.h"
#include "air/transitions/TransitionTable.h"
#include "platform/system/Registry.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The key path as a QString, built once from the Latin-1 constant and shared by key(), the
// existence checks and PortSetting.
const QString Key = QString::fromLatin1(PlayoutSettings::RegistryKey);

// Every test starts from an empty settings folder, so values one test writes are never seen by the
// next.
class PlayoutSettingsTest : public ::testing::Test {
protected:
    // This runs once per test, not once per case, so the looping tests below empty the folder
    // again for each case.
    void SetUp() override { ombrix::test::freshConfigDir(ombrix::test::ConfigDir::Empty); }
    // Returns a new handle on each call; tests write values through it and then read them back
    // with PlayoutSettings.
    static ombrix::RegistryKey key() { return ombrix::RegistryKey(Key); }
};

TEST_F(PlayoutSettingsTest, FirstStartGivesTheDefaults)
{
    const PlayoutSettings s = PlayoutSettings::ReadRegistry();
    // An empty Placement means no window place was stored, so the window places itself.
    EXPECT_FALSE(s.Placement);
    EXPECT_EQ(s.Tipas, 0);
    EXPECT_EQ(s.Transition, 0);
    EXPECT_FALSE(s.Query);
    EXPECT_TRUE(s.GpiButtonsVisible); // the panels are made with them
    EXPECT_TRUE(s.StoreNames.isEmpty());
    EXPECT_FALSE(ombrix::RegistryKey::exists(Key)); // reading creates nothing
}

// Store keys 0, 1, 2 and 4 are written and 3 is left out, so reading stops at the first missing
// store and gives three names; store 4 is never reached.
TEST_F(PlayoutSettingsTest, ReadsStoredValuesAndCountsStoresWithoutPageCount)
{
    auto k = key();
    k.writeInteger("Left", 10);
    k.writeInteger("Top", -20);
    k.writeInteger("ClientWidth", 1024);
    k.writeInteger("ClientHeight", 700);
    k.writeInteger("Tipas", 2);
    // The colour is a string with spaces around the digits; reading trims it and parses it to an
    // integer.
    k.writeString("PanelColor", " 16711680 ");
    k.writeInteger("ActivePage", 9);
    k.writeInteger("Query", 1);
    k.writeInteger("Transition", 5);
    k.writeInteger("Mosaic", 32);
    k.writeInteger("Blinds", 8);
    k.writeInteger("Cut Time", 200);
    k.writeInteger("GPIBtnShow", 0); // existence is what counts
    k.writeInteger("Logo", 1);
    k.writeInteger("LogoActivePage", 3);
    k.writeString("LogoPanel2", "Sponsors");
    // Bytes are stored as a binary value and must come back unchanged.
    k.writeBinary("DefMemory", QByteArray("\x01\x02\x03", 3));
    k.writeInteger("TimeButton", 4);
    ombrix::RegistryKey(PlayoutSettings::StoreKey(0)).writeString("TabName", "News");
    ombrix::RegistryKey(PlayoutSettings::StoreKey(1)).writeInteger("X1", 5);
    ombrix::RegistryKey(PlayoutSettings::StoreKey(2)).writeString("TabName", "Sport");
    ombrix::RegistryKey(PlayoutSettings::StoreKey(4)).writeString("TabName", "after a gap");

    const PlayoutSettings s = PlayoutSettings::ReadRegistry();
    // The rectangle is built as QRect(Left, Top, ClientWidth, ClientHeight), so the negative Top
    // stays negative.
    EXPECT_EQ(s.Placement, QRect(10, -20, 1024, 700));
    EXPECT_EQ(s.Tipas, 2);
    EXPECT_EQ(s.PanelColor, 16711680);
    EXPECT_EQ(s.ActivePage, 9); // the window limits it to its three tabs
    EXPECT_TRUE(s.Query);
    EXPECT_EQ(s.Transition, 5);
    // Size() looks up each transition's size under its own value name ("Mosaic", "Blinds").
    EXPECT_EQ(s.Size(Transition::Mosaic), 32);
    EXPECT_EQ(s.Size(Transition::Blinds), 8);
    EXPECT_EQ(s.CutTime, 200);
    EXPECT_TRUE(s.GpiButtonsVisible);
    EXPECT_TRUE(s.Logo);
    EXPECT_EQ(s.LogoActivePage, 3);
    EXPECT_EQ(s.LogoPanelNames[1], QStringLiteral("Sponsors"));
    // Value names count from one and the list from zero: "LogoPanel2" lands at index 1, and a
    // panel with no name is an empty optional.
    EXPECT_FALSE(s.LogoPanelNames[0]);
    EXPECT_EQ(s.DefMemory, QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(s.TimeButton, 4);
    // Store 1 has no TabName, so its entry is nullopt rather than an empty string, and the store
    // still counts.
    EXPECT_EQ(s.StoreNames,
        (QList<std::optional<QString>> { QStringLiteral("News"), std::nullopt, QStringLiteral("Sport") }));
}

// The lines the README gives for a second show, written by hand into the playout's settings file:
// the ports and a window place are used as written.
TEST_F(PlayoutSettingsTest, HandWrittenNumbersInTheSettingsFileAreUsed)
{
    // Under the registry root the key path becomes a folder, and the settings are read from a
    // plain key=value file inside it.
    const QString folder = ombrix::registryRoot() + QStringLiteral("/Software/Ombrix");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile file(folder + QStringLiteral("/Ombrix Air.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // "Mosaic=abc" is no number, so only that value falls back; the other lines are still
        // used.
        file.write("KeyerPort=47311\nAutomationPort=38519\nLeft=30\nTop=40\nClientWidth=800\nClientHeight=600\n"
                   "Tipas=2\nMosaic=abc\n");
    }
    // PortSetting reads from the same key as ReadRegistry, so hand-written ports and window values
    // share one file.
    EXPECT_EQ(RemoteControl::PortSetting(Key, "KeyerPort"), quint16(47311));
    EXPECT_EQ(RemoteControl::PortSetting(Key, "AutomationPort"), quint16(38519));
    const PlayoutSettings s = PlayoutSettings::ReadRegistry();
    EXPECT_EQ(s.Placement, QRect(30, 40, 800, 600));
    EXPECT_EQ(s.Tipas, 2);
    EXPECT_EQ(s.Size(Transition::Mosaic), 20); // no number: the default
}

// The GPI buttons are shown until the playout program itself has stored its settings once:
// settings prepared before its first start (a sample show's store, ports written by hand) do not
// make that start hide them. Once it has stored them, "GPIBtnShow" alone decides.
TEST_F(PlayoutSettingsTest, GpiButtonsAreShownUntilTheProgramHasStoredItsSettings)
{
    // Each case prepares the folder in its own way; shown is what ReadRegistry must then give for
    // the GPI buttons.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool shown;
    };
    // The last case writes only Tipas, an exit value with no GPIBtnShow beside it, and this reads
    // as hidden.
    const Case cases[] = {
        {"no key at all", [] {}, true},
        {"a store filled before the first start",
            [] { ombrix::RegistryKey(PlayoutSettings::StoreKey(0)).writeString("FileName0", "/show/text.pgw"); }, true},
        {"ports written before the first start",
            [] {
                // Ports and allowed hosts are not among the values written at exit, so they do not
                // count as a stored exit.
                key().writeInteger("KeyerPort", 47311);
                key().writeString("AutomationAllowedHosts", "127.0.0.1");
            },
            true},
        {"stored at exit with the buttons shown",
            [] {
                PlayoutSettings shown;
                shown.GpiButtonsVisible = true;
                // WriteRegistry with the buttons shown must read back as shown.
                shown.WriteRegistry();
            },
            true},
        {"stored at exit with the buttons hidden",
            [] {
                PlayoutSettings hidden;
                hidden.GpiButtonsVisible = false;
                hidden.WriteRegistry();
                // A store filled after a hidden exit does not bring the buttons back.
                ombrix::RegistryKey(PlayoutSettings::StoreKey(0)).writeString("FileName0", "/show/text.pgw");
            },
            false},
        {"hidden and one value of the exit kept", [] { key().writeInteger("Tipas", 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own empty folder, because SetUp ran only once for the whole loop.
        ombrix::test::freshConfigDir(ombrix::test::ConfigDir::Empty);
        c.prepare();
        EXPECT_EQ(PlayoutSettings::ReadRegistry().GpiButtonsVisible, c.shown);
    }
}

TEST_F(PlayoutSettingsTest, HostileValuesKeepTheDefaults)
{
    auto k = key();
    k.writeInteger("Left", 5);
    k.writeInteger("ClientWidth", -3); // no usable size: the window is centred
    k.writeInteger("ClientHeight", 600);
    k.writeInteger("Tipas", 3);
    // A colour that is not a number leaves PanelColor empty rather than zero.
    k.writeString("PanelColor", "red");
    k.writeInteger("ActivePage", -1);
    // With no store keys written, even the largest qint32 count yields no stores.
    k.writeInteger("PageCount", 2147483647);
    k.writeString("Transition", "4"); // a string where an integer belongs
    k.writeInteger("Mosaic", 3);
    k.writeInteger("Blinds", 129);
    k.writeInteger("Cut Time", 256);
    k.writeInteger("LogoActivePage", 4);
    // One byte over MaxDefMemoryBytes drops the whole value, so nothing is cut short and kept.
    k.writeBinary("DefMemory", QByteArray(PlayoutSettings::MaxDefMemoryBytes + 1, 'x'));
    k.writeInteger("TimeButton", 6);

    const PlayoutSettings s = PlayoutSettings::ReadRegistry();
    // A default-built object is the baseline that each refused value must match.
    const PlayoutSettings d;
    EXPECT_FALSE(s.Placement);
    EXPECT_EQ(s.Tipas, d.Tipas);
    EXPECT_FALSE(s.PanelColor);
    EXPECT_EQ(s.ActivePage, d.ActivePage);
    EXPECT_EQ(s.Transition, d.Transition);
    EXPECT_EQ(s.Sizes, d.Sizes);
    EXPECT_EQ(s.CutTime, d.CutTime);
    EXPECT_EQ(s.LogoActivePage, d.LogoActivePage);
    EXPECT_TRUE(s.DefMemory.isEmpty());
    EXPECT_EQ(s.TimeButton, d.TimeButton);
    // A huge count is no reason to build stores that are not there.
    EXPECT_TRUE(s.StoreNames.isEmpty());
}

// Writes values near the edges of their ranges (CutTime 255, Blinds 128, negative X) and expects
// each to read back equal.
TEST_F(PlayoutSettingsTest, ExitValuesRoundTrip)
{
    PlayoutSettings s;
    s.Placement = QRect(-5, 7, 800, 600);
    s.Tipas = 1;
    s.Query = true;
    s.Transition = 6;
    s.Sizes[Transition::Mosaic] = 4;
    s.Sizes[Transition::Blinds] = 128;
    s.CutTime = 255;
    s.Logo = true;
    // The explicit length 12 keeps the bytes after the embedded NUL; without it the array would
    // stop at "record".
    s.DefMemory = QByteArray("record\0bytes", 12);
    ASSERT_TRUE(s.WriteRegistry());
    // A raw read confirms that the value name is "Cut Time", with the space.
    EXPECT_EQ(key().readInteger("Cut Time"), 255);

    const PlayoutSettings r = PlayoutSettings::ReadRegistry();
    EXPECT_EQ(r.Placement, s.Placement);
    EXPECT_EQ(r.Tipas, s.Tipas);
    EXPECT_EQ(r.Query, s.Query);
    EXPECT_EQ(r.Transition, s.Transition);
    EXPECT_EQ(r.Sizes, s.Sizes);
    EXPECT_EQ(r.CutTime, s.CutTime);
    EXPECT_EQ(r.Logo, s.Logo);
    EXPECT_EQ(r.DefMemory, s.DefMemory);
}

TEST_F(PlayoutSettingsTest, EveryTransitionTheWindowOffersReadsBackAndNoOtherNumber)
{
    struct Case {
        qint32 stored;
        int read;
    };
    // Transitions 0 to 6 read as stored; 7 and any other number, negative or large, read as 0.
    const Case cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6},
        // The layer's mix is no choice of the window, and nothing else is a transition: the cut.
        {7, 0}, {8, 0}, {-1, 0}, {128, 0}, {133, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        key().writeInteger("Transition", c.stored);
        EXPECT_EQ(PlayoutSettings::ReadRegistry().Transition, c.read);
        PlayoutSettings s;
        // The value that was read is written back, so a refused number is stored as 0 from then
        // on.
        s.Transition = c.read;
        ASSERT_TRUE(s.WriteRegistry());
        EXPECT_EQ(key().readInteger("Transition"), c.read);
    }
}

// Wraps a body in the XML prolog and an Application root; the default name is the accepted one,
// and other names give Incompatible. The name is pasted in without escaping.
QByteArray setupFile(const QByteArray& body, const QByteArray& name = "Ombrix Air Setup")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Application Name=\"" + name + "\" Version=\"1.0\">" + body
        + "</Application>";
}

TEST_F(PlayoutSettingsTest, SetupFileRoundTripsAStore)
{
    // Both panels are saved into one sheet; the second string, "0" here and "7" for b, becomes the
    // Title's Index.
    TPanelSettings a(QStringLiteral("Store0"), QStringLiteral("0"), false, false);
    a.SetFileName(QStringLiteral("C:\\Ombrix\\Page\\news.pgw"));
    a.SetGpiNumber(5);
    a.SetOutputLayer(2);
    a.SetMasterAlpha(128);
    a.SetX(-40);
    TPanelSettings b(QStringLiteral("Store0"), QStringLiteral("7"), false, false);
    // The non-ASCII letters and the markup characters must be escaped on save and restored on
    // load.
    b.SetNotes(QStringLiteral("Ünïcode & <markup>"));
    b.SetLoop(false);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.xml"));
    QString error;
    // Save takes the output path, the sheet name, the panels in order and an optional error
    // string.
    ASSERT_TRUE(SetupXml::Save(path, QStringLiteral("Evening News"), { &a, &b }, &error)) << qPrintable(error);

    const SetupXml::LoadResult loaded = SetupXml::Load(path);
    ASSERT_TRUE(loaded.ok()) << qPrintable(loaded.Error);
    ASSERT_EQ(loaded.Sheets.size(), 1u);
    EXPECT_EQ(loaded.Sheets[0].Name, QStringLiteral("Evening News"));
    ASSERT_EQ(loaded.Sheets[0].Titles.size(), 2);
    // IndexOf reads back b's Index "7", not its position 1 in the sheet.
    EXPECT_EQ(SetupXml::IndexOf(loaded.Sheets[0].Titles[1]), 7);

    // The panel reading the title has a different store name, so the values come from the title
    // and not from the panel's own name.
    TPanelSettings ra(QStringLiteral("Store5"), QStringLiteral("0"), false, false);
    ra.ReadXml(loaded.Sheets[0].Titles[0]);
    EXPECT_EQ(ra.FileName(), a.FileName());
    EXPECT_EQ(ra.GpiNumber(), 5);
    EXPECT_EQ(ra.OutputLayerNumber(), 2);
    EXPECT_EQ(ra.MasterAlpha(), 128);
    EXPECT_EQ(ra.X(), -40);
    TPanelSettings rb(QStringLiteral("Store5"), QStringLiteral("0"), false, false);
    rb.ReadXml(loaded.Sheets[0].Titles[1]);
    EXPECT_EQ(rb.Notes(), b.Notes());
    EXPECT_FALSE(rb.Loop());

    // A failed save leaves the file it would have replaced.
    const QByteArray before = [&] {
        // The bytes of the saved file are captured so they can be compared after the failed save.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The folder does not exist, so the save fails and must fill error.
    EXPECT_FALSE(
        SetupXml::Save(dir.filePath(QStringLiteral("no/such/folder.xml")), QStringLiteral("x"), { &a }, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The earlier file at path must be byte-for-byte the same.
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(PlayoutSettingsTest, SetupFileStructure)
{
    using S = SetupXml::LoadResult::Status;
    struct Case {
        const char* name;
        QByteArray file;
        S status;
        std::vector<int> titlesPerSheet;
    };
    const QByteArray two = "<Sheet Name=\"A\"><Title Index=\"0\"/><Title Index=\"x\"/></Sheet>";
    // Comments and unknown elements such as Note are skipped; a first element other than Setup
    // gives Loaded with no sheets; the Name must match exactly.
    const Case cases[] = {
        { "comment before the sheets", setupFile("<Setup><!-- exported --><Note/>" + two + "<Sheet/></Setup>"),
            S::Loaded, { 2, 0 } },
        { "comment before Setup", setupFile("<!-- c --><Setup>" + two + "</Setup>"), S::Loaded, { 2 } },
        { "first element not Setup", setupFile("<Other/><Setup>" + two + "</Setup>"), S::Loaded, {} },
        { "trailing space in the name", setupFile("<Setup/>", "Ombrix Air Setup "), S::Incompatible, {} },
        { "no name", "<Application><Setup>" + two + "</Setup></Application>", S::Unnamed, {} },
        { "not XML", "<Application Name=\"Ombrix Air Setup\"><Setup>", S::Invalid, {} },
        { "empty", "", S::Invalid, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SetupXml::LoadResult r = SetupXml::Read(c.file);
        // The enum class is compared as int so that gtest can print both sides.
        EXPECT_EQ(int(r.status), int(c.status));
        std::vector<int> counts;
        for (const SetupXml::Sheet& sheet : r.Sheets)
            counts.push_back(int(sheet.Titles.size()));
        EXPECT_EQ(counts, c.titlesPerSheet);
    }
    EXPECT_EQ(SetupXml::Read(setupFile("<Setup/>", "Other")).Error,
        QStringLiteral("File data is incompatible with this program!"));
    // The message starts with "Invalid file structure:", then a carriage return, then the parser's
    // detail.
    EXPECT_TRUE(SetupXml::Read("<x").Error.startsWith(QStringLiteral("Invalid file structure:\r")));
    EXPECT_EQ(SetupXml::IndexOf(SetupXml::Read(setupFile("<Setup>" + two + "</Setup>")).Sheets[0].Titles[1]), 1);
    // A missing file gets its own status, Missing, not Invalid.
    EXPECT_EQ(int(SetupXml::Load(QStringLiteral("/nonexistent/file.xml")).status), int(S::Missing));
}

// A file nested deeper than any store writes is refused before a tree is built from it (the tree
// costs the square of its depth); the message says why and where.
TEST_F(PlayoutSettingsTest, SetupFileNestedTooDeeplyIsRefused)
{
    // nested(2) gives "<n><n></n></n>"; the levels open first, then close in reverse.
    const auto nested = [](int levels) {
        return QByteArray("<n>").repeated(levels) + QByteArray("</n>").repeated(levels);
    };
    struct Case {
        const char* name;
        QByteArray file;
        bool loads;
    };
    // The root and Setup are two levels: 254 more inside a sheet reach the limit exactly.
    const Case cases[] = {
        { "at the limit", setupFile("<Setup>" + nested(254) + "<Sheet/></Setup>"), true },
        { "one level past it", setupFile("<Setup>" + nested(255) + "<Sheet/></Setup>"), false },
        { "inside a title", setupFile("<Setup><Sheet><Title Index=\"1\">" + nested(400) + "</Title></Sheet></Setup>"),
            false },
        { "unclosed", setupFile("<Setup>" + QByteArray("<n>").repeated(5000)), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SetupXml::LoadResult r = SetupXml::Read(c.file);
        EXPECT_EQ(r.ok(), c.loads) << qPrintable(r.Error);
        if (!c.loads) {
            EXPECT_EQ(int(r.status), int(SetupXml::LoadResult::Status::Invalid));
            // A refused file returns no sheets, so no store is built from part of it.
            EXPECT_TRUE(r.Sheets.empty());
        }
    }
    const SetupXml::LoadResult deep = SetupXml::Read(setupFile("<Setup>" + nested(300) + "</Setup>"));
    EXPECT_TRUE(deep.Error.contains(QStringLiteral("deeper than 256"))) << qPrintable(deep.Error);
    EXPECT_TRUE(deep.Error.contains(QStringLiteral("line 2"))) << qPrintable(deep.Error);
}

TEST_F(PlayoutSettingsTest, SetupFileWithAnyValueOutOfRangeIsRefusedWhole)
{
    // Each title breaks one range: Index 25 or -1, alpha 256 where 128 loads, layer 4 where 2
    // loads, GPI 260 where 5 loads, an X beyond 32 bits, a non-numeric frame, a NaN speed and a
    // height of 70000.
    const char* bad[] = {
        "<Title Index=\"25\"/>",
        "<Title Index=\"-1\"/>",
        "<Title Index=\"0\"><MasterAlpha>256</MasterAlpha></Title>",
        "<Title Index=\"0\"><Layer>4</Layer></Title>",
        "<Title Index=\"0\"><GPI>260</GPI></Title>",
        "<Title Index=\"0\"><X>99999999999</X></Title>",
        "<Title Index=\"0\"><ShowFrame>abc</ShowFrame></Title>",
        "<Title Index=\"0\"><CrawlData><Speed>nan</Speed></CrawlData></Title>",
        "<Title Index=\"0\"><CrawlData><Height>70000</Height></CrawlData></Title>",
    };
    for (const char* title : bad) {
        SCOPED_TRACE(title);
        // A good store first: a refused file builds none of its stores.
        const SetupXml::LoadResult r = SetupXml::Read(setupFile(
            "<Setup><Sheet Name=\"ok\"><Title Index=\"3\"/></Sheet><Sheet>" + QByteArray(title) + "</Sheet></Setup>"));
        EXPECT_EQ(int(r.status), int(SetupXml::LoadResult::Status::Invalid));
        EXPECT_TRUE(r.Sheets.empty());
        EXPECT_FALSE(r.Error.isEmpty());
    }

    QByteArray many;
    // With <= the loop runs PanelsPerSheet+1 times, one title over the limit.
    for (int i = 0; i <= SetupXml::PanelsPerSheet; ++i)
        many += "<Title Index=\"0\"/>";
    EXPECT_FALSE(SetupXml::Read(setupFile("<Setup><Sheet>" + many + "</Sheet></Setup>")).ok());
    QByteArray sheets;
    // Likewise one sheet more than MaxSheets.
    for (int i = 0; i <= SetupXml::MaxSheets; ++i)
        sheets += "<Sheet/>";
    EXPECT_FALSE(SetupXml::Read(setupFile("<Setup>" + sheets + "</Setup>")).ok());
    // A file one byte over MaxFileBytes is refused even though it holds only spaces.
    EXPECT_FALSE(SetupXml::Read(QByteArray(SetupXml::MaxFileBytes + 1, ' ')).ok());
    // Entities that expand without end are refused by the parser, not followed.
    const QByteArray bomb
        = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY a \"aaaaaaaaaa\">"
          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
          "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
          "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>"
          "<Application Name=\"Ombrix Air Setup\"><Setup><Sheet Name=\"&g;\"/></Setup></Application>";
    const SetupXml::LoadResult r = SetupXml::Read(bomb);
    // On failure this prints how long the name grew, if a sheet was returned at all.
    EXPECT_FALSE(r.ok()) << (r.Sheets.empty() || !r.Sheets[0].Name ? 0 : r.Sheets[0].Name->size());
}

} // namespace
