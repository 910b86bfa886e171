// The editor's settings key: defaults without it, presence flags, limits on hand-edited values,
// and the page-font record used only when whole.
#include "editor/startup/EditorSettings.h"
#include "medialib/text/TNewFontDialog.h"
#include "platform/system/Registry.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class EditorSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ombrix::test::freshConfigDir(); }
    ombrix::RegistryKey key {QString::fromLatin1(EditorSettings::Key)};
};

TEST_F(EditorSettingsTest, MissingKeyGivesDefaults)
{
    // With nothing stored, KeyOpened is false; the alpha pattern is 2, both safe margins are 20
    // and loading at start is on, while the title file and the window width are unset.
    const EditorSettings settings = EditorSettings::Load();
    EXPECT_FALSE(settings.KeyOpened);
    EXPECT_EQ(settings.AlphaPattern, 2);
    EXPECT_EQ(settings.SafeX, 20);
    EXPECT_EQ(settings.SafeY, 20);
    EXPECT_TRUE(settings.LoadAtStartup);
    EXPECT_FALSE(settings.LayerPanelHidden);
    EXPECT_FALSE(settings.SafeAreaHidden);
    EXPECT_FALSE(settings.TitleFile);
    EXPECT_FALSE(settings.WindowWidth);
}

TEST_F(EditorSettingsTest, PresenceMeansHiddenAndShowingAgainDeletesTheValue)
{
    // The stored value says false, yet its presence alone hides the panel.
    ASSERT_TRUE(key.writeInteger("LayerPanel", 0));
    // Written as 0 as well, and still read as hidden.
    ASSERT_TRUE(key.writeInteger("SafeArea", 0));
    EditorSettings settings = EditorSettings::Load();
    EXPECT_TRUE(settings.KeyOpened);
    EXPECT_TRUE(settings.LayerPanelHidden);
    EXPECT_TRUE(settings.SafeAreaHidden);

    // Saving deletes LayerPanel once the panel is shown, keeps SafeArea, and writes VerticalSpeed
    // as 0 although the test never set it.
    settings.LayerPanelHidden = false;
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(key.kind("LayerPanel"), ombrix::RegistryKind::None);
    EXPECT_NE(key.kind("SafeArea"), ombrix::RegistryKind::None);
    EXPECT_EQ(key.readInteger("VerticalSpeed"), 0);

    const EditorSettings again = EditorSettings::Load();
    EXPECT_FALSE(again.LayerPanelHidden);
    EXPECT_TRUE(again.SafeAreaHidden);
}

TEST_F(EditorSettingsTest, HostileValuesAreLimited)
{
    // Each value lies outside its range: the alpha pattern -7 loads as 0, SafeX of 2^30 as 1920
    // and SafeY -5 as 0; the width is limited to MaxClientSize, the height 3 is raised to
    // MinClientHeight, and language 99 loads as 1.
    ASSERT_TRUE(key.writeInteger("AlphaPattern", -7));
    ASSERT_TRUE(key.writeInteger("SafeX", 1 << 30));
    ASSERT_TRUE(key.writeInteger("SafeY", -5));
    ASSERT_TRUE(key.writeInteger("WindowWidth", 2000000000));
    ASSERT_TRUE(key.writeInteger("WindowHeight", 3));
    ASSERT_TRUE(key.writeInteger("Language", 99));
    ASSERT_TRUE(key.writeString("TitleFile", "/pages/a.pgw"));
    const EditorSettings settings = EditorSettings::Load();
    EXPECT_EQ(settings.AlphaPattern, 0);
    EXPECT_EQ(settings.SafeX, 1920);
    EXPECT_EQ(settings.SafeY, 0);
    EXPECT_EQ(settings.WindowWidth, EditorSettings::MaxClientSize);
    EXPECT_EQ(settings.WindowHeight, EditorSettings::MinClientHeight);
    EXPECT_EQ(settings.Language, 1);
    EXPECT_EQ(settings.TitleFile, QStringLiteral("/pages/a.pgw"));
    // The window limits margins to its page so the safe area keeps its 4 x 4 pixels.
    EXPECT_EQ(EditorSettings::ClampSafeMargin(settings.SafeX, 720), 357);
    // A negative margin clamps to 0; on a 720-pixel page, 1920 clamps to 357.
    EXPECT_EQ(EditorSettings::ClampSafeMargin(-3, 720), 0);
}

TEST_F(EditorSettingsTest, FontRecordIsAppliedOnlyWhenWhole)
{
    TNewFontDialog stored;
    stored.SetBorderSize(9);
    const QByteArray record = stored.SaveToBytes();
    // Longer than 8 bytes, so the record cut by 3 bytes below is still not empty.
    ASSERT_GT(record.size(), 8);

    TNewFontDialog font;
    const int border = font.BorderSize();
    ASSERT_NE(border, 9);
    // A record 3 bytes short, one with 5 extra bytes and an empty one are all refused, and the
    // font keeps its border; only the exact record applies border 9.
    EXPECT_FALSE(ApplyWholeFontRecord(font, record.left(record.size() - 3)));
    EXPECT_FALSE(ApplyWholeFontRecord(font, record + QByteArray(5, '\xff')));
    EXPECT_FALSE(ApplyWholeFontRecord(font, QByteArray()));
    EXPECT_EQ(font.BorderSize(), border);
    EXPECT_TRUE(ApplyWholeFontRecord(font, record));
    EXPECT_EQ(font.BorderSize(), 9);
}

} // namespace
