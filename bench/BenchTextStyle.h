// Shared by the text benchmarks: the on-air text style they draw with (40-pixel Arial in white
// with a dark border and a soft shadow, so every glyph takes all three passes).
#pragma once

#include "medialib/text/TNewFontDialog.h"

inline void BenchTextStyle(TNewFontDialog& style)
{
    style.Font().SetName(QStringLiteral("Arial"));
    style.Font().SetSize(40);
    style.SetAttributes(TAtributas::Border | TAtributas::Shadow);
    style.SetBorderSize(3);
    style.SetShadowSize(4);
    style.ColorForegroundT().SetRGBA(255, 255, 255, 255);
    style.ColorBorder().SetRGBA(0, 0, 60, 255);
    style.ColorShadow().SetRGBA(0, 0, 0, 160);
}
