// The editor's small dialogs on the offscreen platform: start values and ranges, what OK returns,
// and the clock offset that refuses an invalid time and stays open.
#include "editor/dialogs/TFieldSource.h"
#include "editor/dialogs/TForm2.h"
#include "editor/dialogs/TForm20.h"
#include "editor/dialogs/TForm5.h"
#include "editor/dialogs/TKeyHelp.h"
#include "editor/dialogs/TOptions.h"
#include "editor/dialogs/TSetSpeed.h"
#include "editor/dialogs/TdSetup.h"
#include "medialib/forms/TMessageForm.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(SmallDialogs, StartValuesAndRanges)
{
    // The top margin of 400 is beyond the spin box's range, so it shows its largest value, 140,
    // while pattern 2 comes back through Values().
    TdSetup setup(2, false, 30, 400, nullptr);
    EXPECT_EQ(setup.windowTitle(), QStringLiteral("Setup"));
    EXPECT_EQ(setup.udSafeLeft->value(), 30);
    EXPECT_EQ(setup.udSafeTop->value(), 140); // beyond its range: the largest margin
    EXPECT_FALSE(setup.cbVisible->isChecked());
    EXPECT_EQ(setup.Values().Pattern, 2);
    EXPECT_FALSE(setup.A0->pixmap().isNull());

    // The shown speed is capped by the second argument: 15 becomes 10 when that argument is 10 but
    // stays 15 when it is 20.
    TSetSpeed roll(15, 10);
    EXPECT_EQ(roll.VSpeed->value(), 10);
    TSetSpeed crawl(15, 20);
    EXPECT_EQ(crawl.Speed(), 15);

    // A dialog that is not for a picture hides the size-from-file checkbox; a width set to 0 gives
    // the 101 by 101 rectangle from (10, 20).
    TForm2 size(false, QString(), QRect(QPoint(10, 20), QPoint(39, 59)), false);
    EXPECT_EQ(size.windowTitle(), QStringLiteral("Size & Position"));
    EXPECT_FALSE(size.CheckBox1->isVisibleTo(&size));
    EXPECT_EQ(size.nWidth->value(), 30);
    size.nWidth->setValue(0);
    EXPECT_EQ(size.Values().Rect(), QRect(QPoint(10, 20), QPoint(110, 120)));

    TForm5 band(500, 539);
    EXPECT_EQ(band.nTop->value(), 500);
    EXPECT_EQ(band.nHeight->value(), 40);

    TFieldSource source(QStringLiteral("a.txt"), QStringLiteral("b.txt"));
    EXPECT_EQ(source.windowTitle(), QStringLiteral("Change Field's Source"));
    EXPECT_EQ(source.FromFile->text(), QStringLiteral("a.txt"));

    // Language 0 shows the English text and hides the Russian one; language 1 does the opposite.
    TKeyHelp english(0);
    EXPECT_FALSE(english.LTText->isHidden());
    EXPECT_TRUE(english.RusText->isHidden());
    TKeyHelp russian(1);
    EXPECT_TRUE(russian.LTText->isHidden());
}

TEST(SmallDialogs, PictureSizeTakesTheFileSizeAndLocksWidthAndHeight)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("logo.png"));
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    TForm2 dialog(true, picture, QRect(QPoint(5, 5), QPoint(14, 14)), false);
    // Checking the box reads the saved image's size of 64 by 48 and disables the size fields until
    // it is cleared again.
    dialog.CheckBox1->setChecked(true);
    EXPECT_EQ(dialog.nWidth->value(), 64);
    EXPECT_EQ(dialog.nHeight->value(), 48);
    EXPECT_FALSE(dialog.nWidth->isEnabled());
    dialog.CheckBox1->setChecked(false);
    EXPECT_TRUE(dialog.nHeight->isEnabled());

    // A file that cannot be read leaves the size as it was.
    TForm2 missing(true, dir.filePath(QStringLiteral("gone.png")), QRect(QPoint(5, 5), QPoint(14, 14)), false);
    missing.CheckBox1->setChecked(true);
    // The rectangle (5, 5)-(14, 14) is 10 wide, and that width stays because the file cannot be
    // read.
    EXPECT_EQ(missing.nWidth->value(), 10);
}

TEST(SmallDialogs, VideoOptionsFollowWaitAndPreviewFrame)
{
    TTitle page;
    TGrafika* video = page.InsertVideo(QPoint(0, 0), "/clips/clip0000.tga");
    ASSERT_TRUE(video);
    // A last-frame time of -1 makes the dialog open with wait checked, the last-frame panel hidden
    // and LastFrame at 0.
    video->SetLastFrameTime(-1);
    TOptions dialog(*video);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Video Options"));
    EXPECT_TRUE(dialog.WaitCheckBox->isChecked());
    EXPECT_TRUE(dialog.LastFramePanel->isHidden());
    EXPECT_EQ(dialog.LastFrame->value(), 0);
    EXPECT_TRUE(dialog.PreviewFrame->isHidden()); // only clips have a preview frame group
    // While wait is checked, a LastFrame value does not override WaitCrawlTextEnd.
    dialog.LastFrame->setValue(50);
    EXPECT_EQ(dialog.Values().WaitCrawlTextEnd, true);
    dialog.WaitCheckBox->setChecked(false);
    EXPECT_FALSE(dialog.LastFramePanel->isHidden());
    // Picking clip0010 against the video's clip0000 gives preview frame 10 - 0 = 10.
    dialog.PickPreviewFrame(QStringLiteral("/clips/clip0010.tga"));
    EXPECT_EQ(dialog.Values().ShowFrame, 10);
}

TEST(SmallDialogs, ClockOffsetRefusesAnInvalidTimeAndStaysOpen)
{
    // An offset of 0.5 of a day is shown as 12:00.
    TForm20 dialog(0.5);
    EXPECT_EQ(dialog.DTime->text(), QStringLiteral("12:00"));
    dialog.DTime->setText(QStringLiteral("25:99"));
    QString shown;
    // The timer is queued before accept() because the invalid-time message is modal; the timer
    // fires inside its event loop and answers every open message form.
    QTimer::singleShot(0, [&] {
        for (TMessageForm* box : TMessageForm::openForms()) {
            shown = box->text();
            box->answer(mrOk);
        }
    });
    dialog.show();
    // With "25:99" entered, accept shows the message and leaves the dialog open with a result of
    // 0.
    dialog.accept();
    EXPECT_EQ(shown, QStringLiteral("Invalid Time"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);

    dialog.DTime->setText(QStringLiteral("01:30"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // 01:30 is 1.5 hours, which is 1.5 / 24 of a day.
    EXPECT_NEAR(dialog.Offset(), 1.5 / 24, 1e-9);
}

} // namespace
