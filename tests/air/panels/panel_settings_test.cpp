// Panel settings in the registry and the set-up XML: values written only on a change and deleted
// at their default, read back whole, stored nonsense refused, and every non-default setting
// (false ones included) surviving an XML round trip.
#include "players/crawl/CrawlSettingsRecord.h"
#include "air/panels/TPanelSettings.h"

#include "medialib/text/TNewFontDialog.h"
#include "platform/system/Registry.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// Store name given to every panel in these tests; key() opens the registry key that ends in the
// same Store0, so that is where these panels' values are looked for.
const QString StoreKey = QStringLiteral("Store0");

// Builds the serialized crawl bytes that setEverything stores and expectEverything parses back.
// The style has a font size of 40 and a background of 0xFF102030, and the position is fixed at
// 400, so both the style and the plain fields are checked after a round trip. A true loop stores
// CrawlSettingsRecord::LoopMark; false stores 0.
QByteArray crawlRecord(std::uint16_t speed, std::uint16_t showTime, std::uint16_t height, bool loop)
{
    TNewFontDialog style;
    style.Font().SetSize(40);
    style.ColorBackgroundT().SetColor32(0xFF102030);
    CrawlSettingsRecord record;
    record.Style = style.SaveToBytes();
    record.Loop = loop ? CrawlSettingsRecord::LoopMark : 0;
    record.Position = 400;
    record.Speed = speed;
    record.ShowTime = showTime;
    record.Height = height;
    return record.ToBytes();
}

// Every setting away from its default.
void setEverything(TPanelSettings& s)
{
    // Loop, LoopToEnd, Mixing and AspectRatio16x9 are set false and ShowFrame is set to 0, not
    // left alone. The XML-defaults test reads Loop back as true and ShowFrame as -1, so a round
    // trip that dropped false or zero values would fail here.
    s.SetFileName(QStringLiteral("C:\\Pages\\news.pgw"));
    s.SetOnAir(true);
    s.SetX(-12);
    s.SetY(34);
    s.SetResize(true);
    s.SetResizeWidth(640);
    s.SetResizeHeight(360);
    // Cyrillic, CJK, a dash and a check mark in one string, so any step that is not Unicode-clean
    // loses characters and the comparison fails.
    s.SetNotes(QStringLiteral("Вести — 新闻 ✓"));
    s.SetLoop(false);
    s.SetLoopToEnd(false);
    s.SetShowFrame(0);
    s.SetAudioDelay(120);
    s.SetAviWithAlpha(true);
    s.SetRevers(true);
    s.SetPaused(true);
    s.SetLastFrameTime(50);
    s.SetLayerFlag(true);
    s.SetMixing(false);
    s.SetHideLogo(true);
    s.SetGpiNumber(7);
    s.SetMasterAlpha(128);
    s.SetKeyType(1);
    s.SetCrawlData(crawlRecord(35, 20, 80, true));
    s.SetAspectRatio16x9(false);
    s.SetOutputLayer(2);
}

// Checks each value setEverything gives. The GPI button flag is a parameter because setEverything
// never sets it: only the XML test turns it on, so it passes true and the registry test passes
// false.
void expectEverything(const TPanelSettings& s, bool withGpiButton)
{
    EXPECT_EQ(s.FileName(), QStringLiteral("C:\\Pages\\news.pgw"));
    EXPECT_TRUE(s.OnAir());
    EXPECT_EQ(s.X(), -12);
    EXPECT_EQ(s.Y(), 34);
    EXPECT_TRUE(s.Resize());
    EXPECT_EQ(s.ResizeWidth(), 640);
    EXPECT_EQ(s.ResizeHeight(), 360);
    EXPECT_EQ(s.Notes(), QStringLiteral("Вести — 新闻 ✓"));
    EXPECT_FALSE(s.Loop());
    EXPECT_FALSE(s.LoopToEnd());
    EXPECT_EQ(s.ShowFrame(), 0);
    EXPECT_EQ(s.AudioDelay(), 120);
    EXPECT_TRUE(s.AviWithAlpha());
    EXPECT_TRUE(s.Revers());
    EXPECT_TRUE(s.Paused());
    EXPECT_EQ(s.LastFrameTime(), 50);
    EXPECT_TRUE(s.LayerFlag());
    EXPECT_FALSE(s.Mixing());
    EXPECT_TRUE(s.HideLogo());
    EXPECT_EQ(s.GpiNumber(), 7);
    EXPECT_EQ(s.MasterAlpha(), 128);
    EXPECT_EQ(s.KeyType(), 1);
    EXPECT_FALSE(s.AspectRatio16x9());
    EXPECT_EQ(s.OutputLayerNumber(), 2);
    EXPECT_EQ(s.GpiButtonVisible(), withGpiButton);
    // ASSERT_TRUE stops the test when the stored bytes do not parse, before record-> is
    // dereferenced.
    const auto record = CrawlSettingsRecord::Parse(s.CrawlData());
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->Loops());
    EXPECT_EQ(record->Position, 400);
    EXPECT_EQ(record->Speed, 35);
    EXPECT_EQ(record->ShowTime, 20);
    EXPECT_EQ(record->Height, 80);
    TNewFontDialog style;
    record->LoadStyle(style);
    EXPECT_EQ(style.Font().Size(), 40);
    EXPECT_EQ(style.ColorBackgroundT().GetColor32(), 0xFF102030u);
}

