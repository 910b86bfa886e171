// The caret's size from the page font, its I-beam and lean, and its movement.
#include "editor/canvas/TKursor32.h"
#include "medialib/text/TNewFontDialog.h"

#include <gtest/gtest.h>

namespace {

bool white(const TBitmap32& bitmap, int x, int y) { return bitmap.Pixel(x, y) == 0xFFFFFFFFu; }

TEST(Caret, WithoutAFontTheDefaultBeamAndItsMovement)
{
    TLayerCollection layers;
    auto* other = layers.Add<TPlainBitmapLayer>();
    auto* caret = layers.Add<TKursor32>();
    int redraws = 0;
    caret->OnRedraw = [&](TKursor32*) { ++redraws; };
    other->BringToFront();

    caret->MoveTo(-5, 10);
    EXPECT_EQ(caret->GetX(), 0);
    EXPECT_EQ(caret->GetY(), 10);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(layers.Items(layers.Count() - 1), caret);     // drawn over the page's layers
    const TBitmap32& beam = caret->Bitmap();
    EXPECT_EQ(beam.Width(), 33);
    EXPECT_EQ(beam.Height(), 48);
    // The layer starts a fifth of the height left of the stem.
    EXPECT_DOUBLE_EQ(caret->Location.left(), -9.0);
    EXPECT_EQ(caret->Location.size(), QSizeF(33, 48));
    // The baseline mark begins at row 40 and reaches half the width past the stem.
    EXPECT_TRUE(white(beam, 9 + 10, 40));
    EXPECT_FALSE(white(beam, 9 + 10, 39));
    EXPECT_TRUE(white(beam, 9 + 16, 42));
    EXPECT_FALSE(white(beam, 9 + 10, 43));

    caret->MoveTo(0, 10);
    EXPECT_EQ(redraws, 1);                       // the same place: no repaint
    caret->MoveTo(100, 200);
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(caret->GetX(), 100);
    EXPECT_DOUBLE_EQ(caret->Location.bottom(), 248.0);
}

TEST(Caret, ItalicStemLeansAFifthOfTheHeight)
{
    TBitmap32 beam;
    TKursor32::DrawBeam(beam, 24, 50, 40, true);
    EXPECT_EQ(beam.Width(), 34);
    EXPECT_TRUE(white(beam, 15, 0));
    EXPECT_FALSE(white(beam, 14, 0));
    EXPECT_TRUE(white(beam, 6, 46));
    EXPECT_FALSE(white(beam, 5, 46));

    TBitmap32 upright;
    TKursor32::DrawBeam(upright, 24, 50, 40, false);
    EXPECT_TRUE(white(upright, 10, 0));
    EXPECT_TRUE(white(upright, 10, 46));
    // Hostile measures still give a bounded bitmap.
    TKursor32::DrawBeam(upright, 1 << 30, -7, 999, true);
    EXPECT_LE(upright.Width(), 2 * TKursor32::MaxCaretSize);
    EXPECT_EQ(upright.Height(), 1);
}

TEST(Caret, BorderAndShadowMakeItTaller)
{
    TLayerCollection layers;
    TNewFontDialog style;
    style.SetAttributes({});
    auto* caret = layers.Add<TKursor32>();
    caret->Font = &style;
    caret->Redraw();
    const int height = caret->LineHeight;
    const int ascent = caret->Ascent;
    ASSERT_GT(height, 0);

    style.SetBorderSize(3);
    style.SetAttributes(TAtributas::Border);
    caret->Redraw();
    EXPECT_EQ(caret->LineHeight, height + 6);
    EXPECT_EQ(caret->Ascent, ascent + 3);

    style.SetShadowSize(4);
    style.SetAttributes(TAtributas::Border | TAtributas::Block);
    caret->Redraw();
    EXPECT_EQ(caret->LineHeight, height + 10);
    EXPECT_EQ(caret->Bitmap().Height(), height + 10);
}

} // namespace
