/*
 * Builds a player window's own and Cancel buttons as children of the window, sets the Enter
 * default and the enabled state, and wires Cancel to the window's Close.
 */
#include "players/core/TPlayerButtons.h"

#include "players/core/TPlayerDialog.h"

#include <QBoxLayout>
#include <QPushButton>

TPlayerButtons TPlayerButtons::Make(TPlayerDialog& Window, const QString& OwnText, Default Enter, bool Enabled)
{
    TPlayerButtons buttons;
    buttons.Own = new QPushButton(OwnText, &Window);
    buttons.Cancel = new QPushButton(QStringLiteral("Cancel"), &Window);
    if (Enter != Default::None)
        (Enter == Default::Own ? buttons.Own : buttons.Cancel)->setDefault(true);
    buttons.Own->setEnabled(Enabled);
    buttons.Cancel->setEnabled(Enabled);
    // The window is the connection's context and the captured pointer, so the link lives no longer
    // than the window.
    QObject::connect(buttons.Cancel, &QPushButton::clicked, &Window, [window = &Window] { window->Close(); });
    return buttons;
}

void TPlayerButtons::AddTo(QBoxLayout& Row) const
{
    Row.addWidget(Own);
    Row.addWidget(Cancel);
}
