// The main window without taking anything: the panel menu as it is prepared for what a panel
// holds, the panel sizes on creation and after a resize, and the first activation's clean-up of
// panels whose files are gone.
// Mouse events go through the window, as the platform delivers them: a right press there also
// makes the context menu event.
#define QTEST_QPA_MOUSE_HANDLING
#include "air/dialogs/TdSetup.h"
#include "air/forms/TMainForm.h"
#include "air/panels/TLoadThread.h"
#include "air/panels/TTitlePanel.h"
#include "air/transitions/TransitionTable.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/TMemoryLayer.h"
#include "players/core/PlayerPlacement.h"
#include "platform/system/Registry.h"
#include "support/FileDialogAnswer.h"
#include "support/Marker.h"
#include "support/OutputLayers.h"
#include "support/PlacesKept.h"
#include "support/TestEnvironment.h"
#include "support/TransitionChoice.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using air::TMainForm;
using air::TransitionControls;
using ombrix::test::chooseTransition;

namespace {

class MainFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ombrix::test::openOutputLayers(720, 576));
        OutputLayers[2]->SetLayerName(QStringLiteral("Titles"));
    }
    static void TearDownTestSuite()
    {
        // Thumbnails still drawing read the layers: they end before the layers close.
        TLoadThread::StopAll();
        CloseOutputLayers();
    }
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(dir_.isValid());
    }
    QString touch(const QString& name)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    QTemporaryDir dir_;
};

TEST_F(MainFormTest, PanelMenuFollowsWhatThePanelHolds)
{
    TMainForm form;
    TTitlePanel* panel = form.StorePanels(0).at(0);
    struct Case {
        const char* name;
        QString file;
        bool clear;
        QString options;
        bool edit;
        bool explore;
    };
    touch("clip1.tga");
    const Case cases[] = {
        {"empty", QString(), false, "Options...", false, false},
        {"page", touch("page.pgw"), true, "Refresh", true, false},
        {"flash", touch("movie.SWF"), true, "Refresh", false, false},
        {"text", touch("news.txt"), true, "Options...", true, false},
        {"picture", touch("logo.png"), true, "Options...", false, false},
        {"sequence", touch("clip0.tga"), true, "Options...", false, true},
        {"missing page", dir_.filePath("gone.pgw"), true, "Refresh", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->Settings().SetFileName(c.file);
        form.PopupMenuPopup(panel);
        EXPECT_EQ(form.ClearItem->isEnabled(), c.clear);
        EXPECT_EQ(form.OptionsItem->isEnabled(), c.clear);
        EXPECT_EQ(form.EditCommentItem->isEnabled(), c.clear);
        EXPECT_EQ(form.OptionsItem->text(), c.options);
        EXPECT_EQ(form.EditItem->isVisible(), c.edit);
        EXPECT_EQ(form.ExploreItem->isVisible(), c.explore);
        // A mixing level belongs to sequences only, as "Explore..." does.
        EXPECT_EQ(form.MixingItem->isVisible(), c.explore);
        // The 16:9 choice exists only on an SD 16:9 output.
        EXPECT_FALSE(form.AspectItem->isVisible());
    }
    // A page is edited in the editor: without one the item stays but cannot be used.
    panel->Settings().SetFileName(dir_.filePath("page.pgw"));
    form.PopupMenuPopup(panel);
    EXPECT_EQ(form.EditItem->isEnabled(), form.btOmbrixEditor->isEnabled());

    // A comment alone is enough to edit it.
    panel->Settings().SetFileName(QString());
    panel->Settings().SetNotes(QStringLiteral("Ünïcode note"));
    form.PopupMenuPopup(panel);
    EXPECT_TRUE(form.EditCommentItem->isEnabled());

    panel->Settings().SetKeyType(1);
    panel->Settings().SetOutputLayer(2);
    form.PopupMenuPopup(panel);
    EXPECT_EQ(form.KeyMenu->title(), QStringLiteral("Keyer Control (Internal)"));
    EXPECT_TRUE(form.KeyItems[1]->isChecked());
    EXPECT_FALSE(form.KeyItems[3]->isChecked());
    EXPECT_EQ(form.LayerItem->text(), QStringLiteral("Layer (Titles)"));
    EXPECT_TRUE(form.LayerItems[2]->isChecked());
    EXPECT_FALSE(form.LayerItems[0]->isChecked());

    // The window's own menu (a right click over the stores) loads a store file too.
    QStringList storeItems;
    for (QAction* item : form.PopupNew->actions())
        if (!item->isSeparator())
            storeItems << item->text();
    EXPECT_EQ(storeItems, (QStringList {"New", "Load...", "Cancel"}));
}

TEST_F(MainFormTest, PanelsAreSizedFromTheOutputAndGrowWithTheWindow)
{
    TMainForm form;
    EXPECT_EQ(form.PanelWidth, 152);
    EXPECT_EQ(form.PanelHeight, 123);
    EXPECT_EQ(form.StoreCount(), 1);
    EXPECT_EQ(form.StillPages->tabText(0), QStringLiteral("First Store"));
    EXPECT_EQ(form.StorePanels(0).size(), 25u);
    for (int n = 0; n < 40; ++n)
        ASSERT_NE(form.LogoPanel(n), nullptr) << n;
    EXPECT_EQ(form.LogoPanel(39)->Settings().OutputLayerNumber(), 3);
    EXPECT_TRUE(form.LogoPanel(39)->Settings().IsLogo());

    form.resize(1800, 1000);
    form.show();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return form.IsActivated(); }));
    const auto panels = form.StorePanels(0);
    const QSize size = panels[0]->size();
    EXPECT_EQ(size, QSize(form.PanelWidth, form.PanelHeight));
    // Five rows fill the store area's height (less its tab bar), and the panels keep their shape.
    EXPECT_GT(size.height(), 123);
    EXPECT_EQ(size.width() - 152, size.height() - 123);
    EXPECT_EQ(panels[7]->pos(), QPoint(2 * size.width() + 1, size.height() + 2));
    EXPECT_EQ(panels[24]->pos(), QPoint(4 * size.width() + 1, 4 * size.height() + 2));
    // Logo panels keep their size.
    EXPECT_EQ(form.LogoPanel(0)->size(), QSize(152, 123));
}

