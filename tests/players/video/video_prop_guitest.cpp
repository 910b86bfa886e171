// The clip options dialog: what it shows for a panel, how "Aspect Ratio 16x9" governs "Resize",
// and what OK writes.
#include "players/video/TVideoProp.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Builds a resized panel (360 by 288 at 40, 30, looping and paused) that each test opens the
// dialog on.
TClipSettings resizedClip()
{
    TClipSettings s;
    s.X = 40;
    s.Y = 30;
    s.Loop = true;
    s.Paused = true;
    s.AudioDelay = 120;
    s.Resize = true;
    s.ResizeWidth = 360;
    s.ResizeHeight = 288;
    return s;
}

TEST(VideoProp, ShowsThePanelAndWritesItBackOnOk)
{
    // Here the third argument is false and the checkbox stays hidden; the second test passes true
    // and the checkbox shows. The paused panel shows as a checked first-frame box.
    TVideoProp dialog(nullptr, resizedClip(), false);
    EXPECT_TRUE(dialog.cbLoop->isChecked());
    EXPECT_TRUE(dialog.cbFirstFrame->isChecked());
    EXPECT_FALSE(dialog.cbLastFrame->isChecked());
    EXPECT_EQ(dialog.udShowFrame->value(), 12);
    EXPECT_FALSE(dialog.Mode16x9->isVisible()) << "only on a 16:9 SD layer";
    EXPECT_TRUE(dialog.cbResize->isEnabled());
    EXPECT_TRUE(dialog.cbResize->isChecked());
    EXPECT_EQ(dialog.udResizeWidth->value(), 360);

    // Only the last-frame box and the left position change, so OK must carry every other panel
    // value through unchanged, including Y 30 and the 360 by 288 size.
    dialog.cbLastFrame->setChecked(true);
    dialog.udVideoLeft->setValue(100);
    dialog.btOk->click();
    const TClipSettings& r = dialog.Result();
    EXPECT_TRUE(r.LoopToEnd);
    EXPECT_EQ(r.X, 100);
    EXPECT_EQ(r.Y, 30);
    EXPECT_EQ(r.AudioDelay, 120);
    EXPECT_TRUE(r.Resize);
    EXPECT_EQ(r.ResizeWidth, 360);
    EXPECT_EQ(r.ResizeHeight, 288);
}

TEST(VideoProp, UncheckedAspectRatioOnA16x9LayerTurnsResizeOff)
{
    TClipSettings s = resizedClip();
    TVideoProp dialog(nullptr, s, true);
    // The dialog must be shown before isVisible can report true for any child.
    dialog.show();
    EXPECT_TRUE(dialog.Mode16x9->isVisible());
    EXPECT_TRUE(dialog.Mode16x9->isChecked()) << "checked while the panel is not stretched to 16:9";
    // The click unchecks the box, which disables and clears Resize; OK then stores -1 for both
    // sizes.
    dialog.Mode16x9->click();
    EXPECT_FALSE(dialog.cbResize->isEnabled());
    EXPECT_FALSE(dialog.cbResize->isChecked());
    EXPECT_FALSE(dialog.udResizeWidth->isEnabled());
    dialog.btOk->click();
    EXPECT_TRUE(dialog.Result().Wide16x9);
    EXPECT_FALSE(dialog.Result().Resize);
    EXPECT_EQ(dialog.Result().ResizeWidth, -1);
    EXPECT_EQ(dialog.Result().ResizeHeight, -1);

    // A panel already stretched opens with "Resize" off and disabled.
    s.Wide16x9 = true;
    // The same panel, now marked as stretched, opens with the box unchecked and Resize off.
    TVideoProp stretched(nullptr, s, true);
    EXPECT_FALSE(stretched.Mode16x9->isChecked());
    EXPECT_FALSE(stretched.cbResize->isEnabled());
    EXPECT_FALSE(stretched.cbResize->isChecked());
}

TEST(VideoProp, CancelChangesNothing)
{
    const TClipSettings s = resizedClip();
    TVideoProp dialog(nullptr, s, false);
    dialog.udVideoLeft->setValue(500);
    // Cancel drops the edited left position, so Result still holds the panel's X of 40.
    dialog.btCancel->click();
    EXPECT_EQ(dialog.Result().X, 40);
}

} // namespace
