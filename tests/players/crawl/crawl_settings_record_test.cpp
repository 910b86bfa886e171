// The crawl record as stored by panels and the default set-up: every item at its place and
// width, older records without the optional words, cut-short and oversized records refused,
// and the show time kept within its 16-bit word.
#include "players/crawl/CrawlSettingsRecord.h"

#include "medialib/text/TNewFontDialog.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Gives the style a non-default size and top background colour, so its bytes are not those of a
// freshly made TNewFontDialog.
QByteArray styleBytes()
{
    TNewFontDialog style;
    style.Font().SetSize(40);
    style.ColorBackgroundT().SetColor32(0xFF102030);
    return style.SaveToBytes();
}

// Each item gets a different value so that a swapped or shifted item shows: position 400, speed
// 500, height 70, and a show time at the top of its 16-bit word.
CrawlSettingsRecord sample()
{
    CrawlSettingsRecord record;
    record.Style = styleBytes();
    record.Loop = CrawlSettingsRecord::LoopMark;
    record.Position = 0x0190;
    record.Speed = 0x01F4;
    record.ShowTime = 0xFFFF;
    record.Height = 0x0046;
    return record;
}

} // namespace

TEST(CrawlSettingsRecordTest, ItemsSitLittleEndianAfterTheStyle)
{
    const CrawlSettingsRecord record = sample();
    const QByteArray bytes = record.ToBytes();
    const qsizetype at = record.Style.size();
    // After the style come nine bytes: the loop byte and then four 16-bit words for position,
    // speed, show time and height, each low byte first (position 0x0190 is stored as 90 01).
    ASSERT_EQ(bytes.size(), at + 9);
    EXPECT_EQ(bytes.left(at), record.Style);
    const QByteArray expected("\xEE\x90\x01\xF4\x01\xFF\xFF\x46\x00", 9);
    EXPECT_EQ(bytes.mid(at), expected);
}

TEST(CrawlSettingsRecordTest, OptionalWordsAndDamagedRecords)
{
    const QByteArray full = sample().ToBytes();
    struct Case {
        const char* name;
        qsizetype cut;          // bytes taken off the end
        bool parses;
        bool hasShowTime;
        bool hasHeight;
    };
    // A cut of 2 drops the height and a cut of 4 drops both optional words. A half word counts as
    // absent, and a cut of 5 or more reaches the speed, so the record is refused.
    const Case cases[] = {
        {"whole record", 0, true, true, true},
        {"no height (older record)", 2, true, true, false},
        {"half a height word", 1, true, true, false},
        {"half a show-time word", 3, true, false, false},
        {"oldest record: no show time", 4, true, false, false},
        {"speed cut in half", 5, false, false, false},
        {"only the loop byte", 8, false, false, false},
        {"style alone", 9, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = CrawlSettingsRecord::Parse(full.left(full.size() - c.cut));
        ASSERT_EQ(bool(r), c.parses);
        if (!r)
            continue;
        EXPECT_EQ(r->HasShowTime, c.hasShowTime);
        EXPECT_EQ(r->HasHeight, c.hasHeight);
        EXPECT_EQ(r->Speed, 0x01F4);
        EXPECT_EQ(r->Position, 0x0190);
        EXPECT_TRUE(r->Loops());
        // An optional word that is absent reads as 0.
        EXPECT_EQ(r->ShowTime, c.hasShowTime ? 0xFFFF : 0);
        EXPECT_EQ(r->Height, c.hasHeight ? 0x46 : 0);
    }
    EXPECT_EQ(CrawlSettingsRecord::Parse(full)->ToBytes(), full);
    EXPECT_FALSE(CrawlSettingsRecord::Parse(QByteArray()));
    EXPECT_FALSE(CrawlSettingsRecord::Parse(QByteArray(CrawlSettingsRecord::MaxBytes + 1, 'x')));
    EXPECT_FALSE(CrawlSettingsRecord::Parse(QByteArray(32, '\xFF'))) << "no style record at the start";
}

TEST(CrawlSettingsRecordTest, ShowTimeStaysWithinItsWord)
{
    const struct {
        int seconds;
        int word;
    } cases[] = {{0, 0}, {-5, 0}, {3661, 3661}, {0xFFFF, 0xFFFF}, {0xFFFF + 1, 0xFFFF}, {86399, 0xFFFF}};
    for (const auto& c : cases)
        EXPECT_EQ(CrawlSettingsRecord::ShowTimeWord(c.seconds), c.word) << c.seconds;

    // 18 × 3600 + 12 × 60 + 15 = 65535 seconds, the largest time the word can store.
    EXPECT_EQ(TimeToSeconds(QTime(18, 12, 15)), CrawlSettingsRecord::MaxShowTimeSeconds);
    EXPECT_EQ(TimeToSeconds(QTime()), 0);
    EXPECT_EQ(SecondsToTime(CrawlSettingsRecord::MaxShowTimeSeconds), QTime(18, 12, 15));
    EXPECT_EQ(SecondsToTime(-1), QTime(0, 0, 0));
    // These values survive the round trip; 45296 seconds is 12:34:56.
    for (int s : {0, 1, 59, 60, 3599, 3600, 45296})
        EXPECT_EQ(TimeToSeconds(SecondsToTime(s)), s);
}
