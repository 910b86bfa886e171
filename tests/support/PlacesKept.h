// For the length of a scope, the windows of this test program count as shown on a screen someone
// sees, so their places are stored and noted as under a desktop (the tests run offscreen).
#pragma once

#include "platform/system/WindowPlaces.h"

namespace ombrix::test {

struct PlacesKept {
    PlacesKept() { WindowPlaces::SetKept(true); }
    ~PlacesKept() { WindowPlaces::SetKept(std::nullopt); }
    PlacesKept(const PlacesKept&) = delete;
    PlacesKept& operator=(const PlacesKept&) = delete;
};

} // namespace ombrix::test
