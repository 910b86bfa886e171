// Where a player window opens. The first time a kind of player opens, it goes where it covers no
// main window: neither the program's own (its panels and the emergency buttons "Title Off" and
// "Logo") nor those the other programs of the show last noted (the control panel, the playout, the
// editor); once the operator has moved one, the next of its kind opens where the operator put it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <functional>
#include <vector>

class QWidget;

// A first place and which of the sizes offered it was found for.
struct PlayerPlace {
    QPoint At;
    std::size_t Size = 0;
};

// The first place of a window that may take any of the outer sizes Frames (its own first, then
// smaller ones) on the screen's Available area: the first size that a part of Available free of
// Keep holds whole, near the middle of the largest such part and Step (0..99) pixels right and
// down, so that several players do not hide each other. When no part holds even the last size,
// that size where it hides the least of Keep.
PlayerPlace PlayerFirstPlace(const QRect& Available, const std::vector<QSize>& Frames, const std::vector<QRect>& Keep, int Step);
// The same for a window of one size.
QPoint PlayerFirstPlace(const QRect& Available, const QSize& Frame, const std::vector<QRect>& Keep, int Step);

// Where a window given its first place at Placed goes once it is shown and its outer size Frame
// is known: it stays while the frame lies whole on Available and over none of Keep (or where no
// free part had room for it); otherwise the first place is reckoned again with Frame (same Step).
QPoint PlayerShownPlace(const QRect& Available, const QSize& Frame, const std::vector<QRect>& Keep, int Step, QPoint Placed);

// Moves a new player window (before it is shown) to the place its kind was last moved to while a
// screen still shows it (at the first of its sizes that lies whole there, else pulled whole onto
// that screen), or else to its first place, clear of the
// main windows of this program on its screen and of the other programs' as last noted; remembers
// where the operator leaves it when it closes. Smaller, when given, lists the smaller client sizes
// the window can show itself at (a smaller preview), largest first; where the screen has no room
// for the window's own size, Resize is called with the one chosen before it is moved.
void PlacePlayerWindow(QWidget* Window, const std::vector<QSize>& Smaller = {},
    const std::function<void(QSize)>& Resize = {});
