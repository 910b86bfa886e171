/*
 * Page helpers: the lowest bottom edge among a page's letters and objects, squeezing the
 * horizontal positions and widths of letters and objects by the SD 16:9 factor, and turning a
 * picture's alpha into an opaque grey bitmap.
 */
#include "editor/canvas/PageConversions.h"

#include "editor/canvas/CanvasGeometry.h"
#include "page/model/TGrafika.h"
#include "page/model/TRaide.h"
#include "page/model/TTitle.h"
#include "page/objects/TClock.h"

#include <algorithm>
#include <cmath>

namespace {

int narrow(int value)
{
    // Example: 1024 becomes 720 and 100 becomes lround(70.3125) = 70.
    return int(std::lround(value * canvas::NarrowFactor));
}

} // namespace

int LowestBottom(const TTitle& Page)
{
    // Starting at 0 makes an empty page give 0.
    int lowest = 0;
    for (const TRaide* letter = Page.FirstChar; letter; letter = letter->Next)
        lowest = std::max(lowest, letter->Rect.bottom());
    for (const TGrafika* object : Page.Objects())
        lowest = std::max(lowest, object->Bounds().bottom());
    return lowest;
}

void ConvertToSD16x9(TTitle& Page)
{
    for (TRaide* letter = Page.FirstChar; letter; letter = letter->Next) {
        QRect& cell = letter->Rect;
        const int width = cell.right() - cell.left() + 1;
        const int left = narrow(cell.left());
        cell.setLeft(left);
        cell.setRight(left + narrow(width));
    }
    for (TGrafika* object : Page.Objects()) {
        const QRect bounds = object->Bounds();
        const int left = narrow(bounds.left());
        // At least 1 so a narrow object keeps a column; the new right edge is left + width - 1,
        // inclusive.
        const int width = std::max(1, narrow(object->BoundsWidth()));
        object->SetBounds(QRect(QPoint(left, bounds.top()), QPoint(left + width - 1, bounds.bottom())));
        // Called after SetBounds so the clock is centred in the narrowed bounds.
        object->CentreClock();
    }
}

void AlphaToGrey(const TBitmap32& Picture, TBitmap32& Grey)
{
    Grey.SetSize(Picture.Width(), Picture.Height());
    for (int y = 0; y < Picture.Height(); ++y) {
        const Color32* source = Picture.ScanLine(y);
        Color32* target = Grey.ScanLine(y);
        for (int x = 0; x < Picture.Width(); ++x) {
            const std::uint32_t alpha = source[x] >> 24;
            // Multiplying by 0x010101 copies alpha into R, G and B: alpha 0x80 gives 0xFF808080.
            target[x] = 0xFF000000u | alpha * 0x00010101u;
        }
    }
}
