// The rule of the show's window places: nothing noted without a display, a stored place half
// under another main window not used (whatever the notes hold), and a first place that leaves
// the other windows free where the screen has room.
#include "platform/system/WindowPlaces.h"

#include "platform/system/Registry.h"
#include "support/PlacesKept.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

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
    places::Note(QString::fromLatin1(places::Playout), QRect(0, 0, 1000, 800));
    places::Note(QString::fromLatin1(places::Editor), QRect(1200, 600, 600, 400));
    const struct Case {
        const char* What;
        QRect Frame;
        bool Usable;
    } cases[] = {
        {"wholly under the playout", QRect(100, 100, 300, 200), false},
        {"exactly half under it", QRect(900, 0, 200, 100), false},
        {"a little less than half", QRect(901, 0, 200, 100), true},
        {"beside both", QRect(1100, 0, 400, 300), true},
        {"mostly under the editor", QRect(1300, 700, 300, 200), false},
        {"off every screen, under nothing", QRect(-5000, -5000, 100, 100), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(places::StoredPlaceUsable(QString::fromLatin1(places::ControlPanel), c.Frame), c.Usable) << c.What;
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

} // namespace
