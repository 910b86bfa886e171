// The main window's object and field commands on the offscreen platform, each dialog answered
// from a timer as a user would: what reaches the page, and that the page is marked modified.
#include "support/WhenShown.h"
#include "editor/dialogs/TFieldSource.h"
#include "editor/dialogs/TForm5.h"
#include "editor/dialogs/TKeyHelp.h"
#include "editor/dialogs/TSetSpeed.h"
#include "editor/dialogs/TdSetup.h"
#include "editor/forms/TForm1.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/dialogs/TChangeFieldForm.h"
#include "page/dialogs/TFieldSetup.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/system/Registry.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using ombrix::test::whenShown;

// Collects the visible text of every action in the menu, separators included, so the tests can
// check membership without caring about order or position.
QStringList texts(QMenu* menu)
{
    QStringList list;
    for (QAction* action : menu->actions())
        list << action->text();
    return list;
}

// Fixture that owns the main window; page() returns the title held by the window's Failas, so the
// reference stays valid only while form lives.
struct Editor {
    Editor() { ombrix::test::freshConfigDir(); }
    TForm1 form {nullptr};
    TTitle& page() { return *form.Failas()->Title; }
    // Inserts a field covering r on the current page and sets its Source as raw bytes; the
    // returned pointer is owned by the page.
    TGrafika* field(const QRect& r, const char* source)
    {
        TGrafika* object = page().InsertField(r, nullptr);
        object->Field()->Source = source;
        return object;
    }
};

// Menu texts keep Qt's mnemonic markers: "&Load..." underlines L, while "Size && Position..."
// shows one literal ampersand, so the strings must match exactly as written here.
TEST(ObjectCommands, PopupMenusCarryTheCommands)
{
    Editor e;
    const QStringList objects = texts(e.form.PopupMenu(QStringLiteral("ObjectsMenu")));
    for (const char* item : {"&Load...", "Size && Position...", "Draw Mode", "Mixing Level...", "Aspect Ratio 16x9"})
        EXPECT_TRUE(objects.contains(QString::fromLatin1(item))) << item;
    const QStringList video = texts(e.form.PopupMenu(QStringLiteral("VideoMenu")));
    for (const char* item : {"Load...", "&Options...", "Explore...", "Aspect Ratio 16x9"})
        EXPECT_TRUE(video.contains(QString::fromLatin1(item))) << item;
    const QStringList clock = texts(e.form.PopupMenu(QStringLiteral("ClockMenu")));
    for (const char* item : {"&Edit...", "Set Time...", "Align to &Center"})
        EXPECT_TRUE(clock.contains(QString::fromLatin1(item))) << item;
    EXPECT_TRUE(texts(e.form.PopupMenu(QStringLiteral("FieldMenu"))).contains(QStringLiteral("&Options...")));
    EXPECT_TRUE(texts(e.form.PopupMenu(QStringLiteral("BoxMenu"))).contains(QStringLiteral("&Options...")));
    EXPECT_TRUE(texts(e.form.PopupMenu(QStringLiteral("SelMenu"))).contains(QStringLiteral("Align Field")));
    // The actions are looked up by object name, so renaming one would break both the lookup and
    // its Ctrl+Alt shortcut check.
    auto* change = e.form.findChild<QAction*>(QStringLiteral("ChangeFieldAction"));
    ASSERT_TRUE(change);
    EXPECT_EQ(change->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    auto* sources = e.form.findChild<QAction*>(QStringLiteral("PakeistiFaila"));
    ASSERT_TRUE(sources);
    EXPECT_EQ(sources->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B));
}

