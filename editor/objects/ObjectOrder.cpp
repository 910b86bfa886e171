/*
 * Reads Page.Objects() as ordered from lowest to topmost: the last entry is the one that cannot go
 * further up, and ObjectAt walks the list backwards to find the frontmost. Every move is a single
 * Object.SetIndex to a target layer index. That target is taken from the text layer, from the
 * fixed background layers, or from a neighbouring object's index. The target allows for the shift
 * that taking the object out causes.
 */
#include "editor/objects/ObjectOrder.h"

#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"

namespace objects {

LayerOrderState LayerOrderEnabled(const TTitle& Page, const TGrafika* Object)
{
    LayerOrderState state;
    const QList<TGrafika*> objects = Page.Objects();
    // A null object, a page with fewer than two objects, or an object not on this page leaves both
    // actions off.
    if (!Object || objects.size() < 2 || !objects.contains(Object))
        return state;
    state.BringToFront = objects.back() != Object;
    // A video pinned on top may still be brought to front; only sending it back is barred.
    const bool pinned = Object->Kind() == gkVideo && Object->GetStayOnTop();
    state.SendToBack = objects.front() != Object && !pinned;
    return state;
}

void BringToFront(TTitle& Page, TGrafika& Object)
{
    // Removing the object from below the text layer moves the text layer down by one.
    const int text = Page.TextLayer->Index();
    Object.SetIndex(Object.Index() < text ? text - 1 : text);
}

void SendToBack(TTitle& Page, TGrafika& Object)
{
    int lowest = 0;
    // Absent fixed layers are skipped, so lowest ends one above the highest existing one. For
    // example, FirstLayer 0, VideoLayer 1 and no ScreenLayer give 2.
    for (const TBitmapLayer* fixed : {Page.FirstLayer, Page.VideoLayer, Page.ScreenLayer})
        if (fixed && fixed->Index() >= lowest)
            lowest = fixed->Index() + 1;
    // Taking the object out first shifts the fixed layers above its old place down by one.
    Object.SetIndex(Object.Index() < lowest ? lowest - 1 : lowest);
}

bool MoveUp(TTitle& Page, TGrafika& Object)
{
    const QList<TGrafika*> objects = Page.Objects();
    const qsizetype at = objects.indexOf(&Object);
    if (at < 0 || at + 1 >= objects.size())
        return false;
    // Taking the neighbour's layer index carries the object past that neighbour and past any
    // non-object layers between them.
    Object.SetIndex(objects[at + 1]->Index());
    return true;
}

bool MoveDown(TTitle& Page, TGrafika& Object)
{
    const QList<TGrafika*> objects = Page.Objects();
    const qsizetype at = objects.indexOf(&Object);
    if (at <= 0)
        return false;
    Object.SetIndex(objects[at - 1]->Index());
    return true;
}

TGrafika* ObjectAt(const TTitle& Page, QPoint Point, const TBitmapLayer* Below)
{
    const QList<TGrafika*> objects = Page.Objects();
    // -1 means no limit; otherwise objects at or above Below's layer are skipped.
    const int limit = Below ? Below->Index() : -1;
    for (auto it = objects.crbegin(); it != objects.crend(); ++it) {
        TGrafika* object = *it;
        if (limit >= 0 && object->Index() >= limit)
            continue;
        if (object->Visible && PointInRect(Point, object->Bounds()))
            return object;
    }
    return nullptr;
}

} // namespace objects
