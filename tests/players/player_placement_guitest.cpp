// A player's first place is reckoned before it is shown, from the size it is expected to take; the
// window it turns out to be may be larger (its frame, a smallest size). Shown, it must still lie
// whole on the screen and beside the main window wherever there is room for it there.
#include "players/core/PlayerPlacement.h"

#include "platform/system/Registry.h"
#include "platform/system/WindowPlaces.h"
#include "support/PlacesKept.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A window that asks for Hint but cannot be smaller than Shown, as a player whose frame adds to
// the size it reports.
class GrowingWindow : public QWidget {
public:
    GrowingWindow(QSize hint, QSize shown)
        : hint_(hint)
    {
        setMinimumSize(shown);
    }
    QSize sizeHint() const override { return hint_; }

private:
    QSize hint_;
};

std::string text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
           + std::to_string(r.height());
}

// A player's first place covers none of the main windows: on 1920 x 1080 the playout's first
// place (1287 x 714 at the top left) and the control panel's (top right) leave 633 pixels right of
// the playout and 366 below it, room for neither the Flash window's HD preview (960 x 540) nor its
// SD one (720 x 576): the window shows a smaller preview where one fits. On 1280 x 1024 only a
// strip under the playout is free.
TEST(PlayerPlacementTest, AFirstPlaceCoversNoMainWindowAndTakesASmallerSizeWhereThereIsNoRoom)
{
    // The Flash window's outer sizes at its own preview, then at 2/3, 1/2, 1/3 and 1/4 of it.
    const auto frames = [](QSize View) {
        std::vector<QSize> sizes;
        for (const double part : {1.0, 2.0 / 3.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0})
            sizes.push_back(QSize(qRound(View.width() * part), qRound(View.height() * part)) + QSize(8, 60 + 32));
        return sizes;
    };
    const std::vector<QSize> hd = frames(QSize(960, 540));
    const std::vector<QSize> sd = frames(QSize(720, 576));
    const QRect playout(0, 0, 1287, 714);
    const QRect hdScreen(0, 0, 1920, 1080);
    const QRect sxga(0, 0, 1280, 1024);
    const struct Case {
        const char* What;
        QRect Available;
        std::vector<QSize> Frames;
        std::vector<QRect> Keep;
        std::size_t Size;
    } cases[] = {
        {"HD on 1920 x 1080: half its preview, under the playout", hdScreen, hd, {playout, QRect(1432, 0, 488, 440)}, 2},
        {"SD on 1920 x 1080: 2/3 of it, under the control panel", hdScreen, sd, {playout, QRect(1432, 0, 488, 440)}, 1},
        {"HD beside a smaller playout window: its own size", hdScreen, hd, {QRect(0, 0, 900, 700), QRect(1432, 0, 488, 440)},
         0},
        {"HD with a task bar and framed windows", QRect(0, 0, 1920, 1040), hd,
         {QRect(0, 0, 1295, 746), QRect(1432, 0, 488, 440)}, 2},
        {"HD, the editor seen under the playout", hdScreen, hd,
         {playout, QRect(1432, 0, 488, 440), QRect(0, 714, 974, 366)}, 2},
        {"HD on 1280 x 1024", sxga, hd, {playout, QRect(792, 0, 488, 440)}, 3},
        {"SD on 1280 x 1024", sxga, sd, {playout, QRect(792, 0, 488, 440)}, 3},
    };
    for (const Case& c : cases) {
        for (const int step : {0, 57, 99}) {
            SCOPED_TRACE(std::string(c.What) + ", step " + std::to_string(step));
            const PlayerPlace place = PlayerFirstPlace(c.Available, c.Frames, c.Keep, step);
            ASSERT_EQ(place.Size, c.Size);
            const QRect placed(place.At, c.Frames[place.Size]);
            EXPECT_TRUE(c.Available.contains(placed)) << text(placed);
            for (const QRect& keep : c.Keep)
                EXPECT_FALSE(placed.intersects(keep)) << text(placed) << " over " << text(keep);
        }
    }
    // No room for even the smallest: where it hides least, whole on the screen.
    const QRect tiny(0, 0, 640, 480);
    const QPoint at = PlayerFirstPlace(tiny, hd, {QRect(0, 0, 640, 400)}, 30).At;
    EXPECT_EQ(QRect(at, hd.back()), QRect(QPoint(0, 480 - hd.back().height()), hd.back()));
}

