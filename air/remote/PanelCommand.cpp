// The command table of the panel command.
#include "air/remote/PanelCommand.h"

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
