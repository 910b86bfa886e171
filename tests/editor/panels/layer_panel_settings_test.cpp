// The layer panels' settings in the registry: written only on a change, deleted at their
// default, read back whole, cleared without a trace, and stored nonsense refused.
#include "editor/panels/LayerPanelSettings.h"

#include "medialib/text/TNewFontDialog.h"
#include "platform/system/Registry.h"
#include "players/crawl/CrawlSettingsRecord.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Section name given to every LayerPanelSettings in these tests; the assertions read the stored
// values back through key(), whose path ends in the same name.
const QString Section = QStringLiteral("Layer");

// Builds the same complete crawl record on every call, with a non-default size, loop, position and
// speed, so a stored copy can be compared byte for byte with a fresh one.
QByteArray crawlRecord()
{
    TNewFontDialog style;
    style.Font().SetSize(30);
    CrawlSettingsRecord record;
    record.Style = style.SaveToBytes();
    record.Loop = CrawlSettingsRecord::LoopMark;
    record.Position = 500;
    record.Speed = 20;
    return record.ToBytes();
}

class LayerPanelSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ombrix::test::freshConfigDir(); }
    // A new handle on the key the panels write to, so the assertions see what is actually stored
    // rather than what a LayerPanelSettings object holds.
    static ombrix::RegistryKey key() { return ombrix::RegistryKey(QStringLiteral("\\Software\\Ombrix\\Editor\\Layer")); }
};

} // namespace

TEST_F(LayerPanelSettingsTest, EverySettingSurvivesARestartAndClearingLeavesNothing)
{
    // FileTime is only expected to be non-zero for a file that exists, so a real file is made in a
    // temporary folder; one byte is enough because only its existence matters here.
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("news.pgw"));
    {
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    {
        // The writer lives in its own block so it is gone before anything is read back: every
        // value checked later must have been stored by the setters themselves. The "2" is appended
        // to each value name, as in FileName2.
        LayerPanelSettings s(Section, QStringLiteral("2"));
        s.SetFileName(page);
        EXPECT_NE(s.FileTime(), 0);
        // Each value differs from its default so that it is stored rather than deleted; the
        // negative X checks the sign and the notes mix Cyrillic and CJK text.
        s.SetX(-12);
        s.SetY(40);
        s.SetNotes(QStringLiteral("Вести — 新闻"));
        s.SetLoop(false);
        s.SetLoopToEnd(false);
        s.SetAviWithAlpha(true);
        s.SetRevers(true);
        s.SetLastFrameTime(75);
        s.SetLayerFlag(true);
        s.SetMixing(false);
        s.SetHideLogo(true);
        s.SetShowFrame(3);
        s.SetGpiNumber(12);
        s.SetMasterAlpha(100);
        s.SetOnAir(true);
        ASSERT_TRUE(s.SetCrawlData(crawlRecord()));
    }
    // The names the playout program's panels use, with the panel's number.
    EXPECT_EQ(key().readString("FileName2"), page);
    // A true flag is stored as the integer 1.
    EXPECT_EQ(key().readInteger("Layer2"), 1);
    EXPECT_EQ(key().readInteger("GPI2"), 12);
    EXPECT_EQ(key().readBinary("Data2"), crawlRecord());

    // A second object on the same panel number, filled only by LoadFromRegistry.
    LayerPanelSettings back(Section, QStringLiteral("2"));
    back.LoadFromRegistry();
    EXPECT_TRUE(back.RegistryWritable());
    EXPECT_EQ(back.FileName(), page);
    EXPECT_EQ(back.X(), -12);
    EXPECT_EQ(back.Y(), 40);
    EXPECT_EQ(back.Notes(), QStringLiteral("Вести — 新闻"));
    EXPECT_FALSE(back.Loop());
    EXPECT_FALSE(back.LoopToEnd());
    EXPECT_TRUE(back.AviWithAlpha());
    EXPECT_TRUE(back.Revers());
    EXPECT_EQ(back.LastFrameTime(), 75);
    EXPECT_TRUE(back.LayerFlag());
    EXPECT_FALSE(back.Mixing());
    EXPECT_TRUE(back.HideLogo());
    EXPECT_EQ(back.ShowFrame(), 3);
    EXPECT_EQ(back.GpiNumber(), 12);
    EXPECT_EQ(back.MasterAlpha(), 100);
    EXPECT_TRUE(back.OnAir());
    EXPECT_EQ(back.CrawlData(), crawlRecord());

    // Another panel's values stay when this one is cleared.
    ASSERT_TRUE(key().writeString("FileName3", "other.pgw"));
    back.ClearSettings();
    for (const QString& name : key().valueNames())
        EXPECT_FALSE(name.endsWith(u'2')) << name.toStdString();
    EXPECT_EQ(key().readString("FileName3"), QStringLiteral("other.pgw"));
}