TEST_F(MainFormTest, FirstActivationForgetsPanelsWhoseFilesAreGone)
{
    const QString base = QString::fromLatin1(TMainForm::RegistryBase);
    const QString kept = touch("kept.png");
    ombrix::RegistryKey store(base + "\\Store0");
    store.writeString("FileName0", kept);
    store.writeInteger("OnAir0", 1);           // marked on air, but layer 0 is not
    store.writeString("FileName1", dir_.filePath("gone.png"));
    ombrix::RegistryKey logo(base + "\\Logo5");
    logo.writeString("FileName", kept);
    logo.writeInteger("OnAir", 1);

    TMainForm form;
    form.show();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return form.IsActivated(); }));
    const auto panels = form.StorePanels(0);
    EXPECT_EQ(panels[0]->Settings().FileName(), kept);
    EXPECT_FALSE(panels[0]->Settings().OnAir());
    EXPECT_TRUE(panels[1]->Settings().FileName().isEmpty());
    EXPECT_FALSE(store.readString("FileName1").has_value());
    // A logo still marked on air is the one the "Logo" button shows again.
    EXPECT_EQ(form.Take().CurrentLogoPanel(), form.LogoPanel(5));
}

// The "Editor" button is there when the editor is: it is looked for beside the program, then on
// the PATH; a greyed button says why, and a click starts the editor for the output's size.
TEST_F(MainFormTest, EditorButtonFollowsWhetherTheEditorIsFoundAndStartsIt)
{
    const QByteArray oldPath = qgetenv("PATH");
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    qputenv("PATH", bin.path().toLocal8Bit());
    {
        TMainForm form;
        EXPECT_FALSE(form.btOmbrixEditor->isEnabled());
        EXPECT_TRUE(form.btOmbrixEditor->toolTip().contains(QStringLiteral("OmbrixEditor")))
            << qPrintable(form.btOmbrixEditor->toolTip());
    }

    // A stand-in editor that writes down how it was started.
    const QString started = dir_.filePath("started.txt");
    const QString editor = bin.filePath("OmbrixEditor");
    {
        QFile script(editor);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1.part' && /bin/mv '%1.part' '%1'\n")
                         .arg(started)
                         .toLocal8Bit());
    }
    ASSERT_TRUE(QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    {
        TMainForm form;
        EXPECT_TRUE(form.btOmbrixEditor->isEnabled());
        EXPECT_TRUE(form.btOmbrixEditor->toolTip().isEmpty());
        form.btOmbrixEditor->click();
        EXPECT_TRUE(ombrix::test::waitFor([&] { return QFile::exists(started); }, 10000))
            << "the editor was not started";
        QFile file(started);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().trimmed(), QByteArray("EDIT"));
    }
    qputenv("PATH", oldPath);
}

