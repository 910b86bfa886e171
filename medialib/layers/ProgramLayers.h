// The program layers: output layers 0 to Count - 1, which the playout program and the editor open
// at start (OutputLayers) and take pages, players and clocks onto. Every table of them, every loop
// over them and every check of a stored layer number or automation letter is written with these,
// so the count lives here alone. Plain constants, no Qt.
//
// What is stored keeps its numbers: panel settings, pages, clocks, news and set-up files hold 0 to
// Count - 1, automation lines the letters from 'A'. The control panel composes one layer more, the
// subtitle layer, which has a fixed number of its own (its shared memory, "OmbrixMap4", and its
// registry names, "LayerName4", are known to every program); a fifth program layer needs that
// number first (see the static_assert).
#pragma once

namespace ProgramLayers {

constexpr int Count = 4;
// The topmost program layer: logos play there, and a new clock is drawn there.
constexpr int Top = Count - 1;
// The title layers, 0 to TitleCount - 1: every program layer under the top one. "Title Off" (the
// window's button, the clear command of a GPI contact or the automation) clears them all and
// leaves the top layer to the logo button.
constexpr int TitleCount = Top;

// The control panel's fifth layer, over the program layers; the playout program and the editor
// never open it.
constexpr int Subtitle = 4;
static_assert(Subtitle >= Count, "the subtitle layer's number is a program layer's: give it another one first");
// The layers the control panel creates and composes: the program layers and the subtitle layer.
constexpr int OutputCount = Subtitle + 1;

// A layer number, from a stored file, a setting or a command, that names a program layer.
constexpr bool isValid(int Number) { return Number >= 0 && Number < Count; }

// A stored number brought to the nearest program layer (for the stores that read 7 as the top
// layer and -1 as layer 0).
constexpr int clamped(int Number) { return Number < 0 ? 0 : Number > Top ? Top : Number; }

// The automation letter of a layer: 'A' is layer 0; -1 for anything else (a page's own layer).
constexpr int fromLetter(char16_t Letter) { return Letter >= u'A' && Letter < u'A' + Count ? Letter - u'A' : -1; }

} // namespace ProgramLayers
