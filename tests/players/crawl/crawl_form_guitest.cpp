// The crawl settings dialog over its working copy: the program's default record filled by the
// first dialog and changed only when the user agrees, hostile stored values brought inside the
// output, the typed speed limits, the band kept inside the frame and the show time held to what
// the record can store.
#include "players/crawl/TCrawlForm.h"

#include "medialib/text/GlyphDrawing.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

// Without open layers the output is 720 x 576.
constexpr int FrameHeight = 576;

CrawlSettingsRecord hostileRecord()
{
    TNewFontDialog style;
    style.Font().SetSize(30);
    CrawlSettingsRecord record;
    record.Style = style.SaveToBytes();
    record.Loop = 1;
    record.Position = 60000;
    record.Speed = 0;
    record.ShowTime = 0xFFFF;
    record.Height = 60000;
    record.HasShowTime = record.HasHeight = true;
    return record;
}

} // namespace

TEST(CrawlFormTest, FirstDialogFillsTheDefaultRecordAndLaterOnesReadIt)
{
    QByteArray defaults;
    {
        TCrawlForm form(nullptr, defaults);
        EXPECT_FALSE(form.cbSetTime->isChecked());
    }
    const auto first = CrawlSettingsRecord::Parse(defaults);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Loops());
    EXPECT_EQ(first->Position, 346);  // 0.6 of the frame
    EXPECT_EQ(first->Speed, 30);
    EXPECT_EQ(first->ShowTime, 0);
    EXPECT_EQ(first->Height, 70);

    CrawlSettingsRecord changed = *first;
    changed.Position = 100;
    changed.Speed = 77;
    changed.Loop = 0;
    defaults = changed.ToBytes();
    TCrawlForm second(nullptr, defaults);
    EXPECT_EQ(second.CrawlPosition(), 100);
    EXPECT_EQ(second.Speed->value(), 77);
    EXPECT_FALSE(second.Loop->isChecked());
    EXPECT_EQ(defaults, changed.ToBytes()) << "reading the defaults must not rewrite them";
}

TEST(CrawlFormTest, DefaultWithoutHeightTakesTheStyleCapitalHeight)
{
    CrawlSettingsRecord record = hostileRecord();
    record.Position = 200;
    record.Speed = 40;
    QByteArray defaults = record.ToBytes().chopped(2);   // an older record, no height word
    TCrawlForm form(nullptr, defaults);
    TNewFontDialog style;
    record.LoadStyle(style);
    EXPECT_EQ(form.CrawlHeight(), MeasureStyledChar(style, QLatin1Char('A'), false).Height);
    EXPECT_EQ(form.Band().Height(), form.CrawlHeight());
}

TEST(CrawlFormTest, DefaultRecordChangesOnlyWhenTheUserAgrees)
{
    QByteArray defaults;
    TCrawlForm form(nullptr, defaults);
    const QByteArray before = defaults;
    form.SetCrawlPosition(10);
    form.Speed->setValue(120);

    form.Confirm = [](const QString&) { return false; };
    form.SaveDefaults();
    EXPECT_EQ(defaults, before);

    form.Confirm = [](const QString&) { return true; };
    form.SaveDefaults();
    const auto saved = CrawlSettingsRecord::Parse(defaults);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Position, 10);
    EXPECT_EQ(saved->Speed, 120);

    // "Set default settings" brings the dialog back to the default record.
    form.SetCrawlPosition(300);
    form.Speed->setValue(5);
    form.LoadDefaults();
    EXPECT_EQ(form.CrawlPosition(), 10);
    EXPECT_EQ(form.Speed->value(), 120);
}

TEST(CrawlFormTest, HostileStoredValuesStayInsideTheOutputAndTheWord)
{
    QByteArray defaults;
    TCrawlForm form(nullptr, defaults);
    form.LoadRecord(hostileRecord());
    const CrawlSettingsRecord r = form.Record();
    EXPECT_EQ(r.Position, FrameHeight - 1);
    EXPECT_EQ(r.Height, FrameHeight);
    EXPECT_EQ(r.Speed, 1);
    EXPECT_FALSE(r.Loops());
    EXPECT_TRUE(form.cbSetTime->isChecked());
    EXPECT_EQ(r.ShowTime, 0xFFFF);
    EXPECT_EQ(form.Band().Height(), FrameHeight);

    // The picker cannot go past what the record holds, and the record never wraps a long time.
    EXPECT_EQ(form.ShowTime->maximumTime(), QTime(18, 12, 15));
    form.ShowTime->setTime(QTime(23, 0, 0));
    EXPECT_EQ(form.Record().ShowTime, 0xFFFF);
    EXPECT_TRUE(form.ShowTimeLimit->text().contains(QStringLiteral("18:12:15")));

    form.cbSetTime->setChecked(false);
    EXPECT_EQ(form.Record().ShowTime, 0) << "an unchecked show time means crawl by speed";
}

TEST(CrawlFormTest, TypedSpeedInPixels)
{
    QByteArray defaults;
    TCrawlForm form(nullptr, defaults);
    const struct {
        const char* text;
        int tenths;
    } cases[] = {{"0.5", 5}, {"50", 500}, {"50.1", 500}, {"abc", 500}, {"-1", 500}, {"12.34", 123}, {"0", 123}};
    for (const auto& c : cases) {
        form.MaskEdit1->setText(QString::fromLatin1(c.text));
        form.SpeedTextEntered();
        EXPECT_EQ(form.Speed->value(), c.tenths) << c.text;
        EXPECT_EQ(form.MaskEdit1->text(), QString::asprintf("%4.1f", c.tenths / 10.0)) << c.text;
    }
}

TEST(CrawlFormTest, BandIsKeptInsideTheFrame)
{
    QByteArray defaults;
    TCrawlForm form(nullptr, defaults);
    form.SetCrawlHeight(70);
    const struct {
        int top;
        int expected;
    } moves[] = {{-10, 0}, {200, 200}, {FrameHeight, FrameHeight - 70}, {100000, FrameHeight - 70}};
    for (const auto& m : moves) {
        form.MoveBand(m.top);
        EXPECT_EQ(form.CrawlPosition(), m.expected) << m.top;
        EXPECT_EQ(form.CrawlHeight(), 70);
    }
    form.ResizeBand(500, 700);
    EXPECT_EQ(form.CrawlPosition(), 500);
    EXPECT_EQ(form.CrawlHeight(), FrameHeight - 500);
    form.ResizeBand(-20, 9);
    EXPECT_EQ(form.CrawlPosition(), 0);
    EXPECT_EQ(form.CrawlHeight(), 10);

    // The preview shows the band's gradient at its rows and the checkerboard elsewhere.
    form.Style().ColorBackgroundT().SetColor32(0xFF0000FF);
    form.Style().ColorBackgroundB().SetColor32(0xFF0000FF);
    form.FontDialogApply();
    form.MoveBand(300);
    const QImage preview = form.PreviewImage();
    EXPECT_EQ(preview.pixel(710, 300), 0xFF0000FFu);
    EXPECT_EQ(preview.pixel(7, 299), 0xFF6F6F6Fu);  // square column 1, row 42: different parity
    EXPECT_EQ(preview.pixel(0, 0), 0xFF404040u);
}