void closePopups()
{
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

// Each right click opens the menu of what was clicked, and only a click on the window's free area
// opens the window's own store menu: a second menu left behind would sit over the panels.
TEST_F(MainFormTest, ARightClickOpensTheMenuOfWhatWasClickedOnly)
{
    TMainForm form;
    form.show();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return form.IsActivated(); }));
    auto* storeTabs = form.StillPages->findChild<QTabBar*>();
    auto* logoTabs = form.LogoPanele->findChild<QTabBar*>();
    ASSERT_NE(storeTabs, nullptr);
    ASSERT_NE(logoTabs, nullptr);
    // The strip between the stores and the logo area belongs to the window itself.
    QWidget* central = form.centralWidget();
    const QPoint freeArea(form.StillPages->geometry().right() + 3, 60);
    ASSERT_EQ(central->childAt(freeArea), nullptr);

    struct Case {
        const char* name;
        QWidget* target;
        QPoint at;
        QMenu* menu;
    };
    const Case cases[] = {
        {"store panel", form.StorePanels(0).at(6), QPoint(20, 20), form.PopupMenu},
        {"store tab bar", storeTabs, storeTabs->tabRect(0).center(), form.PopupStore},
        {"logo panel", form.LogoPanel(1), QPoint(20, 20), form.PopupMenu},
        {"logo tab bar", logoTabs, logoTabs->tabRect(0).center(), form.PopupMenu2},
        {"free area", central, freeArea, form.PopupNew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closePopups();
        QTest::mouseClick(c.target, Qt::RightButton, {}, c.at);
        EXPECT_TRUE(ombrix::test::waitFor([&] { return c.menu->isVisible(); }));
        // A second menu would open from the same click or from what it posted.
        ASSERT_TRUE(ombrix::test::passQueuedMarker("a call posted behind the click", &form));
        for (QMenu* other : {form.PopupMenu, form.PopupStore, form.PopupMenu2, form.PopupNew})
            if (other != c.menu) {
                EXPECT_FALSE(other->isVisible()) << qPrintable(other->actions().value(0)->text());
            }
        closePopups();
    }
}

// With no settings at all the GPI buttons are shown, as the panels are made: the panel menu
// offers "GPI...", Setup has "GPI Button Show" checked, a new store has them, and the next start
// still shows them.
TEST_F(MainFormTest, AFirstStartShowsTheGpiButtonsAndTheNextStartStill)
{
    for (const char* start : {"first start", "next start"}) {
        SCOPED_TRACE(start);
        TMainForm form;
        form.show();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return form.IsActivated(); }));

        QTest::mouseClick(form.StorePanels(0).at(0), Qt::RightButton, {}, QPoint(20, 20));
        ASSERT_TRUE(ombrix::test::waitFor([&] { return form.PopupMenu->isVisible(); }));
        EXPECT_TRUE(form.GpiItem->isVisible());
        EXPECT_EQ(form.GpiItem->text(), QStringLiteral("GPI..."));
        closePopups();

        // "New" from the store tab's menu, by the keyboard.
        const int stores = form.StoreCount();
        auto* storeTabs = form.StillPages->findChild<QTabBar*>();
        QTest::mouseClick(storeTabs, Qt::RightButton, {}, storeTabs->tabRect(0).center());
        ASSERT_TRUE(ombrix::test::waitFor([&] { return form.PopupStore->isVisible(); }));
        QTest::keyClick(form.PopupStore, Qt::Key_Down);
        QTest::keyClick(form.PopupStore, Qt::Key_Return);
        ASSERT_EQ(form.StoreCount(), stores + 1);
        for (TTitlePanel* panel : form.StorePanels(stores))
            ASSERT_TRUE(panel->Settings().GpiButtonVisible());

        // Setup shows the box checked; it is left with Cancel, both ways changing nothing.
        bool checked = false;
        bool seen = false;
        QTimer::singleShot(50, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* setup = qobject_cast<air::TdSetup*>(w); setup && setup->isVisible()) {
                    seen = true;
                    checked = setup->btShow->isChecked();
                    QTest::keyClick(setup, Qt::Key_Escape);
                }
        });
        QTest::mouseClick(form.btSetup, Qt::LeftButton);
        EXPECT_TRUE(seen);
        EXPECT_TRUE(checked);
        EXPECT_TRUE(form.GpiButtonsVisible);
    }
}

