// A page's objects as layers: which of "Bring to Front" and "Send to Back" may act on an object,
// the two moves themselves, and which object a click on the page picks. No widgets: the window
// adds the undo level, the focus frame and the Objects window around these.
#pragma once

#include <QPoint>

class TBitmapLayer;
class TGrafika;
class TTitle;

namespace objects {

struct LayerOrderState {
    bool BringToFront = false;
    bool SendToBack = false;
};

// Both need a second object; the topmost cannot go further up and the lowest not further down,
// and a video that stays on top is never sent down.
LayerOrderState LayerOrderEnabled(const TTitle& Page, const TGrafika* Object);

// The object goes just below the page's text layer, over every other object below it.
void BringToFront(TTitle& Page, TGrafika& Object);
// The object goes just above the page's fixed background layers, under every other object.
void SendToBack(TTitle& Page, TGrafika& Object);

// One step up or down among the page's objects: the object passes the next object above or
// below it (not merely the next layer, which may be one of the editor's frames). False when it
// is already the topmost or lowest object.
bool MoveUp(TTitle& Page, TGrafika& Object);
bool MoveDown(TTitle& Page, TGrafika& Object);

// The object a click at Point (page pixels, as the objects' rectangles are) picks: the frontmost
// visible object whose rectangle holds the point. With Below, only objects under that layer are
// looked at: a click that lands on a hidden object's layer goes through it to the objects below.
TGrafika* ObjectAt(const TTitle& Page, QPoint Point, const TBitmapLayer* Below = nullptr);

} // namespace objects
