// The boxes a program has open, for a close that nobody is there to answer (a stop signal, the
// end of the session): each runs an event loop of its own, and a close that waits inside one of
// them, or behind one, waits for a person.
#pragma once

namespace ombrix {

// Closes every open pop-up menu and rejects every open modal dialog: each box returns as a press
// of its window's close box would make it return, once control is back in its loop. GUI thread
// only.
void dismissOpenDialogs();

} // namespace ombrix
