// A text style whose every value in a style file differs from the defaults, so a key that is
// written or read wrongly shows; the shadow and border colours are single colours in these files
// and keep their bottom colour at the default.
#pragma once

#include "medialib/text/TNewFontDialog.h"

namespace editor::test {

inline void makeDistinct(TNewFontDialog& style)
{
    style.Font().SetName(QStringLiteral("DejaVu Sans"));
    style.Font().SetSize(37);
    style.Font().SetCharset(186);
    style.Font().SetStyle(fsItalic | fsUnderline);
    style.ColorBackgroundT().SetRGBA(1, 2, 3, 4);
    style.ColorBackgroundB().SetRGBA(5, 6, 7, 8);
    style.ColorForegroundT().SetRGBA(9, 10, 11, 12);
    style.ColorForegroundB().SetRGBA(13, 14, 15, 16);
    style.ColorShadow().SetRGBA(10, 20, 30, 255);
    style.ColorBorder().SetRGBA(40, 50, 60, 70);
    style.SetShadowSize(7);
    style.SetBorderSize(12);
    style.SetAttributes(TAtributas::Shadow | TAtributas::Border);
}

} // namespace editor::test