// A first start puts the window at the top left of the desktop; on 1920 x 1080 a player window,
// small or large, first opens where it covers neither the stores, the logo panels, "Title Off"
// nor "Logo", whichever step apart from the other players it takes.
TEST_F(MainFormTest, APlayersFirstPlaceLeavesThePanelsAndTheEmergencyButtonsFree)
{
    TMainForm form;
    form.show();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return form.IsActivated(); }));
    const QRect desktop(0, 0, 1920, 1080 - 40); // less a task bar
    const QRect window(desktop.topLeft(), form.frameGeometry().size());
    const QPoint client = form.geometry().topLeft() - form.frameGeometry().topLeft();
    const auto onDesktop = [&](const QWidget* w) {
        return QRect(window.topLeft() + client + w->mapTo(&form, QPoint(0, 0)), w->size());
    };
    const std::pair<const char*, QRect> uncovered[] = {
        {"stores", onDesktop(form.StillPages)},
        {"logo panels", onDesktop(form.LogoPanele)},
        {"Title Off", onDesktop(form.OnOff)},
        {"Logo", onDesktop(form.LogoButton)},
    };
    for (const QSize player : {QSize(280, 120), QSize(420, 260), QSize(640, 480)}) {
        for (const int step : {0, 57, 99}) {
            SCOPED_TRACE(QStringLiteral("%1x%2 step %3").arg(player.width()).arg(player.height()).arg(step).toStdString());
            const QRect placed(PlayerFirstPlace(desktop, player, {window}, step), player);
            EXPECT_TRUE(desktop.contains(placed));
            for (const auto& [name, area] : uncovered)
                EXPECT_FALSE(placed.intersects(area)) << name;
        }
    }
}

// The window's stored place: kept as it was by a run without a display, and not used where the
// show's other main windows were last seen over half of it (a first start's top left instead).
TEST_F(MainFormTest, TheStoredPlaceStaysWithoutADisplayAndGivesWayUnderAnotherMainWindow)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ombrix::RegistryKey key(QString::fromLatin1(TMainForm::RegistryBase));
    const QRect stored(available.left() + 60, available.top() + 40, 500, 400);
    key.writeInteger("Left", stored.left());
    key.writeInteger("Top", stored.top());
    key.writeInteger("ClientWidth", stored.width());
    key.writeInteger("ClientHeight", stored.height());
    const auto storedNow = [&] {
        return QRect(key.readInteger("Left").value_or(-1), key.readInteger("Top").value_or(-1),
            key.readInteger("ClientWidth").value_or(-1), key.readInteger("ClientHeight").value_or(-1));
    };
    {
        TMainForm form;
        form.show();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return form.IsActivated(); }));
        EXPECT_EQ(form.pos(), stored.topLeft());
        form.move(available.left() + 5, available.top() + 7);
        form.resize(600, 450);
    }
    EXPECT_EQ(storedNow(), stored) << "a run without a display moved the stored place";

    ombrix::test::PlacesKept kept;
    const QString panel = QString::fromLatin1(ombrix::WindowPlaces::ControlPanel);
    const struct Case {
        const char* What;
        QRect Panel;
        QPoint Expected;
    } cases[] = {
        // Each form stores its place when it goes: the stored place is used first.
        {"the control panel beside it", QRect(stored.right() + 40, stored.top(), 300, 300), stored.topLeft()},
        {"the control panel over all of it", available, available.topLeft()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ombrix::WindowPlaces::Note(panel, c.Panel);
        TMainForm form;
        EXPECT_EQ(form.pos(), c.Expected);
    }
}

