// The transition controls of the main window: the names it shows, the number each choice stores
// at exit, and what a restart shows for every stored number, known or not.
#include "air/forms/TMainForm.h"
#include "medialib/layers/TMemoryLayer.h"
#include "platform/system/Registry.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>

#include <gtest/gtest.h>

using air::TMainForm;

namespace {

class TransitionChoiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (int n = 0; n < 4; ++n)
            OutputLayers[std::size_t(n)] = TMemoryLayer::CreateOrOpen(720, 576, 0, "OmbrixMap", std::uint8_t(n));
    }
    static void TearDownTestSuite() { CloseOutputLayers(); }
    void SetUp() override { ombrix::test::freshConfigDir(); }

    static ombrix::RegistryKey settings() { return ombrix::RegistryKey(QString::fromLatin1(TMainForm::RegistryBase)); }

    // The choice as the operator sees it: the checked button, or the wipe the list shows.
    static QString shown(const TMainForm& form)
    {
        if (form.rbWipe->isChecked())
            return form.cbWipe->currentText();
        for (QRadioButton* radio : {form.rbCut, form.rbBlinds, form.rbMosaic})
            if (radio->isChecked())
                return radio->text();
        return {};
    }

    static void click(QWidget* widget)
    {
        const QPointF at = QRectF(widget->rect()).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(widget, &event);
        }
    }
    static void press(QWidget* widget, int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    // Chooses by the shown name: a click on a button, or "Wipe" and the list moved by its keys.
    static void choose(TMainForm& form, const QString& name)
    {
        for (QRadioButton* radio : {form.rbCut, form.rbBlinds, form.rbMosaic})
            if (radio->text() == name) {
                click(radio);
                return;
            }
        click(form.rbWipe);
        press(form.cbWipe, Qt::Key_Home);
        for (int n = 0; n < form.cbWipe->count() && form.cbWipe->currentText() != name; ++n)
            press(form.cbWipe, Qt::Key_Down);
        ASSERT_EQ(form.cbWipe->currentText(), name);
    }
};

} // namespace

TEST_F(TransitionChoiceTest, EachChoiceStoresItsNumberAndARestartShowsIt)
{
    {
        TMainForm form;
        form.show();
        EXPECT_EQ(form.rbCut->text(), QStringLiteral("Cut"));
        EXPECT_EQ(form.rbBlinds->text(), QStringLiteral("Blinds"));
        EXPECT_EQ(form.rbMosaic->text(), QStringLiteral("Mosaic"));
        QStringList wipes;
        for (int n = 0; n < form.cbWipe->count(); ++n)
            wipes << form.cbWipe->itemText(n);
        EXPECT_EQ(wipes, QStringList({"Wipe In", "Wipe Out", "Wipe Up", "Wipe Down"}));
    }
    struct Case {
        const char* name;
        int stored;
    };
    // Chosen away from the cut and back, so that every choice is a change.
    const Case cases[] = {
        {"Wipe Down", 5}, {"Blinds", 1}, {"Mosaic", 2}, {"Wipe In", 3}, {"Wipe Out", 4}, {"Wipe Up", 6}, {"Cut", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TMainForm form;
            form.show();
            choose(form, QString::fromLatin1(c.name));
            EXPECT_EQ(form.TransitionType, c.stored);
        }
        EXPECT_EQ(settings().readInteger(QStringLiteral("Transition")), c.stored);
        TMainForm again;
        EXPECT_EQ(shown(again), QString::fromLatin1(c.name));
        EXPECT_EQ(again.TransitionType, c.stored);
    }
}

TEST_F(TransitionChoiceTest, ANumberNoChoiceHasStartsWithTheCut)
{
    // The mix is run by number only; the rest are no transition at all.
    for (int stored : {7, 8, -1, 134}) {
        SCOPED_TRACE(stored);
        settings().writeInteger(QStringLiteral("Transition"), stored);
        {
            TMainForm form;
            EXPECT_EQ(shown(form), QStringLiteral("Cut"));
            EXPECT_EQ(form.TransitionType, 0);
        }
        EXPECT_EQ(settings().readInteger(QStringLiteral("Transition")), 0);
    }
}
