// The viewer's window offscreen: opening a sequence fills the controls, the rubber band and the
// edits follow each other, the file type boxes act as a pair, and Crop & Save reopens the cut
// sequence.
#include "tools/TForm1.h"

#include "ToolsTestSupport.h"
#include "medialib/forms/TMessageForm.h"
#include "tools/TFrameView.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using framescope::CropRect;
using framescope::TForm1;
using framescope::TFrameView;
using toolstest::frameWithArea;
using toolstest::saveTga;

namespace {

constexpr Color32 Opaque = 0xFFE01010;

void writeTitle(const QTemporaryDir& dir, int frames)
{
    for (int i = 0; i < frames; ++i)
        saveTga(dir.filePath(QStringLiteral("title%1.tga").arg(5 + i, 4, 10, QLatin1Char('0'))),
                frameWithArea(64, 32, 10 + i, 8, 20 + i, 12, Opaque));
}

} // namespace

TEST(FramescopeForm, OpenFillsTheControls)
{
    QTemporaryDir dir;
    writeTitle(dir, 3);
    TForm1 form;
    EXPECT_FALSE(form.CropVideo->isEnabled());
    EXPECT_FALSE(form.GroupBox1->isEnabled());
    ASSERT_TRUE(form.OpenVideo(dir.filePath("title0005.tga")));

    EXPECT_EQ(form.windowTitle(), QStringLiteral("Framescope    ") + dir.filePath("title0005.tga"));
    EXPECT_EQ(form.StartAt->value(), 5);
    EXPECT_EQ(form.Digits->value(), 4);
    EXPECT_EQ(form.ScrollBar->maximum(), 2);
    EXPECT_TRUE(form.ScrollBar->isEnabled());
    EXPECT_TRUE(form.CropVideo->isEnabled());
    EXPECT_TRUE(form.TGAImage->SelectionVisible());
    const QStringList lines = form.Memo1->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "Video Width : 64   Video Height : 32");
    EXPECT_EQ(lines[1], "Title Area (Left:9 Top:7 Right:23 Bottom:13)");
    // The group is off during a load, so the edits took the rectangle.
    EXPECT_EQ(form.UpDownLeft->value(), 9);
    EXPECT_EQ(form.UpDownBottom->value(), 13);
    EXPECT_EQ(form.UpDownRight->maximum(), 63);
    EXPECT_EQ(form.CropSize->text(), "15 x 7");

    // Transparent parts show the checkerboard, the title its colour.
    const QImage view = form.TGAImage->Render();
    EXPECT_EQ(view.pixel(1, 30), TFrameView::CheckerDark);
    EXPECT_EQ(view.pixel(8, 30), TFrameView::CheckerLight);
    EXPECT_EQ(view.pixel(15, 10), Opaque);

    // A file that is no sequence leaves the window empty: nothing of the sequence before stays
    // on show or usable.
    form.GroupBox1->setEnabled(true);
    EXPECT_FALSE(form.OpenVideo(dir.filePath("none.tga")));
    EXPECT_FALSE(form.CropVideo->isEnabled());
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(form.Model().Video(), nullptr);
    EXPECT_EQ(form.windowTitle(), "Framescope");
    EXPECT_FALSE(form.GroupBox1->isEnabled());
    EXPECT_FALSE(form.ScrollBar->isEnabled());
    EXPECT_EQ(form.ScrollBar->maximum(), 0);
    EXPECT_FALSE(form.TGAImage->SelectionVisible());
    const QImage empty = form.TGAImage->Render();
    EXPECT_EQ(empty.pixel(15, 10), TFrameView::CheckerLight);
}