class PanelSettings : public ::testing::Test {
protected:
    // Each test starts from an empty configuration, so values stored by an earlier test under the
    // same index cannot satisfy a later one.
    void SetUp() override { ombrix::test::freshConfigDir(); }
    ombrix::RegistryKey key() const { return ombrix::RegistryKey(QStringLiteral("\\Software\\Ombrix\\Ombrix Air\\Store0")); }
};

} // namespace

TEST_F(PanelSettings, ValuesAreWrittenOnChangeAndDeletedAtDefault)
{
    // The index "7" is appended to every value name, so X is stored as X7 and Loop as Loop7.
    TPanelSettings s(StoreKey, QStringLiteral("7"), false, true);
    s.SetX(5);
    // A setter called before ReadRegistry changes only the object in memory; the key does not
    // exist until the panel has read its stored values.
    EXPECT_FALSE(key().exists()) << "nothing is written before the panel has read its stored values";
    s.ReadRegistry();
    ASSERT_TRUE(s.RegistryReady());

    s.SetX(9);
    EXPECT_EQ(key().readInteger("X7"), 9);
    // 0 is X's default, so going back to it deletes the value rather than storing a 0.
    s.SetX(0);
    EXPECT_EQ(key().kind("X7"), ombrix::RegistryKind::None);
    // Loop is the reverse case: its default is true, so false is stored as 0 and true removes the
    // value.
    s.SetLoop(false);
    EXPECT_EQ(key().readInteger("Loop7"), 0);
    s.SetLoop(true);
    EXPECT_EQ(key().kind("Loop7"), ombrix::RegistryKind::None);
    s.SetGpiNumber(0);
    EXPECT_EQ(key().kind("GPI7"), ombrix::RegistryKind::None) << "no GPI is not stored";
    // KeyType is stored as one binary byte, not as an integer.
    s.SetKeyType(2);
    EXPECT_EQ(key().readBinary("KeyType7"), QByteArray(1, '\2'));
    s.SetAspectRatio16x9(false);
    EXPECT_EQ(key().readInteger("AspectRatio(16:9)7"), 0);
    s.SetOutputLayer(3);
    EXPECT_EQ(key().readInteger("MemoryLayer7"), 3);
    // After 3 is stored, NoLayer writes nothing, so the 3 survives. Setting 0 afterwards does
    // delete it, which makes 0 the stored default.
    s.SetOutputLayer(TPanelSettings::NoLayer);
    EXPECT_EQ(key().readInteger("MemoryLayer7"), 3) << "no layer is never written";
    s.SetOutputLayer(0);
    EXPECT_EQ(key().kind("MemoryLayer7"), ombrix::RegistryKind::None);

    // A logo panel's values carry no index.
    TPanelSettings logo(QStringLiteral("Logo1"), QString(), true, false);
    // The logo panel also needs ReadRegistry before SetY writes. Its value name is the bare Y
    // under its own RegistryKey().
    logo.ReadRegistry();
    logo.SetY(3);
    EXPECT_EQ(ombrix::RegistryKey(logo.RegistryKey()).readInteger("Y"), 3);
}

TEST_F(PanelSettings, RegistryRoundTripOfEverySetting)
{
    {
        // The inner scope destroys the writer, so the values that back reads can only come from
        // the registry, not from a shared object.
        TPanelSettings s(StoreKey, QStringLiteral("4"), false, true);
        s.ReadRegistry();
        setEverything(s);
    }
    TPanelSettings back(StoreKey, QStringLiteral("4"), false, true);
    back.ReadRegistry();
    expectEverything(back, false);

    // Back to the defaults, nothing of the panel stays stored.
    back.Clear();
    // After Clear, AspectRatio16x9 is set to true and the layer to 0, the values whose stored form
    // this test expects gone. The loop then demands that no value name ending in 4 is left.
    back.SetAspectRatio16x9(true);
    back.SetOutputLayer(0);
    for (const QString& name : key().valueNames())
        EXPECT_FALSE(name.endsWith(u'4')) << name.toStdString();
}

