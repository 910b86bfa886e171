#include "air/news/NewsFade.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace NewsFade {

std::int8_t StepSize(int MixingTime)
{
    if (MixingTime <= 0)
        return 0;
    // nearbyint rounds halves to even in the default rounding mode.
    const double step = std::nearbyint(128.0 / MixingTime);
    return std::int8_t(std::clamp(step, 1.0, 127.0));
}

int WaitLimitMs(int Step, const TFrameRate& Rate)
{
    // The compositor moves the level by the step once per field, two fields a frame.
    const int size = 2 * std::max(1, std::abs(Step));
    const int frames = (255 + size - 1) / size;
    return int(std::ceil(frames * Rate.FrameMs() * 2)) + 500;
}

} // namespace NewsFade