TEST(PlayerPlacementTest, AShownPlayerLiesBesideTheMainWindowWhereverItsWholeFrameHasRoom)
{
    ombrix::test::freshConfigDir();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GE(screen.width(), 640);
    ASSERT_GE(screen.height(), 480);
    // The main window sits at the top left; the room beside it is RightRoom wide (full height)
    // and BottomRoom high below it (full width).
    struct Case {
        const char* What;
        int RightRoom;
        int BottomRoom;
        QSize Hint;
        QSize Shown;
    } cases[] = {
        {"the room on the right fits the window whole", 300, 100, QSize(200, 80), QSize(220, 90)},
        {"the room on the right fits what it asked for, not what it shows; below has room", 300, 160,
         QSize(280, 140), QSize(320, 150)},
        {"the room below fits what it asked for, not what it shows; the right has room", 200, 300,
         QSize(180, 280), QSize(190, 320)},
        {"what it shows is only just as wide as the room on the right", 300, 80, QSize(250, 100), QSize(300, 110)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QMainWindow main;
        main.setGeometry(screen.left() + 10, screen.top() + 10, 200, 200);
        main.show();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return main.isVisible(); }));
        // The main window's outer frame, borders and title bar included, ends where the room begins.
        const QMargins border(main.geometry().left() - main.frameGeometry().left(),
                              main.geometry().top() - main.frameGeometry().top(),
                              main.frameGeometry().right() - main.geometry().right(),
                              main.frameGeometry().bottom() - main.geometry().bottom());
        const QRect mainFrame(screen.topLeft(), QSize(screen.width() - c.RightRoom, screen.height() - c.BottomRoom));
        main.setGeometry(mainFrame.marginsRemoved(border));
        ASSERT_TRUE(ombrix::test::waitFor([&] { return main.frameGeometry() == mainFrame; }))
            << text(main.frameGeometry());
        for (int n = 0; n < 5; ++n) { // each first place takes its own step
            // The window's frame is what it shows; its contents are that less the borders.
            GrowingWindow player(c.Hint, c.Shown.shrunkBy(border));
            PlacePlayerWindow(&player);
            player.show();
            ASSERT_TRUE(ombrix::test::waitFor([&] { return player.isVisible(); }));
            const QRect placed = player.frameGeometry();
            EXPECT_EQ(placed.size(), c.Shown) << text(placed);
            EXPECT_TRUE(screen.contains(placed)) << text(placed);
            EXPECT_FALSE(placed.intersects(mainFrame))
                << text(placed) << " reaches over the main window " << text(mainFrame);
        }
    }
}

// Where the operator left a player is the place of its next window, unless the run has no display:
// there the windows lie on a screen nobody sees, and the place stored last stays.
TEST(PlayerPlacementTest, WhereTheOperatorLeftAPlayerIsKeptOnlyOnAScreenSomeoneSees)
{
    ombrix::test::freshConfigDir();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const auto leaveAt = [](QPoint At) {
        GrowingWindow player(QSize(200, 100), QSize(200, 100));
        PlacePlayerWindow(&player);
        player.show();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return player.isVisible(); }));
        player.move(At);
        ASSERT_TRUE(ombrix::test::waitFor([&] { return player.pos() == At; }));
        player.hide();
    };
    const auto nextPlace = [] {
        GrowingWindow player(QSize(200, 100), QSize(200, 100));
        PlacePlayerWindow(&player);
        return player.pos();
    };
    const QPoint left = screen.topLeft() + QPoint(37, 23);
    {
        ombrix::test::PlacesKept kept;
        leaveAt(left);
    }
    EXPECT_EQ(nextPlace(), left);

    leaveAt(screen.topLeft() + QPoint(150, 120));
    EXPECT_EQ(nextPlace(), left) << "an offscreen run moved the stored place";
}

// A stored place hand-edited or left on a monitor that is gone is not pulled to the screen's edge,
// over whatever lies there: the player opens at its first place, clear of the main window.
TEST(PlayerPlacementTest, AStoredPlaceNoScreenShowsGivesWayToTheFirstPlace)
{
    ombrix::test::freshConfigDir();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow main;
    main.setGeometry(screen.left() + screen.width() / 2, screen.top(), screen.width() / 2, screen.height());
    main.show();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return main.isVisible(); }));
    const QPoint onScreen = screen.topLeft() + QPoint(30, 20);
    for (const ombrix::test::StoredPlaceCase& c : ombrix::test::storedPlacesOnAndOffScreen(onScreen)) {
        SCOPED_TRACE(c.What);
        {
            ombrix::RegistryKey key(QStringLiteral("\\Software\\Ombrix\\Player Windows"));
            key.writeInteger(QStringLiteral("QWidget Left"), c.Stored.x());
            key.writeInteger(QStringLiteral("QWidget Top"), c.Stored.y());
        }
        GrowingWindow player(QSize(200, 100), QSize(200, 100));
        PlacePlayerWindow(&player);
        player.show();
        ASSERT_TRUE(ombrix::test::waitFor([&] { return player.isVisible(); }));
        const QRect placed = player.frameGeometry();
        EXPECT_TRUE(screen.contains(placed)) << text(placed);
        if (c.Used) {
            EXPECT_EQ(player.pos(), c.Stored);
            continue;
        }
        EXPECT_FALSE(placed.intersects(main.frameGeometry())) << text(placed);
        // Its first place: the middle of the free half (left of the main window's frame), a step
        // (0..99) right and down; not the stored place pulled to the screen's edge.
        const QRect half(screen.topLeft(), QPoint(main.frameGeometry().left() - 1, screen.bottom()));
        const QSize frame = ombrix::WindowPlaces::OuterFrame({}, QRect(0, 0, 200, 100)).size();
        // Halves rounded down, as the placement reckons them (QPoint's division would round up).
        const QPoint middle
            = half.topLeft() + QPoint((half.width() - frame.width()) / 2, (half.height() - frame.height()) / 2);
        EXPECT_TRUE(QRect(middle, QSize(100, 100)).contains(player.pos()))
            << player.pos().x() << "," << player.pos().y() << " not a step from " << middle.x() << "," << middle.y();
    }
}

} // namespace