TEST_F(PanelSettings, DefaultsForNewClipPanels)
{
    // This panel never reads the registry. WriteDefaults writes its current values as Title_*
    // values under the parent key. In the table, X 15 gives Title_XPos 15, ResizeHeight 200 gives
    // 200, and the untouched ResizeWidth gives -1.
    TPanelSettings s(StoreKey, QStringLiteral("0"), false, false);
    s.SetX(15);
    s.SetResizeHeight(200);
    s.SetLoop(false);
    s.SetLayerFlag(true);
    s.SetMixing(false);
    s.WriteDefaults();
    const ombrix::RegistryKey base(QStringLiteral("\\Software\\Ombrix\\Ombrix Air"));
    struct Case {
        const char* name;
        int value;
    };
    const Case cases[] = {
        {"Title_XPos", 15}, {"Title_YPos", 0}, {"Title_Resize", 0}, {"Title_ResizeWidth", -1},
        {"Title_ResizeHeight", 200}, {"Title_Loop", 0}, {"Title_LastFrameOnAir", 1}, {"Title_AviAlpha", 0},
        {"Title_Revers", 0}, {"Title_Paused", 0}, {"Title_LastFrameTime", 0}, {"Title_StayOnTop", 1},
        {"Title_Opaque", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base.readInteger(QLatin1String(c.name)), c.value);
    }
}

TEST_F(PanelSettings, StoredLayersZeroToThreeAreTakenAndTheNumbersPastThemIgnored)
{
    // Reading and setting treat the same number differently. A stored 4 or -1 keeps the layer the
    // panel already had (1), but the same number given by SetOutputLayer leaves NoLayer. Numbers 0
    // to 3 are taken both ways.
    constexpr int None = TPanelSettings::NoLayer;
    const struct {
        int number;
        int read; // from the registry: a number past the layers keeps the panel's layer (1)
        int set;  // given by the program: a number past the layers leaves the panel without one
    } cases[] = { { -1, 1, None }, { 0, 0, 0 }, { 1, 1, 1 }, { 2, 2, 2 }, { 3, 3, 3 }, { 4, 1, None } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // Starts a fresh configuration inside the loop, so each case's ReadRegistry sees only its
        // own MemoryLayer1.
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(key().writeInteger("MemoryLayer1", c.number));
        TPanelSettings s(StoreKey, QStringLiteral("1"), false, false);
        // Set before ReadRegistry, so it only changes memory and supplies the layer an invalid
        // stored number leaves in place.
        s.SetOutputLayer(1);
        s.ReadRegistry();
        EXPECT_EQ(s.OutputLayerNumber(), c.read);
        s.SetOutputLayer(c.number);
        EXPECT_EQ(s.OutputLayerNumber(), c.set);
    }
}

TEST_F(PanelSettings, StoredNonsenseIsIgnored)
{
    ombrix::RegistryKey k = key();
    // Each stored value is wrong in a different way: a layer past 3, an alpha past 255, an empty
    // key type, unparsable crawl bytes, and a string where an integer is read. The checks below
    // expect layer 1, alpha 255, key type 3, no crawl data and X 0.
    ASSERT_TRUE(k.writeInteger("MemoryLayer1", 7));
    ASSERT_TRUE(k.writeInteger("MasterAlpha1", 300));
    ASSERT_TRUE(k.writeBinary("KeyType1", QByteArray()));
    ASSERT_TRUE(k.writeBinary("Data1", QByteArray("\x01\x02garbage", 9)));
    ASSERT_TRUE(k.writeString("X1", "not a number"));
    ASSERT_TRUE(k.writeInteger("OnAir1", 0));   // presence alone marks the panel

    TPanelSettings s(StoreKey, QStringLiteral("1"), false, false);
    s.SetOutputLayer(1);
    s.ReadRegistry();
    EXPECT_EQ(s.OutputLayerNumber(), 1);
    EXPECT_EQ(s.MasterAlpha(), 255);
    EXPECT_EQ(s.KeyType(), 3);
    EXPECT_FALSE(s.HasCrawlData());
    EXPECT_EQ(s.X(), 0);
    EXPECT_TRUE(s.OnAir());
    // Bad values do not stop reading, so the panel still counts as ready and later changes get
    // written.
    EXPECT_TRUE(s.RegistryReady());
}

