// The thumbnail of a layer panel: "Loading..." first, then the panel's page drawn scaled into
// the panel. The page the panel holds is the one its widget edits and reloads on the GUI thread,
// so the loader only sequences the steps there, each as a call of its own so the window paints
// between them; several panels load at once without waiting for each other.
#pragma once

#include "platform/graphics/TBitmap32.h"

class TTitle;

namespace editor {

class TTitlePanel;

// Page with clock hands, videos (their preview frames) and fields, without edit marks, composed
// and drawn scaled into the whole of Panel with linear resampling. False (Panel unchanged) when
// the page cannot be drawn.
bool DrawPageThumbnail(TTitle& Page, TBitmap32& Panel);

class TLoadThread {
public:
    // Nothing when the panel's file does not exist. A panel destroyed or cleared meanwhile is
    // left alone.
    static void Start(TTitlePanel* Panel);
};

} // namespace editor