TEST(ObjectCommands, FieldSourcesChangeEverywhereAndTheTextsAreRemembered)
{
    Editor e;
    TGrafika* a = e.field(QRect(0, 0, 40, 20), "SCORES.TXT");
    TGrafika* b = e.field(QRect(50, 0, 40, 20), "scores.txt");
    TGrafika* c = e.field(QRect(100, 0, 40, 20), "other.txt");
    // Inserting fields marks the page modified, so the flag is cleared here to prove that the
    // command itself sets it.
    e.page().Modified = false;
    e.form.SelectObject(a);
    QString shownFrom;
    // The handler answers the modal dialog as soon as it appears, so PakeistiFailaExecute returns
    // instead of waiting for a user.
    whenShown<TFieldSource>([&](TFieldSource* d) {
        shownFrom = d->FromFile->text();
        d->ToFile->setText(QStringLiteral(" results.txt "));
        d->accept();
    });
    e.form.PakeistiFailaExecute();
    // The dialog's "from" text is taken from the selected field, here "SCORES.TXT".
    EXPECT_EQ(shownFrom, QStringLiteral("SCORES.TXT"));
    EXPECT_EQ(a->Field()->Source, QByteArray("results.txt"));
    // The match ignores case, so "scores.txt" is replaced too; the spaces typed around "
    // results.txt " are trimmed before being stored.
    EXPECT_EQ(b->Field()->Source, QByteArray("results.txt"));
    EXPECT_EQ(c->Field()->Source, QByteArray("other.txt"));
    EXPECT_TRUE(e.page().Modified);

    // Without a selected field the dialog starts from the texts of the last run.
    e.form.SelectObject(nullptr);
    // Reject is used so that nothing on the page changes; only the remembered text is checked, and
    // it is kept untrimmed as it was typed.
    QString again;
    whenShown<TFieldSource>([&](TFieldSource* d) {
        again = d->ToFile->text();
        d->reject();
    });
    e.form.PakeistiFailaExecute();
    EXPECT_EQ(again, QStringLiteral(" results.txt "));
}

TEST(ObjectCommands, FieldOptionsApplyToTheSelectedField)
{
    Editor e;
    // The points are inclusive, so this field is 60 by 50; setting a width of 0 in the dialog
    // leads to a bounds width of 100 after OK.
    TGrafika* object = e.field(QRect(QPoint(10, 10), QPoint(69, 59)), "");
    e.page().Modified = false;
    e.form.SelectObject(object);
    whenShown<TFieldSetup>([](TFieldSetup* d) {
        d->WidthPosition->setValue(0);
        d->cbLock->setChecked(true);
        d->btOk->click();
    });
    e.form.ObjectOptionsClick();
    EXPECT_EQ(object->BoundsWidth(), 100);
    EXPECT_TRUE(object->Field()->Locked);
    EXPECT_TRUE(e.page().Modified);
}

TEST(ObjectCommands, ClockCentringDrawModeSpeedAndCrawlBand)
{
    Editor e;
    // The inclusive corners make the clock 201 by 150 before it is centred.
    TGrafika* clock = e.page().InsertClock(QRect(QPoint(0, 0), QPoint(200, 149)), nullptr);
    ASSERT_TRUE(clock);
    e.page().Modified = false;
    e.form.SelectObject(clock);
    e.form.ClockAlignCenterClick();
    // Centring gives a 151 by 151 square in the middle of the output; with a 720-wide output, for
    // example, the left edge is (720 - 151) / 2 = 284.
    EXPECT_EQ(clock->Bounds(), QRect(QPoint((OutputWidth() - 151) / 2, (OutputHeight() - 151) / 2),
                                     QSize(151, 151)));
    EXPECT_TRUE(e.page().Modified);

    e.page().Modified = false;
    e.form.SelectObject(clock);
    // Draw mode 3 is stored as the object's picture fit.
    e.form.DrawModeClick(3);
    EXPECT_EQ(clock->GetPictureFit(), 3);
    EXPECT_TRUE(e.page().Modified);

    // "Aspect Ratio 16x9" is an edit: the page is modified and undo gives the shape back.
    clock->SetWideScreen(false);
    e.page().Modified = false;
    e.form.SelectObject(clock);
    e.form.Action16x9Execute();
    // The clock is the only object on this page, so front() is the clock.
    EXPECT_TRUE(e.page().Objects().front()->GetWideScreen());
    EXPECT_TRUE(e.page().Modified);
    e.form.UndoExecute();
    EXPECT_FALSE(e.page().Objects().front()->GetWideScreen());

    // The title type is switched before the speed dialog, and the test expects the 17 typed into
    // it to reach the page unchanged.
    e.form.TitleTypeClick(2);
    whenShown<TSetSpeed>([](TSetSpeed* d) {
        d->VSpeed->setValue(17);
        d->accept();
    });
    e.form.SpeedClick();
    EXPECT_EQ(e.page().Speed(), 17);

    whenShown<TForm5>([](TForm5* d) {
        d->nTop->setValue(400);
        d->nHeight->setValue(50);
        d->accept();
    });
    // The band is inclusive: a top of 400 with a height of 50 gives a bottom of 400 + 50 - 1 =
    // 449.
    e.form.CrawlPositionClick();
    EXPECT_EQ(e.page().CrawlTop(), 400);
    EXPECT_EQ(e.page().CrawlBottom(), 449);
}

