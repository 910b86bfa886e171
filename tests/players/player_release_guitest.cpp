// A release closes the players that were open on its layer when it started, one after the other.
// One of them may end on its own meanwhile and a new player may then be made at the very address
// it left: the release must know its players, not their addresses, and leave the new one alone.
#include "players/core/TPlayerWindow.h"

#include "support/TestEnvironment.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <optional>

namespace {

constexpr int Layer = 2;

// A player that closes only when the test says so.
class HeldPlayer : public TPlayerWindow {
public:
    explicit HeldPlayer(int* closes) : closes_(closes) {}
    TPlayerKind Kind() const override { return TPlayerKind::Roll; }
    int Layer() const override { return ::Layer; }
    void Close() override { ++*closes_; }

private:
    int* closes_;
};

// Storage for one player: a player made after the one before it went takes the same address.
struct PlayerSlot {
    alignas(HeldPlayer) unsigned char bytes[sizeof(HeldPlayer)];
    HeldPlayer* player = nullptr;

    HeldPlayer* make(int* closes)
    {
        player = new (bytes) HeldPlayer(closes);
        return player;
    }
    void destroy()
    {
        if (player)
            player->~HeldPlayer();
        player = nullptr;
    }
    ~PlayerSlot() { destroy(); }
};

TEST(PlayerReleaseTest, APlayerMadeWhereAReleasedPlayerWasIsNotClosedByTheRelease)
{
    int olderCloses = 0;
    int newerCloses = 0;
    int newcomerCloses = 0;
    PlayerSlot olderSlot;
    PlayerSlot newerSlot;
    HeldPlayer* older = olderSlot.make(&olderCloses);
    newerSlot.make(&newerCloses);

    // Newest first: the newer player is asked to close first, the older one waits its turn.
    TLayerRelease release;
    release.Layer = Layer;
    release.TimeoutMs = 20000;
    bool done = false;
    ASSERT_EQ(ReleaseLayerPlayers(release, [&] { done = true; }), 2);
    EXPECT_EQ(newerCloses, 1);
    EXPECT_EQ(olderCloses, 0);

    // The older one ends on its own and a new player is made in its place, at its address.
    olderSlot.destroy();
    HeldPlayer* newcomer = olderSlot.make(&newcomerCloses);
    ASSERT_EQ(static_cast<void*>(newcomer), static_cast<void*>(older));

    // The newer one goes: the release is done, and the newcomer was never asked to close.
    newerSlot.destroy();
    ASSERT_TRUE(ombrix::test::waitFor([&] { return done; }, 5000));
    EXPECT_EQ(newcomerCloses, 0);
    EXPECT_TRUE(IsPlayerOpen(newcomer));
    EXPECT_EQ(FindOpenPlayer(newcomer->Serial()), newcomer);
}

} // namespace
