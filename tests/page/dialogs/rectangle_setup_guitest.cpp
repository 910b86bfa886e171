// "Rectangle Setup" on the offscreen platform: controls loaded from the rectangle, every control
// acting on the rectangle at once, the position edits and their report, and the colour buttons
// answered from a timer as a user would.
#include "support/WhenShown.h"
#include "medialib/forms/TColorForm.h"
#include "page/dialogs/TRectangleSetup.h"
#include "page/model/TTitle.h"
#include "page/objects/TRoundedRectangle.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using ombrix::test::whenShown;

struct Fixture {
    TBitmap32 bitmap {40, 30};
    TRoundedRectangle rectangle {&bitmap};
    int changes = 0;
    Fixture()
    {
        rectangle.SetAngle(300);
        rectangle.SetCornerRadius(10);
        rectangle.SetEdgeWidth(2);
        rectangle.OnChange = [this](void*) { ++changes; };
    }
};

} // namespace

TEST(RectangleSetup, OpensWithTheRectangleValues)
{
    Fixture f;
    TRectangleSetup dialog(&f.rectangle);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Rectangle Setup"));
    EXPECT_TRUE(dialog.rbLinear->isChecked());
    EXPECT_EQ(dialog.gbAngle->value(), -60);
    EXPECT_EQ(dialog.lbAngle->text(), QStringLiteral("Linear Gradient Angle : -60°"));
    EXPECT_EQ(dialog.gbRounded->value(), 14);
    EXPECT_EQ(dialog.lbRounded->text(), QStringLiteral("Rounded Corners : 10"));
    EXPECT_EQ(dialog.gbBorder->value(), 2);
    EXPECT_EQ(dialog.lbBorder->text(), QStringLiteral("Edge Size : 2"));
    EXPECT_EQ(dialog.btColor->text(), QStringLiteral("Set Color"));
    EXPECT_EQ(dialog.btEdgeColor->text(), QStringLiteral("Set Edge Color"));
    EXPECT_EQ(f.changes, 0); // loading the controls changes nothing
}

TEST(RectangleSetup, GaugesActOnTheRectangle)
{
    Fixture f;
    TRectangleSetup dialog(&f.rectangle);

    dialog.gbAngle->setValue(-90);
    EXPECT_EQ(f.rectangle.GetAngle(), 270);
    EXPECT_NE(f.bitmap.Pixel(20, 15), 0u); // redrawn
    dialog.gbAngle->setValue(45);
    EXPECT_EQ(f.rectangle.GetAngle(), 45);
    EXPECT_EQ(dialog.lbAngle->text(), QStringLiteral("Linear Gradient Angle : 45°"));

    struct RoundedCase {
        int position;
        int radius;
    };
    for (const RoundedCase& c : {RoundedCase {50, 46}, {4, 0}, {8, 0}, {9, 5}, {94, 90}}) {
        SCOPED_TRACE(c.position);
        dialog.gbRounded->setValue(c.position);
        EXPECT_EQ(f.rectangle.GetCornerRadius(), c.radius);
        EXPECT_EQ(dialog.lbRounded->text(), QStringLiteral("Rounded Corners : %1").arg(c.position - 4));
    }

    dialog.gbBorder->setValue(7);
    EXPECT_EQ(f.rectangle.GetEdgeWidth(), 7);
    EXPECT_EQ(dialog.lbBorder->text(), QStringLiteral("Edge Size : 7"));

    dialog.rbRadial->click();
    EXPECT_EQ(f.rectangle.GetRadial(), 1);
    EXPECT_FALSE(dialog.gbAngle->isEnabled());
    EXPECT_FALSE(dialog.lbAngle->isEnabled());
    dialog.rbLinear->click();
    EXPECT_EQ(f.rectangle.GetRadial(), 0);
    EXPECT_TRUE(dialog.gbAngle->isEnabled());
}