TEST(FramescopeForm, LabelsReadableOnTheGreenInEveryStyle)
{
    // Text on the form's green must stand out in both styles and while the crop group is off:
    // a contrast ratio of at least 4.5, as for body text.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const auto contrast = [&](const QColor& a, const QColor& b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    TForm1::ApplyStyle("Obsidian");
    TForm1 form;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(form.StyleName().toStdString());
        const QColor background = form.palette().color(QPalette::Window);
        QList<QWidget*> texts;
        for (QLabel* w : form.findChildren<QLabel*>())
            texts << w;
        for (QCheckBox* w : form.findChildren<QCheckBox*>())
            texts << w;
        for (QGroupBox* w : form.findChildren<QGroupBox*>())
            texts << w;
        ASSERT_GE(texts.size(), 8);
        for (QWidget* w : texts) {
            if (w->window() != &form)
                continue;   // the open dialog is a window of its own, on the style's background
            const QPalette::ColorGroup group = w->isEnabled() ? QPalette::Active : QPalette::Disabled;
            const QColor text = w->palette().color(group, QPalette::WindowText);
            EXPECT_GE(contrast(text, background), 4.5)
                << w->metaObject()->className() << " " << w->property("text").toString().toStdString()
                << w->property("title").toString().toStdString() << ": " << text.name().toStdString() << " on "
                << background.name().toStdString();
        }
        form.Button2->click();
    }
    TForm1::ApplyStyle("Obsidian");
}

TEST(FramescopeForm, RubberBandEditsAndFileType)
{
    QTemporaryDir dir;
    writeTitle(dir, 1);
    TForm1 form;
    ASSERT_TRUE(form.OpenVideo(dir.filePath("title0005.tga")));
    form.GroupBox1->setEnabled(true);

    // Dragging beyond the frame is kept inside it, and the edits follow.
    emit form.TGAImage->selectionResizing(QRectF(QPointF(-4, 2.4), QPointF(80.0, 20.6)));
    EXPECT_EQ(form.Model().fR(), (CropRect{0, 2, 63, 21}));
    EXPECT_EQ(form.UpDownRight->value(), 63);
    EXPECT_EQ(form.UpDownBottom->value(), 21);
    EXPECT_TRUE(form.GroupBox1->isEnabled());

    form.UpDownLeft->setValue(5);
    EXPECT_EQ(form.Model().fR().left, 5);
    EXPECT_EQ(form.TGAImage->Selection().left(), 5);
    EXPECT_EQ(form.CropSize->text(), "59 x 20");

    form.cbPNG->click();
    EXPECT_TRUE(form.cbPNG->isChecked());
    EXPECT_FALSE(form.cbTGA->isChecked());
    EXPECT_EQ(form.CropFileName->text(), "[F]Crop_[N][C].png");
    form.cbTGA->click();
    EXPECT_FALSE(form.cbPNG->isChecked());
    EXPECT_EQ(form.CropFileName->text(), "[F]Crop_[N][C].tga");

    form.Button2->click();
    EXPECT_EQ(form.Button2->text(), "Obsidian skin");
    EXPECT_EQ(form.StyleName(), "Windows");
    form.Button2->click();
    EXPECT_EQ(form.Button2->text(), "Windows 7 skin");
}

TEST(FramescopeForm, CropAndSaveOpensTheCutSequence)
{
    QTemporaryDir dir;
    writeTitle(dir, 2);
    TForm1 form;
    ASSERT_TRUE(form.OpenVideo(dir.filePath("title0005.tga")));
    form.CropVideo->trigger();
    EXPECT_TRUE(QFile::exists(dir.filePath("Crop_title0005.tga")));
    EXPECT_TRUE(QFile::exists(dir.filePath("Crop_title0006.tga")));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Framescope    ") + dir.filePath("Crop_title0005.tga"));
    EXPECT_EQ(form.Memo1->toPlainText().split('\n').value(0), "Video Width : 14   Video Height : 7");
    // The cut sequence can be cut again at once.
    EXPECT_TRUE(form.GroupBox1->isEnabled());
    form.UpDownLeft->setValue(2);
    EXPECT_EQ(form.Model().fR().left, 2);

    // An empty rectangle is refused with the error box.
    form.GroupBox1->setEnabled(true);
    form.UpDownRight->setValue(0);
    form.UpDownLeft->setValue(5);
    QString shown;
    QTimer::singleShot(0, [&shown] {
        const QList<TMessageForm*> boxes = TMessageForm::openForms();
        if (!boxes.isEmpty()) {
            shown = boxes.first()->text();
            boxes.first()->answer(mrOk);
        }
    });
    form.CropVideo->trigger();
    EXPECT_TRUE(shown.contains("crop area is empty")) << shown.toStdString();
}