TEST_F(PanelSettings, ReadingCutShortStillStoresLaterChanges)
{
    // The owner's reaction to a stored file name fails (a page that cannot be loaded, memory):
    // the panel must not go on silently dropping every later change.
    ASSERT_TRUE(key().writeString("FileName5", "C:\\Pages\\broken.pgw"));
    TPanelSettings s(StoreKey, QStringLiteral("5"), false, false);
    // OnChanged is called while stored values are read. An exception thrown from it for FileName
    // passes out of ReadRegistry.
    s.OnChanged = [](TPanelSettings::Setting setting) {
        if (setting == TPanelSettings::Setting::FileName)
            throw std::runtime_error("cannot load the page");
    };
    EXPECT_THROW(s.ReadRegistry(), std::runtime_error);
    s.OnChanged = nullptr;
    // Reading ended with an exception, yet the panel counts as ready; otherwise the SetX below
    // would stay in memory and X5 would be missing.
    EXPECT_TRUE(s.RegistryReady());
    s.SetX(42);
    EXPECT_EQ(key().readInteger("X5"), 42);
}

TEST_F(PanelSettings, SixteenByNineIsReadOnlyOnAnSd16x9Output)
{
    // The stored false is taken by the panel whose last constructor argument is true. The panel
    // built with false keeps the true it was given before reading.
    ASSERT_TRUE(key().writeInteger("AspectRatio(16:9)2", 0));
    TPanelSettings sd(StoreKey, QStringLiteral("2"), false, true);
    sd.ReadRegistry();
    EXPECT_FALSE(sd.AspectRatio16x9());
    TPanelSettings hd(StoreKey, QStringLiteral("2"), false, false);
    hd.SetAspectRatio16x9(true);
    hd.ReadRegistry();
    EXPECT_TRUE(hd.AspectRatio16x9());
}