TEST(RectangleSetup, PositionEditsReportTheRectangle)
{
    Fixture f;
    TRectangleSetup dialog(&f.rectangle);
    std::vector<QRect> reports;
    dialog.OnPositionChange = [&](const QRect& r) { reports.push_back(r); };
    dialog.setPosition(10, 20, 30, 40);
    EXPECT_TRUE(reports.empty());

    dialog.udLeft->Up->click();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), QRect(QPoint(11, 20), QPoint(11 + 29, 20 + 39)));
    dialog.udWidth->Down->click();
    EXPECT_EQ(dialog.edWidth->text(), QStringLiteral("29"));
    EXPECT_EQ(reports.back().right(), 11 + 28);

    // Steps stop at 0 for the place and at 5 for the size.
    struct Case {
        const char* name;
        QLineEdit* edit;
        TUpDown* upDown;
        const char* start;
        const char* after;
    };
    const Case cases[] = {
        {"left", dialog.edLeft, dialog.udLeft, "0", "0"},
        {"top", dialog.edTop, dialog.udTop, "1", "0"},
        {"width", dialog.edWidth, dialog.udWidth, "5", "5"},
        {"height", dialog.edHeight, dialog.udHeight, "6", "5"},
        {"not a number", dialog.edLeft, dialog.udLeft, "x", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit->setText(QString::fromLatin1(c.start));
        c.upDown->Down->click();
        EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.after));
    }

    // Text that is not a number: place 0, width 1, height 0.
    dialog.setPosition(10, 20, 30, 40);
    dialog.edLeft->setText(QStringLiteral("a"));
    EXPECT_EQ(reports.back(), QRect(QPoint(0, 20), QPoint(29, 59)));
    dialog.edWidth->setText(QString());
    dialog.edHeight->setText(QStringLiteral("?"));
    EXPECT_EQ(reports.back().left(), 0);
    EXPECT_EQ(reports.back().right(), 0);
    EXPECT_EQ(reports.back().top(), 20);
    EXPECT_EQ(reports.back().bottom(), 20) << "at least one pixel tall";
}

// Typed values go through the same limits as the arrows and the page file: never inside out,
// never a rectangle the page reader would refuse.
TEST(RectangleSetup, TypedPositionIsClamped)
{
    Fixture f;
    TRectangleSetup dialog(&f.rectangle);
    std::vector<QRect> reports;
    dialog.OnPositionChange = [&](const QRect& r) { reports.push_back(r); };
    constexpr int MaxPlace = PageLimits::MaxCoordinate - PageLimits::MaxExtent;
    struct Case {
        const char* left;
        const char* top;
        const char* width;
        const char* height;
        QRect expected;
    } cases[] = {
        {"-50", "-1", "-100", "-7", QRect(0, 0, 1, 1)},
        {"10", "20", "0", "0", QRect(10, 20, 1, 1)},
        {"10", "20", "99999999", "2147483647", QRect(10, 20, PageLimits::MaxExtent, PageLimits::MaxExtent)},
        {"2147483647", "99999999", "30", "40", QRect(MaxPlace, MaxPlace, 30, 40)},
        {"5", "6", "30", "40", QRect(5, 6, 30, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        dialog.setPosition(1, 1, 10, 10);
        dialog.edLeft->setText(QString::fromLatin1(c.left));
        dialog.edTop->setText(QString::fromLatin1(c.top));
        dialog.edWidth->setText(QString::fromLatin1(c.width));
        dialog.edHeight->setText(QString::fromLatin1(c.height));
        ASSERT_FALSE(reports.empty());
        const QRect r = reports.back();
        EXPECT_EQ(r, c.expected);
        // What the page file stores must read back.
        EXPECT_LE(r.right(), PageLimits::MaxCoordinate);
        EXPECT_LE(r.bottom(), PageLimits::MaxCoordinate);
    }
}

TEST(RectangleSetup, ColourButtons)
{
    Fixture f;
    f.rectangle.SetColour1(Color32Of(0, 0, 0));
    f.rectangle.SetColour2(Color32Of(255, 255, 255));
    TRectangleSetup dialog(&f.rectangle);

    QString caption;
    whenShown<TColorForm>([&](TColorForm* form) {
        caption = form->windowTitle();
        form->RV->setValue(200);
        form->btOk->click();
    });
    dialog.btColor->click();
    EXPECT_EQ(caption, QStringLiteral("Set Rectangle Color"));
    EXPECT_EQ(RedOf(f.rectangle.GetColour1()), 200);
    EXPECT_EQ(f.rectangle.GetColour2(), Color32Of(255, 255, 255));

    whenShown<TColorForm>([](TColorForm* form) {
        form->GV->setValue(99);
        form->btOk->click();
    });
    dialog.btEdgeColor->click();
    EXPECT_EQ(GreenOf(f.rectangle.GetEdgeColour()), 99);

    const Color32 before = f.rectangle.GetEdgeColour();
    whenShown<TColorForm>([](TColorForm* form) {
        form->GV->setValue(1);
        form->btCancel->click();
    });
    dialog.btEdgeColor->click();
    EXPECT_EQ(f.rectangle.GetEdgeColour(), before);
}

TEST(RectangleSetup, OkAndCancel)
{
    Fixture f;
    for (auto [button, result] : {std::pair {0, int(QDialog::Accepted)}, {1, int(QDialog::Rejected)}}) {
        TRectangleSetup dialog(&f.rectangle);
        whenShown<TRectangleSetup>([button = button](TRectangleSetup* d) { (button == 0 ? d->btOk : d->btCancel)->click(); });
        EXPECT_EQ(dialog.exec(), result);
    }
}
