/*
 * Computes the main window's panel geometry as pure integer arithmetic on QSize and QPoint.
 * PanelSize gives the size that every other function scales from. StoreAreaSize and ResizeGrow are
 * inverse to each other, so a fresh store area yields a growth of 0.
 */
#include "air/forms/StoreLayout.h"

#include <algorithm>
#include <cmath>

namespace StoreLayout {

namespace {

// Halves go to the even neighbour, as everywhere else in the program's arithmetic.
int roundEven(double value)
{
    return int(std::nearbyint(value));
}

} // namespace

QSize PanelSize(int outputWidth, int outputHeight, bool sd16x9)
{
    // SD 4:3 at 720×576 gives 720/5 = 144 + 8 = 152 wide and 115.2 → 115 + 8 = 123 high. HD at
    // 1920×1080 gives 171 + 8 = 179 by 96 + 8 = 104.
    double divisor = 5.0;
    int base = 720;
    if (outputWidth == 1920) {
        divisor = 11.2;
        base = 1920;
    } else if (sd16x9) {
        divisor = 6.0;
        base = 1024;
    }
    return QSize(roundEven(base / divisor) + 8, roundEven(outputHeight / divisor) + 8);
}

QPoint StorePanelPos(int n, QSize panel)
{
    // Row-major order: n = 7 is column 2 and row 1, so with 152×123 panels it lands at (305, 125).
    return QPoint(n % 5 * panel.width() + 1, n / 5 * panel.height() + 2);
}

QPoint LogoPanelPos(int n, QSize panel)
{
    // Column-major within a tab: n = 23 gives inTab 3, column 0, row 3.
    const int inTab = n % 10;
    return QPoint(inTab / 5 * panel.width() + 1, inTab % 5 * panel.height() + 2);
}

QSize StoreAreaSize(QSize panel)
{
    return QSize(5 * panel.width() + 10, 5 * panel.height() + 30);
}

int ResizeGrow(QSize storeArea, QSize panel)
{
    // A 770×645 area from 152×123 panels gives 0. Widening it by 50 gives 10 across but 0 down, so
    // the minimum keeps the panels at 0.
    return std::min(roundEven((storeArea.height() - 30) / 5.0) - panel.height(),
                    roundEven((storeArea.width() - 10) / 5.0) - panel.width());
}

} // namespace StoreLayout
