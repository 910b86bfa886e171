// For the length of a scope, the windows of this test program count as shown on a screen someone
// sees, so their places are stored and noted as under a desktop (the tests run offscreen).
#pragma once

#include "platform/system/WindowPlaces.h"

#include <QPoint>

#include <vector>

namespace ombrix::test {

struct PlacesKept {
    PlacesKept() { WindowPlaces::SetKept(true); }
    ~PlacesKept() { WindowPlaces::SetKept(std::nullopt); }
    PlacesKept(const PlacesKept&) = delete;
    PlacesKept& operator=(const PlacesKept&) = delete;
};

// A stored place of a window and whether it is to be used: the place on the screen the test
// names, and the places a hand-edited setting or a monitor that is gone leave, off every screen.
struct StoredPlaceCase {
    const char* What;
    QPoint Stored;
    bool Used;
};

inline std::vector<StoredPlaceCase> storedPlacesOnAndOffScreen(QPoint onScreen)
{
    return {
        {"on the screen", onScreen, true},
        {"Left=5000", QPoint(5000, onScreen.y()), false},
        {"Top=4000", QPoint(onScreen.x(), 4000), false},
        {"Left=-5000", QPoint(-5000, onScreen.y()), false},
        {"Top=-2000", QPoint(onScreen.x(), -2000), false},
        {"Left=6000, Top=-3000", QPoint(6000, -3000), false},
    };
}

} // namespace ombrix::test
