#include "page/objects/PictureFit.h"

#include "medialib/pictures/BitmapFills.h"

#include <algorithm>

void DrawPictureFit(TBitmap32& Target, TBitmap32& Picture, int Fit)
{
    if (Target.Empty() || Picture.Empty())
        return;
    const int W = Target.Width(), H = Target.Height();
    const int w = Picture.Width(), h = Picture.Height();
    switch (Fit) {
    case 1:
        // C++ division truncates toward zero; a picture larger than the object starts at its corner.
        Target.Draw(std::max(0, (W - w) / 2), std::max(0, (H - h) / 2), Picture);
        break;
    case 2: TileBitmap32(Picture, Target); break;
    case 3:
        if (W == w && H == h)
            Target.Draw(0, 0, Picture);
        else
            StretchBitmap32(Picture, Target);
        break;
    default: Target.Draw(0, 0, Picture); break;
    }
}
