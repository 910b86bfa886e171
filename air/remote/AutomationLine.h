// One text line of the automation protocol turned into the steps it asks for, without running
// anything. A line is either a panel command ("LOGO0004 ON") or a run of commands each ended by
// two backslashes ("M\D:/Pages/News\\T\7\headline\B\\"); inside a command single backslashes
// separate the fields. Anything not understood gives no step.
#pragma once

#include "air/remote/PanelCommand.h"

#include <QList>
#include <QPair>
#include <QString>

#include <vector>

struct AutomationStep {
    enum class Kind {
        Panel, // Command: a panel command for the main window
        SetFolder, // Text: the new page folder, with '\' separators and a trailing '\'
        WriteFields, // Text: page name; Fields: (field name, value) pairs
        TakePage, // Text: page name; Layer: a program layer, or -1 for the layer stored in the page
        ClearLayer, // Layer: a program layer, or -1 for "the first layer in use, else the still titles"
    };
    Kind kind = Kind::Panel;
    PanelCommand Command;
    QString Text;
    int Layer = -1;
    QList<QPair<QString, QString>> Fields;
};

// The pause after each command that changes what is on air, which paces the automation.
constexpr int AutomationTakePauseMs = 200;
constexpr int AutomationReleasePauseMs = 40;
// A command that pauses nothing (a folder, a field write, a panel command) counts this much where
// a client's share of the runner is reckoned, so a flood of them is no free ride.
constexpr int AutomationOtherCommandMs = 10;
// What a step asks of the runner, as a client's share is reckoned: its pause, or the other
// commands' share.
int AutomationStepMs(const AutomationStep& Step);

// Steps of one line (trimmed by the caller or not: it trims again). A panel command that names no
// GPI is refused; when Refused is given the reason is put there for the caller to log (a client
// can send such lines as fast as it likes, so the caller decides how often they reach the log).
std::vector<AutomationStep> ParseAutomationLine(const QString& Line, QString* Refused = nullptr);
// A page name that stays inside the page folder: not empty, not absolute, no drive, no parent
// folder component, no NUL.
bool IsSafePageName(const QString& Name);