// A stored place hand-edited or left on a monitor that is gone: the window opens at its first
// place, the top left, instead of off every screen.
TEST_F(MainFormTest, AStoredPlaceNoScreenShowsGivesWayToTheFirstPlace)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint onScreen = available.topLeft() + QPoint(60, 40);
    for (const ombrix::test::StoredPlaceCase& c : ombrix::test::storedPlacesOnAndOffScreen(onScreen)) {
        SCOPED_TRACE(c.What);
        ombrix::RegistryKey key(QString::fromLatin1(TMainForm::RegistryBase));
        key.writeInteger("Left", c.Stored.x());
        key.writeInteger("Top", c.Stored.y());
        key.writeInteger("ClientWidth", 500);
        key.writeInteger("ClientHeight", 400);
        TMainForm form;
        EXPECT_EQ(form.pos(), c.Used ? c.Stored : available.topLeft());
    }
}

} // namespace

// A transition writes one picture per output frame: its length in seconds follows the output's
// display mode as the control panel stores it.
TEST_F(MainFormTest, TheTransitionTimeIsShownInSecondsOfTheOutputsFrames)
{
    struct Case {
        const char* mode;
        int frames;
        const char* label;
    } const cases[] = {
        {"PAL 720x576 25 FPS", 50, "2.0 sec"},
        {"1080i59.94 1920x1080 29.97 FPS", 60, "2.0 sec"},
        {"1080i59.94 1920x1080 29.97 FPS", 30, "1.0 sec"},
        {"720p59.94 1280x720 59.94 FPS", 120, "2.0 sec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(ombrix::RegistryKey(QStringLiteral("\\Software\\Ombrix\\DecklinkCard"))
                        .writeString(QStringLiteral("VideoFormatName"), QString::fromLatin1(c.mode)));
        TMainForm form;
        // Away and back, so the label is written anew whatever the stored position was.
        form.Transitions->TransitionTime->setValue(c.frames == 6 ? 7 : 6);
        form.Transitions->TransitionTime->setValue(c.frames);
        EXPECT_EQ(form.Transitions->TransitionTimeLabel->text(), QLatin1String(c.label));
    }
}

namespace {

ombrix::RegistryKey settings() { return ombrix::RegistryKey(QString::fromLatin1(TMainForm::RegistryBase)); }

// The transition choice as the operator sees it: the checked button, or the wipe the list shows.
QString shown(const TMainForm& form)
{
    const TransitionControls& controls = *form.Transitions;
    if (controls.rbWipe->isChecked())
        return controls.cbWipe->currentText();
    for (QRadioButton* radio : {controls.rbCut, controls.SizedRadio(Transition::Blinds), controls.SizedRadio(Transition::Mosaic)})
        if (radio->isChecked())
            return radio->text();
    return {};
}

} // namespace

// Every transition the window offers stores its own number at exit, and a restart shows what any
// stored number names.
TEST_F(MainFormTest, EachTransitionChoiceStoresItsNumberAndARestartShowsIt)
{
    {
        TMainForm form;
        form.show();
        EXPECT_EQ(form.Transitions->rbCut->text(), QStringLiteral("Cut"));
        EXPECT_EQ(form.Transitions->SizedRadio(Transition::Blinds)->text(), QStringLiteral("Blinds"));
        EXPECT_EQ(form.Transitions->SizedRadio(Transition::Mosaic)->text(), QStringLiteral("Mosaic"));
        QStringList wipes;
        for (int n = 0; n < form.Transitions->cbWipe->count(); ++n)
            wipes << form.Transitions->cbWipe->itemText(n);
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
            chooseTransition(*form.Transitions, QString::fromLatin1(c.name));
            EXPECT_EQ(form.Transitions->TransitionType, c.stored);
        }
        EXPECT_EQ(settings().readInteger(QStringLiteral("Transition")), c.stored);
        TMainForm again;
        EXPECT_EQ(shown(again), QString::fromLatin1(c.name));
        EXPECT_EQ(again.Transitions->TransitionType, c.stored);
    }
}

