// How the playout program's heap keeps the output-size blocks its takes and players free again.
#pragma once

namespace ombrix {

// Every take builds pages and frames of output size (8 MB a picture at 1080 lines, several per
// page) and frees them again. Handed back to the system, such blocks come back as fresh pages whose
// first touch costs more than the drawing (measured: 700 ms against 10 ms for a 1080-line page);
// kept in the heap they are reused at once. The heap is also held to two arenas: with one arena a
// thread (the default, eight a core), each new player or reader thread drew its frames from an
// arena that had not held them before, so the kept blocks grew by a frame now and then for as
// long as the program ran (a 45-minute soak: 678 to 703 MB after the warm-up, against a flat
// 498 MB with two arenas; 600 clip plays: 42 to 67 MB of heap for 4.5 MB in use, against 22.5 MB
// with two arenas). Called first thing in main, before any thread starts.
void KeepFrameMemory();

} // namespace ombrix
