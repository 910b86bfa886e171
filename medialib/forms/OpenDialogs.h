// The boxes a program has open, for a close that nobody is there to answer (a stop signal, the
// end of the session): each runs an event loop of its own, and a close that waits inside one of
// them, or behind one, waits for a person.
#pragma once

class QObject;

namespace ombrix {

// Closes every open pop-up menu and rejects every open modal dialog: each box returns as a press
// of its window's close box would make it return, once control is back in its loop. GUI thread
// only.
void dismissOpenDialogs();

// The program ends for a stop request: every open box is dismissed as above, and from then on no
// box stays open (a message box returns Cancel without showing, any other modal dialog is
// rejected as soon as it shows), so neither the interrupted action nor the close waits for a
// person. Lasts until Window, the program's main window, is destroyed. GUI thread only.
void refuseDialogs(QObject* Window);
// Whether refuseDialogs was called: code that would ask something takes the cautious answer.
bool dialogsRefused();

} // namespace ombrix
