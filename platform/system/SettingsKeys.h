// The settings keys more than one program reads or writes, written once. The key names are shared
// with the other programs and the stored settings of a show, so they never change.
#pragma once

namespace ombrix::SettingsKeys {

// The system's own key, above every program's: the values all programs share (the code page of
// stored text, the page a GPI load names).
constexpr const char* Root = "\\Software\\Ombrix";

// The playout program's own key: window, panels, clocks, automation and the keyer port, which
// the control panel reads from here too.
constexpr const char* Playout = "\\Software\\Ombrix\\Ombrix Air";
// Its values for the link's port, where the control panel listens and the playout connects, and
// for the port the automation connects to.
constexpr const char* KeyerPort = "KeyerPort";
constexpr const char* AutomationPort = "AutomationPort";

// The output card's key, owned by the control panel: video format, aspect, mixer speed, layer
// names, the output pipeline. The playout program and the editor read it and name layers in it.
constexpr const char* OutputCard = "\\Software\\Ombrix\\DecklinkCard";

// The editor's key: its window, style, dialogs and layer panels.
constexpr const char* Editor = "\\Software\\Ombrix\\Editor";

} // namespace ombrix::SettingsKeys