TEST_F(PanelSettings, StreamsAndThumbnailTimes)
{
    TPanelSettings s(StoreKey, QStringLiteral("0"), false, false);
    // An http name with an upper-case M3U8 extension still counts as a stream, and a stream's
    // thumbnail counts as current.
    s.SetFileName(QStringLiteral("http://cam/live.M3U8"));
    EXPECT_TRUE(s.IsStream());
    EXPECT_TRUE(s.IsThumbnailCurrent());
    s.SetFileName(QStringLiteral("/no/such/file.png"));
    EXPECT_FALSE(s.IsStream());
    // A missing file gives a FileTime of 0.
    EXPECT_EQ(s.FileTime(), 0);
    EXPECT_TRUE(s.IsThumbnailCurrent()) << "a time that cannot be read never asks for a reload";

    QTemporaryDir dir;
    QFile file(dir.filePath("logo.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    s.SetFileName(file.fileName());
    // FileTime is taken when the name is set. Moving the file's modification time an hour back
    // afterwards makes IsThumbnailCurrent false, so it compares the stored time with the file's
    // present one. An hour's shift is far beyond any file-system time resolution.
    EXPECT_NE(s.FileTime(), 0);
    EXPECT_TRUE(s.IsThumbnailCurrent());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_FALSE(s.IsThumbnailCurrent()) << "a changed file wants a new thumbnail";
}

TEST_F(PanelSettings, XmlRoundTripKeepsEveryNonDefaultValue)
{
    QDomDocument doc;
    QDomElement root = doc.createElement("Store");
    doc.appendChild(root);
    {
        // ReadRegistry comes first so setEverything's values also reach the registry under index
        // 11; WriteXml then adds a Title element under root.
        TPanelSettings s(StoreKey, QStringLiteral("11"), false, true);
        s.ReadRegistry();
        setEverything(s);
        // Only this test shows the GPI button, so expectEverything is called with true.
        s.SetGpiButtonVisible(true);
        s.WriteXml(root);
    }
    // Through text, as a set-up file is.
    QDomDocument reread;
    ASSERT_TRUE(reread.setContent(doc.toString()));
    const QDomElement title = reread.documentElement().firstChildElement("Title");
    ASSERT_FALSE(title.isNull());
    EXPECT_EQ(title.attribute("Index"), QStringLiteral("11"));

    ombrix::test::freshConfigDir();
    // Built with index 99 in a fresh configuration. ReadXml takes 11 from the Title's Index
    // attribute in its place, which the Index check and the X11 and Loop11 values below show.
    TPanelSettings back(StoreKey, QStringLiteral("99"), false, true);
    back.ReadXml(title);
    EXPECT_EQ(back.Index(), QStringLiteral("11"));
    expectEverything(back, true);
    // What was read is stored too.
    EXPECT_EQ(key().readInteger("X11"), -12);
    // Loop false is not its default, so it is stored as 0.
    EXPECT_EQ(key().readInteger("Loop11"), 0);
}

TEST_F(PanelSettings, XmlOfDefaultsIsEmptyAndReadsBackAsDefaults)
{
    QDomDocument doc;
    QDomElement root = doc.createElement("Store");
    doc.appendChild(root);
    TPanelSettings s(StoreKey, QStringLiteral("0"), false, true);
    // A panel at all its defaults writes a Title element with no children.
    s.WriteXml(root);
    EXPECT_FALSE(root.firstChildElement("Title").hasChildNodes());

    // A panel that held other settings takes the element as the whole truth.
    TPanelSettings other(StoreKey, QStringLiteral("0"), false, true);
    // ReadXml of that empty element resets every value that is absent: Loop returns to true,
    // ShowFrame to -1, and the crawl data goes. A missing element therefore means default, not
    // unchanged.
    setEverything(other);
    other.ReadXml(root.firstChildElement("Title"));
    EXPECT_TRUE(other.Loop());
    EXPECT_EQ(other.ShowFrame(), -1);
    EXPECT_FALSE(other.HasCrawlData());
}

TEST_F(PanelSettings, XmlValuesFromOtherHands)
{
    struct Case {
        const char* xml;
        std::function<void(const TPanelSettings&)> check;
    };
    // KeyType names map to numbers (Unknown 4, External 2) and an unknown name gives 3. Layers
    // outside 0 to 3 leave 1, an alpha of 999 gives 255, and a non-numeric X gives 0. Any non-zero
    // Loop is true. The 16:9 flag is ignored on this panel. Crawl Speed is read in tenths, so 3.5
    // gives 35 and 1e9 is capped at 65535. A negative Position gives 0, and missing crawl fields
    // give 0 and no loop.
    const Case cases[] = {
        {"<KeyType>Unknown</KeyType>", [](const TPanelSettings& s) { EXPECT_EQ(s.KeyType(), 4); }},
        {"<KeyType>External</KeyType>", [](const TPanelSettings& s) { EXPECT_EQ(s.KeyType(), 2); }},
        {"<KeyType>bogus</KeyType>", [](const TPanelSettings& s) { EXPECT_EQ(s.KeyType(), 3); }},
        {"<Layer>4</Layer>", [](const TPanelSettings& s) { EXPECT_EQ(s.OutputLayerNumber(), 1); }},
        {"<Layer>-1</Layer>", [](const TPanelSettings& s) { EXPECT_EQ(s.OutputLayerNumber(), 1); }},
        {"<MasterAlpha>999</MasterAlpha>", [](const TPanelSettings& s) { EXPECT_EQ(s.MasterAlpha(), 255); }},
        {"<X>twelve</X>", [](const TPanelSettings& s) { EXPECT_EQ(s.X(), 0); }},
        {"<Loop>-1</Loop>", [](const TPanelSettings& s) { EXPECT_TRUE(s.Loop()); }},
        {"<Paused>1</Paused>", [](const TPanelSettings& s) { EXPECT_TRUE(s.Paused()); }},
        {"<AspectRatio_16x9>false</AspectRatio_16x9>", [](const TPanelSettings& s) { EXPECT_TRUE(s.AspectRatio16x9()); }},
        {"<CrawlData><Speed>3.5</Speed><ShowTime>12</ShowTime></CrawlData>",
         [](const TPanelSettings& s) {
             const auto r = CrawlSettingsRecord::Parse(s.CrawlData());
             ASSERT_TRUE(r);
             EXPECT_EQ(r->Speed, 35);
             EXPECT_EQ(r->ShowTime, 12);
             EXPECT_FALSE(r->Loops());
             EXPECT_EQ(r->Position, 0);
         }},
        {"<CrawlData><Speed>1e9</Speed><Position>-5</Position></CrawlData>",
         [](const TPanelSettings& s) {
             const auto r = CrawlSettingsRecord::Parse(s.CrawlData());
             ASSERT_TRUE(r);
             EXPECT_EQ(r->Speed, 65535);
             EXPECT_EQ(r->Position, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(QStringLiteral("<Title Index=\"3\">%1</Title>").arg(QLatin1String(c.xml))));
        // An HD output: the stored 16:9 flag is not read there.
        TPanelSettings s(StoreKey, QStringLiteral("3"), false, false);
        // Layer 1 and 16:9 true are set before reading, so each case can show whether ReadXml kept
        // or replaced them.
        s.SetOutputLayer(1);
        s.SetAspectRatio16x9(true);
        s.ReadXml(doc.documentElement());
        c.check(s);
    }
}
