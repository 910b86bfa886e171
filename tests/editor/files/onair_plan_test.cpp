// Which player an on-air action gives a page.
#include "editor/files/OnAirPlan.h"
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/system/StoredText.h"
#include "support/StoredNames.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using editor::OnAirPlayer;

// Each row builds one page and checks all four plan functions on it; IsPlainStill must agree with
// CutPlayer choosing Still, so "clock", "time field", "live data", "clip" and the moving-field
// rows, which all cut to Animation, must not count as plain stills.
TEST(OnAirPlan, PlayerFollowsPageTypeAndLiveContent)
{
    const struct {
        const char* name;
        std::uint8_t type;
        int fieldMode;          // -1: no field
        QByteArray source;
        bool video;
        // The players expected from CutPlayer, RollPlayer and CrawlPlayer, in that order; a roll
        // or crawl page keeps its own player on a cut even with a clock on it.
        OnAirPlayer cut, roll, crawl;
    } cases[] = {
        {"empty still", 0, -1, "", false, OnAirPlayer::Still, OnAirPlayer::Roll, OnAirPlayer::Crawl},
        {"static text field", 0, 0, "data.txt", false, OnAirPlayer::Still, OnAirPlayer::Roll, OnAirPlayer::Crawl},
        {"clock", 0, 0, "^hh:mm", false, OnAirPlayer::Animation, OnAirPlayer::Roll, OnAirPlayer::Crawl},
        {"time field", 0, 0, "x@time", false, OnAirPlayer::Animation, OnAirPlayer::Roll, OnAirPlayer::Crawl},
        {"live data", 0, 0, "tcp://@host:5000", false, OnAirPlayer::Animation, OnAirPlayer::Roll, OnAirPlayer::Crawl},
        {"rolling field", 0, 64 + 16, "", false, OnAirPlayer::Animation, OnAirPlayer::Animation, OnAirPlayer::Crawl},
        {"crawling field", 0, 128, "", false, OnAirPlayer::Animation, OnAirPlayer::Roll, OnAirPlayer::Animation},
        {"clip", 0, -1, "", true, OnAirPlayer::Animation, OnAirPlayer::Roll, OnAirPlayer::Crawl},
        {"roll page", 1, -1, "", false, OnAirPlayer::Roll, OnAirPlayer::Roll, OnAirPlayer::Crawl},
        {"roll page with a clock", 1, 0, "^hh:mm", false, OnAirPlayer::Roll, OnAirPlayer::Roll, OnAirPlayer::Crawl},
        {"crawl page", 2, -1, "", false, OnAirPlayer::Crawl, OnAirPlayer::Roll, OnAirPlayer::Crawl},
        // A type byte no editor writes plays as the canvas shows it: a crawl.
        {"damaged type", 200, -1, "", false, OnAirPlayer::Crawl, OnAirPlayer::Roll, OnAirPlayer::Crawl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTitle page;
        page.PageType = c.type;
        if (c.fieldMode >= 0) {
            TGrafika* field = page.InsertField(QRect(10, 10, 40, 20), nullptr);
            ASSERT_NE(field->Field(), nullptr);
            // Mode is stored as a byte: the rows use 64 + 16 = 80 for a rolling field and 128 for
            // a crawling one, and -1 never reaches this cast because of the check above.
            field->Field()->Mode = std::uint8_t(c.fieldMode);
            field->Field()->Source = c.source;
        }
        // The clip row has no field, so only the inserted video moves its cut from Still to
        // Animation.
        if (c.video)
            page.InsertVideo(QPoint(0, 0), "clip.avi");
        EXPECT_EQ(editor::IsPlainStill(page), c.cut == OnAirPlayer::Still);
        EXPECT_EQ(editor::CutPlayer(page), c.cut);
        EXPECT_EQ(editor::RollPlayer(page), c.roll);
        EXPECT_EQ(editor::CrawlPlayer(page), c.crawl);
    }
}

TEST(OnAirPlan, PageSoundFileIgnoresNamesLongerThanAnyPath)
{
    TTitle page;
    page.SoundFile = "/sounds/jingle.wav";
    EXPECT_EQ(editor::PageSoundFile(page), "/sounds/jingle.wav");
    // One character over MaxSoundPathChars yields an empty name, not a shortened one.
    page.SoundFile = QByteArray(editor::MaxSoundPathChars + 1, 'x');
    EXPECT_TRUE(editor::PageSoundFile(page).isEmpty());
}

TEST(OnAirPlan, PageSoundNamesReadBackUnderEveryCodePage)
{
    ombrix::test::freshConfigDir();
    // The callback runs once per stored name; the name is converted with unicodeToStored, and
    // PageSoundFile must turn it back into the same Unicode text.
    ombrix::test::forEachStoredName([](int, const QString& stem) {
        TTitle page;
        const QString name = QStringLiteral("/sounds/") + stem + QStringLiteral(".wav");
        page.SoundFile = ombrix::unicodeToStored(name);
        EXPECT_EQ(editor::PageSoundFile(page), name);
    });
}

} // namespace
