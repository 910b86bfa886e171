// What the automation needs from the main window. Every call arrives on the main thread, queued
// after the current event, so an automation take never runs beside one started by the operator
// or a GPI contact.
#pragma once

#include "air/remote/PanelCommand.h"

#include <QString>

class IAutomationSink {
public:
    virtual ~IAutomationSink() = default;

    // A panel command (GPI take or cue, clear, execute, all off); not waited for.
    virtual void RunPanelCommand(const PanelCommand& Command) = 0;
    // Takes the page file (a local path) on program layer Layer; the automation waits.
    virtual void TakePageFile(const QString& PageFile, int Layer) = 0;
    // A program layer: release that layer and set it off air. -1: release the first of the title
    // layers that has a player, else take the still titles off without asking.
    // The automation waits.
    virtual void ClearLayer(int Layer) = 0;
    // A command that took nothing failed (a page's fields could not be saved); the automation has
    // logged it. The operator is told without a box: nobody may be there to answer one.
    virtual void ReportFailure(const QString& Text) = 0;
};
