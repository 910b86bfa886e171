// The rule of the show's window places: nothing noted without a display, a stored place used only
// where a screen shows its title strip and not half under another main window (whatever the notes
// hold), and a first place that leaves the other windows free where the screen has room.
#include "platform/system/WindowPlaces.h"

#include "platform/system/Registry.h"
#include "platform/system/RunningWindows.h"
#include "support/PlacesKept.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>

#include <optional>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace places = ombrix::WindowPlaces;

namespace {

const QString NotesKey = QStringLiteral("\\Software\\Ombrix\\Main Windows");

TEST(WindowPlaces, NothingIsNotedWithoutADisplay)
{
    ombrix::test::freshConfigDir();
    ASSERT_FALSE(places::Kept()) << "the tests run on the offscreen platform";
    places::Note(QString::fromLatin1(places::Playout), QRect(0, 0, 1000, 800));
    EXPECT_FALSE(ombrix::RegistryKey::exists(NotesKey));
    EXPECT_TRUE(places::StoredPlaceUsable(QString::fromLatin1(places::ControlPanel), QRect(100, 100, 300, 200)));

    ombrix::test::PlacesKept kept;
    places::Note(QString::fromLatin1(places::Playout), QRect(0, 0, 1000, 800));
    EXPECT_FALSE(places::StoredPlaceUsable(QString::fromLatin1(places::ControlPanel), QRect(100, 100, 300, 200)));
    // A window is never under itself.
    EXPECT_TRUE(places::StoredPlaceUsable(QString::fromLatin1(places::Playout), QRect(100, 100, 300, 200)));
}

TEST(WindowPlaces, AStoredPlaceHalfUnderAnotherMainWindowIsNotUsed)
{
    ombrix::test::freshConfigDir();
    ombrix::test::PlacesKept kept;
    // On the screen (the offscreen one is 800 x 600).
    places::Note(QString::fromLatin1(places::Playout), QRect(0, 0, 500, 400));
    places::Note(QString::fromLatin1(places::Editor), QRect(600, 300, 300, 200));
    const struct Case {
        const char* What;
        QRect Frame;
        bool Usable;
    } cases[] = {
        {"wholly under the playout", QRect(50, 50, 150, 100), false},
        {"exactly half under it", QRect(450, 0, 100, 50), false},
        {"a little less than half", QRect(451, 0, 100, 50), true},
        {"beside both", QRect(550, 0, 200, 150), true},
        {"mostly under the editor", QRect(650, 350, 150, 100), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(places::StoredPlaceUsable(QString::fromLatin1(places::ControlPanel), c.Frame), c.Usable) << c.What;
}

// Hand-edited, or stored on a monitor that is gone: a place is used only where one screen shows
// enough of the title strip to see the window and drag it (100 pixels of it, half its height).
TEST(WindowPlaces, AStoredPlaceIsUsedOnlyWhereAScreenShowsItsTitleStrip)
{
    const QRect first(0, 0, 1920, 1080);
    const QRect second(1920, 0, 1280, 1024);
    const struct Case {
        const char* What;
        QRect Frame;
        std::optional<QRect> Shown;
    } cases[] = {
        {"on the first screen", QRect(100, 100, 800, 600), first},
        {"Left=5000", QRect(5000, 100, 800, 600), std::nullopt},
        {"Top=4000", QRect(100, 4000, 800, 600), std::nullopt},
        {"Left=-5000", QRect(-5000, 100, 800, 600), std::nullopt},
        {"Top=-2000", QRect(100, -2000, 800, 600), std::nullopt},
        {"Left=6000, Top=-3000", QRect(6000, -3000, 378, 282), std::nullopt},
        {"on the second screen", QRect(2500, 200, 800, 600), second},
        {"across both: where most of the strip is", QRect(1800, 100, 800, 600), second},
        {"100 pixels of the strip at the right edge", QRect(1820, 1040, 800, 600), first},
        {"99 pixels of it", QRect(1821 + 1280, 100, 800, 600), std::nullopt},
        {"a narrow window whole", QRect(1840, 500, 80, 60), first},
        {"half the strip above the top", QRect(100, -14, 800, 600), first},
        {"more than half of it above", QRect(100, -15, 800, 600), std::nullopt},
        {"only its lower part on the screen", QRect(100, -300, 800, 600), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(places::ShowingScreen(c.Frame, {first, second}), c.Shown) << c.What;

    // The desktop's own screens (offscreen: one at the top left), whatever the notes say.
    ombrix::test::freshConfigDir();
    const QString editor = QString::fromLatin1(places::Editor);
    for (const ombrix::test::StoredPlaceCase& c : ombrix::test::storedPlacesOnAndOffScreen(QPoint(60, 40)))
        EXPECT_EQ(places::StoredPlaceUsable(editor, QRect(c.Stored, QSize(400, 300))), c.Used) << c.What;
}

TEST(WindowPlaces, HandWrittenNotesAreLimitedOrLeftOut)
{
    ombrix::test::freshConfigDir();
    ombrix::RegistryKey key(NotesKey);
    // A note without a size, one with a negative size and one of text are no windows.
    key.writeInteger("Playout Left", 0);
    key.writeInteger("Playout Top", 0);
    key.writeInteger("Playout Width", -1000);
    key.writeInteger("Playout Height", 800);
    key.writeInteger("Editor Left", 10);
    key.writeInteger("Editor Top", 10);
    key.writeString("Editor Width", "wide");
    key.writeString("Editor Height", "tall");
    // A huge one is limited, so no sum leaves the range.
    key.writeInteger("Control Panel Left", -2147483647 - 1);
    key.writeInteger("Control Panel Top", -2147483647 - 1);
    key.writeInteger("Control Panel Width", 2147483647);
    key.writeInteger("Control Panel Height", 2147483647);
    const std::vector<QRect> others = places::Others(QString::fromLatin1(places::Editor));
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0], QRect(-16384, -16384, 16384, 16384));
    EXPECT_TRUE(places::Others(QString::fromLatin1(places::ControlPanel)).empty());
    EXPECT_TRUE(places::StoredPlaceUsable(QString::fromLatin1(places::Playout), QRect(100, 100, 300, 200)));
    EXPECT_FALSE(places::StoredPlaceUsable(QString::fromLatin1(places::Editor), QRect(-200, -200, 100, 100)));
}

// A program of another show, with a settings folder of its own, notes its main window in the
// store every show of the user reads. It runs in a process of its own here: one that still runs
// holds its note (the control panel's first place at the top right and the editor's give way to
// it), one that has gone leaves a note nobody takes into account, and that the next look removes.
TEST(WindowPlaces, AFirstPlaceAvoidsTheWindowsOfAnotherShowWhileItsProgramRuns)
{
    const QString thisShow = ombrix::test::freshConfigDir();
    const QString otherShow = thisShow + QStringLiteral("-second");
    ombrix::test::PlacesKept kept;
    const QRect screen(0, 0, 1920, 1080);
    const QRect otherPanel(1432, 0, 488, 440);
    const QSize panel(488, 440);
    const QPoint corner(screen.right() + 1 - panel.width(), 0);
    const struct Case {
        const char* What;
        QString Show;
        bool Runs;
        std::vector<QRect> Avoided;
        QPoint PanelAt;
    } cases[] = {
        {"its program runs", otherShow, true, {otherPanel}, QPoint(1432, 440)},
        {"its program has gone", otherShow, false, {}, corner},
        // This show's own programs are kept free by the show's own notes, as they were.
        {"a program of this show", thisShow, true, {}, corner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        int release[2];
        ASSERT_EQ(::pipe(release), 0);
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            // The other show's control panel: notes its window, then runs until told or ends at once.
            ::close(release[1]);
            ombrix::RunningWindows::Note(c.Show, QString::fromLatin1(places::ControlPanel), otherPanel);
            char byte = 0;
            if (c.Runs)
                (void)!::read(release[0], &byte, 1);
            ::_exit(0);
        }
        ::close(release[0]);
        const QString note = ombrix::RunningWindows::Folder() + QString::number(other) + QStringLiteral(".window");
        if (!c.Runs)
            ASSERT_EQ(::waitpid(other, nullptr, 0), other);
        else
            ASSERT_TRUE(ombrix::test::waitFor([&] { return QFile::exists(note); }));

        EXPECT_EQ(places::OtherShows(), c.Avoided);
        EXPECT_EQ(places::Others(QString::fromLatin1(places::Editor)), c.Avoided);
        EXPECT_EQ(places::OthersOnTop(QString::fromLatin1(places::Editor)), c.Avoided);
        EXPECT_EQ(places::FreePlace(screen, panel, places::OtherShows(), corner), c.PanelAt);
        const QSize editorFrame(1500, 600);
        const QRect editor(
            places::FreePlace(screen, editorFrame, places::Others(QString::fromLatin1(places::Editor))), editorFrame);
        EXPECT_EQ(editor.intersects(otherPanel), c.Avoided.empty()) << editor.x() << "," << editor.y();
        EXPECT_EQ(QFile::exists(note), c.Runs) << "a gone program's note is removed";

        ::close(release[1]);
        if (c.Runs)
            ASSERT_EQ(::waitpid(other, nullptr, 0), other);
    }
}

TEST(WindowPlaces, AFirstPlaceLeavesTheOtherWindowsFreeWhereThereIsRoom)
{
    const QRect screen(0, 0, 1920, 1080);
    const struct Case {
        const char* What;
        QRect Available;
        QSize Frame;
        std::vector<QRect> Keep;
        std::optional<QPoint> Near;
        QPoint Expected;
    } cases[] = {
        {"nothing kept: the top left", screen, QSize(500, 300), {}, {}, QPoint(0, 0)},
        {"right of the window at the top left", screen, QSize(500, 300), {QRect(0, 0, 600, 400)}, {}, QPoint(600, 0)},
        {"between two windows", screen, QSize(700, 500), {QRect(0, 0, 600, 1080), QRect(1400, 0, 520, 400)}, {},
         QPoint(600, 0)},
        {"too wide between them: under the right one", screen, QSize(900, 500),
         {QRect(0, 0, 600, 1080), QRect(1400, 0, 520, 400)}, {}, QPoint(600, 400)},
        {"nearest to the given corner", screen, QSize(378, 282), {QRect(100, 100, 976, 740)}, QPoint(1077, 100),
         QPoint(1077, 100)},
        {"the given corner taken: the nearest free place", screen, QSize(378, 282),
         {QRect(100, 100, 976, 740), QRect(1077, 0, 843, 200)}, QPoint(1077, 100), QPoint(1077, 200)},
        {"no free place: the one that hides least", QRect(0, 0, 1000, 600), QSize(400, 300), {QRect(0, 0, 700, 600)},
         {}, QPoint(600, 0)},
        {"larger than the screen: its corner on it", QRect(0, 0, 800, 600), QSize(976, 740), {}, {}, QPoint(0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(places::FreePlace(c.Available, c.Frame, c.Keep, c.Near), c.Expected) << c.What;

    // A window on top is left whole where any place can: the rest is hidden as little as may be.
    const QRect playout(0, 0, 1295, 746);
    const QRect panel(1432, 0, 488, 440);
    EXPECT_EQ(places::FreePlace(screen, QSize(974, 739), {playout, panel}, {}, {panel}), QPoint(458, 341));
}

TEST(WindowPlaces, TheFreePartsOfAScreenAreTheLargestRectanglesBesideWhatIsKept)
{
    const QRect screen(0, 0, 1920, 1080);
    const QRect playout(0, 0, 1287, 714);
    const QRect panel(1432, 0, 488, 440);
    const struct Case {
        const char* What;
        std::vector<QRect> Keep;
        std::vector<QRect> Parts;
    } cases[] = {
        {"nothing kept", {}, {screen}},
        {"kept off the screen", {QRect(-800, 0, 600, 600)}, {screen}},
        {"a window at the top left", {playout}, {QRect(0, 714, 1920, 366), QRect(1287, 0, 633, 1080)}},
        {"the playout and the control panel", {playout, panel},
         {QRect(0, 714, 1920, 366), QRect(1287, 440, 633, 640), QRect(1287, 0, 145, 1080)}},
        {"a window in the middle", {QRect(800, 400, 320, 280)},
         {QRect(0, 0, 800, 1080), QRect(1120, 0, 800, 1080), QRect(0, 0, 1920, 400), QRect(0, 680, 1920, 400)}},
        {"the whole screen", {screen}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(places::FreeParts(screen, c.Keep), c.Parts) << c.What;
}

} // namespace
