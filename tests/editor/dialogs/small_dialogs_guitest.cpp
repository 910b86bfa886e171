// The editor's small dialogs on the offscreen platform: start values and ranges, what OK returns,
// and the clock offset that refuses an invalid time and stays open.
#include "editor/dialogs/TFieldSource.h"
#include "editor/dialogs/TForm2.h"
#include "editor/dialogs/TForm20.h"
#include "editor/dialogs/TForm5.h"
#include "editor/dialogs/TKeyHelp.h"
#include "editor/dialogs/TSetSpeed.h"
#include "editor/dialogs/TdSetup.h"
#include "medialib/forms/TMessageForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(SmallDialogs, StartValuesAndRanges)
{
    TdSetup setup(2, false, 30, 400, nullptr);
    EXPECT_EQ(setup.windowTitle(), QStringLiteral("Setup"));
    EXPECT_EQ(setup.udSafeLeft->value(), 30);
    EXPECT_EQ(setup.udSafeTop->value(), 140); // beyond its range: the largest margin
    EXPECT_FALSE(setup.cbVisible->isChecked());
    EXPECT_EQ(setup.Values().Pattern, 2);
    EXPECT_FALSE(setup.A0->pixmap().isNull());

    TSetSpeed roll(15, 10);
    EXPECT_EQ(roll.VSpeed->value(), 10);
    TSetSpeed crawl(15, 20);
    EXPECT_EQ(crawl.Speed(), 15);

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

    TKeyHelp english(0);
    EXPECT_FALSE(english.LTText->isHidden());
    EXPECT_TRUE(english.RusText->isHidden());
    TKeyHelp russian(1);
    EXPECT_TRUE(russian.LTText->isHidden());
}

TEST(SmallDialogs, ClockOffsetRefusesAnInvalidTimeAndStaysOpen)
{
    TForm20 dialog(0.5);
    EXPECT_EQ(dialog.DTime->text(), QStringLiteral("12:00"));
    dialog.DTime->setText(QStringLiteral("25:99"));
    QString shown;
    QTimer::singleShot(0, [&] {
        for (TMessageForm* box : TMessageForm::openForms()) {
            shown = box->text();
            box->answer(mrOk);
        }
    });
    dialog.show();
    dialog.accept();
    EXPECT_EQ(shown, QStringLiteral("Invalid Time"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);

    dialog.DTime->setText(QStringLiteral("01:30"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_NEAR(dialog.Offset(), 1.5 / 24, 1e-9);
}

} // namespace