TEST(ObjectCommands, ChangeFieldsStartsFromTheSelectedFieldAndChangesTheMatches)
{
    Editor e;
    TGrafika* a = e.field(QRect(0, 0, 40, 20), "feed.txt");
    TGrafika* b = e.field(QRect(50, 0, 40, 20), "feed.txt");
    TGrafika* c = e.field(QRect(100, 0, 40, 20), "other.txt");
    // Only a gets an out effect, so the "Mixing" read from the dialog shows that it started from
    // the selected field rather than from b.
    a->Field()->OutEffect = "Mixing";
    e.page().Modified = false;
    e.form.SelectObject(a);
    QString oldSource;
    QString outEffect;
    bool selectedAtStart = true;
    whenShown<TChangeFieldForm>([&](TChangeFieldForm* d) {
        oldSource = d->SourceOld->text();
        outEffect = d->OutEfecktNew->currentText();
        selectedAtStart = d->cbSelected->isChecked();
        // Comparing on Source while changing only Locked locks every field whose source equals a's
        // "feed.txt", which means a and b but not c.
        d->Compare[FieldChangeValues::Source]->setChecked(true);
        d->Change[FieldChangeValues::Locked]->setChecked(true);
        d->cbLockedNew->setChecked(true);
        d->accept();
    });
    e.form.ChangeFieldActionExecute();
    EXPECT_EQ(oldSource, QStringLiteral("feed.txt"));
    EXPECT_EQ(outEffect, QStringLiteral("Mixing"));
    EXPECT_FALSE(selectedAtStart); // no text block
    EXPECT_TRUE(a->Field()->Locked);
    EXPECT_TRUE(b->Field()->Locked);
    EXPECT_FALSE(c->Field()->Locked);
    EXPECT_TRUE(e.page().Modified);
}

TEST(ObjectCommands, SetupAndKeyboardHelp)
{
    Editor e;
    // Loads settings from an empty command line so that the setup dialog starts from defaults in
    // the fresh config folder.
    e.form.LoadSettings(ParseEditorCommandLine({}));
    whenShown<TdSetup>([](TdSetup* d) {
        d->udSafeLeft->setValue(44);
        d->udSafeTop->setValue(33);
        d->cbVisible->setChecked(false);
        d->udVideoPattern->setValue(1);
        d->accept();
    });
    e.form.SetupClick();
    EXPECT_EQ(e.form.SafeX(), 44);
    EXPECT_EQ(e.form.SafeY(), 33);
    EXPECT_FALSE(e.form.GetSafeAreaVisible());
    // Reads the registry key directly to show that the pattern chosen in the dialog was written to
    // storage, not only kept in the window.
    const ombrix::RegistryKey key(QString::fromLatin1(EditorSettings::Key));
    EXPECT_EQ(key.readInteger("AlphaPattern"), 1);

    bool helpShown = false;
    whenShown<TKeyHelp>([&](TKeyHelp* d) {
        helpShown = true;
        d->accept();
    });
    // The help action is found by its F1 shortcut rather than by name; if several actions match,
    // the last one wins.
    QAction* help = nullptr;
    for (QAction* action : e.form.findChildren<QAction*>())
        if (action->shortcut() == QKeySequence(Qt::Key_F1))
            help = action;
    ASSERT_TRUE(help);
    help->trigger();
    EXPECT_TRUE(helpShown);
}

} // namespace
