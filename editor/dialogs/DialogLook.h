// The look the editor's small dialogs share: the light green window of the station's tools.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace editor {

inline void UseDialogColour(QWidget* dialog)
{
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, QColor(192, 220, 192));
    dialog->setPalette(palette);
    dialog->setAutoFillBackground(true);
}

} // namespace editor