TEST_F(LayerPanelSettingsTest, OnlyChangesAreWrittenAndDefaultsAreDeleted)
{
    LayerPanelSettings s(Section, QStringLiteral("0"));
    int fileNameCalls = 0;
    // Counts the FileName hints; adding the bool adds 0 or 1.
    s.OnChanged = [&](LayerPanelSettings::Setting setting) {
        fileNameCalls += setting == LayerPanelSettings::Setting::FileName;
    };
    s.SetFileName(QStringLiteral("/pages/a.pgw"));
    // The stored name is removed behind the object's back, so the next call proves whether an
    // unchanged name is written again.
    ASSERT_TRUE(key().deleteValue("FileName0"));
    // The same name again stores nothing (the main window clears the name first to reload).
    s.SetFileName(QStringLiteral("/pages/a.pgw"));
    EXPECT_EQ(key().kind("FileName0"), ombrix::RegistryKind::None);
    EXPECT_EQ(fileNameCalls, 2) << "the hint follows every call";
    // An empty name gives a file time of 0.
    s.SetFileName(QString());
    EXPECT_EQ(s.FileTime(), 0);

    struct Case {
        int gpi;
        bool stored;
    };
    // Positive numbers, including 33, are stored; 0 and negatives are not. The cases alternate, so
    // each unstored case must delete the value the case before it wrote.
    const Case cases[] = {{5, true}, {0, false}, {32, true}, {-3, false}, {33, true}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gpi);
        s.SetGpiNumber(c.gpi);
        EXPECT_EQ(key().kind("GPI0") != ombrix::RegistryKind::None, c.stored);
    }
    // On air is stored as 1 and deleted when false.
    s.SetOnAir(true);
    EXPECT_EQ(key().readInteger("OnAir0"), 1);
    s.SetOnAir(false);
    EXPECT_EQ(key().kind("OnAir0"), ombrix::RegistryKind::None);
    // Master alpha 0 is stored; 255 is the default and its value is deleted.
    s.SetMasterAlpha(0);
    EXPECT_EQ(key().readInteger("MasterAlpha0"), 0);
    s.SetMasterAlpha(255);
    EXPECT_EQ(key().kind("MasterAlpha0"), ombrix::RegistryKind::None);
}

TEST_F(LayerPanelSettingsTest, StoredNonsenseIsRefusedAndWritingComesBack)
{
    ombrix::RegistryKey k = key();
    // 300 does not fit the alpha's range and loads as 255; the string under X1 loads as 0.
    ASSERT_TRUE(k.writeInteger("MasterAlpha1", 300));
    ASSERT_TRUE(k.writeString("X1", "not a number"));
    // Written as 0, yet OnAir() reads true after loading.
    ASSERT_TRUE(k.writeInteger("OnAir1", 0));   // presence alone marks the panel
    // A record cut short in the middle of its style.
    ASSERT_TRUE(k.writeBinary("Data1", crawlRecord().left(20)));

    LayerPanelSettings s(Section, QStringLiteral("1"));
    s.LoadFromRegistry();
    EXPECT_EQ(s.MasterAlpha(), 255);
    EXPECT_EQ(s.X(), 0);
    EXPECT_TRUE(s.OnAir());
    EXPECT_TRUE(s.CrawlData().isEmpty());
    // Two hundred 0xFF bytes are refused: SetCrawlData returns false and leaves the data empty.
    EXPECT_FALSE(s.SetCrawlData(QByteArray(200, '\xFF')));
    EXPECT_TRUE(s.CrawlData().isEmpty());

    // The owner's reaction to the stored file fails part way through the reading: the panel
    // still stores what changes afterwards.
    ASSERT_TRUE(k.writeString("FileName1", "/pages/broken.pgw"));
    // A fresh object reads panel 1 again, now with a file name stored.
    LayerPanelSettings failing(Section, QStringLiteral("1"));
    failing.OnChanged = [](LayerPanelSettings::Setting setting) {
        if (setting == LayerPanelSettings::Setting::FileName)
            throw std::runtime_error("cannot load the page");
    };
    // The owner's exception comes out of LoadFromRegistry.
    EXPECT_THROW(failing.LoadFromRegistry(), std::runtime_error);
    // Removes the throwing hint so the setter below runs to its end.
    failing.OnChanged = nullptr;
    EXPECT_TRUE(failing.RegistryWritable());
    // After the failed load, Y is still written and reads back as 7 under Y1.
    failing.SetY(7);
    EXPECT_EQ(k.readInteger("Y1"), 7);
}
