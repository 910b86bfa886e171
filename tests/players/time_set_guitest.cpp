// "Time Settings" on a clock stored in the registry: OK stores what was edited, any other close
// restores the stored clock, a clock without a key is neither stored nor restored; the box
// follows the position boxes and the band; the border and shadow attributes exclude each other;
// the preview draws the clock; the band's drag geometry.
#include "medialib/forms/TBoxBand.h"
#include "players/TClockTimer.h"
#include "players/TTimeSet.h"
#include "platform/system/Registry.h"
#include "support/TestEnvironment.h"

#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// The registry path every test loads from and stores to; the test of a clock without a key removes
// it first.
const QString Key = QStringLiteral("\\Software\\Ombrix\\Ombrix Air\\Clock1");

class TimeSetTest : public ::testing::Test {
protected:
    // Each test starts from a fresh configuration with a clock stored at Left 300 and Right 600,
    // then loads clock_ from that key so the dialog has a stored copy to go back to.
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        TClockTimer stored;
        stored.Left = 300;
        stored.Right = 600;
        stored.SaveToRegistry(Key);
        ASSERT_TRUE(clock_.LoadFromRegistry(Key));
    }

    TClockTimer clock_;
};

} // namespace

TEST_F(TimeSetTest, OkStoresAndCancelRestoresTheStoredClock)
{
    // Read before any edit, so the later checks can show that moving, accepting and rejecting all
    // leave this width as it was.
    const int width = clock_.BoxWidth();
    {
        TTimeSet dialog(nullptr, clock_);
        EXPECT_EQ(dialog.windowTitle(), "Time Settings");
        EXPECT_EQ(dialog.TPosX->value(), 300);
        // The spin boxes write into clock_ at once, before any accept, as the check on Left shows.
        dialog.TPosX->setValue(120);
        dialog.TPosY->setValue(40);
        EXPECT_EQ(clock_.Left, 120);
        EXPECT_EQ(clock_.BoxWidth(), width) << "moving keeps the size";
        // These two settings are checked only after reading the key back, so accept must store
        // them together with the position.
        dialog.ReversClick();
        dialog.SetTimerMode(1);
        dialog.accept();
    }
    // A second clock read from the key shows that accept wrote to the registry, not only to
    // clock_.
    TClockTimer reread;
    ASSERT_TRUE(reread.LoadFromRegistry(Key));
    EXPECT_EQ(reread.Left, 120);
    EXPECT_EQ(reread.Top, 40);
    EXPECT_EQ(reread.BoxWidth(), width);
    EXPECT_EQ(reread.TimerRevers, 1);
    EXPECT_EQ(reread.TimerMode, 1);

    {
        TTimeSet dialog(nullptr, clock_);
        // The band dragged bigger and elsewhere (preview pixels, scale 1 at this output size).
        const double s = dialog.Scale();
        // The rectangle is in preview pixels, so scaling by Scale puts the clock at 10 in clock
        // pixels whatever the scale is.
        dialog.BandResizing(QRect(int(10 * s), int(20 * s), int(400 * s), int(120 * s)), false);
        EXPECT_EQ(clock_.Left, 10);
        EXPECT_EQ(dialog.TPosX->value(), 10);
        EXPECT_NE(clock_.BoxWidth(), width);
        // Changes the attributes too, so the last check shows reject undoes them as well as the
        // geometry.
        dialog.SetAttribute(2);
        dialog.reject();
    }
    // After reject clock_ equals what the first dialog stored: Left 120, Top 40, the old width and
    // the attributes read back.
    EXPECT_EQ(clock_.Left, 120);
    EXPECT_EQ(clock_.Top, 40);
    EXPECT_EQ(clock_.BoxWidth(), width);
    EXPECT_EQ(clock_.Style.Attributes(), reread.Style.Attributes());
}

TEST_F(TimeSetTest, AClockWithoutAKeyIsNeitherStoredNorRestored)
{
    // With the key gone, loose has nothing stored to go back to.
    ombrix::RegistryKey::remove(Key);
    TClockTimer loose;
    {
        TTimeSet dialog(nullptr, loose);
        dialog.TPosX->setValue(77);
        dialog.accept();
    }
    EXPECT_FALSE(ombrix::RegistryKey::exists(Key));
    {
        TTimeSet dialog(nullptr, loose);
        dialog.TPosX->setValue(88);
        dialog.reject();
    }
    // Reject had nothing stored to restore, so the edit to 88 stays.
    EXPECT_EQ(loose.Left, 88);
}

TEST_F(TimeSetTest, AttributesExcludeEachOther)
{
    TTimeSet dialog(nullptr, clock_);
    using A = TAtributas;
    struct Case {
        const char* name;
        TAtributai before;
        int item; // 0 shadow offset, 1 shadow drop, 2 border
        TAtributai after;
    } cases[] = {
        {"border clears both shadows", A::Shadow | A::Block, 2, A::Border},
        {"border toggles off", A::Border, 2, {}},
        {"offset clears drop", A::Block | A::Border, 0, A::Shadow | A::Border},
        {"drop clears offset", A::Shadow, 1, A::Block},
        {"offset toggles off", A::Shadow, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own starting attributes, so no case depends on the result of the one
        // before.
        clock_.Style.SetAttributes(c.before);
        dialog.SetAttribute(c.item);
        EXPECT_EQ(clock_.Style.Attributes(), c.after);
    }
    dialog.reject();
}

TEST_F(TimeSetTest, PreviewDrawsTheClockAndTheBandKeepsItsSize)
{
    TTimeSet dialog(nullptr, clock_);
    // The timer tick is run by hand so the preview holds a drawn clock before it is checked.
    dialog.Timer1Timer();
    ASSERT_FALSE(dialog.PreviewBox().Empty());
    EXPECT_EQ(dialog.PreviewBox().Width(), clock_.BoxWidth());
    EXPECT_EQ(clock_.LastText.size(), 8);
    dialog.reject();

    const QRect start(10, 10, 50, 30);
    struct Case {
        Qt::Edges edges;
        QPoint delta;
        QRect expected;
    } cases[] = {
        {{}, {5, -3}, QRect(15, 7, 50, 30)},
        {Qt::RightEdge, {20, 0}, QRect(10, 10, 70, 30)},
        {Qt::LeftEdge | Qt::TopEdge, {-4, -6}, QRect(6, 4, 54, 36)},
        {Qt::LeftEdge, {100, 0}, QRect(10 + 50 - TBoxBand::MinSide, 10, TBoxBand::MinSide, 30)},
        {Qt::BottomEdge, {0, -100}, QRect(10, 10, 50, TBoxBand::MinSide)},
    };
    // With no edges the whole rectangle moves; otherwise only the named edges do, e.g. Left and
    // Top by (-4, -6) give (6, 4) at 54 by 36, the right and bottom staying at 60 and 40, and a
    // side is never less than MinSide.
    for (const Case& c : cases)
        EXPECT_EQ(TBoxBand::Dragged(start, c.edges, c.delta), c.expected) << int(c.edges);
}
