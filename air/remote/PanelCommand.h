// The panel command: the one request through which GPI contacts, serial codes and the automation
// system drive the main window, either a take (or cue) of a GPI number or a special command.
// Decoding is kept apart from the window so every sender's numbers can be checked alone.
#pragma once

#include <QtGlobal>

#include <optional>

struct PanelCommand {
    enum class Kind {
        TakeGpi, // take GpiNumber; with Load cue it (confirmation forced, players held)
        Clear, // remove one thing, from the top
        Execute, // start every held player, answer open questions with Yes
        ExecuteOrRetakeLogo, // execute, else take the current logo again
        AllOff, // every layer released and black
    };
    static constexpr int FirstGpi = 1;
    static constexpr int LastGpi = 32;
    // The command byte that selects the special commands.
    static constexpr quint32 Special = 255;

    Kind kind = Kind::TakeGpi;
    int GpiNumber = 0; // 1..32 for TakeGpi, 0 otherwise
    bool Load = false;

    static PanelCommand Take(int GpiNumber, bool Load = false) { return { Kind::TakeGpi, GpiNumber, Load }; }
    static PanelCommand Of(Kind kind) { return { kind, 0, false }; }

    // The command of the numbers (Command, Argument, Load). Whole numbers are checked, not only
    // their low bytes, so an argument of 260 is refused rather than taken as GPI 5. Empty for
    // anything outside the command table.
    static std::optional<PanelCommand> FromNumbers(quint32 Command, quint32 Argument, bool Load);

    bool operator==(const PanelCommand&) const = default;
};

// What one "GPIMessage" (W, P) from the control panel asks for: a contact on input b arrives as
// (b - 1, 0), a serial code (255, k) as (0xFF0000 + k, 0), any other code (s, k) as (k, s).
struct GpiMessageAction {
    // With a serial code whose first byte is not 0: the GPI number whose panels first get the
    // page file named in the registry.
    std::optional<int> LoadPageForGpi;
    std::optional<PanelCommand> Command;

    static GpiMessageAction Decode(quintptr W, qintptr P);
};
