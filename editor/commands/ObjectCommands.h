// Arithmetic of the editor's commands on one selected object, kept apart from the main window.
#pragma once

#include <QRect>

namespace editor {

// "Align to Center" of a clock: square (the smaller side, made even) and centred on the output.
QRect ClockCenterRect(const QRect& clock, int outputWidth, int outputHeight);

} // namespace editor
