/*
 * Builds the clock's centred rectangle from the smaller inclusive side of its bounds, made even by
 * & ~1, placed around the output's middle. For example, output width 720 with side 100 gives left
 * (720 - 100 - 1) / 2 = 309.
 */
#include "editor/commands/ObjectCommands.h"

#include <algorithm>

namespace editor {

QRect ClockCenterRect(const QRect& clock, int outputWidth, int outputHeight)
{
    const int side = std::max(0, std::min(clock.right() - clock.left() + 1, clock.bottom() - clock.top() + 1)) & ~1;
    const int left = (outputWidth - side - 1) / 2;
    const int top = (outputHeight - side - 1) / 2;
    return QRect(QPoint(left, top), QPoint(left + side, top + side));
}

} // namespace editor
