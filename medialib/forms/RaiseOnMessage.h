// A second start of a program broadcasts the program's message on the message bus and ends; the
// main window of the running program answers it by coming to the front: shown again when it is
// minimised or hidden (in the tray), raised and activated.
#pragma once

#include <QString>

class QWidget;

// From now on, until Window goes, the broadcast MessageName brings Window to the front.
void RaiseOnMessage(QWidget& Window, const QString& MessageName);