TEST_F(MainFormTest, AStoredTransitionNumberNoChoiceHasStartsWithTheCut)
{
    // The mix is run by number only; the rest are no transition at all.
    for (int stored : {7, 8, -1, 134}) {
        SCOPED_TRACE(stored);
        settings().writeInteger(QStringLiteral("Transition"), stored);
        {
            TMainForm form;
            EXPECT_EQ(shown(form), QStringLiteral("Cut"));
            EXPECT_EQ(form.Transitions->TransitionType, 0);
        }
        EXPECT_EQ(settings().readInteger(QStringLiteral("Transition")), 0);
    }
}

// Load on an empty panel (its "Load" button) starts in the show's pages folder, then where the
// operator last chose a file for a panel, also in the next run; the stores' "Load..." keeps its
// own folder.
TEST_F(MainFormTest, LoadOnAnEmptyPanelStartsInThePagesFolderThenWhereTheLastFileWasAcrossRestarts)
{
    const QDir config(QString::fromLocal8Bit(qgetenv("OMBRIX_CONFIG_DIR")));
    ASSERT_TRUE(QDir(config.absoluteFilePath(QStringLiteral(".."))).mkpath(QStringLiteral("pages")));
    const QString pages = QDir::cleanPath(config.absoluteFilePath(QStringLiteral("../pages")));
    // A page: a picture would go on to ask for its place.
    const QString page = touch("page.pgw");
    // The panel's "Load" clicked, the dialog answered with Name (empty: Cancel); the folder it
    // opened in.
    const auto load = [](TMainForm& form, int index, const QString& name) {
        TTitlePanel* panel = form.StorePanels(0).at(index);
        QPushButton* button = nullptr;
        for (QPushButton* b : panel->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Load"))
                button = b;
        EXPECT_NE(button, nullptr);
        QString folder;
        bool seen = false;
        ombrix::test::answerFileDialog(name, &folder, &seen);
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(ombrix::test::waitFor([&] { return seen; })) << "no file dialog";
        return folder;
    };
    {
        TMainForm form;
        form.show();
        EXPECT_EQ(load(form, 0, QString()), pages);
        EXPECT_EQ(form.StorePanels(0).at(0)->Settings().FileName(), QString()) << "Cancel loads nothing";
        EXPECT_EQ(load(form, 0, page), pages);
        EXPECT_EQ(form.StorePanels(0).at(0)->Settings().FileName(), page);
        EXPECT_EQ(load(form, 1, QString()), dir_.path());

        // The stores' own dialog has not been used yet.
        QString folder;
        bool seen = false;
        auto* storeTabs = form.StillPages->findChild<QTabBar*>();
        ASSERT_NE(storeTabs, nullptr);
        QTest::mouseClick(storeTabs, Qt::RightButton, {}, storeTabs->tabRect(0).center());
        ASSERT_TRUE(ombrix::test::waitFor([&] { return form.PopupStore->isVisible(); }));
        ombrix::test::answerFileDialog(QString(), &folder, &seen);
        QAction* storeLoad = nullptr;
        for (QAction* a : form.PopupStore->actions())
            if (a->text() == QStringLiteral("Load..."))
                storeLoad = a;
        ASSERT_NE(storeLoad, nullptr);
        QTest::mouseClick(form.PopupStore, Qt::LeftButton, Qt::NoModifier,
                          form.PopupStore->actionGeometry(storeLoad).center());
        EXPECT_TRUE(ombrix::test::waitFor([&] { return seen; })) << "no file dialog";
        EXPECT_EQ(folder, pages);
    }
    {
        TMainForm form;   // the program started again
        form.show();
        EXPECT_EQ(load(form, 1, QString()), dir_.path());
    }
}
