// The command table of the panel command.
#include "air/remote/PanelCommand.h"

// Special's argument table is 0, 13, 254 and 255. Any command byte below 255 takes argument + 1,
// for example (3, 7) gives GPI 8. Arguments above 31 are refused.
std::optional<PanelCommand> PanelCommand::FromNumbers(quint32 Command, quint32 Argument, bool Load)
{
    if (Command == Special) {
        switch (Argument) {
        case 0:
            return Of(Kind::Clear);
        case 13:
            return Of(Kind::Execute);
        case 254:
            return Of(Kind::ExecuteOrRetakeLogo);
        case 255:
            return Of(Kind::AllOff);
        default:
            return std::nullopt;
        }
    }
    if (Command > Special || Argument > quint32(LastGpi - FirstGpi))
        return std::nullopt;
    return Take(int(Argument) + FirstGpi, Load);
}

// A high part above 255 becomes Special + 1 so that FromNumbers refuses it rather than cutting it
// to a byte. 0xFF0000 + k yields (255, k). Load comes from bit 16 of P. For example, W = 4, P = 2
// gives Take GPI 5 with LoadPageForGpi 5.
GpiMessageAction GpiMessageAction::Decode(quintptr W, qintptr P)
{
    constexpr quintptr SpecialBase = 0xFF0000;
    constexpr quint32 Special = PanelCommand::Special;
    constexpr quint32 GpiCount = PanelCommand::LastGpi - PanelCommand::FirstGpi + 1;
    const quint32 argument = quint32(W & 0xFFFF);
    GpiMessageAction action;
    action.Command = PanelCommand::FromNumbers(
        W >> 16 > Special ? Special + 1 : quint32(W >> 16), argument, (quintptr(P) & 0x10000) != 0);
    // Only a code that names a GPI number loads a page for it.
    if (W < SpecialBase && (P & 0xFF) != 0 && argument < GpiCount)
        action.LoadPageForGpi = int(argument) + PanelCommand::FirstGpi;
    return action;
}
