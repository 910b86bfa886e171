// Where a player window opens. The first time a kind of player opens, it goes beside the program's
// main window, where it leaves the panels and the emergency buttons ("Title Off", "Logo") free;
// once the operator has moved one, the next of its kind opens where the operator put it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The first place of a window of outer size Frame on the screen's Available area: inside the
// largest part of Available beside Keep (the main window's outer rectangle) that holds it whole,
// near that part's middle and Step (0..99) pixels right and down, so that several players do not
// hide each other. When no part beside Keep holds it, the middle of Available, still Step further.
QPoint PlayerFirstPlace(const QRect& Available, const QSize& Frame, const QRect& Keep, int Step);

// Where a window given its first place at Placed goes once it is shown and its outer size Frame
// is known: it stays while the part of Available it was placed in holds the whole frame beside
// Keep; otherwise the first place is reckoned again with Frame (same Step), so a frame larger than
// the window's expected size never reaches over Keep where another part has room for it.
QPoint PlayerShownPlace(const QRect& Available, const QSize& Frame, const QRect& Keep, int Step, QPoint Placed);

// Moves a new player window (before it is shown) to the place its kind was last moved to, or to
// PlayerFirstPlace beside the largest main window on its screen, and remembers where the operator
// leaves it when it closes.
void PlacePlayerWindow(QWidget* Window);
