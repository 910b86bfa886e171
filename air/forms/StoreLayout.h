// Where the main window puts its panels: the panel size from the output size, the places of the
// 25 store panels of a tab and of the 40 logo panels, and how much the panels grow when the
// window is resized. Plain arithmetic, so it is checked without a window.
#pragma once

#include <QPoint>
#include <QSize>

namespace StoreLayout {

constexpr int StorePanelCount = 25;   // five rows of five on every store tab
constexpr int LogoPanelCount = 40;    // ten on each of the four logo tabs
constexpr int LogoTabCount = 4;

// Every store and logo panel has this size: the output picture scaled down by a divisor that
// depends on the output format (HD 11.2, SD 16:9 6.0, SD 4:3 5.0), plus 8 for the frame.
QSize PanelSize(int outputWidth, int outputHeight, bool sd16x9);

// Store panel n (0..24) of a tab: five columns, five rows.
QPoint StorePanelPos(int n, QSize panel);
// Logo panel n (0..39) on tab n div 10: two columns of five.
QPoint LogoPanelPos(int n, QSize panel);
inline int LogoPanelTab(int n) { return n / 10; }

// Store area of the freshly created window.
QSize StoreAreaSize(QSize panel);

// How many pixels the store panels grow (or shrink, negative) so that five of them fill a store
// area of the given size; both sides grow by the same amount so the panels keep their shape.
int ResizeGrow(QSize storeArea, QSize panel);

} // namespace StoreLayout
