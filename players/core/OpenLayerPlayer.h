// The creator of a player window that plays on the request's layer and starts from the event loop:
// the window is made on the layer, placed where its kind last stood, shown, and its Begin runs
// once the show has been handled. Null when the request's layer is not open.
#pragma once

#include "players/core/PlayerPlacement.h"
#include "players/core/TPlayerWindow.h"

#include <QTimer>

template <class Window>
TPlayerWindow* OpenLayerPlayer(const TPlayerRequest& Request)
{
    TMemoryLayer* layer = RequestedOutputLayer(Request);
    if (!layer)
        return nullptr;
    auto* window = new Window(Request, *layer);
    PlacePlayerWindow(window);
    window->show();
    QTimer::singleShot(0, window, &Window::Begin);
    return window;
}
